// Join codes: the picture GenerateQRCode draws (quiet zone, orientation, point
// filtering), the payload and link of a team's code, checked by decoding the
// picture with two readers, and the overlay the lobby opens.
#include "ScreenTestSupport.h"

#include "platform/json/Configuration.h"
#include "platform/net/LoopbackHttpServer.h"
#include "platform/net/Url.h"
#include "platform/net/UrlOpener.h"
#include "platform/qr/QrEncoder.h"
#include "screens/matches/MatchDetailController.h"
#include "screens/matches/MatchQRData.h"
#include "screens/matches/QRCodeOverlayController.h"
#include "screens/matches/QRCodeUtilities.h"
#include "shell/NavbarController.h"
#include "support/qr/QrReaders.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ScreenTesting;
using Platform::Testing::QrReaders;
using ZELK::MatchQRData;
using ZELK::QRCodeUtilities;

namespace {

// The pixels are compared with these exact opaque colours, so a blended or transparent edge would
// fail.
const Platform::Color white { 1, 1, 1, 1 };
const Platform::Color black { 0, 0, 0, 1 };

// "Fête & Co Zürich": a space, an ampersand and letters outside ASCII.
const std::string festivalName = "F\xC3\xAAte & Co Z\xC3\xBCrich";

TEST(QRCodeUtilitiesTest, TheSymbolIsDrawnUprightInsideItsQuietZone)
{
    const std::string text = "[ZELK]{\"name\":\"Spring Cup\",\"id\":\"K1\",\"team\":1}";
    // The same text encoded without the drawing code, as the reference for each module of the
    // picture.
    auto symbol = Platform::QrEncoder::EncodeUtf8(text).symbol;
    ASSERT_TRUE(symbol);
    const int n = symbol->Size();
    // A negative quiet zone counts as none: -3 gives a picture of n by n pixels, while 2 gives n +
    // 4 on each side.
    struct Case {
        int quietZone;
        int border;
    } cases[] = { { -3, 0 }, { 0, 0 }, { 2, 2 } };
    for (const auto& row : cases) {
        auto texture = QRCodeUtilities::GenerateQRCode(text, row.quietZone);
        ASSERT_NE(texture, nullptr);
        const int q = row.border;
        ASSERT_EQ(texture->Width(), n + 2 * q) << row.quietZone;
        ASSERT_EQ(texture->Height(), n + 2 * q) << row.quietZone;
        EXPECT_EQ(texture->Filter(), Platform::FilterMode::Point);
        for (int y = 0; y < texture->Height(); ++y)
            for (int x = 0; x < texture->Width(); ++x) {
                // The symbol covers q up to n + q - 1 in both directions. The test for quiet comes
                // first below, so IsDark is asked only for modules inside the symbol.
                bool quiet = x < q || y < q || x >= n + q || y >= n + q;
                // Module row y - q, column x - q: upright, not transposed.
                Platform::Color expected = !quiet && symbol->IsDark(y - q, x - q) ? black : white;
                ASSERT_EQ(texture->GetPixel(x, y), expected) << "pixel " << x << ", " << y << " with quiet zone " << row.quietZone;
            }
    }
    // A dark module at row 0, column 5 is the pixel at column q + 5, row q.
    auto texture = QRCodeUtilities::GenerateQRCode(text, 2);
    // Walks the top row of modules by itself: a picture turned upside down or transposed would
    // differ here.
    for (int column = 0; column < n; ++column)
        EXPECT_EQ(texture->GetPixel(2 + column, 2) == black, symbol->IsDark(0, column)) << column;
}

TEST(QRCodeUtilitiesTest, ATextTooLongForAnySymbolGivesNoPicture)
{
    Platform::LogCapture log;
    // The largest QR symbol holds 2953 bytes, so 4000 cannot be encoded. The caller gets null and
    // an error in the log.
    EXPECT_EQ(QRCodeUtilities::GenerateQRCode(std::string(4000, 'x'), 2), nullptr);
    EXPECT_TRUE(log.ContainsPrefix(Platform::LogLevel::Error, "No QR code:"));
}

TEST(MatchQRDataTest, PayloadAndLinkCarryTheExactName)
{
    // A plain name, one with an ampersand and letters outside ASCII, and one with quotes and an
    // empty id. The quotes must be escaped in the payload, and the empty id stays as an empty
    // string.
    struct Case {
        MatchQRData data;
        std::string payload;
    } cases[] = {
        { { "Spring Cup", "K1", 1 }, "[ZELK]{\"name\":\"Spring Cup\",\"id\":\"K1\",\"team\":1}" },
        { { festivalName, "-Nk2", 2 }, "[ZELK]{\"name\":\"" + festivalName + "\",\"id\":\"-Nk2\",\"team\":2}" },
        { { "Say \"hi\"", "", 1 }, "[ZELK]{\"name\":\"Say \\\"hi\\\"\",\"id\":\"\",\"team\":1}" },
    };
    for (const auto& row : cases) {
        EXPECT_EQ(row.data.Payload(), row.payload);
        auto texture = QRCodeUtilities::GenerateQRCode(row.data.Payload(), 2);
        ASSERT_NE(texture, nullptr);
        auto picture = QrReaders::FromTexture(*texture, 8, 16);
        // Two independent readers must give back the same bytes, so a picture that only one of
        // them can make out does not pass.
        EXPECT_EQ(QrReaders::ReadWithZbar(picture), row.payload) << "zbar";
        EXPECT_EQ(QrReaders::ReadWithZxing(picture), row.payload) << "ZXing";

        auto link = Platform::Url::Parse(Platform::Url::Normalize(row.data.JoinLink("https://play.example")));
        ASSERT_TRUE(link) << row.data.JoinLink("https://play.example");
        EXPECT_EQ(link->host, "play.example");
        EXPECT_EQ(link->path, "/matchqr/" + row.data.id);
        std::string query = link->query;
        // For n=Spring%20Cup&t=1 the separator is at 14: the 12 characters from 2 are the encoded
        // name, and the text from 17 is the team.
        auto separator = query.find("&t=");
        ASSERT_EQ(query.rfind("n=", 0), 0u) << query;
        ASSERT_NE(separator, std::string::npos) << "the name's ampersand is encoded: " << query;
        EXPECT_EQ(Platform::Url::DecodeComponent(query.substr(2, separator - 2)), row.data.name);
        EXPECT_EQ(query.substr(separator + 3), std::to_string(row.data.team));
    }
}

// The fixture redirects the two ways out of the overlay: join links lead to a loopback server, and
// the program that opens links is replaced by a script that records its argument. Both settings
// outlive a test, so TearDown has to undo them.
class QRCodeOverlayTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The user's configuration points the join links at the loopback server.
        std::filesystem::create_directories(Platform::Configuration::UserFile().parent_path());
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when Reload reads it.
        std::ofstream(Platform::Configuration::UserFile()) << "{\"apiEndpoint\":\"" << server.BaseUrl() << "\"}";
        Platform::Configuration::Reload();
        opener = app->folders.Config() / "opener";
        // Writes the link to a .tmp file and renames it to .out in one step, so whoever waits for
        // the .out file never reads half a link.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        previousOpener = Platform::UrlOpener::Program();
        Platform::UrlOpener::SetProgram(opener.string());
    }
    // Reload follows the removal, so that the loopback address does not stay in the configuration
    // for later tests. The base class comes last because it destroys the application.
    void TearDown() override
    {
        Platform::UrlOpener::SetProgram(previousOpener);
        std::filesystem::remove(Platform::Configuration::UserFile());
        Platform::Configuration::Reload();
        ScreenTest::TearDown();
    }

    // Waits for the recorder's output file and returns the link it was given. The program runs
    // outside the frame loop, so the file may appear some time after the tap.
    std::string Opened()
    {
        std::filesystem::path output = opener.string() + ".out";
        EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(output); }, "the opener runs"));
        std::stringstream text;
        text << std::ifstream(output).rdbuf();
        return text.str();
    }

    // A member, so it is already listening, with an address to hand out, when SetUp writes the
    // configuration. Its empty reply is enough, since the tests look only at the requests.
    Platform::Testing::LoopbackHttpServer server { [](const Platform::Testing::LoopbackRequest&) { return Platform::Testing::LoopbackReply {}; } };
    std::filesystem::path opener;
    std::string previousOpener;
};

