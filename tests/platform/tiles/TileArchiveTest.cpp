// Saved tiles read back by address from a folder and from an MBTiles file, whose
// rows count from the south; addresses off the map and files of another kind.
#include "platform/tiles/TileArchive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

using Platform::MBTilesWriter;
using Platform::TileAddress;
using Platform::TileArchive;

class TileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random number in the name keeps runs at the same time apart.
        folder = std::filesystem::temp_directory_path() / ("tile-archive-" + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void WriteFile(const std::filesystem::path& file, const std::string& bytes)
    {
        // The folder layout nests zoom, column and row, so the parents have to be made first.
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps line-ending bytes within a tile from being translated on some
        // platforms.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::filesystem::path folder;
};

TEST_F(TileArchiveTest, AFolderAndAnMBTilesFileGiveTheSameTileByAddress)
{
    const std::string tile("\x89PNG\r\n\x1a\n tile 14/8411/5405", 29);
    WriteFile(folder / "tiles" / "14" / "8411" / "5405.png", tile);
    std::string error;
    {
        // The block ends the writer's life before the file is opened for reading, so the archive
        // below does not meet a file still being written.
        auto writer = MBTilesWriter::Create(folder / "field.mbtiles", "Field", "4.88,52.36,4.90,52.38", 14, 14, error);
        ASSERT_NE(writer, nullptr) << error;
        ASSERT_TRUE(writer->Write({ 14, 8411, 5405 }, tile, error)) << error;
        ASSERT_TRUE(writer->Write({ 0, 0, 0 }, "world", error)) << error;
    }
    // The same checks run on both kinds of archive, so callers need not know which one they hold.
    for (const char* name : { "tiles", "field.mbtiles" }) {
        auto archive = TileArchive::Open(folder / name, error);
        ASSERT_NE(archive, nullptr) << error;
        EXPECT_EQ(archive->Read({ 14, 8411, 5405 }), tile) << name;
        EXPECT_FALSE(archive->Read({ 14, 8411, 5406 })) << name << ": a tile it does not hold";
        // At zoom 14 there are 2^14 = 16384 columns, numbered 0 to 16383, so 1 << 14 is the first
        // one past the edge.
        EXPECT_FALSE(archive->Read({ 14, 1 << 14, 0 })) << name << ": off the map";
        EXPECT_FALSE(archive->Read({ 25, 0, 0 })) << name << ": beyond the deepest zoom";
        EXPECT_FALSE(archive->Read({ 14, -1, 5405 })) << name;
    }
}

TEST_F(TileArchiveTest, MBTilesRowsCountFromTheSouth)
{
    // A round trip alone would also pass if writer and reader both forgot to flip the row. This
    // pins the number itself: 16383 - 5405 = 10978. Zoom 0 has a single row, which maps to itself.
    EXPECT_EQ((TileAddress { 14, 8411, 5405 }).MbtilesRow(), 16383 - 5405);
    EXPECT_EQ((TileAddress { 0, 0, 0 }).MbtilesRow(), 0);
}

TEST_F(TileArchiveTest, WhatIsNeitherAFolderNorAnMBTilesFileIsRefused)
{
    WriteFile(folder / "notes.txt", "not a database");
    std::string error;
    EXPECT_EQ(TileArchive::Open(folder / "notes.txt", error), nullptr);
    EXPECT_NE(error.find("notes.txt"), std::string::npos) << error;
    // Cleared so that the next check cannot pass on the text left by the first failure.
    error.clear();
    EXPECT_EQ(TileArchive::Open(folder / "missing.mbtiles", error), nullptr);
    EXPECT_NE(error.find("neither"), std::string::npos) << error;
}

}
