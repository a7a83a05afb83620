/*
 * Edits one zone of a match by moving the map under a fixed marker. OnLayerStart takes the records
 * and starts Initialise, which empties the form, waits a frame, sets up the map and fills in the
 * zone. From then on OnUpdate copies the map's position into the two labels, and ReadForm reads
 * the position back from those labels when saving. The chosen type lives in _type, not in the
 * dropdown, and _ready keeps the labels from following the map too early.
 */
#include "screens/matches/ZoneDetailController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/core/Log.h"
#include "screens/common/PlayAreaCentre.h"
#include "screens/common/ScreenPopups.h"
#include "screens/matches/NumberText.h"
#include "shell/InputFieldExtensions.h"
#include "shell/LayerManager.h"

#include <algorithm>

namespace ZELK {

void ZoneDetailController::Describe(Platform::SettingVisitor& settings)
{
    NavbarLayerController::Describe(settings);
    settings.Reference("map", map);
    settings.Reference("spinner", spinner);
    settings.Reference("saveSpinner", saveSpinner);
    settings.Reference("searchField", searchField);
    settings.Reference("zoneNameField", zoneNameField);
    settings.Reference("zoneTypeDropdown", zoneTypeDropdown);
    settings.Reference("captureTimeField", captureTimeField);
    settings.Reference("radiusField", radiusField);
    settings.Reference("longitudeText", longitudeText);
    settings.Reference("latitudeText", latitudeText);
    settings.Reference("markerImage", markerImage);
    settings.Custom("markerTextures", markerTextures, Platform::SpriteAsset::ParseList);
    settings.Asset("transparentTexture", transparentTexture);
    settings.Method("FindLocation", [this] { FindLocation(); });
    settings.Method("OnClickZoomIn", [this] { OnClickZoomIn(); });
    settings.Method("OnClickZoomOut", [this] { OnClickZoomOut(); });
    settings.Method("OnClickSave", [this] { OnClickSave(); });
}

void ZoneDetailController::OnLayerStart(const LayerParameter& args)
{
    NavbarLayerController::OnLayerStart(args);
    _matchId = args.Text("MatchID").value_or("");
    _zoneId = args.Text("ZoneID").value_or("");
    const auto* zone = args.Find<Schema::Match::MatchZone>("Zone");
    // The zone is copied, so the form does not depend on the parameters after the start.
    _zone = zone ? std::optional(*zone) : std::nullopt;
    _match = args.Shared<Schema::Match>("Match");
    if (auto* database = FirebaseDatabaseHandler::Instance(); !_match && database)
        _match = database->currentMatch;
    // Until Initialise has placed the map, OnUpdate would write the position left from earlier use
    // into the labels.
    _ready = false;
    if (zoneTypeDropdown) {
        // The screen can start more than once; without removing the earlier listener each choice
        // would be handled twice.
        zoneTypeDropdown->onValueChanged.RemoveListener(_typeListener);
        Platform::Ref<ZoneDetailController> self(this);
        _typeListener = zoneTypeDropdown->onValueChanged.AddListener([self](int index) {
            if (self)
                self->OnChangeType(index);
        });
    }
    if (saveSpinner)
        saveSpinner->HideSpinner();
    StartRoutine(Initialise());
}

void ZoneDetailController::OnLayerEnd(const LayerParameter& args)
{
    NavbarLayerController::OnLayerEnd(args);
    if (zoneTypeDropdown)
        zoneTypeDropdown->onValueChanged.RemoveListener(_typeListener);
}

Platform::Routine ZoneDetailController::Initialise()
{
    for (auto* field : { zoneNameField.Get(), captureTimeField.Get(), radiusField.Get(), searchField.Get() })
        if (field)
            InputFieldExtensions::SetNativeText(*field, "");
    if (longitudeText)
        longitudeText->SetText("");
    if (latitudeText)
        latitudeText->SetText("");
    if (markerImage)
        markerImage->sprite = transparentTexture;
    if (spinner)
        spinner->ShowSpinner();
    co_await Platform::NextFrame {};
    if (spinner)
        spinner->HideSpinner();
    // A map set in the layout wins; otherwise the shared instance is looked up after the frame's
    // wait.
    if (!map)
        map = Platform::MapView::Instance();
    if (map) {
        map->SetZoom(startZoom);
        // Zooming by touch is off, which leaves the two zoom buttons.
        map->TouchControl().allowZoom = false;
    }
    UpdateZoneDetails();
    _ready = true;
}

void ZoneDetailController::UpdateZoneDetails()
{
    if (map)
        map->Markers().RemoveAll();
    if (!_zone)
        return;
    auto set = [](const Platform::Ref<Platform::TextField>& field, const std::string& text) {
        if (field)
            InputFieldExtensions::SetNativeText(*field, text);
    };
    set(zoneNameField, _zone->name);
    set(captureTimeField, std::to_string(_zone->captureTime));
    set(radiusField, NumberText::Float(_zone->radius));
    // These values last until _ready is set; then the labels show where the map stands, which for
    // an unplaced zone is the play area's centre.
    ShowPosition({ _zone->longitude, _zone->latitude });
    _type = _zone->type;
    int type = static_cast<int>(_type);
    // Set without notifying, so OnChangeType does not run and the marker is drawn below. A type
    // beyond the options leaves the dropdown as it was, yet _type keeps it and saving writes it
    // back.
    if (zoneTypeDropdown && type >= 0 && type < static_cast<int>(zoneTypeDropdown->options.size()))
        zoneTypeDropdown->SetValueWithoutNotify(type);
    ShowMarker(type);
    if (!map)
        return;
    // Only 0, 0 means not placed; a zone on the equator or the zero meridian still has one
    // coordinate that differs from 0.
    if (_zone->longitude != 0 || _zone->latitude != 0)
        map->SetPosition({ _zone->longitude, _zone->latitude });
    else if (_match)
        // A zone not placed yet starts at the centre of the match's play area.
        map->SetPosition(PlayAreaCentre::For(*_match));
}

void ZoneDetailController::OnUpdate()
{
    if (_ready && map)
        ShowPosition(map->Position());
}

void ZoneDetailController::ShowPosition(Platform::Vec2 position)
{
    // The shortest text that reads back as the same float: saving parses it again.
    if (longitudeText)
        longitudeText->SetText(NumberText::Float(position.x));
    if (latitudeText)
        latitudeText->SetText(NumberText::Float(position.y));
}

void ZoneDetailController::ShowMarker(int type)
{
    if (!markerImage)
        return;
    // With four textures, types 0 to 3 have a marker and type 4 gets the transparent one.
    bool known = type >= 0 && type < static_cast<int>(markerTextures.size());
    markerImage->sprite = known ? markerTextures[type] : transparentTexture;
}

void ZoneDetailController::OnChangeType(int index)
{
    _type = static_cast<Schema::ZoneType>(index);
    ShowMarker(index);
}

void ZoneDetailController::FindLocation()
{
    if (!map || !searchField)
        return;
    // The answer may come after the screen or its map has gone, so both are checked again inside
    // the callback.
    Platform::Ref<ZoneDetailController> self(this);
    map->Search(searchField->GetText(), [self](const std::string& response) {
        if (!self || !self->map)
            return;
        auto position = Platform::MapView::ExtractCoordinates(response);
        // An answer at 0, 0 counts as not found: the map stays where it is and the response is
        // logged.
        if (!position || (position->x == 0 && position->y == 0)) {
            Platform::Log::Info(response);
            return;
        }
        self->map->SetPosition(*position);
        self->ShowPosition(*position);
    });
}

void ZoneDetailController::OnClickZoomIn()
{
    // Zoom stays within 0 and 20: at 20 another tap asks for 21 and gets 20.
    if (map)
        map->SetZoom(std::min(map->Zoom() + 1, 20));
}

void ZoneDetailController::OnClickZoomOut()
{
    if (map)
        map->SetZoom(std::max(map->Zoom() - 1, 0));
}

void ZoneDetailController::OnClickSave()
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database || Saving())
        return;
    auto record = ReadForm();
    if (!record)
        return;
    if (saveSpinner)
        saveSpinner->ShowSpinner();
    Platform::Ref<ZoneDetailController> self(this);
    // Remembers this particular opening of the screen. If it has been closed and opened again
    // before the database answers, the late answer must not close the new one.
    std::uint64_t use = StackUse();
    auto saved = [self, use] {
        if (!self || !self->IsOnStackFor(use))
            return;
        if (self->saveSpinner)
            self->saveSpinner->HideSpinner();
        self->CloseUse(use, { "Update", true });
    };
    // The spinner belongs to this opening, but the message appears even after the screen has
    // closed, since the edit was not stored.
    auto failed = [self, use] {
        if (self && self->IsOnStackFor(use) && self->saveSpinner)
            self->saveSpinner->HideSpinner();
        ScreenPopups::ShowMessage(saveFailedTitle, ScreenPopups::tryAgain);
    };
    // Under way, the game's services keep the zone's capture state in the same node:
    // only the edited fields are written, so a capture stays whoever made it.
    if (MatchUnderWay())
        database->UpdateZoneSettings(_matchId, _zoneId, *record, saved, failed);
    else
        database->UpdateZone(_matchId, _zoneId, *record, saved, failed);
}

