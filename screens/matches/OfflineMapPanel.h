#pragma once
// "SAVE MAP AREA" on the match settings: while online, every map tile of the
// match's play area (its centre and zones, with a margin) at zooms 13 to 19 is
// saved for a field without internet, with the count and size before it starts and
// a progress bar while it runs. Only a tile source that allows bulk downloads may
// be saved from; otherwise the panel says why. Stopping and saving again goes on
// where it stopped.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Match.h"
#include "platform/map/OfflineArea.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "screens/matches/MatchSettingsController.h"

#include <atomic>
#include <memory>
#include <thread>

namespace ZELK {

class OfflineMapPanel final : public BaseBehaviour {
    PLATFORM_COMPONENT(OfflineMapPanel)

public:
    static constexpr double marginMetres = 300;
    static constexpr int minimumZoom = 13;
    static constexpr int maximumZoom = 19;

    // The settings screen whose match is saved.
    Platform::Ref<MatchSettingsController> settingsScreen;
    Platform::Ref<Platform::Button> saveButton;
    Platform::Ref<Platform::Text> statusText;
    Platform::Ref<Platform::Image> progressFill;

    ~OfflineMapPanel() override;

    // Starts saving the area of the settings' match; a second tap while saving stops it.
    void OnClickSave();
    void Save(const Schema::Match& match);
    bool IsSaving() const { return _worker.joinable() && !_finished; }
    // The box the match's area takes; false when it has no centre and no zones.
    static bool AreaOf(const Schema::Match& match, Platform::OfflineBox& box);

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void ShowIdle();
    void Show(const std::string& status, float fill);
    void OnProgress(const Platform::OfflineArea::Progress& progress, bool finished);
    void Stop();

    std::thread _worker;
    std::shared_ptr<std::atomic<bool>> _stop;
    std::shared_ptr<bool> _alive { std::make_shared<bool>(true) };
    bool _finished { true };
};

}
