/*
 * Ties the map together around one viewport, which takes its start place and zoom from the
 * settings on first use. Setting a position, zooming and panning change that viewport at once, and
 * the next draw hands it to the tiles, markers, grid and overlays. Presses, releases, long
 * presses, drag moves and the wheel refresh the view's rectangle before the touch control sees
 * them, since it works in screen points. The tile source and the geocoder are taken from the
 * services when first needed and then kept, unless a tile source was set by hand before.
 */
#include "platform/map/MapView.h"

#include "platform/core/Log.h"
#include "platform/map/MapRenderTexture.h"
#include "platform/map/MapServices.h"
#include "platform/map/TileDiskCache.h"
#include "platform/map/WebMercator.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Painter.h"

#include <cmath>

namespace Platform {
namespace {
void ReportNoTileSource()
{
    // Shared by all maps in the process, so the line is logged once however many maps are made.
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    Log::Info("The map has no tile source: it shows its background with a coordinate grid and a scale bar.");
}
}

MapView::MapView()
    : _touch(*this)
{
    // A tapped cluster becomes the centre first and the zoom then grows about it, so its members
    // spread out around the middle. At the highest zoom the step is held back and the map only
    // centres on the cluster.
    _markers.Clusters().onZoomIn = [this](Vec2 place) {
        SetPosition(place);
        SetZoom(Zoom() + 1);
        Redraw();
    };
}

MapView::~MapView() = default;

MapView* MapView::Instance()
{
    auto* scene = Scene::Current();
    return scene ? scene->FindActiveComponent<MapView>() : nullptr;
}

MapViewport& MapView::View() const
{
    // The settings are filled in after construction, so they are read here, at the first use of
    // the view. Changing startPosition or startZoom after that has no effect. A start position
    // that is not finite leaves the viewport at its default centre, the middle of the world.
    if (!_viewReady) {
        _viewReady = true;
        _viewport.zoom = WebMercator::ClampZoom(startZoom);
        if (std::isfinite(startPosition.x) && std::isfinite(startPosition.y))
            _viewport.centre = MapViewport::Normalize(startPosition);
    }
    return _viewport;
}

void MapView::RefreshRect() const
{
    auto* object = GetViewObject();
    // Outside a scene there is no world rectangle to ask for, so the last known one stays.
    if (object && object->GetScene())
        View().rect = object->WorldRect();
}

const MapViewport& MapView::Viewport() const
{
    RefreshRect();
    return View();
}

Vec2 MapView::Position() const
{
    // The view keeps normalised doubles, and converting them back to degrees may differ from the
    // given floats in the last digits. The floats are returned instead until a pan or a zoom about
    // a point moves the centre.
    if (_positionSet)
        return *_positionSet;
    return MapViewport::ToPosition(View().centre);
}

void MapView::SetPosition(Vec2 position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        Log::Warning("The map position must be finite numbers; the map stays where it is.");
        return;
    }
    // Position() reads back the clamped latitude, not the one passed in. The longitude is kept as
    // given: 190 reads back as 190 until the map is panned, and from then on as about -170.
    position.y = static_cast<float>(WebMercator::ClampLatitude(position.y));
    View().centre = MapViewport::Normalize(position);
    View().ClampCentre();
    _positionSet = position;
}

int MapView::Zoom() const { return View().zoom; }

// The centre does not move, so the exact position last set remains valid and is not dropped,
// unlike in ZoomAround.
void MapView::SetZoom(int zoom) { View().zoom = WebMercator::ClampZoom(zoom); }

void MapView::ZoomAround(Vec2 screen, int zoom)
{
    RefreshRect();
    zoom = WebMercator::ClampZoom(zoom);
    // Leaving here also keeps the exact position: a wheel step from 20 to 21 is clamped to 20, and
    // nothing has moved.
    if (zoom == View().zoom)
        return;
    View().ZoomAround(screen, zoom);
    _positionSet.reset();
}

void MapView::PanBy(Vec2 delta)
{
    // A drag event without movement must not discard the exact position last set.
    if (delta.x == 0 && delta.y == 0)
        return;
    View().PanBy(delta);
    _positionSet.reset();
}