std::optional<Schema::Match::MatchZone> ZoneDetailController::ReadForm()
{
    // Every field that cannot be read is marked, not only the first.
    auto number = [](const Platform::Ref<Platform::TextField>& field, auto parse) {
        // A field missing from the layout gives no value either, so the save stops, but there is
        // nothing to mark.
        auto value = field ? parse(field->GetText()) : std::nullopt;
        if (field && !value)
            field->MarkInvalid();
        return value;
    };
    auto captureTime = number(captureTimeField, NumberText::ParseInteger);
    auto radius = number(radiusField, NumberText::ParseFloat);
    auto longitude = longitudeText ? NumberText::ParseFloat(longitudeText->GetText()) : std::nullopt;
    auto latitude = latitudeText ? NumberText::ParseFloat(latitudeText->GetText()) : std::nullopt;
    // Checked only after both fields were parsed, so two bad entries are both marked at once. No
    // partial record leaves this method.
    if (!captureTime || !radius || !longitude || !latitude)
        return std::nullopt;
    Schema::Match::MatchZone record;
    record.name = zoneNameField ? zoneNameField->GetText() : std::string();
    record.captureTime = *captureTime;
    record.radius = *radius;
    record.longitude = *longitude;
    record.latitude = *latitude;
    record.type = _type;
    return record;
}

bool ZoneDetailController::MatchUnderWay() const
{
    // The live record when the service follows this match: it is the latest.
    const Schema::Match* latest = _match.get();
    if (auto* database = FirebaseDatabaseHandler::Instance(); database && database->currentMatchId == _matchId && database->currentMatch)
        latest = database->currentMatch.get();
    // With no record at hand the match counts as not under way, and OnClickSave then writes the
    // whole zone.
    return latest && latest->statusCode != Schema::MatchStatus::OnStandby;
}

}
