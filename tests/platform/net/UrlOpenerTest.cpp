#include "platform/net/UrlOpener.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace Platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
// Stands in for the system's opener: writes how many arguments it got and each of
// them on a line of its own.
class RecordingOpener : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("url-opener-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        script = folder / "opener";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n";
        fs::permissions(script, fs::perms::owner_all);
        previous = UrlOpener::Program();
        UrlOpener::SetProgram(script.string());
    }
    void TearDown() override
    {
        UrlOpener::SetProgram(previous);
        fs::remove_all(folder);
    }

    std::string WaitForRecord()
    {
        fs::path output = script.string() + ".out";
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            if (fs::exists(output)) {
                std::stringstream text;
                text << std::ifstream(output).rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(5ms);
        }
        return "(the opener never ran)";
    }

    fs::path folder;
    fs::path script;
    std::string previous;
};
}

TEST_F(RecordingOpener, PassesTheAddressAsOneArgumentWithoutAShell)
{
    const std::string url = "https://example.org/match?n=A&t=1;touch${IFS}owned|$(id)'\"";
    ASSERT_TRUE(UrlOpener::OpenUrl(url));
    EXPECT_EQ(WaitForRecord(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(folder / "owned"));
}

TEST_F(RecordingOpener, RefusesAddressesThatAreNotWebPages)
{
    LogCapture capture;
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "--help", "https://example.org/a b", "ftp://host/x", "" })
        EXPECT_FALSE(UrlOpener::OpenUrl(url)) << url;
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Warning, "Not opening \"file:///etc/passwd\""));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(script.string() + ".out"));
}

TEST(UrlOpenerTest, AMissingOpenerIsReportedNotThrown)
{
    LogCapture capture;
    auto previous = UrlOpener::Program();
    UrlOpener::SetProgram("quorvane-no-such-opener");
    EXPECT_FALSE(UrlOpener::OpenUrl("https://example.org/"));
    UrlOpener::SetProgram(previous);
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Error, "Cannot start quorvane-no-such-opener"));
}
