// The control centre's screen: its settings, its lifecycle, the live update, the
// map controls and the player markers. Zones and waypoints have files of their own.
#include "screens/live/ControlCenterController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/core/Log.h"
#include "platform/core/UpdateTrace.h"
#include "platform/map/MapRenderTexture.h"
#include "platform/map/MapView.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/ViewObject.h"
#include "screens/common/PlayAreaCentre.h"
#include "shell/LayerManager.h"
#include "shell/LayerTemplates.h"
#include "shell/NavbarController.h"
#include "shell/Spinner.h"

namespace ZELK {

// Draws one match on a map and keeps the drawing in step with the database. Start and resume both
// subscribe to updates and end in OnChangeMatch, which replays the held record through
// OnMatchUpdate, the same path a live update takes. That method either restyles the changed
// players' markers in place or clears the map and rebuilds zones, waypoints and players. The
// player pool, the list in member order and the map by id are filled together, and the in-place
// path relies on their agreement. Subscribe and ListenToMap undo their earlier registration first,
// and the destructor undoes both once more.
ControlCenterController::~ControlCenterController()
{
    Unsubscribe();
    StopListeningToMap();
}

void ControlCenterController::Describe(Platform::SettingVisitor& settings)
{
    NavbarLayerController::Describe(settings);
    settings.Reference("map", map);
    settings.Field("mapTemplate", mapTemplate);
    settings.Reference("matchDropdown", matchDropdown);
    settings.Reference("centerMapButton", centerMapButton);
    settings.Reference("mapLockImage", mapLockImage);
    settings.Asset("mapLock", mapLock);
    settings.Asset("mapUnlock", mapUnlock);
    settings.Reference("completedPanel", completedPanel);
    settings.Reference("completedText", completedText);
    // The order inside these lists carries meaning: GetPlayerTexture picks an entry by team code,
    // and SetUpClusters reads the first three of `defaultTextures`.
    settings.Custom("commanderTextures", commanderTextures, Platform::SpriteAsset::ParseList);
    settings.Custom("medicTextures", medicTextures, Platform::SpriteAsset::ParseList);
    settings.Custom("defaultTextures", defaultTextures, Platform::SpriteAsset::ParseList);
    settings.Custom("woundedPlayerTextures", woundedPlayerTextures, Platform::SpriteAsset::ParseList);
    settings.Custom("outlinePlayerTextures", outlinePlayerTextures, Platform::SpriteAsset::ParseList);
    settings.Asset("staleBadgeTexture", staleBadgeTexture);
    settings.Field("staleSeconds", staleSeconds);
    settings.Field("staleOpacity", staleOpacity);
    settings.Reference("namesToggle", namesToggle);
    settings.Reference("playerPanel", playerPanel);

    settings.Asset("spawnATexture", spawnATexture);
    settings.Asset("spawnBTexture", spawnBTexture);
    settings.Asset("baseATexture", baseATexture);
    settings.Asset("baseBTexture", baseBTexture);
    settings.Asset("captureNeutralTexture", captureNeutralTexture);
    settings.Asset("captureATexture", captureATexture);
    settings.Asset("captureBTexture", captureBTexture);
    settings.Asset("captureAPendingTexture", captureAPendingTexture);
    settings.Asset("captureBPendingTexture", captureBPendingTexture);
    settings.Asset("captureNeutralPendingTexture", captureNeutralPendingTexture);
    settings.Reference("zoneInfoPanel", zoneInfoPanel);
    settings.Reference("zoneNameText", zoneNameText);
    settings.Reference("zoneProgressBG", zoneProgressBG);
    settings.Reference("zoneProgressFill", zoneProgressFill);
    settings.Reference("zoneCaptureStatusText", zoneCaptureStatusText);
    settings.Reference("zoneCaptureTeamText", zoneCaptureTeamText);
    settings.Field("clusterPlayers", clusterPlayers);
    settings.Field("teamAColor", teamAColor);
    settings.Field("teamBColor", teamBColor);
    settings.Field("neutralColor", neutralColor);
    settings.Reference("mapRenderTexture", mapRenderTexture);

    settings.Asset("defaultWaypointTexture", defaultWaypointTexture);
    settings.Custom("waypointTextures", waypointTextures, Platform::SpriteAsset::ParseList);
    settings.Reference("newWaypointPanel", newWaypointPanel);
    settings.Reference("newWaypointLabel", newWaypointLabel);
    settings.Reference("waypointIconPanel", waypointIconPanel);
    settings.Reference("newWaypointIcon", newWaypointIcon);
    settings.Reference("templateWaypointIcon", templateWaypointIcon);
    settings.Reference("createWaypointSpinner", createWaypointSpinner);
    settings.Reference("createWaypointGroup", createWaypointGroup);
    settings.Reference("editWaypointGroup", editWaypointGroup);
    settings.Reference("waypointErrorGroup", waypointErrorGroup);
    settings.Reference("waypointErrorTitle", waypointErrorTitle);
    settings.Reference("waypointErrorDescription", waypointErrorDescription);
    settings.Reference("waypointPanel", waypointPanel);
    settings.Reference("waypointLabel", waypointLabel);
    settings.Reference("waypointIcon", waypointIcon);
    settings.Reference("waypointButtonGroup", waypointButtonGroup);

    // The registered lambdas capture `this`, so they may be called only while the screen exists.
    settings.Method("OnClickCenterMap", [this] { OnClickCenterMap(); });
    settings.Method("OnClickMapLock", [this] { OnClickMapLock(); });
    settings.Method("OnClickZoomIn", [this] { OnClickZoomIn(); });
    settings.Method("OnClickZoomOut", [this] { OnClickZoomOut(); });
    settings.Method("OnClickCentreOnPlayer", [this] { OnClickCentreOnPlayer(); });
    settings.Method("OnClickSelectWaypointIcon", [this] { OnClickSelectWaypointIcon(); });
    settings.Method("OnClickCreateWaypoint", [this] { OnClickCreateWaypoint(); });
    settings.Method("OnClickDiscardWaypoint", [this] { OnClickDiscardWaypoint(); });
    settings.Method("OnClickEditWaypoint", [this] { OnClickEditWaypoint(); });
    settings.Method("OnClickSaveWaypoint", [this] { OnClickSaveWaypoint(); });
    settings.Method("OnClickCancelEditWaypoint", [this] { OnClickCancelEditWaypoint(); });
    settings.Method("OnClickDeleteWaypoint", [this] { OnClickDeleteWaypoint(); });
}

void ControlCenterController::OnCreated()
{
    NavbarLayerController::OnCreated();
    LoadWaypointIcons();
    // A change in the names relabels the markers only while names are switched on; the player
    // panel is refreshed either way, because it does not depend on the toggle.
    _names.onChanged = [this] {
        if (_namesShown)
            ShowPlayerNames();
        UpdatePlayerPanel();
    };
}

void ControlCenterController::OnLayerStart(const LayerParameter& args)
{
    if (auto* navbar = NavbarController::Instance())
        navbar->InitializeNavbar();
    _isActive = true;
    // Set before Initialize, whose closing OnChangeMatch may already run a live update that reads
    // and clears the flag.
    _awaitingLiveCentre = true;
    // The record is looked for in three places: a shared argument, a plain argument, then the
    // database's current match. If none has one, `_match` stays null and the screen starts without
    // markers until an update arrives.
    _match = args.Shared<Schema::Match>("Match");
    // A plain argument is copied, so that the screen owns a record that does not depend on the
    // lifetime of `args`.
    if (!_match && args.Find<Schema::Match>("Match"))
        _match = std::make_shared<Schema::Match>(*args.Find<Schema::Match>("Match"));
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!_match && database)
        _match = database->currentMatch;
    Initialize();
}

