// The control centre's waypoints: the icon chooser, the markers, the waypoint
// panel, the create and edit forms, dragging, and their writes.
#include "screens/live/ControlCenterController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/core/Log.h"
#include "platform/map/MapView.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/NativeTextEntry.h"
#include "screens/common/ScreenPopups.h"
#include "shell/InputFieldExtensions.h"
#include "shell/PopupOverlayController.h"
#include "shell/Spinner.h"

namespace ZELK {

namespace {

// The record's own id wins; without a record, or with an empty id in it, the database handler's
// current match is used. With no handler either, the result is an empty string.
std::string MatchIdOf(const Schema::Match* match)
{
    if (match && !match->id.empty())
        return match->id;
    auto* database = FirebaseDatabaseHandler::Instance();
    return database ? database->currentMatchId : std::string();
}

}

void ControlCenterController::LoadWaypointIcons()
{
    // A filled button list means the chooser is already built, so a repeated call adds no second
    // set of icons.
    if (!templateWaypointIcon || !_waypointIconButtons.empty() || !GetScene())
        return;
    // The copies are placed beside the template, under the same parent. The template is hidden
    // only after the last copy is made, and each copy is switched on by itself, so its visibility
    // does not depend on the template's.
    Platform::ViewObject& original = templateWaypointIcon->Owner();
    for (std::size_t i = 0; i < waypointTextures.size(); ++i) {
        Platform::ViewObject* copy = GetScene()->Instantiate(original, original.Parent());
        copy->SetActive(true);
        auto* button = copy->GetComponent<Platform::Button>();
        // The icon goes on the button's target graphic when that is an image, otherwise on an
        // image sitting on the copy itself.
        auto* image = button ? dynamic_cast<Platform::Image*>(button->targetGraphic.Get()) : nullptr;
        if (!image)
            image = copy->GetComponent<Platform::Image>();
        if (image)
            image->sprite = waypointTextures[i];
        if (button) {
            // The index is captured by value, so each button keeps its own number. That number is
            // the waypoint type which OnClickWaypointIcon stores.
            int index = static_cast<int>(i);
            button->onClick.AddListener([this, index] { OnClickWaypointIcon(index); });
            _waypointIconButtons.emplace_back(button);
        }
    }
    original.SetActive(false);
}

// A type outside the icon list, negative or too large, gets the default picture rather than an
// error.
const std::shared_ptr<Platform::Texture>& ControlCenterController::WaypointMarkerTexture(int type) const
{
    if (type >= 0 && static_cast<std::size_t>(type) < waypointTextures.size())
        return waypointTextures[static_cast<std::size_t>(type)].Get().GetTexture();
    return defaultWaypointTexture.Get().GetTexture();
}

// Unlike the marker's picture, the panel's icon wraps round. With four icons, type 6 gives index 2
// here, while WaypointMarkerTexture answers the default picture for the same type.
const Platform::SpriteAsset* ControlCenterController::WaypointPanelIcon(int type) const
{
    // This also keeps the remainder below from dividing by zero.
    if (waypointTextures.empty())
        return nullptr;
    // A negative type has no icon of its own; the form shows the first one.
    std::size_t index = type < 0 ? 0 : static_cast<std::size_t>(type) % waypointTextures.size();
    return &waypointTextures[index];
}

// A null icon, as WaypointPanelIcon gives for an empty list, leaves the image's present picture in
// place.
void ControlCenterController::ShowWaypointIcon(Platform::Image* image, const Platform::SpriteAsset* icon)
{
    if (image && icon)
        image->sprite = *icon;
}

void ControlCenterController::AttachDragHandlers(Platform::MapMarker& marker)
{
    marker.onLongPress = [this](Platform::MapMarker& pressed) { OnMarkerLongPress(pressed); };
    marker.onRelease = [this](Platform::MapMarker& released) { OnMarkerRelease(released); };
}

void ControlCenterController::DetachDragHandlers(Platform::MapMarker* marker)
{
    if (!marker)
        return;
    marker->onLongPress = nullptr;
    marker->onRelease = nullptr;
}

// The marker may come from the pool and have stood for another waypoint, or may just have been
// edited. So everything that can differ is set again, including the scale that a drag enlarges and
// the drag handlers, which only the pending marker may have. The entry is the waypoint's place in
// the record, not its place in the pool.
void ControlCenterController::PrepareWaypointMarker(Platform::MapMarker& marker, const MatchWaypoint& waypoint, std::size_t entry)
{
    marker.position = { waypoint.longitude, waypoint.latitude };
    marker.label = waypoint.name;
    marker.scale = waypointScale;
    marker.drawOrder = waypointDrawOrder;
    marker.anchor = Platform::MarkerAnchor::Bottom;
    SetTexture(marker, WaypointMarkerTexture(waypoint.type));
    marker.onLongPress = nullptr;
    marker.onRelease = nullptr;
    // Looked up when tapped, as the zones' markers do.
    marker.onClick = [this, entry](Platform::MapMarker& tapped) {
        // The handler outlives the update that set it, so the entry is checked against the record
        // held at the moment of the tap.
        if (!_match || entry >= _match->waypoints.Size())
            return;
        // This copy of the pointer keeps the record alive during the call, which receives a
        // reference into it.
        auto shown = _match;
        OnClickWaypointMarker(tapped.shared_from_this(), (shown->waypoints.begin() + static_cast<std::ptrdiff_t>(entry))->second);
    };
}

// Two counters run side by side: one counts every waypoint of the record, the other only the
// markers taken from the pool. With waypoints A, B and C and B tapped, the entries are 0, 1 and 2,
// but A takes pool marker 0, B keeps its own marker and C takes pool marker 1. While the screen is
// inactive the list is still built, but nothing is added to the map and the completion callback is
// not called.
void ControlCenterController::GetWaypointMarkers(const Schema::Match& m, const Callback& onComplete, const Callback&)
{
    _waypointMarkers.clear();
    std::size_t pooled = 0;
    std::size_t entry = 0;
    for (const auto& [key, waypoint] : m.waypoints) {
        bool current = _currentWaypoint && _currentWaypoint->id == key;
        // The waypoint being edited is left out here, since its marker is added after the loop
        // with the position and icon chosen so far. The entry still advances, or the markers after
        // it would open the wrong waypoint when tapped.
        if (current && _pendingWaypointMarker) {
            ++entry;
            continue;
        }
        // The tapped waypoint keeps its marker object, so that the state's marker
        // is the one on the map.
        bool keepCurrent = current && _currentMarker && !_currentMarker->IsDisposed();
        MarkerPointer& marker = keepCurrent ? _currentMarker : PooledMarker(_waypointMarkerPool, pooled++);
        PrepareWaypointMarker(*marker, waypoint, entry);
        _waypointMarkers.push_back(marker);
        ++entry;
    }
    // A waypoint being created is not in the record yet, so its marker would vanish at the next
    // redraw if it were not added here.
    if (_pendingWaypointMarker) {
        AttachDragHandlers(*_pendingWaypointMarker);
        _waypointMarkers.push_back(_pendingWaypointMarker);
    }
    if (!_isActive)
        return;
    if (map)
        map->Markers().Add(_waypointMarkers);
    SafeInvoke(onComplete);
}

void ControlCenterController::UpdateWaypointDetails()
{
    if (!_currentWaypoint)
        return;
    const MatchWaypoint* found = _match ? _match->waypoints.Find(_currentWaypoint->id) : nullptr;
    if (!found) {
        // A waypoint that is gone can be neither edited nor deleted.
        _currentWaypoint.reset();
        SetShown(waypointButtonGroup, false);
        return;
    }
    _currentWaypoint = *found;
    ShowWaypointIcon(waypointIcon.Get(), WaypointPanelIcon(found->type));
    if (waypointLabel)
        waypointLabel->SetText(found->name);
    SetShown(waypointButtonGroup, found->userId == adminUserId && !IsReadOnly());
}

void ControlCenterController::OnClickWaypointMarker(const MarkerPointer& marker, const MatchWaypoint& waypoint)
{
    if (IsShown(newWaypointPanel))
        return;
    MatchWaypoint tapped = waypoint;
    _currentWaypoint = std::move(tapped);
    _currentMarker = marker;
    _pendingWaypointMarker.reset();
    UpdateWaypointDetails();
    SetShown(zoneInfoPanel, false);
    HidePlayerPanel();
    SetShown(waypointPanel, true);
}

void ControlCenterController::OnMapLongPress()
{
    if (!map || map->TouchControl().FingerCount() > 1 || IsReadOnly())
        return;
    Platform::Vec2 at = map->PointerCoordinates();
    if (_pendingWaypointMarker) {
        _pendingWaypointMarker->position = at;
    } else {
        _currentWaypoint.reset();
        _pendingWaypointMarker = std::make_shared<Platform::MapMarker>(at, WaypointMarkerTexture(0), Platform::MarkerAnchor::Bottom, pendingWaypointDrawOrder);
        _pendingWaypointMarker->scale = waypointScale;
        AttachDragHandlers(*_pendingWaypointMarker);
        map->Markers().Add(_pendingWaypointMarker);
        SetShown(zoneInfoPanel, false);
        HidePlayerPanel();
        _pendingWaypointType = 0;
        ShowCreateForm();
    }
    Redraw();
}

// Only the look and the hand-over to the touch control happen here. The dragged marker's position
// is read later, when the form is created or saved. Turning the map drag off keeps the same
// gesture from being treated as a drag of the map.
void ControlCenterController::OnMarkerLongPress(Platform::MapMarker& marker)
{
    if (!_match || !map)
        return;
    marker.scale = draggedWaypointScale;
    map->TouchControl().SetDraggedMarker(marker.shared_from_this());
    map->TouchControl().isMapDrag = false;
    Redraw();
}

// Letting go only restores the scale, from 0.75 to 0.5; nothing is written until the administrator
// confirms the form.
void ControlCenterController::OnMarkerRelease(Platform::MapMarker& marker)
{
    marker.scale = waypointScale;
    Redraw();
}

void ControlCenterController::ShowCreateForm()
{
    SetShown(waypointPanel, false);
    SetShown(editWaypointGroup, false);
    SetShown(waypointIconPanel, false);
    SetShown(createWaypointGroup, true);
    ShowWaypointForm(true);
    ShowWaypointError(false);
    if (newWaypointLabel) {
        // Cancelling an edit switches the name's native box off; a new form takes typing again.
        if (auto* box = Platform::NativeTextEntry::For(*newWaypointLabel))
            box->SetOn(true);
        InputFieldExtensions::SetNativeText(*newWaypointLabel, "");
    }
    ShowWaypointIcon(newWaypointIcon.Get(), WaypointPanelIcon(0));
}

void ControlCenterController::OnClickEditWaypoint()
{
    if (!_currentWaypoint || !_currentMarker)
        return;
    SetShown(waypointPanel, false);
    SetShown(editWaypointGroup, true);
    SetShown(waypointIconPanel, false);
    SetShown(createWaypointGroup, false);
    ShowWaypointForm(true);
    ShowWaypointError(false);
    _pendingWaypointMarker = _currentMarker;
    AttachDragHandlers(*_pendingWaypointMarker);
    _pendingWaypointType = _currentWaypoint->type;
    if (newWaypointLabel) {
        if (auto* box = Platform::NativeTextEntry::For(*newWaypointLabel))
            box->SetOn(true);
        InputFieldExtensions::SetNativeText(*newWaypointLabel, _currentWaypoint->name);
    }
    ShowWaypointIcon(newWaypointIcon.Get(), WaypointPanelIcon(_currentWaypoint->type));
}

void ControlCenterController::OnClickSelectWaypointIcon() { SetShown(waypointIconPanel, !IsShown(waypointIconPanel)); }

void ControlCenterController::OnClickWaypointIcon(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= waypointTextures.size())
        return;
    ShowWaypointIcon(newWaypointIcon.Get(), &waypointTextures[static_cast<std::size_t>(index)]);
    SetShown(waypointIconPanel, false);
    // The form's icon has already changed by now; the type to be stored changes only when there is
    // a marker to carry it.
    if (!_pendingWaypointMarker)
        return;
    _pendingWaypointMarker->texture = WaypointMarkerTexture(index);
    _pendingWaypointType = index;
    Redraw();
}

