// The console walked as a curious administrator would: from the match list, every
// control a person could tap on every screen and overlay it reaches, breadth first,
// over a store with a match on standby and one under way (members of both teams,
// zones, waypoints, messages). It never signs out, answers every popup with its
// cancel button and leaves alone the few controls that write without asking, so
// nothing is deleted, started or ended. After every tap it fails on a window with
// nothing left to tap, an error in the log, or a control of the top layer that
// something else covers at its centre. It prints the roads it took (screen,
// control, screen) and names the screens and overlays it never reached.
//
// QUORVANE_CRAWL_STEPS sets how many taps it may take at each window shape;
// scripts/crawl runs it with many more.
#include "ScreenTestSupport.h"

#include "platform/tween/TweenRunner.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Selectable.h"
#include "screens/account/AdminAccess.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <sstream>

using namespace ScreenTesting;
using Platform::ViewObject;

namespace {

constexpr int defaultSteps = 300;

// Every screen and overlay an administrator reaches after signing in.
const std::set<std::string> everyLayer { "MatchesPanel", "ProfilePanel", "MapPanel", "ControlCenterPanel", "MatchDetailPanel",
    "StatsPanel", "MatchSettingsPanel", "ZonesPanel", "ZoneDetailPanel", "ChatOverlay", "SendNotificationOverlay",
    "AssignRoleOverlay", "QRCodeOverlay", "PopupOverlay" };

// Controls that write as soon as they are tapped, with no question first (signing
// out, starting the match, moving or removing members, creating, changing or
// deleting waypoints), and the join code, which opens the system's browser.
const std::set<std::string> leftAlone { "signOut", "startButton", "toA", "toB", "toUnassigned", "applyButton",
    "createWaypointButton", "saveWaypointButton", "deleteWaypointButton", "sendButton", "qrImage" };

// Whether a layer stands twice on the stack (the bar opens a screen again instead
// of going back to it); such a stack is noted and not walked further, or the walk
// would never end.
bool RepeatsALayer(const std::string& state)
{
    std::set<std::string> seen;
    std::istringstream layers(state);
    for (std::string part; std::getline(layers, part, '>');) {
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        if (!seen.insert(part).second)
            return true;
    }
    return false;
}

// The last `count` names of a control's path.
std::string LastNames(const std::string& key, int count)
{
    std::string path = key.substr(0, key.rfind('#'));
    std::size_t start = path.size();
    for (int i = 0; i < count && start > 0; ++i) {
        std::size_t slash = path.rfind('/', start - 1);
        start = slash == std::string::npos ? 0 : slash;
    }
    return path.substr(start == 0 ? 0 : start + 1);
}

class CrawlerTest : public ScreenTest, public ::testing::WithParamInterface<Platform::Vec2> {
protected:
    // A control to try, and the taps on the same screen that bring it out (a
    // member chosen in the lobby shows the action bar).
    struct Try {
        std::string control;
        std::vector<std::string> before;
    };
    struct State {
        std::vector<std::string> path;
        std::vector<Try> controls;
        std::size_t next { 0 };
    };
    struct Edge {
        std::string from;
        std::string control;
        std::string to;
    };

    void SetUp() override
    {
        windowSize = GetParam();
        ScreenTest::SetUp();
        // Coarse frames, not drawn: fades and slides end in a few of them, and what
        // a finger reaches does not depend on the picture.
        app->driver.SetFixedStep(50'000'000);
        app->host.drawFrames = false;
    }

