#pragma once
// The control centre ("Layers/ControlCenterPanel"): the live map of one running
// match. Every member is a marker whose picture tells team, role and state, every
// zone a marker that tells its kind and who holds or is taking it, and every
// waypoint a pin; a tapped zone opens its info panel with a progress bar, and the
// administrator places, drags, names, edits and deletes the console's own
// waypoints.
//
// The screen listens to the live match service only while it is the top layer.
// An update that only moved or changed members touches just their markers; any
// other (members joining or leaving, zones, waypoints, a whole new record)
// removes every marker from the map and adds them again from the record, in
// three lists that live as long as the screen. The marker objects
// are pooled as well: an update hands the pooled markers new pictures, positions
// and labels instead of making new ones. The waypoint being edited keeps its own
// marker object (the one the editing state refers to) across updates, and the
// marker of the waypoint last tapped is never handed to another waypoint.
//
// Its lifecycle calls replace the navigation-bar screen's: it does not switch its
// native text entry with the bar's side menu.
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/schema/Match.h"
#include "platform/map/MapMarker.h"
#include "platform/map/MapRenderTexture.h"
#include "platform/map/MapView.h"
#include "platform/scene/Object.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/SpriteAsset.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toggle.h"
#include "screens/common/INavOptionScreen.h"
#include "screens/common/MemberFreshness.h"
#include "screens/live/PlayerNames.h"
#include "screens/live/PlayerPanel.h"
#include "shell/NavbarLayerController.h"
#include "shell/Spinner.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {
class Texture;
}

namespace ZELK {

class PopupOverlayController;

class ControlCenterController final : public NavbarLayerController, public INavOptionScreen {
    PLATFORM_COMPONENT(ControlCenterController)

public:
    using Callback = std::function<void()>;
    using MarkerPointer = std::shared_ptr<Platform::MapMarker>;
    using MarkerList = std::vector<MarkerPointer>;
    using Textures = std::vector<Platform::SpriteAsset>;
    using MatchUser = Schema::Match::MatchUser;
    using MatchZone = Schema::Match::MatchZone;
    using MatchWaypoint = Schema::Match::MatchWaypoint;

    static constexpr int minimumZoom = 1;
    static constexpr int maximumZoom = 20;
    static constexpr int startZoom = 18;
    static constexpr int playerDrawOrder = 100;
    // Zones lie above the players, so that a crowd never hides them.
    static constexpr int zoneDrawOrder = 101;
    static constexpr int waypointDrawOrder = 99;
    static constexpr int pendingWaypointDrawOrder = 100;
    static constexpr float zoneScale = 0.8f;
    static constexpr float waypointScale = 0.5f;
    static constexpr float draggedWaypointScale = 0.75f;
    static constexpr float centringSeconds = 1;
    static constexpr const char* adminUserId = "admin";
    static constexpr const char* defaultWaypointName = "Waypoint";

    // The map and its controls.
    Platform::Ref<Platform::MapView> map;
    // Instantiated under the screen when `map` is empty.
    std::string mapTemplate { "Layers/MapView" };
    Platform::Ref<Platform::Dropdown> matchDropdown;
    Platform::Ref<Platform::Button> centerMapButton;
    Platform::Ref<Platform::Image> mapLockImage;
    Platform::SpriteAsset mapLock;
    Platform::SpriteAsset mapUnlock;
    // Shown over the map of a completed match, with its final lives.
    Platform::Ref<Platform::ViewObject> completedPanel;
    Platform::Ref<Platform::Text> completedText;

