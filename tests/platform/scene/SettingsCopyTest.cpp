/*
 * Checks that Scene::Instantiate carries a component's settings over to the copy by way of the
 * component's own Describe. Describe names each setting to a visitor, so a field it leaves out
 * keeps its default in the copy, and methods it names can be called by text. Values are paired
 * between original and copy, which works only if both visit the same settings in the same order.
 * Panel covers the well-behaved case with many kinds of setting, and Fickle breaks the pairing on
 * purpose.
 */
#include "platform/core/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ViewObject.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;

namespace {

// A type the visitor has no call of its own for, so it goes through Custom together with a parse
// function.
struct Waypoint {
    std::string name;
    int icon { 0 };
};

// Layouts are not read here; only the copy of the parsed value is.
bool ParseWaypoints(const Json&, std::vector<Waypoint>&, std::string&) { return true; }

enum class Shape { Round,
    Square };

// Every kind of setting, a runtime field that Describe leaves out, and a method.
class Panel final : public Component {
    PLATFORM_COMPONENT(Panel)

public:
    bool flag { false };
    int count { 0 };
    float speed { 0 };
    std::string title;
    std::vector<std::string> options;
    Vec2 offset {};
    Color tint {};
    Shape shape { Shape::Round };
    Ref<ViewObject> target;
    RefList<ViewObject> rows;
    std::vector<Waypoint> waypoints;
    std::vector<PersistentCall> onSave;

    // Neither counter is named in Describe, so both start from 0 in a copy.
    int cacheSize { 0 };
    int saves { 0 };

    void Save() { ++saves; }

    void Describe(SettingVisitor& settings) override
    {
        // Calling the base first lets the settings that Component itself declares be visited too.
        // A subclass that drops this call loses them.
        Component::Describe(settings);
        settings.Field("flag", flag);
        settings.Field("count", count);
        settings.Field("speed", speed);
        settings.Field("title", title);
        settings.Field("options", options);
        settings.Field("offset", offset);
        settings.Field("tint", tint);
        // The list ties each enumerator to its text, so a new Shape value needs an entry here as
        // well.
        settings.Enum("shape", shape, { { "Round", Shape::Round }, { "Square", Shape::Square } });
        settings.Reference("target", target);
        settings.References("rows", rows);
        settings.Custom("waypoints", waypoints, ParseWaypoints);
        settings.Calls("onSave", onSave);
        // The lambda holds this, so the name runs Save on the very object being described and not
        // on the one it was copied from.
        settings.Method("Save", [this] { Save(); });
    }
};

// A Describe that visits a setting only sometimes: a copy cannot pair it up.
class Fickle final : public Component {
    PLATFORM_COMPONENT(Fickle)

public:
    bool extra { false };
    int value { 0 };
    void Describe(SettingVisitor& settings) override
    {
        Component::Describe(settings);
        // The set of settings depends on a setting's value. A prototype with extra on visits
        // "extra" and "value", while a fresh copy, with extra off, visits only "value".
        if (extra)
            settings.Field("extra", extra);
        settings.Field("value", value);
    }
};

TEST(SettingsCopyTest, AnInstanceTakesEverySettingAndNoRuntimeState)
{
    Scene scene;
    ViewObject* prototype = scene.CreateObject("Prototype");
    ViewObject* child = scene.CreateObject("Child", prototype);
    ViewObject* outside = scene.CreateObject("Outside");
    auto* panel = prototype->AddComponent<Panel>();
    // Values here differ from the defaults, so a setting that was skipped shows up in the checks
    // below.
    panel->SetEnabled(false);
    panel->flag = true;
    panel->count = 7;
    panel->speed = 2.5f;
    panel->title = "Gate";
    panel->options = { "A", "B" };
    panel->offset = { 3, 4 };
    panel->tint = { 0.1f, 0.2f, 0.3f, 1 };
    panel->shape = Shape::Square;
    panel->target = child;
    // One inside and one outside reference in the same list show that each item is judged on its
    // own.
    panel->rows.items = { Ref<ViewObject>(child), Ref<ViewObject>(outside) };
    panel->waypoints = { { "North", 2 } };
    // The call targets the panel itself, so its copy must target the copied panel. Otherwise
    // saving in an instance would run Save on the prototype.
    panel->onSave.push_back({ panel, "Save" });
    panel->cacheSize = 40;

    ViewObject* copy = scene.Instantiate(*prototype);
    auto* copied = copy->GetComponent<Panel>();
    // An assertion, because the following lines dereference the pointer.
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->Enabled());
    EXPECT_TRUE(copied->flag);
    EXPECT_EQ(copied->count, 7);
    EXPECT_EQ(copied->speed, 2.5f);
    EXPECT_EQ(copied->title, "Gate");
    EXPECT_EQ(copied->options, (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ(copied->offset.y, 4);
    EXPECT_EQ(copied->tint.g, 0.2f);
    EXPECT_EQ(copied->shape, Shape::Square);
    ASSERT_EQ(copied->waypoints.size(), 1u);
    EXPECT_EQ(copied->waypoints[0].name, "North");
    EXPECT_EQ(copied->cacheSize, 0) << "runtime state must not travel with a copy";

    // References inside the copied subtree follow the copy; outside ones stay.
    ViewObject* copiedChild = copy->Find("Child");
    EXPECT_EQ(copied->target.Get(), copiedChild);
    ASSERT_EQ(copied->rows.items.size(), 2u);
    EXPECT_EQ(copied->rows.items[0].Get(), copiedChild);
    EXPECT_EQ(copied->rows.items[1].Get(), outside);
    ASSERT_EQ(copied->onSave.size(), 1u);
    EXPECT_EQ(copied->onSave[0].target.Get(), copied);
}

TEST(SettingsCopyTest, MethodsDeclaredInDescribeRunByName)
{
    Scene scene;
    auto* panel = scene.CreateObject("Panel")->AddComponent<Panel>();
    EXPECT_TRUE(panel->InvokeMethod("Save"));
    EXPECT_FALSE(panel->InvokeMethod("Load"));
    // One call came from "Save", and the unknown name ran nothing.
    EXPECT_EQ(panel->saves, 1);
}

TEST(SettingsCopyTest, ADescribeThatChangesShapeIsReportedAndCopiesNoMisplacedValue)
{
    LogCapture log;
    Scene scene;
    ViewObject* prototype = scene.CreateObject("Prototype");
    auto* fickle = prototype->AddComponent<Fickle>();
    fickle->extra = true;
    fickle->value = 5;
    auto* copied = scene.Instantiate(*prototype)->GetComponent<Fickle>();
    ASSERT_NE(copied, nullptr);
    // Pairing by position would have set the prototype's "extra" against the copy's "value". The
    // mismatch is noticed, so value keeps its default 0 instead of 5 or a misplaced true.
    EXPECT_EQ(copied->value, 0);
    EXPECT_TRUE(log.ContainsPrefix(LogLevel::Error, "Cannot copy the settings of Fickle"));
}

}
