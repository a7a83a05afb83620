#include "platform/core/Task.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace Platform {
namespace {

using namespace std::chrono_literals;

TEST(TaskTest, WaitGivesUpAtItsDeadline)
{
    TaskSource<int> source;
    auto task = source.GetTask();
    // The wait runs on its own thread so that a wait without a deadline fails this
    // test instead of hanging it.
    auto waited = std::async(std::launch::async, [task] { return task.Wait(50ms); });
    bool returned = waited.wait_for(10s) == std::future_status::ready;
    source.SetResult(1);
    ASSERT_TRUE(returned) << "Wait(50ms) did not return";
    EXPECT_FALSE(waited.get()) << "the task had not ended";
}

TEST(TaskTest, WaitReturnsWhenAnotherThreadEndsTheTask)
{
    TaskSource<int> source;
    auto task = source.GetTask();
    std::thread producer([source]() mutable {
        std::this_thread::sleep_for(20ms);
        source.SetResult(7);
    });
    EXPECT_TRUE(task.Wait(10s));
    producer.join();
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_EQ(task.Result(), 7);
    EXPECT_TRUE(task.Wait(0ms)) << "an ended task does not wait";
}

}
}
