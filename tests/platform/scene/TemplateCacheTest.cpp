/*
 * Turns JSON layouts into prototype objects through TemplateCache, and checks both the objects
 * built and the exact errors for layouts it refuses. Parse takes the text directly, while Load
 * reads a file below the root, follows the templates it names and keeps the result by path. Each
 * test gets its own folder and a registry that knows only Recorder, so a layout here can use no
 * other registered component. Errors come back as a null pointer plus a log line, which the tests
 * collect with LogCapture.
 */
#include "SceneTestSupport.h"

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/TemplateCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Platform;
using namespace SceneTesting;

namespace {

class TemplateCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run in parallel out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() / ("layouts-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Write does not create folders, so a layout in a subfolder other than Widgets would
        // silently not be written.
        std::filesystem::create_directories(root / "Widgets");
        registry.Register<Recorder>();
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // Takes the path as Load does, without the extension. The stream is a temporary, so the file
    // is flushed and closed before the next statement can load it.
    void Write(const std::string& path, const std::string& text) { std::ofstream(root / (path + ".json")) << text; }

    std::filesystem::path root;
    ComponentRegistry registry;
};

TEST_F(TemplateCacheTest, BuildsObjectsComponentsSettingsAndReferences)
{
    TemplateCache cache(root, registry);
    // Both references name "Form/Email", but other wants an object and partner a component, so the
    // same text resolves to two different things. The target lies two levels below the panel and
    // under an inactive object, and neither may prevent it from being found.
    auto prototype = cache.Parse(R"({
        "name": "Panel", "rect": { "fill": true },
        "components": [ { "type": "Recorder", "label": "panel", "count": 7, "other": "Form/Email", "partner": "Form/Email" } ],
        "children": [ { "name": "Form", "active": false, "rect": { "anchor": [0, 0], "size": [200, 40] },
                        "children": [ { "name": "Email", "components": [ { "type": "Recorder", "label": "email", "count": -3 } ] } ] } ]
    })",
        "Panel.json");
    ASSERT_NE(prototype, nullptr);
    auto* panel = prototype->GetComponent<Recorder>();
    ViewObject* email = prototype->Find("Form/Email");
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(panel->label, "panel");
    EXPECT_EQ(panel->count, 7);
    EXPECT_EQ(email->GetComponent<Recorder>()->count, -3);
    EXPECT_EQ(panel->other.Get(), email);
    EXPECT_EQ(panel->partner.Get(), email->GetComponent<Recorder>());
    EXPECT_FALSE(prototype->Find("Form")->ActiveSelf());
    EXPECT_EQ(prototype->Find("Form")->Rect().sizeDelta, (Vec2 { 200, 40 }));
    // "fill" puts the far anchor at the parent's far corner, (1, 1).
    EXPECT_EQ(prototype->Rect().anchorMax, (Vec2 { 1, 1 }));
}

TEST_F(TemplateCacheTest, RefusesBadLayoutsNamingTheFileAndPlace)
{
    struct Case {
        const char* what;
        const char* layout;
        const char* expected;
    };
    // The expected texts are compared in full, as the place in them is what leads a layout's
    // author to the mistake. Byte positions count from 0: the first text is 10 bytes long, so its
    // end is byte 10, and in the second the bad byte follows 14 others. The large count is 2^64 -
    // 1, which fits an unsigned 64-bit number and would turn into -1 if it were simply cast to a
    // signed one.
    Case cases[] = {
        { "malformed JSON", R"({ "name": )",
            "Layout Bad.json: malformed JSON at byte 10: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal." },
        { "text that is not UTF-8", "{ \"name\": \"Bad\xff\" }",
            "Layout Bad.json: malformed JSON at byte 14: syntax error while parsing value - invalid string: ill-formed UTF-8 byte." },
        { "unknown component type", R"({ "children": [ { "components": [ { "type": "Nope" } ] } ] })",
            "Layout Bad.json: /children/0/components/0: unknown component type \"Nope\"" },
        { "reference that does not resolve", R"({ "components": [ { "type": "Recorder", "other": "Missing" } ] })",
            "Layout Bad.json: /components/0/other: no object at \"Missing\"" },
        { "setting of the wrong type", R"({ "components": [ { "type": "Recorder", "label": 5 } ] })",
            "Layout Bad.json: /components/0/label: expected a text" },
        { "unknown setting", R"({ "components": [ { "type": "Recorder", "lable": "x" } ] })",
            "Layout Bad.json: /components/0/lable: unknown setting" },
        { "bad rect", R"({ "rect": { "size": [1] } })", "Layout Bad.json: /rect/size: expected [x, y]" },
        { "whole number past the signed range", R"({ "components": [ { "type": "Recorder", "count": 18446744073709551615 } ] })",
            "Layout Bad.json: /components/0/count: expected a whole number" },
        { "fill that is not true or false", R"({ "rect": { "fill": "yes" } })", "Layout Bad.json: /rect/fill: expected true or false" },
    };
    TemplateCache cache(root, registry);
    for (auto& c : cases) {
        // A new capture for each case, so that a line from one layout is not counted for the next.
        LogCapture log;
        EXPECT_EQ(cache.Parse(c.layout, "Bad.json"), nullptr) << c.what;
        // Exactly one line: the first problem ends the parse without further errors following from
        // it. It is an assertion because the checks below index the first line.
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        EXPECT_EQ(log.Lines()[0].text, c.expected) << c.what;
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error) << c.what;
    }
}

