/*
 * Fills a form from one match record, lets the user move the map to pick the play area's centre,
 * and writes the result to the database. OnLayerStart takes the record and its id from the layer
 * parameters and hands over to LoadDetails, which returns at once without a record. Saving runs
 * the other way: WriteForm reads the widgets and the map into a copy, and the shared record stays
 * untouched. The save spinner doubles as the busy flag, so one save at a time is sent while it
 * shows.
 */
#include "screens/matches/MatchSettingsController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/core/Log.h"
#include "screens/common/PlayAreaCentre.h"
#include "screens/common/ScreenPopups.h"
#include "screens/matches/NumberText.h"
#include "shell/InputFieldExtensions.h"
#include "shell/LayerManager.h"

#include <algorithm>

namespace ZELK {

void MatchSettingsController::Describe(Platform::SettingVisitor& settings)
{
    NavbarLayerController::Describe(settings);
    settings.Reference("map", map);
    settings.Reference("searchField", searchField);
    settings.Reference("matchName", matchName);
    settings.Reference("matchLives", matchLives);
    settings.Reference("maxHealsDropdown", maxHealsDropdown);
    settings.Reference("droneDuration", droneDuration);
    settings.Reference("healingTime", healingTime);
    settings.Reference("healingRadius", healingRadius);
    settings.Reference("captureLeadTime", captureLeadTime);
    settings.Reference("applySpinner", applySpinner);
    settings.Method("FindLocation", [this] { FindLocation(); });
    settings.Method("OnClickZoomIn", [this] { OnClickZoomIn(); });
    settings.Method("OnClickZoomOut", [this] { OnClickZoomOut(); });
    settings.Method("OnClickZones", [this] { OnClickZones(); });
    settings.Method("OnClickSave", [this] { OnClickSave(); });
}

void MatchSettingsController::OnLayerStart(const LayerParameter& args)
{
    NavbarLayerController::OnLayerStart(args);
    _match = args.Shared<Schema::Match>("Match");
    // The opener may pass the match as a shared pointer or as a plain value; a plain value is
    // copied into a record of this screen's own. With neither, _match stays null, and loading and
    // saving do nothing.
    if (!_match)
        if (const auto* copy = args.Find<Schema::Match>("Match"))
            _match = std::make_shared<Schema::Match>(*copy);
    _matchId = args.Text("MatchID").value_or("");
    if (applySpinner)
        applySpinner->HideSpinner();
    // Must come before LoadDetails, which centres the map and clears its markers.
    if (!map)
        map = Platform::MapView::Instance();
    if (map) {
        map->SetZoom(startZoom);
        map->TouchControl().allowZoom = false;
    }
    LoadDetails();
}

// Also empties the search field, so text from an earlier opening doesn't linger beside another
// match.
void MatchSettingsController::LoadDetails()
{
    if (!_match)
        return;
    if (map) {
        map->SetPosition(PlayAreaCentre::For(*_match));
        map->Markers().RemoveAll();
    }
    auto set = [](const Platform::Ref<Platform::TextField>& field, const std::string& text) {
        if (field)
            InputFieldExtensions::SetNativeText(*field, text);
    };
    set(searchField, "");
    set(matchName, _match->name);
    set(matchLives, std::to_string(_match->startingLives));
    set(droneDuration, std::to_string(_match->droneTime));
    set(healingRadius, std::to_string(_match->healDistance));
    set(healingTime, std::to_string(_match->healTime));
    set(captureLeadTime, std::to_string(_match->captureLeadTime));
    // maxHeals is used directly as the dropdown's index, and WriteForm reads it back the same way,
    // so reordering the options would change what stored matches mean. Setting it without
    // notifying keeps the load from counting as a user's choice.
    if (maxHealsDropdown)
        maxHealsDropdown->SetValueWithoutNotify(_match->maxHeals);
}

// Splits at the first comma and ignores whatever follows a second one. "59.3,18.1,12" gives
// latitude 59.3 and longitude 18.1. Text without a comma is ignored silently, and a part that
// doesn't parse leaves the map where it was.
void MatchSettingsController::FindLocation()
{
    if (!searchField)
        return;
    const std::string& text = searchField->GetText();
    auto comma = text.find(',');
    if (comma == std::string::npos)
        return;
    auto second = std::string_view(text).substr(comma + 1);
    second = second.substr(0, second.find(','));
    auto latitude = NumberText::ParseFloat(std::string_view(text).substr(0, comma));
    auto longitude = NumberText::ParseFloat(second);
    if (!latitude || !longitude) {
        Platform::Log::Info("Invalid code");
        return;
    }
    // Map positions are x = longitude, y = latitude, the reverse of the typed order.
    if (map)
        map->SetPosition({ *longitude, *latitude });
}

void MatchSettingsController::OnClickZoomIn()
{
    // Zoom stays within 0 to 20: at 20, min(21, 20) keeps 20, and zooming out at 0 keeps 0.
    if (map)
        map->SetZoom(std::min(map->Zoom() + 1, 20));
}

void MatchSettingsController::OnClickZoomOut()
{
    if (map)
        map->SetZoom(std::max(map->Zoom() - 1, 0));
}

void MatchSettingsController::OnClickZones()
{
    if (auto* manager = CurrentLayerManager())
        manager->PushLayer(zonesLayer, { "MatchID", _matchId, "Match", _match });
}

// Sends the edited copy and closes the screen only when the write is confirmed; a failure leaves
// the form open with its text for another try.
void MatchSettingsController::OnClickSave()
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!_match || !database || Saving())
        return;
    // The edits go into a copy: the record the other screens share changes only
    // with the update that a confirmed write brings.
    Schema::Match edited = *_match;
    WriteForm(edited);
    // Shown before the request goes out, because Saving() looks at this spinner to turn away a
    // second tap.
    if (applySpinner)
        applySpinner->ShowSpinner();
    Platform::Ref<MatchSettingsController> self(this);
    // The answer may come after this screen was closed or opened again, so both callbacks compare
    // this use number before touching the screen.
    std::uint64_t use = StackUse();
    database->UpdateMatchSettings(
        _matchId, edited,
        [self, use] {
            if (!self || !self->IsOnStackFor(use))
                return;
            if (self->applySpinner)
                self->applySpinner->HideSpinner();
            self->CloseUse(use, { "Update", true });
        },
        [self, use] {
            if (self && self->IsOnStackFor(use) && self->applySpinner)
                self->applySpinner->HideSpinner();
            // Outside the check above, so the user hears of a failed save even after leaving the
            // screen.
            ScreenPopups::ShowMessage(saveFailedTitle, ScreenPopups::tryAgain);
        });
}

// Overwrites just what the form shows; the copy's other fields keep their values. "12" saves 12
// and "abc" saves 0, while a layout without the name field, the dropdown or the map leaves those
// values as they were.
void MatchSettingsController::WriteForm(Schema::Match& edited) const
{
    auto whole = [](const Platform::Ref<Platform::TextField>& field) {
        // A text that is not a whole number saves 0.
        return field ? NumberText::ParseInteger(field->GetText()).value_or(0) : 0;
    };
    if (matchName)
        edited.name = matchName->GetText();
    edited.startingLives = whole(matchLives);
    edited.droneTime = whole(droneDuration);
    edited.healTime = whole(healingTime);
    edited.healDistance = whole(healingRadius);
    edited.captureLeadTime = whole(captureLeadTime);
    if (maxHealsDropdown)
        edited.maxHeals = maxHealsDropdown->Value();
    if (map) {
        Platform::Vec2 centre = map->Position();
        edited.mapCenterLat = centre.y;
        edited.mapCenterLong = centre.x;
    }
}

}