    void Seed()
    {
        std::vector<std::string> players;
        for (const char* name : { "Ann", "Bob", "Cleo", "Dario", "Emeka" })
            players.push_back(CreateAccount(std::string(name) + "@field.org", "player-password", ZELK::Schema::UserType::User, name));
        auto member = [&](int index, int team, int status) {
            return "\"" + players[static_cast<std::size_t>(index)] + "\":{\"team\":" + std::to_string(team) + ",\"role\":" + std::to_string(index % 4)
                + ",\"status\":" + std::to_string(status) + ",\"deaths\":1,\"longitude\":121.03,\"latitude\":14.55}";
        };
        std::string zones = R"("zones":{"z-hill":{"name":"Hill","type":0,"team":1,"captureTime":45,"radius":20,"longitude":121.03,"latitude":14.55},
            "z-spawn":{"name":"Spawn A","type":1,"team":0,"captureTime":60,"radius":15,"longitude":121.0288,"latitude":14.5495}})";
        WriteJson("matches/-Nlive", "{\"name\":\"Night Raid\",\"statusCode\":1,\"startingLives\":20,\"livesA\":17,\"livesB\":14,\"mapCenterLat\":14.55,"
                                    "\"mapCenterLong\":121.03,\"members\":{"
                + member(0, 1, 0) + "," + member(1, 1, 1) + "," + member(2, 2, 2) + "," + member(3, 2, -1) + "}," + zones + R"(,"waypoints":{"w-rally":{"name":"Rally","type":1,"userId":"admin","latitude":14.5498,"longitude":121.0289}}})");
        WriteJson("matches/-Nstandby", "{\"name\":\"Spring Cup\",\"statusCode\":0,\"startingLives\":20,\"mapCenterLat\":14.55,\"mapCenterLong\":121.03,"
                                       "\"members\":{"
                + member(0, 1, 0) + "," + member(2, 2, 0) + "," + member(4, 0, 0) + "}," + zones + "}");
        for (const char* channel : { "_A", "_B" })
            WriteJson(std::string("messages/-Nlive") + channel,
                R"({"m01":{"name":"Ann","team":1,"userId":"u1","message":"Moving to the hill"},"m02":{"name":"Bob","team":1,"userId":"u2","message":"Holding the gate"}})");
        for (const auto& player : players)
            WriteJson("joinedMatches/" + player + "/-Nstandby", "true");
    }

    // The layers on the stack, bottom first, and an open dropdown list.
    std::string StateName() const
    {
        std::string name;
        for (auto* layer : Stack()->Layers())
            name += (name.empty() ? "" : " > ") + layer->Owner().Name();
        if (app->driver.Find("Dropdown List"))
            name += " + dropdown list";
        return name;
    }

    // Every control a person could tap now, in tree order, each with a key that
    // finds it again after the same road: its path and its place among those with
    // the same path.
    std::vector<std::pair<std::string, ViewObject*>> Controls() const
    {
        std::vector<std::pair<std::string, ViewObject*>> controls;
        std::map<std::string, int> seen;
        std::vector<Platform::Selectable*> selectables;
        for (auto& root : app->scene.Roots())
            root->GetComponentsInChildren(selectables, false);
        for (auto* selectable : selectables) {
            ViewObject& object = selectable->Owner();
            if (!selectable->IsActiveAndEnabled() || !selectable->IsInteractable() || !app->driver.Actionable(object, object.Name()))
                continue;
            std::string path = object.Path();
            controls.emplace_back(path + "#" + std::to_string(seen[path]++), &object);
        }
        return controls;
    }

    static bool TransitionRunning(const ViewObject& object)
    {
        if (!object.ActiveSelf())
            return false;
        if (auto* group = object.GetComponent<Platform::OpacityGroup>(); group && group->alpha > 0.01f && group->alpha < 0.99f)
            return true;
        for (auto& child : object.Children())
            if (TransitionRunning(*child))
                return true;
        return false;
    }

    // Frames until nothing moves and the controls stay the same for a few frames.
    void Settle()
    {
        std::size_t lastCount = static_cast<std::size_t>(-1);
        std::string lastState;
        int still = 0;
        for (int frame = 0; frame < 80 && still < 3; ++frame) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            bool moving = false;
            for (auto* runner : Platform::TweenRunner::All())
                moving = moving || runner->RunningCount() > 0;
            for (auto& root : app->scene.Roots())
                moving = moving || TransitionRunning(*root);
            std::size_t count = Controls().size();
            std::string state = StateName();
            still = !moving && count == lastCount && state == lastState ? still + 1 : 0;
            lastCount = count;
            lastState = state;
        }
    }

    void TapAt(const ViewObject& object)
    {
        Platform::Vec2 centre = object.WorldRect().Center();
        app->host.Events().PointerDown(0, centre);
        Frames(1);
        app->host.Events().PointerUp(0, centre);
        Frames(1);
    }

    // Back at the match list, then along the road; false when a control of it is
    // no longer there.
    bool FollowRoad(const std::vector<std::string>& road)
    {
        Stack()->Reset(ZELK::AdminAccess::matchesLayer);
        Settle();
        for (const auto& key : road) {
            auto controls = Controls();
            auto found = std::find_if(controls.begin(), controls.end(), [&](const auto& control) { return control.first == key; });
            if (found == controls.end())
                return false;
            TapAt(*found->second);
            Settle();
        }
        return true;
    }

    // A popup is answered with its cancel button (its only button when it has one).
    static bool Skipped(const std::string& state, const std::string& key, const std::vector<Try>& controls)
    {
        std::string name = LastNames(key, 1);
        if (leftAlone.contains(name) || key.find("PlayerInfo/closeButton") != std::string::npos)
            return true;
        bool popup = state.ends_with("PopupOverlay");
        if (!popup)
            return false;
        bool hasCancel = std::any_of(controls.begin(), controls.end(), [](const Try& entry) { return LastNames(entry.control, 1) == "secondaryButton"; });
        return name != (hasCancel ? "secondaryButton" : "primaryButton");
    }

    // Controls of the top layer that a person sees but cannot tap: something else
    // lies over their centre.
    std::vector<std::string> CoveredControls() const
    {
        std::vector<std::string> covered;
        auto* top = Top();
        // An open dropdown list lies over the screen on purpose.
        if (!top || app->driver.Find("Dropdown List"))
            return covered;
        std::vector<Platform::Selectable*> selectables;
        top->Owner().GetComponentsInChildren(selectables, false);
        Platform::Rect screen = app->scene.ScreenRect();
        for (auto* selectable : selectables) {
            ViewObject& object = selectable->Owner();
            if (!selectable->IsActiveAndEnabled() || !selectable->IsInteractable() || !Platform::Driver::IsVisible(object))
                continue;
            Platform::Vec2 centre = object.WorldRect().Center();
            bool shown = screen.Contains(centre);
            for (const ViewObject* at = object.Parent(); at && shown; at = at->Parent())
                if (auto* list = at->GetComponent<Platform::ScrollList>(); list && list->IsActiveAndEnabled())
                    shown = at->WorldRect().Contains(centre);
            auto reached = app->driver.Actionable(object, object.Path());
            if (!shown || reached || reached.message.find("is covered") == std::string::npos)
                continue;
            // What takes the whole screen is a modal layer's own (a dim, an open
            // list's blocker): covering under it is what it is for.
            const ViewObject* cover = app->host.Events().Raycast(centre);
            if (FillsScreen(object) || (cover && FillsScreen(*cover)))
                continue;
            covered.push_back(reached.message);
        }
        return covered;
    }

    bool FillsScreen(const ViewObject& object) const
    {
        Platform::Rect rect = object.WorldRect();
        Platform::Rect screen = app->scene.ScreenRect();
        return rect.x <= screen.x + 1 && rect.y <= screen.y + 1 && rect.Right() >= screen.Right() - 1 && rect.Bottom() >= screen.Bottom() - 1;
    }

    static int StepLimit()
    {
        const char* steps = std::getenv("QUORVANE_CRAWL_STEPS");
        int limit = steps ? std::atoi(steps) : 0;
        return limit > 0 ? limit : defaultSteps;
    }
};

