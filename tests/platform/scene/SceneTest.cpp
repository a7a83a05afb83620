/*
 * Covers the scene tree: the order of lifecycle calls, deferred destruction, copying, lookup,
 * reparenting, the current scene and rectangle placement. Recorder components write "label.event"
 * lines to one shared Journal, and the tests compare that text with the order they expect. Destroy
 * only marks a target, and the removal happens at the end of a frame or in FlushDestroyed, so
 * tests call one of these before they look at the result. The fixture empties the Journal and
 * resets Time because both outlive a single test.
 */
#include "SceneTestSupport.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Platform;
using namespace SceneTesting;

namespace {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Journal().clear();
        Time::Reset();
    }
    // The label is set after AddComponent returns, so whatever the recorder journals inside that
    // call does not carry it yet. Tests that compare such entries add the recorder to an inactive
    // object, and others clear the Journal or look only at its last line.
    Recorder* AddRecorder(ViewObject* object, std::string label)
    {
        auto* recorder = object->AddComponent<Recorder>();
        recorder->label = std::move(label);
        return recorder;
    }
    Scene scene;
};

// Destroys another component when it is destroyed itself.
class DestroysOnDestroyed final : public Component {
    PLATFORM_COMPONENT(DestroysOnDestroyed)

public:
    Ref<Component> target;

protected:
    void OnDestroyed() override { ViewObject::Destroy(target.Get()); }
};

TEST_F(SceneTest, LifecycleRunsParentsFirstInAndChildrenFirstOut)
{
    // Built inactive so that activation runs the whole subtree at once.
    auto* parent = scene.CreateObject("Parent");
    parent->SetActive(false);
    auto* child = scene.CreateObject("Child", parent);
    AddRecorder(parent, "p");
    AddRecorder(child, "c");
    EXPECT_TRUE(Journal().empty());

    parent->SetActive(true);
    RunFrames(scene, 1);
    // A doomed object gets no more updates; it goes at the end of the frame.
    ViewObject::Destroy(parent);
    RunFrames(scene, 1);

    // The first frame finishes the updates of the whole tree before the first "after" call. The
    // second frame adds no updates, and it disables the whole subtree before it destroys any of
    // it, so a component being destroyed can count on its relatives being disabled already.
    std::vector<std::string> expected {
        "p.created",
        "p.enabled",
        "c.created",
        "c.enabled",
        "p.first",
        "p.update",
        "c.first",
        "c.update",
        "p.after",
        "c.after",
        "c.disabled",
        "p.disabled",
        "c.destroyed",
        "p.destroyed",
    };
    EXPECT_EQ(Journal(), expected);
}

TEST_F(SceneTest, DestroyWaitsForTheEndOfTheFrame)
{
    auto* object = scene.CreateObject("Doomed");
    // The Ref is what makes the later check possible: it turns null once the object is gone, where
    // the raw pointer would dangle.
    Ref<ViewObject> reference(object);
    ViewObject::Destroy(object);
    EXPECT_TRUE(reference) << "destroyed before the end of the frame";
    EXPECT_EQ(scene.FindObject("Doomed"), nullptr) << "a doomed object is no longer found";
    // Does at once what the end of a frame would do, without running any updates.
    scene.FlushDestroyed();
    EXPECT_FALSE(reference);
    EXPECT_TRUE(scene.Roots().empty());
}

TEST_F(SceneTest, InstantiateRepointsInternalReferencesAndKeepsExternalOnes)
{
    auto* outside = scene.CreateObject("Outside");
    // The prototype is a local outside the scene, and it is inactive, so neither it nor its copy
    // runs lifecycle calls.
    ViewObject prototype("Row");
    prototype.SetActive(false);
    auto* label = prototype.AddChild(std::make_unique<ViewObject>("Label"));
    auto* recorder = prototype.AddComponent<Recorder>();
    // The three references cover the cases a copy has to tell apart: an object inside the subtree,
    // a component inside it, and an object outside it. The first two must lead to the copy's own
    // parts, while the last must still lead to the original target.
    recorder->other = label;
    auto* labelRecorder = label->AddComponent<Recorder>();
    recorder->partner = labelRecorder;
    labelRecorder->other = outside;

    ViewObject* copy = scene.Instantiate(prototype);
    auto* copiedRecorder = copy->GetComponent<Recorder>();
    ViewObject* copiedLabel = copy->Find("Label");
    ASSERT_NE(copiedLabel, nullptr);
    EXPECT_EQ(copiedRecorder->other.Get(), copiedLabel);
    EXPECT_EQ(copiedRecorder->partner.Get(), copiedLabel->GetComponent<Recorder>());
    EXPECT_EQ(copiedLabel->GetComponent<Recorder>()->other.Get(), outside);
    EXPECT_EQ(recorder->other.Get(), label) << "the original is untouched";
    EXPECT_FALSE(copy->ActiveSelf()) << "the copy keeps the original's active flag";
    EXPECT_TRUE(Journal().empty()) << "nothing runs on an inactive copy";
}

TEST_F(SceneTest, ReferenceToADestroyedComponentTurnsNull)
{
    auto* object = scene.CreateObject("Holder");
    Ref<Recorder> reference(AddRecorder(object, "r"));
    // Destroying a component leaves its object in place, which the GetComponent check below relies
    // on.
    ViewObject::Destroy(reference.Get());
    scene.FlushDestroyed();
    EXPECT_FALSE(reference);
    EXPECT_EQ(object->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(Journal().back(), "r.destroyed");
}

TEST_F(SceneTest, FindsComponentsAmongHiddenDescendantsButActiveOnesInTheScene)
{
    auto* root = scene.CreateObject("Root");
    auto* hidden = scene.CreateObject("Hidden", root);
    // Hidden before the recorder is added, so the recorder has never been active when the lookups
    // run.
    hidden->SetActive(false);
    auto* hiddenRecorder = AddRecorder(hidden, "h");
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), hiddenRecorder);
    // The scene-wide search skips inactive objects, while GetComponentInChildren above does not.
    // Code that needs a hidden component must start from an ancestor.
    EXPECT_EQ(scene.FindActiveComponent<Recorder>(), nullptr);
    auto* shown = AddRecorder(scene.CreateObject("Shown", root), "s");
    EXPECT_EQ(scene.FindActiveComponent<Recorder>(), shown);
    EXPECT_EQ(scene.FindObject("Root/Shown"), shown->GetViewObject());
}

