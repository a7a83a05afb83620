/*
 * Holds the map centre as two floats that default to 0, the values GetMapCenter also hands on when
 * the node holds no record.
 */
#pragma once
#include "platform/json/RecordField.h"

namespace ZELK::Schema {

// The map centre, node "mapCenter", in degrees.
struct MapCoordinates {
    float longitude { 0 };
    float latitude { 0 };

    static constexpr auto JsonFields()
    {
        return Platform::RecordFields("MapCoordinates", QUORVANE_RECORD_FIELD(MapCoordinates, longitude),
            QUORVANE_RECORD_FIELD(MapCoordinates, latitude));
    }

    friend bool operator==(const MapCoordinates&, const MapCoordinates&) = default;
};

}