void ControlCenterController::Initialize()
{
    // Multi-touch is always tracked by the event system; there is nothing to switch on.
    if (matchDropdown) {
        // The old listener goes first, so that a second start cannot leave two listeners that each
        // run OnChangeMatch.
        matchDropdown->onValueChanged.RemoveListener(_dropdownListener);
        _dropdownListener = matchDropdown->onValueChanged.AddListener([this](int index) { OnChangeMatch(index); });
    }
    _namesShown = false;
    if (namesToggle) {
        namesToggle->onValueChanged.RemoveListener(_namesListener);
        // Brings the toggle back in line with `_namesShown` without an event; the listener is
        // added only after this.
        namesToggle->SetIsOnWithoutNotify(false);
        _namesListener = namesToggle->onValueChanged.AddListener([this](bool shown) { OnNamesToggled(shown); });
    }
    if (!map) {
        // Runs only when no map was set. The new instance belongs to this object and is kept in
        // `map`, so a later start finds it and makes no second one.
        if (const Platform::ViewObject* prototype = LayerTemplates::Cache().Load(mapTemplate); prototype && GetScene()) {
            Platform::ViewObject* instance = GetScene()->Instantiate(*prototype, &Owner());
            instance->SetSiblingIndex(0);
            instance->SetActive(true);
            map = instance->GetComponentInChildren<Platform::MapView>();
        }
        // Only logged: the rest of the screen checks `map` before each use and goes on without it.
        if (!map)
            Platform::Log::Error("The control centre has no map: " + mapTemplate + " holds no map view.");
    }
    if (map) {
        map->TouchControl().allowZoom = true;
        map->SetZoom(startZoom);
        SetUpClusters();
    }
    // Set to the opposite of the wanted state, because OnClickMapLock flips it: true becomes
    // false, so the screen starts unlocked, with user control and zoom allowed and the `mapUnlock`
    // picture shown.
    _mapLocked = true;
    OnClickMapLock();
    // Has to follow the creation of the map above, since without a map ListenToMap returns with
    // nothing registered.
    ListenToMap();
    if (map)
        map->SetPosition({ 0, 0 });
    Subscribe();
    // Stays disabled until OnMatchUpdate has a record to centre on. It must come before
    // OnChangeMatch, which may enable the button at once.
    if (centerMapButton)
        centerMapButton->interactable = false;
    HidePanels();
    OnChangeMatch();
}