TEST_F(QRCodeOverlayTest, TheLobbyShowsATeamsCodeAndTheCodeOpensTheJoinLink)
{
    WriteJson("matches/-Nfest", "{\"name\":\"" + festivalName + "\",\"statusCode\":0}");
    ASSERT_NE(StartAsAdministrator(), nullptr);
    auto* database = ZELK::FirebaseDatabaseHandler::Instance();
    database->StartService("-Nfest");
    // The lobby shows the live match, so its record must have arrived before the status is
    // clicked.
    ASSERT_TRUE(RunUntil([&] { return database->currentMatch && database->currentMatch->id == "-Nfest"; }, "the live match"));
    ZELK::NavbarController::Instance()->OnClickMatchStatus();
    ASSERT_NE(WaitForTop<ZELK::MatchDetailController>("the lobby"), nullptr);

    // Both team columns have such a button, so the path names the column. Team B is number 2 in
    // the payload and the link.
    auto tapped = app->driver.Tap("content/teamBColumn/Heading/qrButton");
    ASSERT_TRUE(tapped) << tapped.message;
    auto* overlay = WaitForTop<ZELK::QRCodeOverlayController>("the join code");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->title->GetText(), festivalName);
    EXPECT_EQ(overlay->teamText->GetText(), "Team B") << "the code's team is named";
    ASSERT_NE(overlay->qrImage->texture, nullptr);
    const std::string payload = "[ZELK]{\"name\":\"" + festivalName + "\",\"id\":\"-Nfest\",\"team\":2}";
    auto picture = QrReaders::FromTexture(*overlay->qrImage->texture, 8, 16);
    EXPECT_EQ(QrReaders::ReadWithZbar(picture), payload);
    EXPECT_EQ(QrReaders::ReadWithZxing(picture), payload);

    // The name is encoded byte by byte in UTF-8: ê is C3 AA and becomes %C3%AA, a space %20 and
    // the ampersand %26.
    const std::string link = server.BaseUrl() + "/matchqr/-Nfest?n=F%C3%AAte%20%26%20Co%20Z%C3%BCrich&t=2";
    EXPECT_EQ(overlay->url, link);
    // Nothing in the overlay has been tapped yet: showing the code is enough to request the link,
    // and it must do so just once.
    ASSERT_TRUE(server.WaitForAnswered(1, std::chrono::seconds(10))) << "the join link is requested";
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
    EXPECT_EQ(server.Requests()[0].target, "/matchqr/-Nfest?n=F%C3%AAte%20%26%20Co%20Z%C3%BCrich&t=2");

    // A tap on the picture hands the same link to the opener program.
    tapped = app->driver.Tap("card/qrImage");
    ASSERT_TRUE(tapped) << tapped.message;
    EXPECT_EQ(Opened(), link);
    tapped = app->driver.Tap("card/closeButton");
    ASSERT_TRUE(tapped) << tapped.message;
    EXPECT_TRUE(RunUntil([&] { return TopAs<ZELK::MatchDetailController>() != nullptr; }, "the overlay closes"));
}

}
