/*
 * Places markers a few metres apart on the equator, has MarkerClusters turn them into the list
 * that would be drawn at a given zoom, and compares that list by label. The fixture keeps the
 * markers, sorts them by draw order and hands them to Apply, whose result mixes untouched markers
 * with cluster markers carrying a count and their group's picture. A cluster's tap handler reports
 * the place to zoom in on. The last test runs the same grouping through MapMarkerSet, by drawing
 * first and then hit testing.
 */
#include "platform/map/MarkerClusters.h"

#include "platform/map/MapMarkerSet.h"
#include "platform/map/MapViewport.h"

#include "platform/map/MapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Platform;
using Platform::Testing::SolidTexture;

namespace {

using MarkerPointer = std::shared_ptr<MapMarker>;

MapViewport View(int zoom)
{
    MapViewport view;
    view.rect = { 0, 0, 800, 600 };
    view.zoom = zoom;
    view.centre = MapViewport::Normalize({ 0, 0 });
    return view;
}

class MarkerClustersTest : public ::testing::Test {
protected:
    MarkerClustersTest()
    {
        clusters.SetGroupPicture(1, teamA);
        clusters.SetGroupPicture(2, teamB);
    }

    // A marker `metres` east of (0, 0), in a cluster group, named by its label.
    MarkerPointer Marker(float metres, int group, std::string name, int drawOrder = 100)
    {
        // Length of one degree of longitude at the equator, where all these markers lie: 2 m
        // becomes about 0.000018 degrees.
        constexpr float metresPerDegree = 111320;
        auto marker = std::make_shared<MapMarker>(Vec2 { metres / metresPerDegree, 0 }, SolidTexture(24, 24), MarkerAnchor::Center, drawOrder);
        marker->clusterGroup = group;
        marker->label = std::move(name);
        markers.push_back(marker);
        return marker;
    }

    // Labels of what Apply returns, in drawing order. The version rises with every call, so no two
    // calls share one even when a test changed only the cell size or a picture in between.
    std::vector<std::string> Shown(int zoom)
    {
        std::vector<MapMarker*> sorted;
        for (auto& marker : markers)
            sorted.push_back(marker.get());
        // Stable, so markers of equal draw order keep the order they were added in; the expected
        // lists depend on that. The zone, at 101, sorts behind the markers at 100.
        std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->drawOrder < b->drawOrder; });
        std::vector<std::string> labels;
        // Pictures are compared by pointer. Markers made by the fixture have a texture of their
        // own, so a suffix shows that the entry carries a group picture and is a cluster.
        for (const MapMarker* marker : clusters.Apply(sorted, View(zoom), ++version))
            labels.push_back(marker->label + (marker->texture == teamA ? " (A)" : marker->texture == teamB ? " (B)"
                                                                                                           : ""));
        return labels;
    }

    std::shared_ptr<Texture> teamA = SolidTexture(32, 32);
    std::shared_ptr<Texture> teamB = SolidTexture(32, 32);
    MarkerClusters clusters;
    std::vector<MarkerPointer> markers;
    std::uint64_t version { 0 };
};

TEST_F(MarkerClustersTest, OverlappingMarkersOfOneGroupBecomeOneClusterWithTheirCount)
{
    // At zoom 18 a pixel is about 0.6 m here: three of team A within 6 m, one of team
    // B among them, one of team A 200 m away, and a zone (group 0) at the same place.
    Marker(-6, 1, "a1");
    Marker(-3, 1, "a2");
    Marker(0, 1, "a3");
    Marker(-4, 2, "b1");
    Marker(200, 1, "a far");
    Marker(1, 0, "zone", 101);
    // The three of team A span 6 m, about 10 pixels at this zoom, while "a far" is some 335 pixels
    // off.
    EXPECT_EQ(Shown(18), (std::vector<std::string> { "3 (A)", "b1", "a far", "zone" }))
        << "a lone marker stays itself, whatever its group; the zone is never clustered and stays on top";

    // Four times closer in, the three of A are apart by more than a cell.
    auto closer = Shown(20);
    EXPECT_EQ(std::count(closer.begin(), closer.end(), "3 (A)"), 0) << ::testing::PrintToString(closer);
    clusters.cellSize = 4;
    // Neighbours in team A are 3 m or about 5 pixels apart, just more than the cell of 4.
    EXPECT_EQ(Shown(18).size(), markers.size()) << "markers that do not overlap stay apart";
    // Back to wide cells before the next check; with cells of 4 nothing would cluster anyway and
    // the missing picture would prove nothing.
    clusters.cellSize = 48;

    clusters.SetGroupPicture(1, nullptr);
    EXPECT_EQ(Shown(18).size(), markers.size()) << "a group without a picture is not clustered";
}

TEST_F(MarkerClustersTest, ATapOnAClusterZoomsInOnTheMeanPlaceOfItsMembers)
{
    Marker(0, 1, "a1");
    Marker(4, 1, "a2");
    std::vector<Vec2> zoomedAt;
    clusters.onZoomIn = [&](Vec2 place) { zoomedAt.push_back(place); };
    ASSERT_EQ(Shown(18), (std::vector<std::string> { "2 (A)" }));
    auto shown = clusters.Clusters();
    ASSERT_EQ(shown.size(), 1u);
    // The handler takes a mutable marker, so the constness of the listed cluster has to be cast
    // away to call it.
    auto& cluster = const_cast<MapMarker&>(*shown[0]);
    ASSERT_TRUE(cluster.onClick);
    cluster.onClick(cluster);
    ASSERT_EQ(zoomedAt.size(), 1u);
    // The mean of 0 m and 4 m is 2 m. The tolerance is about a centimetre, so the place of either
    // member would fail.
    EXPECT_NEAR(zoomedAt[0].x, 2.0f / 111320, 1e-7f);
    EXPECT_NEAR(zoomedAt[0].y, 0, 1e-7f);
}

TEST_F(MarkerClustersTest, TheMarkerSetDrawsAndHitsClustersOnlyWhileEnabled)
{
    MapMarkerSet set;
    set.Clusters().SetGroupPicture(1, teamA);
    set.Add(Marker(0, 1, "a1"));
    set.Add(Marker(2, 1, "a2"));
    Platform::Testing::RecordingPainter painter;
    set.Draw(painter, View(18), 1, {});
    EXPECT_EQ(set.DrawnCount(), 1) << "one cluster";
    EXPECT_NE(set.HitTest(View(18), View(18).PositionToScreen({ 0, 0 }), 44), nullptr) << "a cluster takes taps";

    set.Clusters().enabled = false;
    set.Draw(painter, View(18), 1, {});
    EXPECT_EQ(set.DrawnCount(), 2);
    // The same tap as above now meets plain markers without a click handler, so nothing takes it.
    EXPECT_EQ(set.HitTest(View(18), View(18).PositionToScreen({ 0, 0 }), 44), nullptr) << "players have no handlers";
}

}
