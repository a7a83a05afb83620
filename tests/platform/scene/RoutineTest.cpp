/*
 * Checks how coroutine routines are started, resumed, stopped and failed, first through a
 * component in a scene and then on a bare RoutineScheduler. Starting a routine runs it up to its
 * first wait, and each later frame or Step resumes it or tests its condition, so a counter reads
 * one more than the frames run. The small coroutines here report through references to the test's
 * locals, which must stay alive as long as the routine can still run. Several tests change the set
 * of routines from inside a callback, the case in which the scheduler's own loops are easiest to
 * break.
 */
#include "SceneTestSupport.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace Platform;
using namespace SceneTesting;

namespace {

// The scene owns the owner component, so the raw pointer is good only until a test destroys its
// object. Time is reset first because it is shared by all tests in the process.
class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Time::Reset();
        owner = scene.CreateObject("Owner")->AddComponent<Recorder>();
    }
    Scene scene;
    Recorder* owner { nullptr };
};

Routine CountFrames(int& steps)
{
    for (;;) {
        ++steps;
        co_await NextFrame {};
    }
}

// The reference is kept in the coroutine frame, so done must outlive the wait.
Routine WaitThenMark(double seconds, bool& done)
{
    co_await WaitSeconds { seconds };
    done = true;
}

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOncePerFrame)
{
    int steps = 0;
    owner->StartRoutine(CountFrames(steps));
    EXPECT_EQ(steps, 1);
    RunFrames(scene, 3);
    // One step inside StartRoutine plus three frames makes 4.
    EXPECT_EQ(steps, 4);
}

TEST_F(RoutineTest, SecondsWaitWithAFixedStepEndsOnTheExactFrame)
{
    bool done = false;
    owner->StartRoutine(WaitThenMark(0.5, done));
    // A frame is a sixtieth of a second, so 0.5 seconds is exactly 30 frames. Accumulated rounding
    // that ended the wait a frame early or late would fail one of the two checks.
    RunFrames(scene, 29);
    EXPECT_FALSE(done) << "29 sixtieths are short of half a second";
    RunFrames(scene, 1);
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, StopsWhenTheOwnerIsDeactivatedOrDestroyed)
{
    int steps = 0;
    owner->StartRoutine(CountFrames(steps));
    owner->GetViewObject()->SetActive(false);
    RunFrames(scene, 3);
    // Still the single step made by StartRoutine: deactivating the object ended the routine before
    // the first frame.
    EXPECT_EQ(steps, 1);

    owner->GetViewObject()->SetActive(true);
    int again = 0;
    owner->StartRoutine(CountFrames(again));
    ViewObject::Destroy(owner->GetViewObject());
    RunFrames(scene, 3);
    // Destruction is deferred to the end of the frame, so one more step after the one in
    // StartRoutine is allowed but not required.
    EXPECT_LE(again, 2) << "at most the frame of the destroy call runs";
    EXPECT_EQ(scene.Routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, RefusedOnAnInactiveComponent)
{
    LogCapture log;
    owner->SetEnabled(false);
    int steps = 0;
    // The argument is evaluated before StartRoutine can refuse it, so steps stays 0 only because
    // creating a routine does not run its body. An id of 0 means nothing was started.
    EXPECT_EQ(owner->StartRoutine(CountFrames(steps)), 0u);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(log.Lines().size(), 1u);
}

Routine Throws()
{
    // Waiting once moves the throw out of StartRoutine and into a frame, where the scheduler has
    // to catch it.
    co_await NextFrame {};
    throw std::runtime_error("broken step");
}

TEST_F(RoutineTest, AnExceptionEndsOnlyThatRoutineAndIsLogged)
{
    LogCapture log;
    int steps = 0;
    owner->StartRoutine(Throws());
    owner->StartRoutine(CountFrames(steps));
    RunFrames(scene, 2);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "broken step"));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(scene.Routines().RunningCount(), 1u);
}

// Runs a callback when the routine holding it is destroyed.
struct OnDestroy {
    std::function<void()> run;
    ~OnDestroy()
    {
        if (run)
            run();
    }
};

Routine SleepWith(std::function<void()> onDestroy)
{
    // The guard lives in the coroutine frame and exists only once the body has begun, which Start
    // ensures by running the first step. Destroying the suspended frame then runs the callback.
    OnDestroy guard { std::move(onDestroy) };
    for (;;)
        co_await NextFrame {};
}