void MapView::Redraw()
{
    // The tile layer is made on first need, so a redraw asked for before the first draw may find
    // none.
    ++_redrawCount;
    _grid.Invalidate();
    _markers.Invalidate();
    if (_tiles)
        _tiles->Invalidate();
}

Vec2 MapView::ScreenToPosition(Vec2 screen) const { return Viewport().ScreenToPosition(screen); }

Vec2 MapView::PositionToScreen(Vec2 position) const { return Viewport().PositionToScreen(position); }

MapTileLayer& MapView::Tiles()
{
    EnsureTiles();
    return *_tiles;
}

void MapView::EnsureTiles()
{
    // Making the layer and choosing its source are separate steps, so that UseTileSource can have
    // the layer without the services' source being set on it first.
    if (!_tiles) {
        _tiles = std::make_unique<MapTileLayer>();
        // A tile that arrives after a draw would otherwise not show until something else asked for
        // a redraw.
        _tiles->onTileArrived = [this] { Redraw(); };
    }
    if (_tilesChosen)
        return;
    // The choice is made once, even when the services have no source yet; one configured later
    // reaches this map only through UseTileSource.
    _tilesChosen = true;
    if (MapServices::Tiles().IsEmpty())
        ReportNoTileSource();
    else
        _tiles->SetSource(MapServices::Tiles(), MapServices::DiskCache(), MapServices::FetcherOptions());
}

void MapView::UseTileSource(TileSource source, std::shared_ptr<TileDiskCache> disk, TileFetcher::Options options)
{
    // Must come before EnsureTiles, which would otherwise set the services' source, or report that
    // there is none, just before this one replaces it.
    _tilesChosen = true;
    EnsureTiles();
    _tiles->SetSource(std::move(source), std::move(disk), options);
}

void MapView::Search(std::string_view address, Geocoder::ResponseHandler onResponse)
{
    if (!_geocoderChosen) {
        _geocoderChosen = true;
        _geocoder = MapServices::Geocoding();
    }
    // The response may come after the map is destroyed. The token outlives the map and its target
    // tells whether the map is still there; if not, the response is dropped.
    auto alive = LivenessToken();
    _geocoder.Search(address, [alive, onResponse = std::move(onResponse)](const std::string& text) {
        if (alive->target && onResponse)
            onResponse(text);
    });
}

std::optional<Vec2> MapView::ExtractCoordinates(std::string_view responseText) { return Geocoder::FirstResultPosition(responseText); }

bool MapView::OutputEnabled() const
{
    auto* output = GetComponent<MapRenderTexture>();
    return !output || output->Enabled();
}

void MapView::Draw(Painter& painter, const Rect& rect, float opacity)
{
    if (!OutputEnabled())
        return;
    MapViewport& view = View();
    view.rect = rect;
    float alpha = DrawColor(opacity).a;
    // Tested before EnsureTiles, so a map that is fully transparent or has no area neither picks a
    // tile source nor loads tiles. The offline flag then keeps its value from the last picture
    // drawn.
    if (alpha <= 0 || rect.width <= 0 || rect.height <= 0)
        return;
    EnsureTiles();
    painter.PushClip(rect);
    // Opaque tiles over the whole view hide the background; it is not drawn then.
    // The map's own overlays are laid out first, so that no label is drawn under one.
    bool tilesCover = _tiles->Prepare(view);
    // A view with tiles of a saved area says so; one without any, and none to be
    // had, says it is offline.
    bool saved = _tiles->ShowsSavedArea();
    _offlineShown = !saved && _tiles->Unavailable();
    bool noticeShown = saved || _offlineShown;
    std::string_view notice = saved ? MapOfflineNotice::savedText : MapOfflineNotice::text;
    std::size_t overlays = 0;
    // The boxes are packed from the front: with the scale bar off and a notice shown, the notice
    // takes index 0 and the count is 1, so no stale box is passed on.
    if (showScaleBar)
        _overlayBoxes[overlays++] = _scaleBar.Bounds(painter, view);
    if (noticeShown) {
        _offlineNotice.Layout(painter, view, notice);
        _overlayBoxes[overlays++] = _offlineNotice.Box();
    }
    // The span points into a member array, not a local one, because the label style keeps it after
    // this method returns.
    std::span<const Rect> avoid(_overlayBoxes.data(), overlays);
    _labelStyle.avoid = avoid;
    if (!tilesCover)
        _grid.Draw(painter, view, alpha, avoid);
    _tiles->Draw(painter, alpha);
    _markers.Draw(painter, view, alpha, _labelStyle);
    if (showScaleBar)
        _scaleBar.Draw(painter, view, alpha);
    // Drawn after the markers, so that none of them covers the attribution.
    DrawAttribution(painter, alpha);
    if (noticeShown)
        _offlineNotice.Draw(painter, view, alpha, notice);
    painter.PopClip();
}

