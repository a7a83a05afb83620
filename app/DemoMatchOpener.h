#pragma once
// Opens the demonstration match's control centre once the signed-in console shows
// its match list, the way a tap on the match's row does.
#include "platform/scene/Component.h"

#include <memory>
#include <string>

namespace ZELK {

namespace Schema {
class Match;
}

class DemoMatchOpener : public Platform::Component {
    PLATFORM_COMPONENT(DemoMatchOpener)

public:
    DemoMatchOpener() = default;
    DemoMatchOpener(std::string matchId, std::shared_ptr<Schema::Match> match)
        : _matchId(std::move(matchId)), _match(std::move(match)) { }

protected:
    void OnUpdate() override;

private:
    std::string _matchId;
    std::shared_ptr<Schema::Match> _match;
};

}