// Only the database subscription is dropped; the map listeners, the markers and `_match` stay for
// the resume.
void ControlCenterController::OnLayerSuspend(const LayerParameter&) { Unsubscribe(); }

// Updates announced during the suspension did not reach this screen, so it subscribes again and
// redraws from the record it holds. Going through OnChangeMatch also closes the panels, drops a
// waypoint being placed or edited, and centres the map again.
void ControlCenterController::OnLayerResume(const LayerParameter&)
{
    if (auto* navbar = NavbarController::Instance())
        navbar->InitializeNavbar();
    Subscribe();
    if (map)
        map->TouchControl().allowZoom = true;
    OnChangeMatch();
}

void ControlCenterController::OnLayerEnd(const LayerParameter&)
{
    _isActive = false;
    if (matchDropdown)
        matchDropdown->onValueChanged.RemoveListener(_dropdownListener);
    // Cleared even when the dropdown is gone, so that no old id is used for a removal after the
    // next start.
    _dropdownListener = 0;
    if (namesToggle)
        namesToggle->onValueChanged.RemoveListener(_namesListener);
    _namesListener = 0;
    Unsubscribe();
    StopListeningToMap();
}

// Called by both start and resume. Removing the earlier handler first keeps it to one, so an
// update is not drawn twice. Without a database the screen keeps showing the record it was given.
void ControlCenterController::Subscribe()
{
    Unsubscribe();
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    _subscribedDatabase = database;
    _matchUpdateHandler = database->onMatchUpdate.Add([this](const Schema::Match& m) { OnMatchUpdate(m); });
}

