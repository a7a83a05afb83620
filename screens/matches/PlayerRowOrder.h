#pragma once
// Keeps the lobby's member rows in name order within each list and tells apart
// members who share a name by the end of their user id. Profiles answer in any
// order, so the lobby asks for this once a frame after its rows changed rather
// than after every answer.
#include "platform/scene/ViewObject.h"

#include <vector>

namespace ZELK {

class PlayerRowOrder {
public:
    // The contents of the lists whose rows are ordered together.
    static void Apply(const std::vector<Platform::ViewObject*>& listContents);
};

}