TEST_P(CrawlerTest, EveryScreenIsReachedAndNoTapLeadsToADeadEnd)
{
    Seed();
    ASSERT_NE(StartAsAdministrator(), nullptr);
    Settle();

    std::map<std::string, State> states;
    std::deque<std::string> queue;
    auto tries = [](const std::vector<std::pair<std::string, ViewObject*>>& controls, const std::vector<std::string>& before) {
        std::vector<Try> list;
        for (const auto& control : controls)
            list.push_back({ control.first, before });
        return list;
    };
    std::string root = StateName();
    states[root] = { {}, tries(Controls(), {}) };
    queue.push_back(root);
    std::string here = root;

    std::vector<Edge> edges;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    int steps = 0;
    int limit = StepLimit();
    while (!queue.empty() && steps < limit) {
        State& state = states[queue.front()];
        std::string from = queue.front();
        if (state.next >= state.controls.size()) {
            queue.pop_front();
            continue;
        }
        Try entry = state.controls[state.next++];
        std::string control = entry.control;
        if (Skipped(from, control, state.controls))
            continue;
        auto road = state.path;
        road.insert(road.end(), entry.before.begin(), entry.before.end());
        if (here != from || StateName() != from || !entry.before.empty()) {
            if (!FollowRoad(road) || StateName() != from) {
                notes.push_back("the road to " + LastNames(control, 2) + " on " + from + " could not be followed again");
                here.clear();
                continue;
            }
        }
        auto controls = Controls();
        auto found = std::find_if(controls.begin(), controls.end(), [&](const auto& shown) { return shown.first == control; });
        if (found == controls.end())
            continue;
        std::size_t logged = log.Lines().size();
        TapAt(*found->second);
        Settle();
        ++steps;

        std::string to = StateName();
        edges.push_back({ from, control, to });
        std::string step = from + " —[" + LastNames(control, 2) + "]→ " + (to.empty() ? "(nothing)" : to);
        auto now = Controls();
        if (to == from) {
            // New controls on the same screen are tried after this tap.
            std::set<std::string> listed;
            for (const auto& tried : states[from].controls)
                listed.insert(tried.control);
            auto before = entry.before;
            before.push_back(control);
            for (const auto& shown : now)
                if (!listed.contains(shown.first))
                    states[from].controls.push_back({ shown.first, before });
        }
        if (now.empty())
            problems.push_back(step + ": a window with nothing to tap");
        auto lines = log.Lines();
        for (std::size_t i = logged; i < lines.size(); ++i)
            if (lines[i].level == Platform::LogLevel::Error || lines[i].level == Platform::LogLevel::Exception)
                problems.push_back(step + ": the log says \"" + lines[i].text + "\"");
        // A list's loading cover goes when the data comes; only a cover that stays
        // is a fault.
        if (!CoveredControls().empty()) {
            Seconds(1);
            for (const auto& covered : CoveredControls())
                problems.push_back(step + ": " + covered);
        }
        if (!to.empty() && !states.contains(to)) {
            road.push_back(control);
            states[to] = { road, tries(now, {}) };
            if (RepeatsALayer(to))
                notes.push_back(step + ": a screen stands twice on the stack");
            else
                queue.push_back(to);
        }
        // The back key is the cheap way back; the road from the match list the sure one.
        here = to;
        if (to != from && !to.empty()) {
            app->driver.PressBack();
            Settle();
            here = StateName();
        }
    }

    std::set<std::string> reached;
    std::ostringstream graph;
    std::set<std::string> printed;
    for (const auto& edge : edges) {
        std::string line = edge.from + " —[" + LastNames(edge.control, 2) + "]→ " + (edge.to.empty() ? "(nothing)" : edge.to);
        if (printed.insert(line).second)
            graph << "  " << line << "\n";
    }
    for (const auto& [name, state] : states) {
        std::istringstream layers(name);
        for (std::string part; std::getline(layers, part, '>');) {
            auto begin = part.find_first_not_of(' ');
            auto end = part.find(" + ");
            part = part.substr(begin == std::string::npos ? 0 : begin, end == std::string::npos ? std::string::npos : end - begin);
            while (!part.empty() && part.back() == ' ')
                part.pop_back();
            reached.insert(part);
        }
    }
    std::vector<std::string> unreached;
    for (const auto& layer : everyLayer)
        if (!reached.contains(layer))
            unreached.push_back(layer);

    std::cout << "The crawler took " << steps << " taps over " << states.size() << " states at " << windowSize.x << "×" << windowSize.y
              << ":\n"
              << graph.str();
    for (const auto& layer : unreached)
        std::cout << "  never reached: " << layer << "\n";
    for (const auto& note : notes)
        std::cout << "  note: " << note << "\n";
    for (const auto& problem : problems)
        ADD_FAILURE() << problem;
    EXPECT_TRUE(unreached.empty()) << unreached.size() << " screens or overlays never reached (see above)";
}

INSTANTIATE_TEST_SUITE_P(WindowShapes, CrawlerTest, ::testing::Values(Platform::Vec2 { 1280, 800 }, Platform::Vec2 { 800, 1280 }),
    [](const ::testing::TestParamInfo<Platform::Vec2>& shape) { return std::to_string(int(shape.param.x)) + "x" + std::to_string(int(shape.param.y)); });

}
