/*
 * Runs a server inside the test process and talks to it from outside over real sockets. The
 * fixture starts it on a temporary data folder, reads the administrator's password from what the
 * start printed and signs in with it. Send makes each request on a curl handle of its own and
 * gathers status, body and headers into a Reply; the fixture's own calls go through it too.
 * EventStream instead keeps one socket open, with a buffer that ReadMore fills and Next empties.
 * Transport failures come back as values, a status of 0 or an event named "closed" or "timeout".
 */
#include "ServerTestSupport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace ServerTesting {
namespace {
// libcurl may deliver a body in several pieces, so each call appends. Returning any number but the
// size given would make curl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into)
{
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// curl passes one whole header line per call, line end included. The status line and the blank
// line after the headers hold no colon and are dropped.
std::size_t CollectHeader(char* data, std::size_t size, std::size_t count, void* into)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.find(':') != std::string::npos)
        static_cast<std::vector<std::string>*>(into)->push_back(std::move(line));
    return size * count;
}
}

std::string Reply::Header(const std::string& name) const
{
    for (const auto& line : headerLines) {
        auto colon = line.find(':');
        // The colon must stand exactly where the name ends, so "Content" does not match
        // "Content-Type: x". This check comes first because it also ensures the line is long
        // enough for the comparison.
        if (colon != name.size() || !std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            continue;
        auto value = line.substr(colon + 1);
        // For an empty or all-blank value the search gives npos; the minimum turns that into the
        // size, where substr returns an empty string instead of throwing.
        return value.substr(std::min(value.find_first_not_of(' '), value.size()));
    }
    return "(absent)";
}

Reply Send(const std::string& baseUrl, const std::string& method, const std::string& target, const std::string& body, const std::string& contentType,
    const std::string& caFile, const std::vector<std::string>& extraHeaders)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Reply reply;
    CURL* curl = curl_easy_init();
    std::string url = baseUrl + target;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps curl from using signals for its timeouts, which would be unsafe in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headerLines);
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    for (const auto& line : extraHeaders)
        headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // POSTFIELDS gives the request a body while CUSTOMREQUEST still supplies the verb, so PUT and
    // PATCH work as well as POST. A body passed with GET or DELETE is ignored.
    if (method != "GET" && method != "DELETE") {
        // curl keeps only this pointer, so the body must outlive the perform call below. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    // A transfer that breaks off midway also leaves the status at 0, even if part of the body has
    // been collected.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// Each early return leaves the status line empty, which shows that no complete response headers
// arrived.
EventStream::EventStream(unsigned short port, const std::string& target)
{
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    if (::send(_socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return;
    // One deadline covers all the reads, so headers that trickle in cannot stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (_buffer.find("\r\n\r\n") == std::string::npos && ReadMore(deadline)) { }
    auto end = _buffer.find("\r\n\r\n");
    if (end == std::string::npos)
        return;
    _statusLine = _buffer.substr(0, _buffer.find("\r\n"));
    // The bytes after the blank line already belong to the events and must stay in the buffer.
    _buffer.erase(0, end + 4);
}

EventStream::~EventStream()
{
    if (_socket >= 0)
        ::close(_socket);
}

// Appends at most one chunk. After false, the socket tells why: -1 means that the stream ended or
// failed, an open one that nothing came in time.
bool EventStream::ReadMore(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || _socket < 0)
        return false;
    pollfd descriptor { _socket, POLLIN, 0 };
    if (::poll(&descriptor, 1, static_cast<int>(left)) <= 0)
        return false;
    char chunk[65536];
    auto got = ::recv(_socket, chunk, sizeof chunk, 0);
    if (got <= 0) {
        ::close(_socket);
        _socket = -1;
        return false;
    }
    _buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// The buffer is searched before the socket is read, so events that arrived together are still
// handed out after the server has closed. Skipped keep-alives do not extend the deadline.
Event EventStream::Next(std::chrono::milliseconds watchdog)
{
    auto deadline = std::chrono::steady_clock::now() + watchdog;
    for (;;) {
        auto end = _buffer.find("\n\n");
        if (end != std::string::npos) {
            std::string block = _buffer.substr(0, end);
            _buffer.erase(0, end + 2);
            Event event;
            std::istringstream lines(block);
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with("event: "))
                    event.name = line.substr(7);
                else if (line.starts_with("data: "))
                    event.data = line.substr(6);
            }
            if (event.name != "keep-alive")
                return event;
            continue;
        }
        bool open = _socket >= 0;
        if (!ReadMore(deadline))
            return { open && _socket >= 0 ? "timeout" : "closed", {} };
    }
}

TemporaryFolder::TemporaryFolder()
{
    static std::atomic<int> count { 0 };
    // The process id keeps parallel test runs apart, the counter the folders within one run:
    // process 4711 gets names ending in -4711-0, then -4711-1.
    _path = std::filesystem::temp_directory_path() / ("quorvane-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    // Process ids are reused, so a crashed run may have left a folder of this name.
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(_path, ignored);
}

ServerFixture::ServerFixture(const std::function<void(Server::ServerSettings&)>& adjust)
{
    Server::ServerSettings settings;
    if (adjust)
        adjust(settings);
    // Set after adjust has run, so these two win over whatever it chose.
    settings.dataFolder = _folder.Path() / "data";
    settings.port = 0;
    _server = std::make_unique<Server::QuorvaneServer>(settings);
    std::ostringstream printed;
    auto problem = _server->Start(printed);
    // An ASSERT cannot be used in a constructor, so a failed start is recorded and construction
    // goes on.
    EXPECT_EQ(problem, "");
    _baseUrl = _server->BaseUrl();
    std::smatch match;
    auto text = printed.str();
    if (std::regex_search(text, match, std::regex("password: (\\S+)")))
        administratorPassword = match[1];
    auto reply = Send(_baseUrl, "POST", "/v1/accounts:signInWithPassword?key=test",
        nlohmann::json { { "email", "admin@quorvane.local" }, { "password", administratorPassword }, { "returnSecureToken", true } }.dump());
    auto json = reply.Json();
    EXPECT_EQ(reply.status, 200) << reply.body;
    // A body that is not JSON parses to a discarded value, which is no object; the administrator
    // then stays empty.
    if (json.is_object() && json.contains("idToken"))
        _administrator = { json["localId"], json["idToken"], json["refreshToken"] };
}

// This runs before any member is destroyed, so the server stops while its folder and the log
// capture still exist.
ServerFixture::~ServerFixture() { _server->Stop(); }

Account ServerFixture::SignUp(const std::string& name)
{
    static std::atomic<int> count { 0 };
    // The counter is shared by all fixtures in the process. The password follows from the name
    // alone: "player" gives "secret-player".
    auto email = name + std::to_string(count++) + "@example.org";
    auto reply = Send(_baseUrl, "POST", "/v1/accounts:signUp?key=test", nlohmann::json { { "email", email }, { "password", "secret-" + name }, { "returnSecureToken", true } }.dump());
    auto json = reply.Json();
    EXPECT_EQ(reply.status, 200) << reply.body;
    if (!json.is_object() || !json.contains("idToken"))
        return {};
    return { json["localId"], json["idToken"], json["refreshToken"] };
}

Reply ServerFixture::Database(const Account& account, const std::string& method, const std::string& path, const std::string& body, const std::string& query,
    const std::vector<std::string>& headers)
{
    // Path, token and query enter the address as they are, so a caller must escape special
    // characters beforehand.
    return Send(_baseUrl, method, "/" + path + ".json?auth=" + account.idToken + (query.empty() ? "" : "&" + query), body, "application/json", {}, headers);
}

}
