// HTTPS: with a certificate and key the server speaks TLS, and a client that trusts
// the certificate signs in through it.
#include "ServerTestSupport.h"
#include "support/RealtimeTestClient.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using namespace ServerTesting;

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
bool WriteSelfSigned(const std::filesystem::path& certificateFile, const std::filesystem::path& keyFile)
{
    // An elliptic curve key, which the ECDHE-ECDSA suites tried in the last test need.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool made = key && certificate;
    if (made) {
        // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from a minute ago, so that the start does not fall on the very moment of the first
        // handshake, until an hour from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same, as a self-signed certificate requires. This lets the
        // certificate file serve as the client's CA file too.
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        // Clients check an IP address in the URL against this extension, so the common name alone
        // would not do.
        X509_EXTENSION* alternative = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        // Signing comes last because the signature covers the whole content, the extension
        // included.
        made = alternative && X509_add_ext(certificate, alternative, -1) == 1 && X509_sign(certificate, key, EVP_sha256()) > 0;
        // The certificate took a copy of the extension, so this one is still ours to free; null is
        // accepted.
        X509_EXTENSION_free(alternative);
    }
    FILE* certificateOut = made ? std::fopen(certificateFile.c_str(), "w") : nullptr;
    FILE* keyOut = made ? std::fopen(keyFile.c_str(), "w") : nullptr;
    // Without a cipher the key is written unencrypted, so reading it needs no passphrase.
    made = certificateOut && keyOut && PEM_write_X509(certificateOut, certificate) == 1 && PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certificateOut)
        std::fclose(certificateOut);
    if (keyOut)
        std::fclose(keyOut);
    // Both calls accept null, so this cleanup serves every path, including a failed key or
    // certificate.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

// Whether a TLS 1.2 handshake offering only `ciphers` succeeds, or TLS 1.3 with
// no list.
bool Handshakes(unsigned short port, const char* ciphers)
{
    // A client context does not verify the server's certificate by default, so the result depends
    // on protocol and suites and not on trust.
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // The cipher list governs only TLS 1.2 and older. Without the cap both sides could settle on
    // TLS 1.3 with its own suites, and the handshake would succeed whatever the list says.
    if (ciphers) {
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(context, ciphers);
    }
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool done = false;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, socket);
        // Only 1 means a completed handshake; 0 and negative values are failures.
        done = SSL_connect(ssl) == 1;
        // SSL_set_fd leaves the descriptor with the caller, so freeing the connection does not
        // close it.
        SSL_free(ssl);
    }
    ::close(socket);
    SSL_CTX_free(context);
    return done;
}

// A server on a free port speaking TLS with a fresh self-signed certificate.
class TlsListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // for a missing server.
        ASSERT_TRUE(WriteSelfSigned(certificate, key));
        Server::ServerSettings settings;
        settings.dataFolder = folder.Path() / "data";
        settings.port = 0;
        settings.tlsCertificateFile = certificate.string();
        settings.tlsKeyFile = key.string();
        server = std::make_unique<Server::QuorvaneServer>(settings);
        ASSERT_EQ(server->Start(printed), "");
    }
    void TearDown() override
    {
        if (server)
            server->Stop();
    }

    // Must stay ahead of the two paths, which are built from it. Members are destroyed in reverse,
    // so the server goes first and the folder last.
    TemporaryFolder folder;
    std::filesystem::path certificate = folder.Path() / "server.pem";
    std::filesystem::path key = folder.Path() / "server.key";
    Platform::LogCapture logs;
    std::ostringstream printed;
    std::unique_ptr<Server::QuorvaneServer> server;
};

TEST_F(TlsListenerTest, AClientThatTrustsTheCertificateSignsInOverHttps)
{
    ASSERT_TRUE(server->BaseUrl().starts_with("https://127.0.0.1:")) << server->BaseUrl();
    // "password: " has 10 characters, so the 16 taken here begin at the password itself.
    auto password = printed.str().substr(printed.str().find("password: ") + 10, 16);

    auto body = nlohmann::json { { "email", "admin@quorvane.local" }, { "password", password } }.dump();
    auto signIn = Send(server->BaseUrl(), "POST", "/v1/accounts:signInWithPassword", body, "application/json", certificate.string());
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    auto read = Send(server->BaseUrl(), "GET", "/users.json?auth=" + signIn.Json()["idToken"].get<std::string>(), {}, "application/json", certificate.string());
    EXPECT_EQ(read.status, 200);
    // No CA file is given, so curl falls back on its default authorities, which do not include a
    // certificate made moments ago.
    EXPECT_EQ(Send(server->BaseUrl(), "POST", "/v1/accounts:signInWithPassword", body).status, 0) << "a client that does not trust the certificate gets no answer";
    EXPECT_EQ(Send("http://127.0.0.1:" + std::to_string(server->Port()), "POST", "/v1/accounts:signInWithPassword", body).status, 0) << "no plain HTTP on a TLS port";
}

TEST_F(TlsListenerTest, ARealtimeClientThatTrustsTheCertificateConnectsOverWss)
{

    RealtimeTesting::ConnectOptions secure(server->Port());
    // The self-signed certificate acts as its own authority, as in the HTTPS test.
    secure.caFile = certificate.string();
    RealtimeTesting::RealtimeTestClient trusting;
    ASSERT_TRUE(trusting.Connect(secure)) << trusting.ConnectError();
    EXPECT_EQ(trusting.Hello()["v"], "5");
    EXPECT_EQ(trusting.RequestStatus("s", { { "c", nlohmann::json::object() } }), "ok");

    RealtimeTesting::RealtimeTestClient plain;
    EXPECT_FALSE(plain.Connect(server->Port())) << "no plain WebSocket on a TLS port";
    auto other = folder.Path() / "other.pem";
    // The second certificate carries the same address but another key, so a mismatched name cannot
    // be the reason for the refusal.
    ASSERT_TRUE(WriteSelfSigned(other, folder.Path() / "other.key"));
    secure.caFile = other.string();
    RealtimeTesting::RealtimeTestClient distrusting;
    EXPECT_FALSE(distrusting.Connect(secure)) << "a certificate the client does not trust";
}

TEST_F(TlsListenerTest, OffersOnlySuitesWithForwardSecrecyAndAuthenticatedEncryption)
{
    // The six named suites share ECDHE key exchange and ECDSA, so the certificate fits them all.
    // They differ in encryption: the accepted ones use GCM or ChaCha20-Poly1305, the refused ones
    // CBC with a separate MAC.
    struct Case {
        const char* ciphers;
        bool accepted;
    } cases[] = {
        { nullptr, true },
        { "ECDHE-ECDSA-AES128-GCM-SHA256", true },
        { "ECDHE-ECDSA-AES256-GCM-SHA384", true },
        { "ECDHE-ECDSA-CHACHA20-POLY1305", true },
        { "ECDHE-ECDSA-AES128-SHA", false },
        { "ECDHE-ECDSA-AES256-SHA384", false },
        { "ECDHE-ECDSA-AES128-SHA256", false },
    };
    // The null entry runs without a cap and stands for TLS 1.3. It needs a label of its own, as a
    // null pointer must not be streamed as text.
    for (const auto& c : cases)
        EXPECT_EQ(Handshakes(server->Port(), c.ciphers), c.accepted) << (c.ciphers ? c.ciphers : "TLS 1.3");
}

}
