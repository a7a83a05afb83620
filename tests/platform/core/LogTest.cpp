/*
 * Checks how log lines are made and where they go. Escape makes text harmless to line structure
 * and terminals, Format puts the time, level and source in front of it, and the last test sends a
 * real line to files on disk. The log's destination is shared by the whole process, so that test
 * sets it back to standard error before it deletes its folder.
 */
#include "platform/core/Log.h"
#include "platform/core/RunLogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {
using Platform::Log;
using Platform::LogLevel;

TEST(LogTest, NothingFromOutsideCanStartALineOrSteerATerminal)
{
    struct Case {
        std::string text;
        const char* written;
    };
    const Case cases[] = {
        { .text = "GET /a\n[info] quorvane-server stopped", .written = "GET /a\\n[info] quorvane-server stopped" },
        { .text = "carriage\rtab\tbell\a", .written = "carriage\\rtab\\tbell\\x07" },
        { .text = "escape \x1b[2J and delete \x7f", .written = "escape \\x1B[2J and delete \\x7F" },
        // A C1 control (CSI) and the Unicode line separator.
        { .text = "csi \xc2\x9b line \xe2\x80\xa8", .written = "csi \\u009B line \\u2028" },
        { .text = "invalid \xff\xc3", .written = "invalid \\xFF\\xC3" },
        // A backslash is doubled, so an escape in the text cannot pass for one of ours.
        { .text = "C:\\n", .written = "C:\\\\n" },
        { .text = "Zürich ok", .written = "Zürich ok" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::Escape(c.text), c.written) << c.text;
}

TEST(LogTest, EachLineHasTheUtcTimeTheLevelAndTheSource)
{
    auto time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798671845123));
    EXPECT_EQ(Log::Format(time, LogLevel::Warning, "quorvane-server", "full\ndisk"), "2026-12-30T23:04:05.123Z warning quorvane-server: full\\ndisk");
    // The time takes 24 characters, from the year to the Z, so the rest starts with the space
    // before the level.
    EXPECT_EQ(Log::Format(time, LogLevel::Exception, "quorvane", "x").substr(24), " exception quorvane: x");
}

// Reads the whole file as it is; a file that cannot be opened gives an empty text.
std::string Read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return { std::istreambuf_iterator<char>(in), {} };
}

TEST(LogTest, LinesGoToTheFilesAndTheOldestRunsAreRemoved)
{
    auto folder = std::filesystem::temp_directory_path() / ("quorvane-log-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Makes four old runs whose names differ in one digit, 0 to 3, so their order by name is their
    // order in time.
    for (int run = 0; run < 4; ++run)
        std::ofstream(folder / ("quorvane-2026010" + std::to_string(run) + "T000000000Z.log")) << "old\n";
    std::ofstream(folder / "other.txt") << "kept\n";

    ASSERT_EQ(Log::ToFile(folder / "main.log"), "");
    // The limit of 3 includes the run being started: of the four old files the runs 2 and 3 stay,
    // and 0 and 1 go.
    auto kept = Platform::RunLogs::Start(folder, "quorvane", 3);
    ASSERT_FALSE(kept.empty());
    Log::Info("to both\nfiles");
    Log::ToStandardError();
    EXPECT_NE(Read(folder / "main.log").find(" info "), std::string::npos);
    EXPECT_NE(Read(folder / "main.log").find(": to both\\nfiles\n"), std::string::npos) << Read(folder / "main.log");
    EXPECT_NE(Read(kept).find(": to both\\nfiles\n"), std::string::npos);
    // Only the owner may read or write a run's log; the check is for exactly these permissions.
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    int runs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        runs += entry.path().filename().string().starts_with("quorvane-");
    EXPECT_EQ(runs, 3) << "the newest run and the two before it";
    EXPECT_FALSE(std::filesystem::exists(folder / "quorvane-20260100T000000000Z.log"));
    EXPECT_TRUE(std::filesystem::exists(folder / "other.txt"));
    // The parent folder does not exist, so the file cannot be opened and a problem text comes
    // back.
    EXPECT_NE(Log::ToFile(folder / "missing" / "x.log"), "");
    std::filesystem::remove_all(folder);
}
}