    // Player pictures, each indexed by team code (0 unassigned, 1 A, 2 B); index 0
    // is also every dead member's picture.
    Textures commanderTextures;
    Textures medicTextures;
    Textures defaultTextures;
    Textures woundedPlayerTextures;
    // A player whose last report is far behind the others': only the rim of its
    // team's shape, indexed by team code.
    Textures outlinePlayerTextures;
    // At the corner of a player whose position is old.
    Platform::SpriteAsset staleBadgeTexture;
    // A member this many seconds behind the newest report in the match is drawn
    // faded, with the badge.
    int staleSeconds { MemberFreshness::defaultStaleSeconds };
    float staleOpacity { 0.45f };
    // Shows each player's name under its marker; off when the screen starts.
    Platform::Ref<Platform::Toggle> namesToggle;
    // The tapped player's panel.
    Platform::Ref<PlayerPanel> playerPanel;

    // Zone pictures.
    Platform::SpriteAsset spawnATexture;
    Platform::SpriteAsset spawnBTexture;
    Platform::SpriteAsset baseATexture;
    Platform::SpriteAsset baseBTexture;
    Platform::SpriteAsset captureNeutralTexture;
    Platform::SpriteAsset captureATexture;
    Platform::SpriteAsset captureBTexture;
    Platform::SpriteAsset captureAPendingTexture;
    Platform::SpriteAsset captureBPendingTexture;
    Platform::SpriteAsset captureNeutralPendingTexture;

    // The zone info panel.
    Platform::Ref<Platform::ViewObject> zoneInfoPanel;
    Platform::Ref<Platform::Text> zoneNameText;
    Platform::Ref<Platform::Image> zoneProgressBG;
    Platform::Ref<Platform::Image> zoneProgressFill;
    Platform::Ref<Platform::Text> zoneCaptureStatusText;
    // Beside the status: which team holds, takes or contests the zone.
    Platform::Ref<Platform::Text> zoneCaptureTeamText;
    // Players of one team whose markers overlap are drawn as one cluster with a count.
    bool clusterPlayers { true };
    Platform::Color teamAColor { 0.12f, 0.44f, 0.88f, 1 };
    Platform::Color teamBColor { 0.85f, 0.2f, 0.17f, 1 };
    Platform::Color neutralColor { 0.49f, 0.53f, 0.56f, 1 };
    Platform::Ref<Platform::MapRenderTexture> mapRenderTexture;

    // Waypoints: the icons (a waypoint's type indexes them) and the panels.
    Platform::SpriteAsset defaultWaypointTexture;
    Textures waypointTextures;
    Platform::Ref<Platform::ViewObject> newWaypointPanel;
    Platform::Ref<Platform::TextField> newWaypointLabel;
    Platform::Ref<Platform::ViewObject> waypointIconPanel;
    Platform::Ref<Platform::Image> newWaypointIcon;
    Platform::Ref<Platform::Button> templateWaypointIcon;
    Platform::Ref<Spinner> createWaypointSpinner;
    Platform::Ref<Platform::ViewObject> createWaypointGroup;
    Platform::Ref<Platform::ViewObject> editWaypointGroup;
    // Shown inside the new-waypoint panel when a create or save fails.
    Platform::Ref<Platform::ViewObject> waypointErrorGroup;
    Platform::Ref<Platform::Text> waypointErrorTitle;
    Platform::Ref<Platform::Text> waypointErrorDescription;
    Platform::Ref<Platform::ViewObject> waypointPanel;
    Platform::Ref<Platform::Text> waypointLabel;
    Platform::Ref<Platform::Image> waypointIcon;
    Platform::Ref<Platform::ViewObject> waypointButtonGroup;

