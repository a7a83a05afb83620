/*
 * Checks how font faces are resolved to files and opened fonts, with the shipped description and
 * with small ones written for a test. Describe writes a JSON description and points an environment
 * variable at its folder, so it has to run before the FontLibrary that should read it is made.
 */
#include "platform/render/FontLibrary.h"
#include "platform/core/Log.h"
#include "support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

using namespace Platform;

namespace {

// Points the resources at a folder holding only the given font description.
class FontLibraryTest : public ::testing::Test {
protected:
    void Describe(const std::string& json)
    {
        std::filesystem::create_directories(folders.Root() / "fonts");
        std::ofstream(folders.Root() / "fonts" / "fonts.json") << json;
        // The last argument makes setenv replace an existing value, so a second call in one test
        // works too.
        setenv("QUORVANE_RESOURCES", folders.Root().c_str(), 1);
    }
    // The environment belongs to the whole process, so the old value is put back, or the variable
    // removed if there was none, before another test runs.
    ~FontLibraryTest() override
    {
        if (_previous)
            setenv("QUORVANE_RESOURCES", _previous->c_str(), 1);
        else
            unsetenv("QUORVANE_RESOURCES");
    }

    Testing::TempFolders folders;

private:
    std::optional<std::string> _previous { std::getenv("QUORVANE_RESOURCES") ? std::optional<std::string>(std::getenv("QUORVANE_RESOURCES")) : std::nullopt };
};

TEST_F(FontLibraryTest, ShippedDescriptionFindsEveryFace)
{
    FontLibrary fonts;
    for (auto face : { FontFace::Regular, FontFace::Bold, FontFace::Italic, FontFace::BoldItalic }) {
        EXPECT_TRUE(std::filesystem::is_regular_file(fonts.FileOf(face))) << static_cast<int>(face);
        EXPECT_NE(fonts.Get(face, 18), nullptr);
    }
    EXPECT_NE(fonts.FileOf(FontFace::Regular), fonts.FileOf(FontFace::Bold));
    EXPECT_EQ(fonts.Get(FontFace::Regular, 18), fonts.Get(FontFace::Regular, 18)) << "opened once per size";
}

TEST_F(FontLibraryTest, FileNotInAnyFolderIsFoundThroughFontconfig)
{
    // No folders are listed and the file name matches nothing, which leaves the family and style
    // to find the font by.
    Describe(R"({ "faces": { "regular": { "family": "DejaVu Sans", "style": "Book", "file": "Elsewhere.ttf" } }, "folders": [] })");
    FontLibrary fonts;
    auto file = fonts.FileOf(FontFace::Regular);
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_NE(fonts.Get(FontFace::Regular, 14), nullptr);
}

TEST_F(FontLibraryTest, MissingFaceFallsBackToRegularAndNoFontAtAllIsReported)
{
    Describe(R"({ "faces": { "bold": { "family": "", "file": "" } } })");
    {
        FontLibrary fonts;
        EXPECT_TRUE(fonts.FileOf(FontFace::Bold).empty());
        EXPECT_NE(fonts.Get(FontFace::Bold, 14), nullptr) << "drawn with the regular face";
    }
    // Overwrites the first description; a new library is then made to read it.
    Describe(R"({ "faces": { "regular": { "family": "", "file": "" } } })");
    LogCapture log;
    FontLibrary fonts;
    EXPECT_EQ(fonts.Get(FontFace::Regular, 14), nullptr);
    EXPECT_TRUE(log.ContainsPrefix(LogLevel::Error, "No font file found for"));
}

}