void ControlCenterController::Unsubscribe()
{
    // The handler subscribed to, not a fresh look-up: while the scene is torn down a
    // look-up would make a new handler.
    if (auto* database = _subscribedDatabase.Get(); database && _matchUpdateHandler != 0)
        database->onMatchUpdate.Remove(_matchUpdateHandler);
    // Handler 0 means not subscribed, which makes a repeated call harmless, as when the destructor
    // follows OnLayerEnd.
    _subscribedDatabase = nullptr;
    _matchUpdateHandler = 0;
}

void ControlCenterController::ListenToMap()
{
    StopListeningToMap();
    if (!map)
        return;
    // The map listened to is remembered apart from `map`, so that the listeners are removed from
    // the object that holds them even if `map` is set to another one.
    _listenedMap = map;
    _mapPressListener = map->TouchControl().onMapPress.AddListener([this] { OnMapPress(); });
    _mapLongPressListener = map->TouchControl().onMapLongPress.AddListener([this] { OnMapLongPress(); });
}

void ControlCenterController::StopListeningToMap()
{
    if (auto* listened = _listenedMap.Get()) {
        listened->TouchControl().onMapPress.RemoveListener(_mapPressListener);
        listened->TouchControl().onMapLongPress.RemoveListener(_mapLongPressListener);
    }
    _listenedMap = nullptr;
    _mapPressListener = _mapLongPressListener = 0;
}

void ControlCenterController::SetShown(const Platform::Ref<Platform::ViewObject>& object, bool shown)
{
    if (object)
        object->SetActive(shown);
}

bool ControlCenterController::IsShown(const Platform::Ref<Platform::ViewObject>& object) { return object && object->ActiveSelf(); }

void ControlCenterController::HidePanels()
{
    SetShown(zoneInfoPanel, false);
    // The form is closed through its own method instead of SetShown, because players take no taps
    // while it counts as shown.
    ShowWaypointForm(false);
    SetShown(waypointIconPanel, false);
    SetShown(waypointPanel, false);
    HidePlayerPanel();
}

void ControlCenterController::OnChangeMatch(int)
{
    HidePanels();
    // The waypoint state is dropped before the redraw. Otherwise PooledMarker would still treat
    // these markers as held and the old waypoint would carry over into the new drawing.
    ForgetPendingMarker();
    _currentWaypoint.reset();
    _currentMarker.reset();
    if (_match) {
        // The update may replace `_match`; the record must outlive the call.
        auto shown = _match;
        OnMatchUpdate(*shown);
    }
    // Comes after the update, which may have replaced `_match`, so that the centre is taken from
    // the record just drawn.
    OnClickCenterMap();
}

void ControlCenterController::ForgetPendingMarker()
{
    // Other holders of the shared marker may keep it alive after the reset, so its drag handlers
    // are taken off first.
    DetachDragHandlers(_pendingWaypointMarker.get());
    _pendingWaypointMarker.reset();
}

void ControlCenterController::Redraw()
{
    if (map)
        map->Redraw();
}

void ControlCenterController::OnMatchUpdate(const Schema::Match& m)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    // Live is decided by identity, not by content: `m` must be the very object the database holds.
    // A replay of `_match` therefore also counts as live while both share that record.
    bool live = database && database->currentMatch.get() == &m;
    // A live record is shared, not copied. Any other record is copied, because the reference may
    // not outlast the call, unless it is already the one held in `_match`.
    if (live)
        _match = database->currentMatch;
    else if (_match.get() != &m)
        _match = std::make_shared<Schema::Match>(m);
    if (centerMapButton)
        centerMapButton->interactable = true;
    ShowMatchName(m.name);
    ShowCompleted(m);
    Platform::Log::Info("match update for " + m.name);
    // The record the screen was opened with may be older than the live one: the
    // first live update brings the centre the match has now.
    if (live && _awaitingLiveCentre) {
        _awaitingLiveCentre = false;
        if (PlayAreaCentre::For(m) != _centredOn)
            OnClickCenterMap();
    }
    if (live) {
        const auto& changes = database->matchChanges();
        // The in-place path needs a change list that names members only. UpdateChangedMembers
        // stands last because it alters markers, so it must not run when a zone or waypoint change
        // calls for a full rebuild anyway.
        if (!changes.everything && changes.zones.empty() && changes.waypoints.empty() && UpdateChangedMembers(m, changes)) {
            UpdatePlayerPanel();
            return;
        }
    }
    if (map)
        map->Markers().RemoveAll();
    GetZoneMarkers(m);
    // Passes null when no zone has been tapped.
    UpdateZoneStatus(_zone ? &*_zone : nullptr, _zoneId);
    GetWaypointMarkers(m);
    UpdateWaypointDetails();
    AddPlayerMarkers(m);
    UpdatePlayerPanel();
}

