/*
 * Checks that the frame loop sleeps while nothing happens and wakes in time for posted work,
 * finished tasks and timed routines. The loop runs on the test's own thread while a helper thread
 * acts on it from outside. Counts of frames run and drawn show whether it slept, and time
 * differences show how fast it woke.
 */
#include "platform/core/Application.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/ui/Image.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Platform;
using Platform::Testing::HeadlessApp;
using Clock = std::chrono::steady_clock;

namespace {

// Polls a task once per frame, as the task bridge does, and quits when it ended.
class QuitWhenTaskEnds final : public Component {
    PLATFORM_COMPONENT(QuitWhenTaskEnds)

public:
    Task<> task;
    Clock::time_point seenAt {};

protected:
    void OnUpdate() override
    {
        // The check for an earlier quit request keeps seenAt at the first frame that noticed the
        // end, should more updates follow.
        if (task.IsValid() && task.IsCompleted() && !Application::QuitRequested()) {
            seenAt = Clock::now();
            Application::Quit();
        }
    }
};

// Changes its image every frame for a while: something that moves.
class Pulse final : public Component {
    PLATFORM_COMPONENT(Pulse)

public:
    int framesLeft { 0 };
    // May stay null when nobody waits for the end. It is atomic because the helper thread reads it
    // while the loop's thread sets it.
    std::atomic<bool>* finished { nullptr };

protected:
    void OnUpdate() override
    {
        if (framesLeft <= 0)
            return;
        auto* image = GetComponent<Image>();
        // Flips between two values so that the picture differs from the last one in each counted
        // frame: 0.5 becomes 0.8, then 0.2, then 0.8 again.
        image->color.r = image->color.r > 0.5f ? 0.2f : 0.8f;
        if (--framesLeft == 0 && finished)
            *finished = true;
    }
};

// The loop runs on this thread; a helper thread does what the test needs later and
// quits the loop after the watchdog in any case.
class FrameHostIdleTest : public ::testing::Test {
protected:
    FrameHostIdleTest()
    {
        auto* page = app.CreateAt("Page", { 0, 0, 400, 300 });
        page->AddComponent<Image>()->color = { 0.5f, 0.5f, 0.5f, 1 };
        page->AddComponent<Pulse>();
    }

    ~FrameHostIdleTest() override
    {
        // Matters when a test leaves before the join in RunLoopWhile, as destroying a thread that
        // is still joinable ends the program.
        if (helper.joinable())
            helper.join();
    }

    template <class Work>
    void RunLoopWhile(Work work)
    {
        // The work may hold references to the test's local variables. They outlive the thread
        // because it is joined before this method returns.
        helper = std::thread([this, work] {
            work();
            auto deadline = Clock::now() + std::chrono::seconds(10);
            while (!stopped && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!stopped) {
                watchdogFired = true;
                // Posted rather than called directly, so the quit runs on the loop's thread and
                // wakes the loop if it is asleep.
                MainThreadQueue::Main().Post([] { Application::Quit(); });
            }
        });
        app.host.RunUntilQuit();
        // Has to come before the join: it releases the helper from its polling, which would
        // otherwise go on until the 10 s deadline.
        stopped = true;
        helper.join();
        ASSERT_FALSE(watchdogFired) << "watchdog: the loop did not end";
    }

    HeadlessApp app;
    std::thread helper;
    std::atomic<bool> stopped { false };
    std::atomic<bool> watchdogFired { false };
};

TEST_F(FrameHostIdleTest, AStillSceneIsDrawnOnceAndPostedWorkWakesTheSleepingLoop)
{
    Clock::time_point postedAt;
    Clock::time_point ranAt;
    RunLoopWhile([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Written on the helper thread and read by the test after the join, so no lock is needed.
        postedAt = Clock::now();
        MainThreadQueue::Main().Post([&ranAt] {
            ranAt = Clock::now();
            Application::Quit();
        });
    });
    EXPECT_EQ(app.host.FramesDrawn(), 1) << "nothing changed after the first picture";
    // At the target rate 400 ms would be some 48 frames.
    EXPECT_LT(app.host.FramesRun(), 10);
    // Without the wake the loop would sleep on for up to a second.
    EXPECT_LT(ranAt - postedAt, std::chrono::milliseconds(300));
}

TEST_F(FrameHostIdleTest, ATaskEndingOnAnotherThreadWakesTheSleepingLoop)
{
    TaskSource<> source;
    auto* watcher = app.scene.FindObject("Page")->AddComponent<QuitWhenTaskEnds>();
    watcher->task = source.GetTask();
    Clock::time_point endedAt;
    RunLoopWhile([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Taken just before the result is set, so the measured delay includes the whole way from
        // the other thread to the component's update.
        endedAt = Clock::now();
        source.SetResult();
    });
    EXPECT_LT(app.host.FramesRun(), 10);
    EXPECT_LT(watcher->seenAt - endedAt, std::chrono::milliseconds(300));
}

Routine QuitAfter(double seconds)
{
    co_await WaitSeconds { seconds };
    Application::Quit();
}

TEST_F(FrameHostIdleTest, ATimedRoutineEndsTheSleepOnTime)
{
    auto* page = app.scene.FindObject("Page");
    page->GetComponent<Image>()->StartRoutine(QuitAfter(0.3));
    auto started = Clock::now();
    // The helper has nothing to do, so apart from the watchdog only the routine's due time can end
    // the sleep.
    RunLoopWhile([] {});
    auto took = Clock::now() - started;
    // Slightly under the 300 ms asked for, which allows for rounding between the two clocks.
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(800));
    EXPECT_LT(app.host.FramesRun(), 10) << "the loop slept until the routine was due";
}

TEST_F(FrameHostIdleTest, ThePictureIsDrawnEveryFrameWhileItChanges)
{
    std::atomic<bool> finished { false };
    auto* pulse = app.scene.FindObject("Page")->GetComponent<Pulse>();
    pulse->framesLeft = 30;
    pulse->finished = &finished;
    RunLoopWhile([&finished] {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!finished && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time enough to fall asleep, which the count of drawn frames shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        MainThreadQueue::Main().Post([] { Application::Quit(); });
    });
    EXPECT_GE(app.host.FramesDrawn(), 30);
    // At the target rate the 300 ms pause would add about 36 pictures to the 30 that changed. A
    // limit of 36 in all leaves a few to spare and still catches a loop that goes on drawing.
    EXPECT_LT(app.host.FramesDrawn(), 36) << "and stops when it is still";
}

}
