/*
 * Loads sprites from real files through the resources folder named by an environment variable.
 * Each test writes its own small picture tree, points the variable at it and empties the sprite
 * cache, then undoes all this at the end. A sprite path is relative to the "sprites" folder and
 * has no extension. Assets with the same path share one texture, and a failed load reports a
 * reason.
 */
#include "platform/ui/SpriteAsset.h"

#include <nlohmann/json.hpp>

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Platform {
namespace {

// A resources folder of its own, with one 2x1 PNG: red, then half-transparent blue.
class SpriteAssetTest : public ::testing::Test {
protected:
    SpriteAssetTest()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("quorvane-sprites-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "sprites" / "Icons");
        // RGBA32 means the bytes lie in the order R, G, B, A on any machine, so the array below
        // can be copied in as it is. With a single row of 2 * 4 = 8 bytes, the row pitch plays no
        // part.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
        auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
        const std::uint8_t bytes[8] = { 255, 0, 0, 255, 0, 0, 255, 128 };
        std::copy(bytes, bytes + 8, pixels);
        IMG_SavePNG(surface, (folder / "sprites" / "Icons" / "Pair.png").c_str());
        SDL_FreeSurface(surface);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it.
        std::ofstream(folder / "sprites" / "Broken.png") << "not a picture";
        ::setenv("QUORVANE_RESOURCES", folder.c_str(), 1);
        // Textures are shared by path, and the tests reuse the same paths, so one from an earlier
        // folder must not be handed out here.
        SpriteAsset::ClearCache();
    }
    ~SpriteAssetTest() override
    {
        ::unsetenv("QUORVANE_RESOURCES");
        SpriteAsset::ClearCache();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(SpriteAssetTest, LoadsPngPixelsAndSharesThemByPath)
{
    SpriteAsset asset;
    std::string error;
    ASSERT_TRUE(asset.Assign("Icons/Pair", error)) << error;
    EXPECT_EQ(asset.Path(), "Icons/Pair");
    auto texture = asset.Get().GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 2);
    EXPECT_EQ(texture->Height(), 1);
    EXPECT_EQ(texture->GetPixel(0, 0), Color::FromBytes(255, 0, 0, 255));
    // Blue stays 255 beside alpha 128: the colour is not multiplied by the alpha.
    EXPECT_EQ(texture->GetPixel(1, 0), Color::FromBytes(0, 0, 255, 128));

    SpriteAsset again;
    ASSERT_TRUE(again.Assign("Icons/Pair", error));
    EXPECT_EQ(again.Get().GetTexture(), texture) << "one texture per path";

    ASSERT_TRUE(again.Assign("", error));
    EXPECT_FALSE(again);
}

TEST_F(SpriteAssetTest, MissingBrokenAndEscapingPathsFailWithAReason)
{
    // The last three and the ".." path would reach or name files if the file system resolved them;
    // "Icons//Pair" and "Icons/./Pair" would even find the existing picture. They fail by their
    // form, not because a file is absent.
    for (const char* path : { "Icons/Missing", "Broken", "../sprites/Icons/Pair", "/etc/passwd", "Icons//Pair", "Icons/./Pair" }) {
        SpriteAsset asset;
        std::string error;
        EXPECT_FALSE(asset.Assign(path, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(asset) << path;
    }
}

TEST_F(SpriteAssetTest, AListOfSpritesLoadsWholeOrNotAtAll)
{
    // Starting with one element shows that a parsed list replaces the old one: the result has 2
    // entries, not 3.
    std::vector<SpriteAsset> sprites(1);
    std::string error;
    ASSERT_TRUE(SpriteAsset::ParseList(Json::parse(R"(["Icons/Pair", "Icons/Pair"])"), sprites, error)) << error;
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].Get().GetTexture(), sprites[1].Get().GetTexture());
    EXPECT_EQ(sprites[1].Path(), "Icons/Pair");

    // In turn: not an array, an entry that is not a string, and a second entry that cannot load
    // after a first that can.
    for (const char* bad : { R"("Icons/Pair")", R"(["Icons/Pair", 3])", R"(["Icons/Pair", "Missing"])" }) {
        // The string is reused, so an old reason would hide a failure that gives none.
        error.clear();
        EXPECT_FALSE(SpriteAsset::ParseList(Json::parse(bad), sprites, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(sprites.size(), 2u) << "a failed list leaves the setting as it was: " << bad;
    }
}

}
}
