#pragma once
// A recording written in formats other tools open: GPX (a track per player and
// the zones as waypoints), KML (a folder of player tracks and one of zones drawn
// as circles with their capture history), GeoJSON (the same as features), CSV (a
// row per position change and per capture change) and a JSON summary of how the
// match ended. The summary names no winner: the rules for one are the game's.
#include "record/TimelineEvent.h"

#include <optional>
#include <string>
#include <string_view>

namespace Record {

enum class ExportFormat { Gpx,
    Kml,
    GeoJson,
    Csv,
    Summary };

std::optional<ExportFormat> ExportFormatNamed(std::string_view name);
std::string Export(const Recording& recording, ExportFormat format);

}