void MapView::DrawAttribution(Painter& painter, float opacity)
{
    const std::string& text = _tiles->Source().Attribution();
    if (text.empty())
        return;
    constexpr float fontSize = 12;
    const FontMetrics& metrics = painter.Metrics();
    if (_attributionMetrics != &metrics || _attributionGeneration != FontMetrics::Generation()) {
        _attributionWidth = metrics.Measure(text, fontSize);
        _attributionMetrics = &metrics;
        _attributionGeneration = FontMetrics::Generation();
    }
    const Rect& rect = _viewport.rect;
    float height = metrics.LineHeight(fontSize) + 4;
    // The text has 6 pixels free on either side and 2 above and below: a text 100 wide gets a box
    // 112 wide and starts 6 in from its left edge. The corner is rounded to whole pixels.
    Rect box { std::round(rect.Right() - _attributionWidth - 12), std::round(rect.Bottom() - height), _attributionWidth + 12, height };
    painter.FillRect(box, { 1, 1, 1, 0.8f * opacity });
    TextRun run;
    run.text = text;
    run.fontSize = fontSize;
    run.color = { 0.15f, 0.16f, 0.18f, opacity };
    run.origin = { box.x + 6, box.y + 2 };
    painter.DrawText(run);
}

void MapView::OnUpdate()
{
    // The object may have moved since the last frame, and a dragged marker is placed through this
    // rectangle, so it is refreshed first.
    RefreshRect();
    _touch.Update();
}

void MapView::OnDisabled() { _touch.Reset(); }

void MapView::OnPointerDown(const PointerEvent& event)
{
    RefreshRect();
    _touch.PointerDown(event);
}

void MapView::OnPointerUp(const PointerEvent& event)
{
    RefreshRect();
    _touch.PointerUp(event);
}

void MapView::OnPointerClick(const PointerEvent& event) { _touch.Click(event); }

void MapView::OnLongPress(const PointerEvent& event)
{
    RefreshRect();
    _touch.LongPress(event);
}

void MapView::OnBeginDrag(const PointerEvent& event) { _touch.BeginDrag(event); }

void MapView::OnDrag(const PointerEvent& event)
{
    RefreshRect();
    _touch.Drag(event);
}

void MapView::OnEndDrag(const PointerEvent& event) { _touch.EndDrag(event); }

void MapView::OnScroll(const PointerEvent& event)
{
    RefreshRect();
    _touch.Scroll(event);
}

void MapView::Describe(SettingVisitor& settings)
{
    // The start position and zoom must be applied before anything uses the view, as they are read
    // only once.
    Graphic::Describe(settings);
    settings.Field("position", startPosition);
    settings.Field("zoom", startZoom);
    settings.Field("allowUserControl", _touch.allowUserControl);
    settings.Field("allowZoom", _touch.allowZoom);
    settings.Calls("onMapPress", _touch.onMapPress.persistentCalls);
    settings.Calls("onMapLongPress", _touch.onMapLongPress.persistentCalls);
    settings.Field("minimumTouchSize", minimumTouchSize);
    settings.Field("showScaleBar", showScaleBar);
    settings.Field("backgroundColor", _grid.backgroundColor);
    settings.Field("gridColor", _grid.lineColor);
    settings.Field("gridLabelColor", _grid.labelColor);
    settings.Field("labelFontSize", _labelStyle.fontSize);
    settings.Field("labelColor", _labelStyle.color);
    settings.Field("labelOutlineColor", _labelStyle.outlineColor);
    // Both zoom methods go through SetZoom, so calls at either end of the range change nothing.
    settings.Method("ZoomIn", [this] { SetZoom(Zoom() + 1); });
    settings.Method("ZoomOut", [this] { SetZoom(Zoom() - 1); });
    settings.Method("Redraw", [this] { Redraw(); });
}

}
