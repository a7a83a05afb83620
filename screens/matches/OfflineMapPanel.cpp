/*
 * Downloads a match's map tiles on a worker thread while the panel stays usable. Save works out
 * the box and its tiles on the calling thread, then starts the worker, which touches no widget: it
 * posts each progress report to the main queue, where OnProgress writes the text and the bar. The
 * shared _stop flag carries the wish to end the other way, and Stop raises it and waits for the
 * thread. Each new run must go through Stop first.
 */
#include "screens/matches/OfflineMapPanel.h"

#include "platform/core/MainThreadQueue.h"
#include "platform/json/Configuration.h"
#include "platform/map/MapServices.h"
#include "platform/scene/ViewObject.h"

namespace ZELK {

// The flag drops before Stop, so reports still waiting in the main queue find it false, or gone,
// and never reach a destroyed panel.
OfflineMapPanel::~OfflineMapPanel()
{
    *_alive = false;
    Stop();
}

void OfflineMapPanel::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("settingsScreen", settingsScreen);
    settings.Reference("saveButton", saveButton);
    settings.Method("OnClickSave", [this] { OnClickSave(); });
    settings.Reference("statusText", statusText);
    settings.Reference("progressFill", progressFill);
}

void OfflineMapPanel::OnEnabled()
{
    BaseBehaviour::OnEnabled();
    ShowIdle();
}

// Leaving the screen ends the download, and the next OnEnabled starts again from the idle text.
void OfflineMapPanel::OnDisabled()
{
    Stop();
    BaseBehaviour::OnDisabled();
}

bool OfflineMapPanel::AreaOf(const Schema::Match& match, Platform::OfflineBox& box)
{
    std::vector<std::pair<double, double>> points { { match.mapCenterLat, match.mapCenterLong } };
    for (const auto& [id, zone] : match.zones)
        points.emplace_back(zone.latitude, zone.longitude);
    box.minimumZoom = minimumZoom;
    box.maximumZoom = maximumZoom;
    return Platform::OfflineBox::Around(points, marginMetres, box);
}

void OfflineMapPanel::ShowIdle()
{
    const auto& source = Platform::MapServices::Tiles();
    // The refusal serves as both flag and message: empty means saving is allowed. Save asks again
    // because it can be called without the button.
    std::string refusal = Platform::OfflineArea::RefusalFor(source, Platform::Configuration::Current().Values());
    if (saveButton)
        saveButton->interactable = refusal.empty();
    Show(refusal.empty() ? "Save the play area's map for a field without internet." : refusal, 0);
}

void OfflineMapPanel::Show(const std::string& status, float fill)
{
    if (statusText)
        statusText->SetText(status);
    if (progressFill)
        progressFill->SetFillAmount(fill);
}

void OfflineMapPanel::OnClickSave()
{
    if (settingsScreen && settingsScreen->match())
        Save(*settingsScreen->match());
}

void OfflineMapPanel::Save(const Schema::Match& match)
{
    if (IsSaving()) {
        Stop();
        Show("Stopped; saving again goes on from here.", progressFill ? progressFill->fillAmount : 0);
        return;
    }
    // A worker that ended by itself is still joinable, and assigning a new thread over a joinable
    // one terminates the program, so it is joined here.
    Stop();
    const auto& source = Platform::MapServices::Tiles();
    if (auto refusal = Platform::OfflineArea::RefusalFor(source, Platform::Configuration::Current().Values()); !refusal.empty())
        return Show(refusal, 0);
    Platform::OfflineBox box;
    if (!AreaOf(match, box))
        return Show("Set the map centre or place a zone first: there is no play area to save.", 0);
    auto tiles = box.Tiles();
    if (tiles.size() > Platform::OfflineArea::maximumTiles)
        return Show("The play area is too large to save.", 0);
    Show("Saving " + std::to_string(tiles.size()) + " tiles (about " + Platform::OfflineArea::SizeText(tiles.size() * Platform::OfflineArea::typicalTileBytes) + ")…", 0);
    // Each run gets a new flag, since the old one stays true after a stop and would end this run
    // at once.
    _stop = std::make_shared<std::atomic<bool>>(false);
    _finished = false;
    std::weak_ptr<bool> alive = _alive;
    Platform::Ref<OfflineMapPanel> self(this);
    auto report = [alive, self](Platform::OfflineArea::Progress progress, bool finished) {
        Platform::MainThreadQueue::Main().Post([alive, self, progress = std::move(progress), finished] {
            if (auto held = alive.lock(); held && *held && self)
                self->OnProgress(progress, finished);
        });
    };
    // The folder the maps read saved tiles from.
    auto folder = Platform::MapServices::FetcherOptions().savedArea;
    if (folder.empty())
        folder = Platform::OfflineArea::FolderFor(source);
    _worker = std::thread([area = Platform::OfflineArea(source, folder), tiles = std::move(tiles), stop = _stop,
                              report]() mutable {
        // Counting from the start, the first update comes after more than 200 ms; the final report
        // is sent outside this limit, so it is never skipped.
        auto last = std::chrono::steady_clock::now();
        auto result = area.Save(
            tiles,
            [&](const Platform::OfflineArea::Progress& progress) {
                // A few updates a second are enough for a bar.
                if (auto now = std::chrono::steady_clock::now(); now - last > std::chrono::milliseconds(200)) {
                    last = now;
                    report(progress, false);
                }
            },
            stop.get());
        report(result, true);
    });
}

void OfflineMapPanel::OnProgress(const Platform::OfflineArea::Progress& progress, bool finished)
{
    // 50 of 200 tiles fill a quarter of the bar; a total of 0 shows it full instead of dividing by
    // zero.
    float fill = progress.total ? static_cast<float>(progress.done) / static_cast<float>(progress.total) : 1;
    std::string counts = std::to_string(progress.done) + " / " + std::to_string(progress.total) + " tiles, " + Platform::OfflineArea::SizeText(progress.bytes);
    if (!finished)
        return Show("Saving: " + counts, fill);
    _finished = true;
    // The last report of a stopped run runs after Stop has returned, so the text already shown is
    // left alone.
    if (_stop && _stop->load())
        return;
    if (progress.failed > 0)
        return Show(std::to_string(progress.failed) + " tiles could not be saved; save again to fetch only those.", fill);
    Show("Offline map: saved area (" + std::to_string(progress.total) + " tiles).", 1);
}

void OfflineMapPanel::Stop()
{
    // The flag goes up before the join, which would otherwise wait for the whole download. Calling
    // this with no worker does no harm.
    if (_stop)
        _stop->store(true);
    if (_worker.joinable())
        _worker.join();
    _finished = true;
}

}
