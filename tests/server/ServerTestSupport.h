#pragma once
// Starts quorvane-server in process on a free loopback port with a temporary data
// folder, and speaks HTTP to it: plain requests through libcurl, event streams
// through a raw socket read with a deadline.
#include "platform/core/Log.h"
#include "server/QuorvaneServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ServerTesting {

struct Reply {
    long status { 0 };
    std::string body;
    // The response's header lines as sent ("Name: value").
    std::vector<std::string> headerLines;
    nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
    // The value of a response header (name compared regardless of case), or
    // "(absent)".
    std::string Header(const std::string& name) const;
};

// One request; `target` starts with "/". A status of 0 means no answer. Over
// HTTPS the server's certificate must be signed by `caFile`. `headers` are more
// request header lines ("Name: value").
Reply Send(const std::string& baseUrl, const std::string& method, const std::string& target, const std::string& body = {},
    const std::string& contentType = "application/json", const std::string& caFile = {}, const std::vector<std::string>& headers = {});

struct Event {
    std::string name;
    std::string data;
    nlohmann::json Json() const { return nlohmann::json::parse(data, nullptr, false); }
};

// An open event stream: the response headers are read at once, events one by one.
class EventStream {
public:
    EventStream(unsigned short port, const std::string& target);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    const std::string& StatusLine() const { return _statusLine; }
    // The next event other than keep-alive, or an event named "timeout" when none
    // comes within the watchdog, or "closed" when the server closed the stream.
    Event Next(std::chrono::milliseconds watchdog = std::chrono::seconds(10));

private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    int _socket { -1 };
    std::string _buffer;
    std::string _statusLine;
};

// A folder under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

struct Account {
    std::string userId;
    std::string idToken;
    std::string refreshToken;
};

class ServerFixture {
public:
    // `adjust` may change any setting but the data folder and the port, which the
    // fixture chooses.
    explicit ServerFixture(const std::function<void(Server::ServerSettings&)>& adjust = {});
    ~ServerFixture();

    Server::QuorvaneServer& Instance() { return *_server; }
    const std::string& BaseUrl() const { return _baseUrl; }
    unsigned short Port() const { return _server->Port(); }
    const Account& Administrator() const { return _administrator; }

    // A new account through the identity service (e-mail made unique).
    Account SignUp(const std::string& name);
    // A database request with the account's token; `headers` as for Send.
    Reply Database(const Account& account, const std::string& method, const std::string& path, const std::string& body = {}, const std::string& query = {},
        const std::vector<std::string>& headers = {});

    // The first administrator's password as the first start printed it.
    std::string administratorPassword;
    // The server's log lines (refusals, start and stop), recorded instead of printed.
    Platform::LogCapture logs;

private:
    TemporaryFolder _folder;
    std::unique_ptr<Server::QuorvaneServer> _server;
    std::string _baseUrl;
    Account _administrator;
};

}