// Without a match this is false, so the absence of a record does not count as completed.
bool ControlCenterController::IsReadOnly() const { return _match && _match->statusCode == Schema::MatchStatus::Completed; }

// Runs on every update, so the panel also disappears again if the next record is not completed.
// With 3 and 0 lives left the text reads "Completed · Lives A: 3 · B: 0".
void ControlCenterController::ShowCompleted(const Schema::Match& m)
{
    bool completed = m.statusCode == Schema::MatchStatus::Completed;
    SetShown(completedPanel, completed);
    if (!completed)
        return;
    if (completedText)
        completedText->SetText("Completed · Lives A: " + std::to_string(m.livesA) + " · B: " + std::to_string(m.livesB));
    // A match that ends while a waypoint is being placed or edited drops it.
    if (IsShown(newWaypointPanel)) {
        ShowWaypointForm(false);
        SetShown(waypointIconPanel, false);
        ForgetPendingMarker();
    }
}

void ControlCenterController::ShowMatchName(const std::string& name)
{
    // The selector lists the one match the screen follows.
    if (!matchDropdown || (matchDropdown->options.size() == 1 && matchDropdown->options.front() == name))
        return;
    matchDropdown->options.assign(1, name);
    // Set without an event, since a notification would run OnChangeMatch in the middle of an
    // update and close the user's panels.
    matchDropdown->SetValueWithoutNotify(0);
    matchDropdown->RefreshShownValue();
}

// The result refers into the vector, so it is valid only until the pool grows again; copy the
// pointer to keep the marker longer.
ControlCenterController::MarkerPointer& ControlCenterController::PooledMarker(MarkerList& pool, std::size_t index)
{
    // At most one marker is added per call, so callers must ask for positions in rising order from
    // 0. Asking for position 5 of a pool of 3 would read past its end.
    if (index >= pool.size())
        pool.push_back(std::make_shared<Platform::MapMarker>());
    MarkerPointer& marker = pool[index];
    // The new marker takes over the pool's place while the waypoint state keeps the old object, so
    // reuse cannot change the marker being edited.
    if (marker->IsDisposed() || marker == _pendingWaypointMarker || marker == _currentMarker)
        marker = std::make_shared<Platform::MapMarker>();
    return marker;
}

// Entry i of `_playerMarkers` belongs to the i-th member in the record's order.
// UpdateChangedMembers walks both side by side, so the order and the count must match.
void ControlCenterController::AddPlayerMarkers(const Schema::Match& m)
{
    _playerMarkers.clear();
    _playerMarkerById.clear();
    // Made anew to pick up the current `staleSeconds`, and measured over all members before the
    // first marker is styled, because a member's age is relative to the newest report.
    _freshness = MemberFreshness(staleSeconds);
    _freshness.Measure(m);
    std::size_t index = 0;
    for (const auto& [id, member] : m.members) {
        const MarkerPointer& marker = PooledMarker(_playerMarkerPool, index);
        PreparePlayerMarker(*marker, id, member);
        _playerMarkers.push_back(marker);
        AttachPlayerTap(*marker, index);
        _playerMarkerById.emplace(id, marker);
        ++index;
    }
    if (map) {
        map->Markers().Add(_playerMarkers);
        map->Redraw();
    }
}