TEST_F(TemplateCacheTest, DeepLayoutsAreRefusedBeforeTheyAreBuilt)
{
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += R"({ "children": [ )";
    deep += "{}";
    for (int i = 0; i < 2000; ++i)
        deep += " ] }";
    TemplateCache cache(root, registry);
    LogCapture log;
    EXPECT_EQ(cache.Parse(deep, "Deep.json"), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "Layout Deep.json: malformed JSON at byte 1024: the value is nested deeper than 128 levels.");

    // Each file in a chain of templates is shallow, but the chain is too long.
    for (int i = 0; i < 20; ++i)
        Write("Chain" + std::to_string(i), i == 19 ? "{}" : R"({ "template": "Chain)" + std::to_string(i + 1) + "\" }");
    // The capture still holds the line about Deep.json.
    log.Clear();
    EXPECT_EQ(cache.Load("Chain0"), nullptr);
    // Chain0 to Chain15 are the 16 files allowed, so the seventeenth, Chain16, is named.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Layout Chain16.json: templates start from other templates more than 16 files deep."));
    // Chain4 to Chain19 make exactly 16. The failed load above passed through Chain4 too, so this
    // also shows that the failure did not stick to the files on the way.
    EXPECT_NE(cache.Load("Chain4"), nullptr) << "a chain of 16 files is fine";
}

TEST_F(TemplateCacheTest, NestedTemplatesAreCopiedWithOverrides)
{
    Write("Widgets/Button", R"({ "name": "Button", "components": [ { "type": "Recorder", "label": "button", "other": "Label" } ],
                                "children": [ { "name": "Label", "components": [ { "type": "Recorder", "label": "text" } ] } ] })");
    Write("Screen", R"({ "name": "Screen", "children": [
        { "template": "Widgets/Button", "name": "loginButton", "overrides": { "Label": { "Recorder": { "label": "Sign in" } } } } ] })");
    TemplateCache cache(root, registry);
    const ViewObject* screen = cache.Load("Screen");
    ASSERT_NE(screen, nullptr);
    ViewObject* button = screen->Find("loginButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Find("Label")->GetComponent<Recorder>()->label, "Sign in");
    EXPECT_EQ(button->GetComponent<Recorder>()->other.Get(), button->Find("Label")) << "re-pointed into the copy";
    // The override went to the copy only, so the cached template keeps its text for other users.
    EXPECT_EQ(cache.Load("Widgets/Button")->Find("Label")->GetComponent<Recorder>()->label, "text");
    // The same pointer, not just an equal tree, so callers may compare prototypes by address.
    EXPECT_EQ(cache.Load("Screen"), screen) << "cached by path";
}

TEST_F(TemplateCacheTest, PathsOutsideTheResourcesAreRefused)
{
    TemplateCache cache(root, registry);
    LogCapture log;
    EXPECT_EQ(cache.Load("../etc/passwd"), nullptr);
    // Appending an absolute path with std::filesystem drops the root altogether, so this needs
    // refusing just as much as climbing out with "..".
    EXPECT_EQ(cache.Load("/etc/passwd"), nullptr);
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(TemplateCacheTest, InstantiatedCopiesRunTheirLifecycle)
{
    // This fixture leaves the shared Journal alone, so entries from other tests are removed here.
    Journal().clear();
    Write("Row", R"({ "name": "Row", "components": [ { "type": "Recorder", "label": "row" } ] })");
    TemplateCache cache(root, registry);
    Scene scene;
    const ViewObject* prototype = cache.Load("Row");
    ASSERT_NE(prototype, nullptr);
    EXPECT_TRUE(Journal().empty()) << "prototypes never run";
    scene.Instantiate(*prototype);
    // The calls ran inside Instantiate, with no frame in between. They carry the label "row", so
    // the settings were copied before the object was activated.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "row.created", "row.enabled" }));
}

}
