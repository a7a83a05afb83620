#pragma once
// The slippy map component: Web Mercator tiles of 256 pixels, markers above them,
// and touch control. The application has one; screens find it with Instance() (or
// instantiate the "Layers/MapView" template when there is none) and share it, so its
// position and zoom carry from one screen to the next.
//
// Drawing, from the bottom: a neutral background with a coordinate grid (what
// shows wherever a tile is missing: no tile source, no network, a failed tile),
// the tiles, the markers by draw order with their labels, then the scale bar, the
// tile source's attribution and, while tiles are missing for want of a source, a
// network or pictures that decode, the line "Map tiles unavailable — offline". Tiles come from MapServices' source unless one is
// set with UseTileSource. Nothing here blocks a frame: tiles arrive from other
// threads and are decoded within a budget per frame.
//
// A MapRenderTexture on the same object is the map's picture output: while it is
// disabled the map draws nothing, and enabling it redraws the whole picture.
//
// Positions are longitude (x) and latitude (y) in degrees as floats; inside, the
// view keeps doubles so panning stays smooth at zoom 20. Main thread only.
#include "platform/map/Geocoder.h"
#include "platform/map/MapGrid.h"
#include "platform/map/MapMarkerSet.h"
#include "platform/map/MapOfflineNotice.h"
#include "platform/map/MapScaleBar.h"
#include "platform/map/MapTileLayer.h"
#include "platform/map/MapTouchControl.h"
#include "platform/map/MapViewport.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/IDragHandler.h"
#include "platform/ui/ILongPressHandler.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/IPointerPressHandler.h"
#include "platform/ui/IScrollHandler.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class TileDiskCache;

class MapView final : public Graphic,
                      public IPointerPressHandler,
                      public IPointerClickHandler,
                      public ILongPressHandler,
                      public IDragHandler,
                      public IScrollHandler {
    PLATFORM_COMPONENT(MapView)

public:
    MapView();
    ~MapView() override;

    // The active map of the current scene, or null.
    static MapView* Instance();

    // Where the view starts (settings "position" and "zoom").
    Vec2 startPosition {};
    int startZoom { 16 };
    // Touch targets of markers are grown to at least this size (logical pixels).
    float minimumTouchSize { 40 };
    bool showScaleBar { true };

    Vec2 Position() const;
    // Non-finite coordinates are refused; the latitude is held to the projection's
    // limit.
    void SetPosition(Vec2 position);
    int Zoom() const;
    // Held to 0–20.
    void SetZoom(int zoom);
    // Changes the zoom keeping the place under the screen point where it is.
    void ZoomAround(Vec2 screen, int zoom);
    // Moves the content by `delta` screen pixels.
    void PanBy(Vec2 delta);

    // Asks for the whole picture to be made again in the next frame (after markers
    // change, for one). Cheap; changes of position and zoom need none.
    void Redraw();
    // How many times a redraw was asked for (tests).
    std::uint64_t RedrawCount() const { return _redrawCount; }

    Vec2 ScreenToPosition(Vec2 screen) const;
    Vec2 PositionToScreen(Vec2 position) const;
    // The coordinates under the pointer's last position.
    Vec2 PointerCoordinates() const { return _touch.PointerCoordinates(); }
    // The view as it is now (its rectangle follows the object's).
    const MapViewport& Viewport() const;

    MapMarkerSet& Markers() { return _markers; }
    MapTouchControl& TouchControl() { return _touch; }
    MapTileLayer& Tiles();
    MapGrid& Grid() { return _grid; }
    MapScaleBar& ScaleBar() { return _scaleBar; }
    MapMarkerSet::LabelStyle& LabelStyle() { return _labelStyle; }

    // Replaces the tile source given by MapServices (tests, tools).
    void UseTileSource(TileSource source, std::shared_ptr<TileDiskCache> disk, TileFetcher::Options options = {});

    // Address search with MapServices' geocoder: the response text comes on the
    // main thread, empty without an endpoint or a network. Not called when the map
    // is gone by then.
    void Search(std::string_view address, Geocoder::ResponseHandler onResponse);
    // The best match's coordinates in a response text; none when it holds none.
    static std::optional<Vec2> ExtractCoordinates(std::string_view responseText);

    // Whether the picture output is on (no MapRenderTexture counts as on).
    bool OutputEnabled() const;
    // Whether the last picture drawn said that the map has no tiles.
    bool ShowsOfflineNotice() const { return _offlineShown; }

    void Draw(Painter& painter, const Rect& rect, float opacity) override;

    void OnPointerDown(const PointerEvent& event) override;
    void OnPointerUp(const PointerEvent& event) override;
    void OnPointerClick(const PointerEvent& event) override;
    void OnLongPress(const PointerEvent& event) override;
    void OnBeginDrag(const PointerEvent& event) override;
    void OnDrag(const PointerEvent& event) override;
    void OnEndDrag(const PointerEvent& event) override;
    void OnScroll(const PointerEvent& event) override;

    void Describe(SettingVisitor& settings) override;

protected:
    void OnUpdate() override;
    void OnDisabled() override;

private:
    // The view, set up from the settings on first use.
    MapViewport& View() const;
    void RefreshRect() const;
    void EnsureTiles();
    void DrawAttribution(Painter& painter, float opacity);

    mutable MapViewport _viewport;
    mutable bool _viewReady { false };
    // The float position last set, read back exactly while the view stays there.
    std::optional<Vec2> _positionSet;
    MapMarkerSet _markers;
    MapTouchControl _touch;
    std::unique_ptr<MapTileLayer> _tiles;
    bool _tilesChosen { false };
    MapGrid _grid;
    // The boxes of the scale bar and the offline notice in the last view drawn.
    std::array<Rect, 2> _overlayBoxes {};
    MapScaleBar _scaleBar;
    MapOfflineNotice _offlineNotice;
    bool _offlineShown { false };
    MapMarkerSet::LabelStyle _labelStyle;
    Geocoder _geocoder;
    bool _geocoderChosen { false };
    std::uint64_t _redrawCount { 0 };

    const FontMetrics* _attributionMetrics { nullptr };
    std::uint64_t _attributionGeneration { 0 };
    float _attributionWidth { 0 };
};

}