// Sets every property again, because a pooled marker may have stood for another member before.
void ControlCenterController::PreparePlayerMarker(Platform::MapMarker& marker, const std::string& id, const MatchUser& member)
{
    // Longitude is x and latitude is y, the reverse of the usual spoken order.
    marker.position = { member.longitude, member.latitude };
    marker.anchor = Platform::MarkerAnchor::Center;
    marker.drawOrder = playerDrawOrder;
    marker.clusterGroup = ClusterGroup(member.team);
    marker.scale = 1;
    StylePlayerMarker(marker, id, member);
    if (Platform::UpdateTrace::Enabled())
        TracePosition(id, marker.position);
}

bool ControlCenterController::UpdateChangedMembers(const Schema::Match& m, const Schema::MatchChanges& changes)
{
    // Everything is checked before a marker is touched, so a false result leaves the markers as
    // they were for the full rebuild. A member who left is missing from the record; one who joined
    // has no marker yet.
    for (const auto& id : changes.members) {
        const MatchUser* member = Schema::MatchUpdater::FindInKeyOrder(m.members, id);
        auto marker = _playerMarkerById.find(id);
        if (!member || marker == _playerMarkerById.end())
            return false;
    }
    // A newer report can leave others behind: every player marker is styled again,
    // at most once for each second the newest report moves on.
    std::int64_t newest = _freshness.Newest();
    // Starts from the newest time already known, so it can only rise. With 1000 known and changed
    // members at 990 and 1003 it becomes 1003, and a silent member last heard at 900 is now 103
    // behind instead of 100, which may change its look.
    for (const auto& id : changes.members)
        newest = std::max(newest, Schema::MatchUpdater::FindInKeyOrder(m.members, id)->lastUpdate);
    // The size check guards the walk by index below; with unequal counts only the changed members
    // are updated.
    if (newest != _freshness.Newest() && m.members.Size() == _playerMarkers.size()) {
        _freshness.Measure(m);
        std::size_t index = 0;
        for (const auto& [id, member] : m.members)
            PreparePlayerMarker(*_playerMarkers[index++], id, member);
        if (map)
            map->Redraw();
        return true;
    }
    // The first loop has proved that each id has a marker and a record, so the look-up adds no
    // empty entry and the pointer is not null.
    for (const auto& id : changes.members)
        PreparePlayerMarker(*_playerMarkerById[id], id, *Schema::MatchUpdater::FindInKeyOrder(m.members, id));
    if (map && !changes.members.empty())
        map->Redraw();
    return true;
}

void ControlCenterController::TracePosition(const std::string& memberId, Platform::Vec2 position)
{
    // The first position of a member is always written; after that only a difference in x or y is.
    // The comparison is exact, so the smallest move counts.
    auto [traced, added] = _tracedPositions.try_emplace(memberId, position);
    if (!added && traced->second.x == position.x && traced->second.y == position.y)
        return;
    traced->second = position;
    Platform::UpdateTrace::Position(memberId, position.x, position.y);
}

const std::shared_ptr<Platform::Texture>& ControlCenterController::GetPlayerTexture(const MatchUser& member) const
{
    // Role chooses the list and team the entry, then the state may override either. A living medic
    // of team 1 gets `medicTextures[1]`; a wounded commander of team 2 gets
    // `woundedPlayerTextures[2]`, so the role no longer shows; a state not listed below gets entry
    // 0 of the role's list.
    const Textures* textures = &defaultTextures;
    if (member.role == Schema::Role::Commander)
        textures = &commanderTextures;
    else if (member.role == Schema::Role::Medic)
        textures = &medicTextures;
    auto index = static_cast<std::size_t>(member.team);
    switch (member.status) {
    case Schema::Status::Wounded:
    case Schema::Status::Healing:
        textures = &woundedPlayerTextures;
        break;
    case Schema::Status::Alive:
        break;
    default:
        index = 0;
        break;
    }
    // A team code outside the pictures falls back to the unassigned picture.
    if (static_cast<int>(member.team) < 0 || index >= textures->size())
        index = 0;
    // Static because the method returns a reference, which must stay valid after the return. It is
    // used when the chosen list is empty.
    static const std::shared_ptr<Platform::Texture> none;
    return index < textures->size() ? (*textures)[index].Get().GetTexture() : none;
}