std::string ControlCenterController::WaypointName() const
{
    std::string name = newWaypointLabel ? newWaypointLabel->GetText() : std::string();
    return name.empty() ? defaultWaypointName : name;
}

void ControlCenterController::SetWaypointBusy(bool busy)
{
    if (!createWaypointSpinner)
        return;
    if (busy)
        createWaypointSpinner->ShowSpinner();
    else
        createWaypointSpinner->HideSpinner();
}

void ControlCenterController::ShowWaypointError(bool shown)
{
    if (shown) {
        if (waypointErrorTitle)
            waypointErrorTitle->SetText("ERROR SAVING WAYPOINT");
        if (waypointErrorDescription)
            waypointErrorDescription->SetText(ScreenPopups::tryAgain);
    }
    SetShown(waypointErrorGroup, shown);
}

// The position comes from the marker, which may have been dragged since it was placed: x is the
// longitude and y the latitude. The id is not filled in here, whereas OnClickSaveWaypoint passes
// on that of the waypoint being edited.
void ControlCenterController::OnClickCreateWaypoint()
{
    if (!_pendingWaypointMarker)
        return;
    MatchWaypoint waypoint;
    waypoint.userId = adminUserId;
    waypoint.longitude = _pendingWaypointMarker->position.x;
    waypoint.latitude = _pendingWaypointMarker->position.y;
    waypoint.name = WaypointName();
    waypoint.type = _pendingWaypointType;
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    ShowWaypointError(false);
    SetWaypointBusy(true);
    // The answer can arrive after the screen is gone, so both callbacks test this reference before
    // using it.
    Platform::Ref<ControlCenterController> self(this);
    database->CreateOrUpdateWaypoint(
        MatchIdOf(_match.get()), waypoint,
        [self] {
            if (self)
                self->OnWaypointCreated();
        },
        [self] {
            if (self)
                self->OnWaypointWriteFailed();
        });
}