TEST_F(SceneTest, ReparentingKeepsLocalLayoutAndFollowsActivation)
{
    auto* from = scene.CreateObject("From");
    auto* to = scene.CreateObject("To");
    to->SetActive(false);
    auto* moved = scene.CreateObject("Moved", from);
    moved->Rect().anchoredPosition = { 12, 34 };
    AddRecorder(moved, "m");
    // Moving under an inactive parent makes the object inactive in effect, so its recorder is
    // disabled, yet its own position values are kept as they were.
    moved->SetParent(to);
    EXPECT_EQ(moved->Parent(), to);
    EXPECT_EQ(moved->Rect().anchoredPosition, (Vec2 { 12, 34 }));
    EXPECT_EQ(Journal().back(), "m.disabled");
    EXPECT_EQ(from->ChildCount(), 0u);
}

TEST_F(SceneTest, AnObjectOutsideAnySceneStaysWhereItIsWhenMadeARoot)
{
    LogCapture log;
    ViewObject prototype("Prototype");
    ViewObject* child = prototype.AddChild(std::make_unique<ViewObject>("Child"));
    // A null parent asks for the object to become a root, which needs a scene to hold it. The
    // request is logged and refused, and the prototype goes on owning the child.
    child->SetParent(nullptr);
    ASSERT_EQ(prototype.ChildCount(), 1u);
    EXPECT_EQ(prototype.Child(0), child);
    EXPECT_EQ(child->Parent(), &prototype);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Child\" belongs to no scene, so it cannot become a root."));
}

TEST_F(SceneTest, AComponentDestroyedByASiblingsOnDestroyedRunsItsOwnCalls)
{
    ViewObject* object = scene.CreateObject("Object");
    Recorder* earlier = AddRecorder(object, "earlier");
    auto* destroyer = object->AddComponent<DestroysOnDestroyed>();
    destroyer->target = earlier;
    // Drops the entries from creation, so that only those of the destruction are compared.
    Journal().clear();
    ViewObject::Destroy(destroyer);
    scene.FlushDestroyed();
    // The destroyer writes no journal lines, so both lines belong to the earlier component. It was
    // marked during the flush and still got its full pair of calls, in order, within that same
    // flush.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "earlier.disabled", "earlier.destroyed" }));
    EXPECT_TRUE(object->Components().empty());
}

TEST(SceneCurrentTest, TheSceneCurrentBeforeComesBackWhicheverOrderScenesGo)
{
    // Saved rather than taken to be null, so the test holds even if some scene is already current.
    Scene* before = Scene::Current();
    auto first = std::make_unique<Scene>();
    auto second = std::make_unique<Scene>();
    EXPECT_EQ(Scene::Current(), second.get());
    first.reset();
    EXPECT_EQ(Scene::Current(), second.get());
    // The first scene was current when the second was made, but it is gone by now. Falling back to
    // it would leave a dangling pointer, so the one before it has to return.
    second.reset();
    EXPECT_EQ(Scene::Current(), before) << "no scene that went is left current";

    first = std::make_unique<Scene>();
    second = std::make_unique<Scene>();
    // Now the current scene is the older one, so removing the newer must change nothing, and
    // removing the older must not bring the newer back.
    first->MakeCurrent();
    EXPECT_EQ(Scene::Current(), first.get());
    second.reset();
    EXPECT_EQ(Scene::Current(), first.get());
    first.reset();
    EXPECT_EQ(Scene::Current(), before);
}

TEST(RectTransformTest, PlacesByAnchorsPivotAndPosition)
{
    Rect parent { 0, 0, 1000, 500 };
    struct Case {
        const char* what;
        RectTransform rect;
        Rect expected;
    };
    RectTransform centred;
    // Only the size is set, so this case also pins the defaults: anchors and pivot at the centre.
    // The parent's centre is (500, 250), and half of 100 by 50 taken off gives (450, 225).
    centred.sizeDelta = { 100, 50 };
    RectTransform stretched = RectTransform::Fill();
    // With the anchors at the parent's edges, sizeDelta is added to the parent's size: 1000 - 20 =
    // 980 and 500 - 20 = 480. The central pivot splits the loss into 10 on each side.
    stretched.sizeDelta = { -20, -20 };
    RectTransform topLeft;
    topLeft.anchorMin = topLeft.anchorMax = { 0, 0 };
    topLeft.pivot = { 0, 0 };
    topLeft.anchoredPosition = { 10, 20 };
    topLeft.sizeDelta = { 30, 40 };
    RectTransform scaled = centred;
    // The pivot stays at (500, 250) while the size doubles to 200 by 100, so the corner moves to
    // (400, 200).
    scaled.scale = { 2, 2 };
    Case cases[] = {
        { "centred", centred, { 450, 225, 100, 50 } },
        { "stretched with a margin", stretched, { 10, 10, 980, 480 } },
        { "top left corner", topLeft, { 10, 20, 30, 40 } },
        { "scaled about the pivot", scaled, { 400, 200, 200, 100 } },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.rect.Place(parent), c.expected) << c.what;
}

}