// Codes 0, 1 and 2 become groups 1, 2 and 3, and any other code becomes 0. SetUpClusters uses the
// same shift by one, so the two must change together.
int ControlCenterController::ClusterGroup(Schema::Team team)
{
    auto code = static_cast<int>(team);
    return code >= 0 && code < 3 ? code + 1 : 0;
}

void ControlCenterController::SetUpClusters()
{
    Platform::MarkerClusters& clusters = map->Markers().Clusters();
    clusters.enabled = clusterPlayers;
    // A list with fewer than three pictures leaves the remaining groups with a null picture
    // instead of reading past its end.
    for (int team = 0; team < 3; ++team)
        clusters.SetGroupPicture(team + 1,
            team < static_cast<int>(defaultTextures.size()) ? defaultTextures[static_cast<std::size_t>(team)].Get().GetTexture() : nullptr);
}

void ControlCenterController::SetTexture(Platform::MapMarker& marker, const std::shared_ptr<Platform::Texture>& texture)
{
    if (marker.texture != texture)
        marker.texture = texture;
}

void ControlCenterController::OnClickCenterMap()
{
    Platform::Vec2 target = _match ? PlayAreaCentre::For(*_match) : Platform::Vec2 { 0, 0 };
    // Recorded even when no glide follows, because the first live update compares its own centre
    // with this one.
    _centredOn = target;
    // A centre of exactly 0, 0 is taken to mean that there is none, and the map stays where it is.
    if (target.x == 0 && target.y == 0)
        return;
    GlideTo(target);
}

void ControlCenterController::GlideTo(Platform::Vec2 target)
{
    if (!map)
        return;
    Platform::MapView* view = map.Get();
    // The running glide is ended first; two at once would both set the position and pull the map
    // between their targets.
    _mapTweener.Kill();
    _mapTweener = Platform::Tween::Value(
        *view, [view] { return view->Position(); }, [view](Platform::Vec2 position) { view->SetPosition(position); }, target, centringSeconds)
                      .SetEase(Platform::Ease::InOutQuad);
}

// A press hands the map to the user: a glide left running would keep moving it under the finger.
void ControlCenterController::OnMapPress() { _mapTweener.Kill(); }

void ControlCenterController::OnClickMapLock()
{
    _mapLocked = !_mapLocked;
    if (map) {
        // The touch settings say what is allowed and the flag says what is locked, hence the
        // negation.
        map->TouchControl().allowUserControl = !_mapLocked;
        map->TouchControl().allowZoom = !_mapLocked;
    }
    if (mapLockImage)
        mapLockImage->sprite = _mapLocked ? mapLock : mapUnlock;
}

void ControlCenterController::OnClickZoomIn()
{
    // Stops at the limit: from 20 the step gives 21, which is cut back to 20.
    if (map)
        map->SetZoom(std::min(map->Zoom() + 1, maximumZoom));
}

void ControlCenterController::OnClickZoomOut()
{
    // Stops at the lower limit in the same way: from 1 the step gives 0, which is raised to 1.
    if (map)
        map->SetZoom(std::max(map->Zoom() - 1, minimumZoom));
}

void ControlCenterController::OnClickNavOption(const std::string& layer)
{
    // Without a layer manager the choice has no effect and the screen stays.
    if (auto* manager = CurrentLayerManager())
        manager->ReplaceLayer(layer, { "ShowNavbar", true });
}

}
