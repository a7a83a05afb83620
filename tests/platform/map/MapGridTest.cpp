/*
 * Pans a grid across a viewport in small steps and checks, through a recording painter, that every
 * label drawn lies wholly inside the view rectangle. A label that an edge would cut has to be left
 * out, and a final count makes sure that labels were drawn at all.
 */
#include "platform/map/MapGrid.h"

#include "platform/map/MapViewport.h"
#include "platform/ui/FontMetrics.h"

#include "platform/map/MapTestSupport.h"

#include <gtest/gtest.h>

using namespace Platform;
using Platform::Testing::RecordingPainter;

namespace {

TEST(MapGridTest, LabelsAreDrawnWholeOrNotAtAll)
{
    MapGrid grid;
    const FontMetrics& metrics = FontMetrics::Current();
    float lineHeight = metrics.LineHeight(grid.labelFontSize, FontStyle::Bold);
    MapViewport view;
    view.rect = { 0, 88, 1280, 712 };
    view.zoom = 18;
    int drawn = 0;
    // Panning by a fifth of a line step at a time brings every line to every edge.
    for (int shift = 0; shift < 40; ++shift) {
        view.centre = MapViewport::Normalize({ 0.0001f * static_cast<float>(shift), 0.0001f * static_cast<float>(shift) });
        grid.Invalidate();
        RecordingPainter painter;
        grid.Draw(painter, view, 1);
        for (const auto& text : painter.Of("text")) {
            // The painter records a text's origin with zero width and height, so the label's box
            // is rebuilt from the bold metrics.
            Rect label { text.rect.x, text.rect.y, metrics.Measure(text.text, grid.labelFontSize, FontStyle::Bold), lineHeight };
            EXPECT_GE(label.x, view.rect.x) << text.text << " at shift " << shift;
            EXPECT_LE(label.Right(), view.rect.Right()) << text.text << " at shift " << shift;
            EXPECT_GE(label.y, view.rect.y) << text.text << " at shift " << shift;
            EXPECT_LE(label.Bottom(), view.rect.Bottom()) << text.text << " at shift " << shift;
            ++drawn;
        }
    }
    // Without this floor of 240 labels over the 40 pans, a grid that drew none would pass.
    EXPECT_GT(drawn, 40 * 6) << "the lines away from the edges keep their labels";
}

}