    ControlCenterController() = default;
    ~ControlCenterController() override;

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerSuspend(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

    // The live update: every marker is made again from `m`.
    void OnMatchUpdate(const Schema::Match& m);
    // The match selector's choice (the index is not read): closes every panel,
    // drops the waypoint being placed or edited, redraws and re-centres.
    void OnChangeMatch(int index = 0);

    void OnClickCenterMap();
    void OnClickMapLock();
    void OnClickZoomIn();
    void OnClickZoomOut();
    void OnClickNavOption(const std::string& layer) override;
    void OnMapPress();
    const std::shared_ptr<Platform::Texture>& GetPlayerTexture(const MatchUser& member) const;

    // Players: a tapped marker opens the player's panel, which follows updates and
    // closes when the member leaves the match.
    void OnClickPlayerMarker(const std::string& userId);
    void OnClickCentreOnPlayer();
    void OnNamesToggled(bool shown);
    const std::string& playerId() const { return _playerId; }
    bool namesShown() const { return _namesShown; }
    const MemberFreshness& freshness() const { return _freshness; }

    // Zones.
    void GetZoneMarkers(const Schema::Match& m, const Callback& onComplete = {}, const Callback& onError = {});
    const std::shared_ptr<Platform::Texture>& GetZoneMarkerTexture(const MatchZone& zone, const std::string& zoneId) const;
    void OnClickZoneMarker(const MatchZone& zone, const std::string& zoneId);
    void UpdateZoneStatus(const MatchZone* tapped, const std::string& zoneId);

    // Waypoints.
    void LoadWaypointIcons();
    void GetWaypointMarkers(const Schema::Match& m, const Callback& onComplete = {}, const Callback& onError = {});
    void UpdateWaypointDetails();
    void OnClickWaypointMarker(const MarkerPointer& marker, const MatchWaypoint& waypoint);
    void OnMapLongPress();
    void OnMarkerLongPress(Platform::MapMarker& marker);
    void OnMarkerRelease(Platform::MapMarker& marker);
    void OnClickSelectWaypointIcon();
    void OnClickWaypointIcon(int index);
    void OnClickCreateWaypoint();
    void OnClickDiscardWaypoint();
    void OnClickEditWaypoint();
    void OnClickSaveWaypoint();
    void OnClickCancelEditWaypoint();
    void OnClickDeleteWaypoint();
    void OnConfirmDelete(PopupOverlayController& popup, const std::string& waypointId);
    // The marker's picture for a waypoint type, and the panel's icon for it.
    const std::shared_ptr<Platform::Texture>& WaypointMarkerTexture(int type) const;
    const Platform::SpriteAsset* WaypointPanelIcon(int type) const;

    // The screen's state, for the map's and the tests' eyes.
    bool mapLocked() const { return _mapLocked; }
    bool isActive() const { return _isActive; }
    const Schema::Match* match() const { return _match.get(); }
    // A completed match is only looked at: no waypoint is placed, edited or deleted.
    bool IsReadOnly() const;
    const MarkerList& zoneMarkers() const { return _zoneMarkers; }
    const MarkerList& waypointMarkers() const { return _waypointMarkers; }
    const MarkerList& playerMarkers() const { return _playerMarkers; }
    const MarkerPointer& pendingWaypointMarker() const { return _pendingWaypointMarker; }
    int pendingWaypointType() const { return _pendingWaypointType; }
    const std::optional<MatchWaypoint>& currentWaypoint() const { return _currentWaypoint; }
    const MarkerPointer& currentMarker() const { return _currentMarker; }
    const std::optional<MatchZone>& zone() const { return _zone; }
    const std::string& zoneId() const { return _zoneId; }
    // The icon chooser's buttons made by LoadWaypointIcons, in icon order.
    const std::vector<Platform::Ref<Platform::Button>>& waypointIconButtons() const { return _waypointIconButtons; }

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;

private:
    void Initialize();
    void Subscribe();
    void Unsubscribe();
    void ListenToMap();
    void StopListeningToMap();
    void HidePanels();
    void ForgetPendingMarker();
    void Redraw();
    void ShowMatchName(const std::string& name);
    void ShowCompleted(const Schema::Match& m);
    Platform::Color FillColor(std::int32_t code) const;
    static const char* CaptureTeamName(std::int32_t code);
    void AddPlayerMarkers(const Schema::Match& m);
    void PreparePlayerMarker(Platform::MapMarker& marker, const std::string& id, const MatchUser& member);
    // How current the member's position is, its name and its tap.
    void StylePlayerMarker(Platform::MapMarker& marker, const std::string& userId, const MatchUser& member);
    void ShowPlayerNames();
    void UpdatePlayerPanel();
    void HidePlayerPanel();
    // Shows or hides the waypoint form; while it is shown players take no taps.
    void ShowWaypointForm(bool shown);
    void AttachPlayerTap(Platform::MapMarker& marker, std::size_t index);
    void GlideTo(Platform::Vec2 target);
    // Updates the markers of the members the update changed; false when a member
    // came or went, which needs every marker again.
    bool UpdateChangedMembers(const Schema::Match& m, const Schema::MatchChanges& changes);
    void TracePosition(const std::string& memberId, Platform::Vec2 position);
    // The pooled marker at `index` of `pool`, made when the pool is short; a
    // marker the waypoint state holds is replaced in the pool rather than reused.
    MarkerPointer& PooledMarker(MarkerList& pool, std::size_t index);
    void PrepareWaypointMarker(Platform::MapMarker& marker, const MatchWaypoint& waypoint, std::size_t entry);
    void AttachDragHandlers(Platform::MapMarker& marker);
    static void DetachDragHandlers(Platform::MapMarker* marker);
    void ShowCreateForm();
    void ShowWaypointIcon(Platform::Image* image, const Platform::SpriteAsset* icon);
    std::string WaypointName() const;
    void SetWaypointBusy(bool busy);
    void ShowWaypointError(bool shown);
    void OnWaypointCreated();
    void OnWaypointSaved();
    void OnWaypointWriteFailed();
    void OnWaypointDeleted(PopupOverlayController* popup);
    // Sets a marker's picture without touching the shared count when it is the same.
    static void SetTexture(Platform::MapMarker& marker, const std::shared_ptr<Platform::Texture>& texture);
    // A team's clusters use the team's plain player picture.
    void SetUpClusters();
    static int ClusterGroup(Schema::Team team);
    static void SetShown(const Platform::Ref<Platform::ViewObject>& object, bool shown);
    static bool IsShown(const Platform::Ref<Platform::ViewObject>& object);

    bool _mapLocked { false };
    MarkerList _zoneMarkers;
    MarkerList _waypointMarkers;
    MarkerList _playerMarkers;
    // Each member's marker, by member id.
    std::unordered_map<std::string, MarkerPointer> _playerMarkerById;
    // The positions last written to the update trace, so that only moves are traced.
    std::unordered_map<std::string, Platform::Vec2> _tracedPositions;
    bool _isActive { false };
    std::shared_ptr<const Schema::Match> _match;
    std::optional<MatchZone> _zone;
    std::string _zoneId;
    Platform::Tween _mapTweener;
    // The centre the last centring aimed at; the first live update after the start
    // centres again when the live record's centre differs.
    Platform::Vec2 _centredOn { 0, 0 };
    bool _awaitingLiveCentre { false };
    MarkerPointer _pendingWaypointMarker;
    int _pendingWaypointType { 0 };
    std::optional<MatchWaypoint> _currentWaypoint;
    MarkerPointer _currentMarker;
    MemberFreshness _freshness;
    PlayerNames _names;
    bool _namesShown { false };
    std::string _playerId;

    // Marker objects kept from update to update.
    MarkerList _playerMarkerPool;
    MarkerList _zoneMarkerPool;
    MarkerList _waypointMarkerPool;
    std::vector<Platform::Ref<Platform::Button>> _waypointIconButtons;

    std::uint64_t _matchUpdateHandler { 0 };
    Platform::Ref<FirebaseDatabaseHandler> _subscribedDatabase;
    Platform::ListenerId _dropdownListener { 0 };
    Platform::ListenerId _namesListener { 0 };
    Platform::ListenerId _mapPressListener { 0 };
    Platform::ListenerId _mapLongPressListener { 0 };
    Platform::Ref<Platform::MapView> _listenedMap;
};

}