TEST(RoutineSchedulerTest, ARoutineDestroyedWhileStoppingOthersEndsThemToo)
{
    RoutineScheduler routines;
    // Only the address matters: it is the key by which StopAll finds the routines.
    const int owner = 0;
    bool secondGone = false;
    bool thirdGone = false;
    RoutineId second = routines.Start(&owner, SleepWith([&] { secondGone = true; }));
    RoutineId third = 0;
    // Stopping this routine destroys its guard, which stops one routine and starts another while
    // the outer Stop is still at work. The scheduler's list therefore shrinks and grows under that
    // call.
    RoutineId first = routines.Start(&owner, SleepWith([&] {
        routines.Stop(second);
        third = routines.Start(&owner, SleepWith([&] { thirdGone = true; }));
    }));
    routines.Stop(first);
    EXPECT_FALSE(routines.IsRunning(first));
    EXPECT_TRUE(secondGone);
    EXPECT_TRUE(routines.IsRunning(third)) << "a routine started from a destructor lives on";
    EXPECT_EQ(routines.RunningCount(), 1u);
    // This must come before the scope ends: thirdGone is declared after the scheduler and so dies
    // before it, while the third routine's guard still refers to it.
    routines.StopAll(&owner);
    EXPECT_TRUE(thirdGone);
    EXPECT_EQ(routines.RunningCount(), 0u);
}

Routine WaitFor(std::function<bool()> condition)
{
    co_await WaitUntil { std::move(condition) };
}

TEST(RoutineSchedulerTest, StoppingFromAConditionSkipsNoOtherRoutine)
{
    RoutineScheduler routines;
    const int owner = 0;
    int earlySteps = 0;
    int lateSteps = 0;
    bool armed = false;
    RoutineId early = routines.Start(&owner, CountFrames(earlySteps));
    // The condition is tested once inside Start, when armed is still false. Arming it only after
    // all three routines exist puts the Stop in the middle of Step.
    RoutineId waiting = routines.Start(&owner, WaitFor([&] {
        if (armed)
            routines.Stop(early);
        return false;
    }));
    routines.Start(&owner, CountFrames(lateSteps));
    armed = true;
    routines.Step();
    EXPECT_EQ(earlySteps, 2) << "it ran before the condition stopped it";
    EXPECT_FALSE(routines.IsRunning(early));
    EXPECT_TRUE(routines.IsRunning(waiting));
    // Removing an entry ahead of the current one must not shift the next one out of the pass. Both
    // counters go from 1 at Start to 2.
    EXPECT_EQ(lateSteps, 2) << "the routine after the condition still ran this frame";
}

TEST(RoutineSchedulerTest, AConditionCapturingMuchIsFreedOnceWhenTheWaitIsStopped)
{
    RoutineScheduler routines;
    const int owner = 0;
    // With 64 characters the string is too long for the usual in-place buffer, so the captured
    // copy owns heap memory that has to be released exactly once.
    std::string label(64, 'x');
    int calls = 0;
    // The result stays false, as label is not empty, but the second call reads the captured string
    // after the routine has been suspended.
    RoutineId id = routines.Start(&owner, WaitFor([label, &calls] { return ++calls > 1 && label.empty(); }));
    routines.Step();
    EXPECT_EQ(calls, 2);
    routines.Stop(id);
    EXPECT_EQ(routines.RunningCount(), 0u);
}
Routine WaitOnBrokenCondition(bool& resumed)
{
    // The first test runs inside the routine; the scheduler runs the later ones.
    int tests = 0;
    // Capturing a local by reference works because tests sits in the coroutine frame, which stays
    // alive while the routine waits.
    co_await WaitUntil { [&tests]() -> bool {
        if (++tests > 1)
            throw std::runtime_error("broken condition");
        return false;
    } };
    resumed = true;
}

TEST_F(RoutineTest, AConditionThatThrowsEndsOnlyItsRoutineAndIsLogged)
{
    LogCapture log;
    bool resumed = false;
    int steps = 0;
    owner->StartRoutine(WaitOnBrokenCondition(resumed));
    owner->StartRoutine(CountFrames(steps));
    RunFrames(scene, 2);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "broken condition"));
    // The exception came from the scheduler's test of the condition, so the body never got past
    // its wait.
    EXPECT_FALSE(resumed);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(scene.Routines().RunningCount(), 1u);
}

}