void ControlCenterController::OnWaypointCreated()
{
    SetWaypointBusy(false);
    // The marker stays on the map until the next update brings the stored waypoint's.
    ForgetPendingMarker();
    ShowWaypointForm(false);
}

void ControlCenterController::OnWaypointWriteFailed()
{
    // The form stays open with what was typed and the marker where it is.
    SetWaypointBusy(false);
    ShowWaypointError(true);
}

void ControlCenterController::OnClickDiscardWaypoint()
{
    ShowWaypointForm(false);
    if (!_pendingWaypointMarker)
        return;
    DetachDragHandlers(_pendingWaypointMarker.get());
    if (map)
        map->Markers().Remove(_pendingWaypointMarker);
    _pendingWaypointMarker.reset();
    Redraw();
}

void ControlCenterController::OnClickSaveWaypoint()
{
    auto* database = FirebaseDatabaseHandler::Instance();
    // The current waypoint is emptied when an update no longer contains it, so an edit of a
    // deleted waypoint is not written back.
    if (!_currentWaypoint || !database)
        return;
    _currentWaypoint->name = WaypointName();
    Platform::Log::Info("type:" + std::to_string(_pendingWaypointType));
    _currentWaypoint->type = _pendingWaypointType;
    // Name, type and position change, while the id and the user id stay as they were. Without a
    // pending marker the old position is kept.
    if (_pendingWaypointMarker) {
        _currentWaypoint->longitude = _pendingWaypointMarker->position.x;
        _currentWaypoint->latitude = _pendingWaypointMarker->position.y;
    }
    ShowWaypointError(false);
    SetWaypointBusy(true);
    Platform::Ref<ControlCenterController> self(this);
    database->CreateOrUpdateWaypoint(
        MatchIdOf(_match.get()), *_currentWaypoint,
        [self] {
            if (self)
                self->OnWaypointSaved();
        },
        [self] {
            if (self)
                self->OnWaypointWriteFailed();
        });
}

