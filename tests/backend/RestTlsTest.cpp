/*
 * Starts a real server with a freshly made certificate and signs in twice, once with that
 * certificate configured and once without. Each attempt builds its own identity, token source and
 * transports from the options, so no state passes from the first to the second. The test exists
 * only in builds that define the path of the server executable.
 */
#include "BackendTestSupport.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/rest/RestAuthTransport.h"
#include "platform/backend/rest/RestDatabaseTransport.h"
#include "platform/backend/rest/RestIdentity.h"
#include "platform/backend/rest/RestTokenSource.h"

using namespace BackendTesting;

namespace {

#ifdef QUORVANE_SERVER_EXECUTABLE
// A server on the field speaks HTTPS with a certificate of its own: the console
// reaches it when its configuration names the certificate to trust, and not
// otherwise.
TEST(RestTlsTest, AServerWithItsOwnCertificateIsReachedThroughTheConfiguredCaFile)
{
    // The process id keeps test runs at the same time from sharing a folder.
    auto folder = std::filesystem::temp_directory_path() / ("quorvane-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto certificate = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
    // The address is also given as subjectAltName, since TLS clients check an IP address against
    // that entry. The -nodes option leaves the key without a passphrase, so the server can load it
    // unattended.
    auto command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1"
                   " -addext subjectAltName=IP:127.0.0.1 -keyout "
        + key + " -out " + certificate + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
    std::string problem;
    auto server = ServerProcess::Start(QUORVANE_SERVER_EXECUTABLE, problem, { "--tls-cert", certificate, "--tls-key", key });
    ASSERT_TRUE(server) << problem;
    ASSERT_TRUE(server->BaseUrl().starts_with("https://")) << server->BaseUrl();

    // Returns the error of the first step that fails, or an empty TaskError when sign-in and read
    // both succeed. An empty code therefore means that the whole path worked.
    auto signIn = [&](const std::string& caFile) {
        Platform::BackendOptions options;
        options.databaseURL = server->BaseUrl();
        options.caFile = caFile;
        auto identity = std::make_shared<const Platform::RestIdentity>(options);
        auto tokens = std::make_shared<Platform::RestTokenSource>(identity);
        Platform::RestAuthTransport auth(identity, tokens);
        auto session = auth.SignIn(server->AdministratorEmail(), server->AdministratorPassword());
        EXPECT_TRUE(session.Wait(std::chrono::seconds(20)));
        if (!session.IsCompletedSuccessfully())
            return session.Error();
        Platform::RestDatabaseTransport database(options, tokens);
        // The database transport shares the token source with the sign-in, so this read also shows
        // that the session's token is used for requests.
        auto read = database.Get("users/" + session.Result().user.userId + "/type", {});
        EXPECT_TRUE(read.Wait(std::chrono::seconds(20)));
        if (!read.IsCompletedSuccessfully())
            return read.Error();
        EXPECT_EQ(read.Result().GetRawJsonValue(), "1");
        return Platform::TaskError {};
    };
    EXPECT_EQ(signIn(certificate).code, "") << "trusted through the configured file";
    EXPECT_EQ(signIn("").code, Platform::AuthErrors::NetworkError) << "a certificate nobody vouches for is refused";
    // The server is stopped before the folder with its certificate and key is deleted.
    server.reset();
    std::filesystem::remove_all(folder);
}
#endif

}
