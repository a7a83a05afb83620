// The field server's saved map: tiles by address from a folder or an MBTiles file
// to anyone on the network, and clear answers for what it does not hold.
#include "ServerTestSupport.h"

#include "platform/tiles/TileArchive.h"
#include "server/http/TileService.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ServerTesting;

namespace {

const std::string tile("\x89PNG\r\n\x1a\n\0 tile 16/33650/21531", 37);

TEST(TileServiceTest, ServesTheTilesOfAFolderAndOfAnMBTilesFileToAnyone)
{
    TemporaryFolder tiles;
    std::filesystem::create_directories(tiles.Path() / "folder" / "16" / "33650");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a server looks for it.
    std::ofstream(tiles.Path() / "folder" / "16" / "33650" / "21531.png", std::ios::binary) << tile;
    std::string error;
    {
        // The writer lives only in this block, so it is gone before a server opens the file.
        auto writer = Platform::MBTilesWriter::Create(tiles.Path() / "field.mbtiles", "Field", "4.88,52.36,4.90,52.38", 16, 16, error);
        ASSERT_NE(writer, nullptr) << error;
        ASSERT_TRUE(writer->Write({ 16, 33650, 21531 }, tile, error)) << error;
    }
    // Both sources hold the same single tile, so the same checks must pass for each, with a new
    // server per round.
    for (const char* source : { "folder", "field.mbtiles" }) {
        ServerFixture server([&](Server::ServerSettings& settings) { settings.tiles = tiles.Path() / source; });
        // No token: the map is not the match.
        Reply found = Send(server.BaseUrl(), "GET", "/tiles/16/33650/21531.png");
        EXPECT_EQ(found.status, 200) << source;
        EXPECT_EQ(found.body, tile) << source << ": every byte, the zero too";
        // The neighbouring row was never stored: a valid address without a tile gives 404.
        EXPECT_EQ(Send(server.BaseUrl(), "GET", "/tiles/16/33650/21532.png").status, 404) << source;
        // The tile exists at this address, so the refusal is about the method.
        EXPECT_EQ(Send(server.BaseUrl(), "PUT", "/tiles/16/33650/21531.png", "x").status, 405) << source;
    }
}

TEST(TileServiceTest, AddressesAreStrictDecimalTileNumbersOnTheMap)
{
    struct Case {
        const char* path;
        bool valid;
    };
    // At zoom z, columns and rows run from 0 to 2^z - 1. Zoom 1 has only 0 and 1, so column 2 is
    // off the map; zoom 19 ends at 524287, so 269195 and 172251 are on it. The other refused paths
    // break the form, by a sign, a hexadecimal number, an empty part or a wrong ending, or ask for
    // too high a zoom.
    const Case cases[] = {
        { "/tiles/0/0/0.png", true },
        { "/tiles/19/269195/172251.png", true },
        { "/tiles/1/2/0.png", false }, // off the map of zoom 1
        { "/tiles/25/0/0.png", false },
        { "/tiles/-1/0/0.png", false },
        { "/tiles/+1/0/0.png", false },
        { "/tiles/1/0/0.jpg", false },
        { "/tiles/1/0/0.png/x", false },
        { "/tiles/1//0.png", false },
        { "/tiles/1/0x1/0.png", false },
        { "/tiles/999999999/0/0.png", false },
        { "/tiles/1/0/0", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Server::TileService::AddressOf(c.path).has_value(), c.valid) << c.path;
}

TEST(TileServiceTest, AServerWithoutTilesSaysHowToServeThem)
{
    // With no adjust function the tiles setting keeps its default.
    ServerFixture server;
    Reply reply = Send(server.BaseUrl(), "GET", "/tiles/1/0/0.png");
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.body.find("--tiles"), std::string::npos) << reply.body;
}

TEST(TileServiceTest, AnUnusableTileSourceStopsTheStart)
{
    TemporaryFolder data;
    std::ofstream(data.Path() / "notes.txt") << "not tiles";
    // The server is set up by hand because ServerFixture expects every start to succeed, and here
    // it must fail.
    Server::ServerSettings settings;
    settings.dataFolder = data.Path() / "store";
    settings.port = 0;
    settings.tiles = data.Path() / "notes.txt";
    Server::QuorvaneServer server(settings);
    std::ostringstream output;
    // Start reports a failure as its returned text, which is empty on success; the output stream
    // plays no part in this check.
    std::string problem = server.Start(output);
    EXPECT_NE(problem.find("cannot serve map tiles"), std::string::npos) << problem;
}

}