void ControlCenterController::OnWaypointSaved()
{
    SetWaypointBusy(false);
    SetShown(waypointIconPanel, false);
    ShowWaypointForm(false);
    MarkerPointer marker = _pendingWaypointMarker;
    DetachDragHandlers(marker.get());
    if (marker && _currentWaypoint)
        OnClickWaypointMarker(marker, *_currentWaypoint);
}

void ControlCenterController::OnClickCancelEditWaypoint()
{
    if (newWaypointLabel)
        if (auto* box = Platform::NativeTextEntry::For(*newWaypointLabel))
            box->SetOn(false);
    SetShown(waypointIconPanel, false);
    ShowWaypointForm(false);
    MarkerPointer marker = _pendingWaypointMarker;
    if (!_currentWaypoint) {
        // The waypoint was deleted meanwhile: nothing is left to go back to.
        OnClickDiscardWaypoint();
        return;
    }
    if (!marker)
        return;
    DetachDragHandlers(marker.get());
    if (const Platform::SpriteAsset* icon = WaypointPanelIcon(_currentWaypoint->type))
        marker->texture = icon->Get().GetTexture();
    marker->position = { _currentWaypoint->longitude, _currentWaypoint->latitude };
    Redraw();
    OnClickWaypointMarker(marker, *_currentWaypoint);
}

void ControlCenterController::OnClickDeleteWaypoint()
{
    if (!_currentWaypoint)
        return;
    Platform::Ref<ControlCenterController> self(this);
    // The id is copied when the question is asked. An update or another tap may change the current
    // waypoint before the answer, and the deletion must still concern the one named in the
    // question.
    std::string waypointId = _currentWaypoint->id;
    ScreenPopups::Show(PopupContent("CONFIRM DELETE", "Are you sure you want to delete " + _currentWaypoint->name + "?", std::nullopt, false, "",
        Platform::ContentType::Standard, "CONFIRM",
        [self, waypointId](PopupOverlayController& popup) {
            if (self)
                self->OnConfirmDelete(popup, waypointId);
        },
        "CANCEL", {}));
}

void ControlCenterController::OnConfirmDelete(PopupOverlayController& popup, const std::string& waypointId)
{
    if (popup.spinner())
        popup.spinner()->ShowSpinner();
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    Platform::Ref<ControlCenterController> self(this);
    // The question may be closed before the database answers, so it is held by a reference that
    // the callbacks can test.
    Platform::Ref<PopupOverlayController> question(&popup);
    database->DeleteWaypoint(
        MatchIdOf(_match.get()), waypointId,
        [self, question] {
            if (self)
                self->OnWaypointDeleted(question.Get());
        },
        [question] {
            // On failure the question stays open with its spinner stopped, and a second popup
            // reports the error.
            if (question && question->spinner())
                question->spinner()->HideSpinner();
            ScreenPopups::Show(PopupContent("CANNOT DELETE", ScreenPopups::tryAgain, std::nullopt, false, "", Platform::ContentType::Standard, "OK",
                [](PopupOverlayController& message) { message.Close({ "Close", true }); }, "", {}));
        });
}

// The popup is null when the question has already gone. Clearing the current waypoint makes the
// edit, save and delete handlers return early until another waypoint is tapped.
void ControlCenterController::OnWaypointDeleted(PopupOverlayController* popup)
{
    if (popup)
        popup->Close({ "Update", true });
    ForgetPendingMarker();
    _currentWaypoint.reset();
    SetShown(waypointPanel, false);
}

}
