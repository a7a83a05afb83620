#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client and its users.
//
// It listens on an ephemeral port, serves each connection on its own thread, answers
// one request per connection (then closes it) and records what it received. A test
// can hold every request at the door (to count how many are in flight at once),
// delay an answer (time-outs) or stream a chunked body and keep the connection open
// (streams and their cancellation). Header-only because the test folders build
// only their *Test.cpp files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Platform::Testing {

struct LoopbackRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // For "/a?b=1" this is "/a" and Query is "b=1". Without a question mark the search gives npos,
    // so the whole target is the path.
    std::string Path() const { return target.substr(0, target.find('?')); }
    std::string Query() const
    {
        auto question = target.find('?');
        return question == std::string::npos ? std::string() : target.substr(question + 1);
    }
    // Compares names without regard to case and returns the first match. A missing field and an
    // empty one both give an empty string.
    std::string Header(std::string_view name) const
    {
        for (const auto& [fieldName, value] : headers)
            if (std::equal(fieldName.begin(), fieldName.end(), name.begin(), name.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
                return value;
        return {};
    }
};

struct LoopbackReply {
    int status { 200 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Waited before the answer is written.
    std::chrono::milliseconds delay { 0 };
    // When not empty, the body is sent chunked, one chunk every chunkInterval.
    std::vector<std::string> chunks;
    // Also waited after the last chunk, before the end of the body is sent.
    std::chrono::milliseconds chunkInterval { 0 };
    // After the chunks, the connection stays open until the client closes it or the
    // server stops.
    bool keepOpen { false };
};

class LoopbackHttpServer {
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;

    explicit LoopbackHttpServer(Handler handler)
        : _handler(std::move(handler))
    {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listener, 64) != 0) {
            std::perror("loopback server");
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _acceptor = std::thread([this] { Accept(); });
    }

    ~LoopbackHttpServer() { Stop(); }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return _port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

    // Wakes held and pausing connections, then joins the acceptor before the connections, so that
    // no new thread can be added while the rest are joined. The listener is closed only once
    // nobody polls it any more.
    void Stop()
    {
        {
            std::lock_guard lock(_mutex);
            // The destructor calls this again after an explicit Stop, and the second call must do
            // nothing.
            if (_stopping)
                return;
            _stopping = true;
        }
        _changed.notify_all();
        if (_acceptor.joinable())
            _acceptor.join();
        // The threads are moved out and joined without the lock, because each of them needs the
        // mutex to finish; joining under it would deadlock.
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(_mutex);
            connections.swap(_connections);
        }
        for (auto& connection : connections)
            connection.join();
        if (_listener >= 0)
            ::close(_listener);
        _listener = -1;
    }

    // While held, every request waits after it was read, before it is answered.
    void Hold()
    {
        std::lock_guard lock(_mutex);
        _holding = true;
    }
    void Release()
    {
        {
            std::lock_guard lock(_mutex);
            _holding = false;
        }
        _changed.notify_all();
    }

    // Waits until at least `count` requests are being answered (or held).
    bool WaitForActive(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(_mutex);
        // True as soon as the count is reached, false when the time runs out first.
        return _changed.wait_for(lock, timeout, [&] { return _active >= count; });
    }
    // Waits until `count` requests have been answered in all.
    bool WaitForAnswered(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _answered >= count; });
    }
    // Waits until `count` clients went away before their reply ended.
    bool WaitForClientClosed(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _closedByClient >= count; });
    }

    int Active() const
    {
        std::lock_guard lock(_mutex);
        return _active;
    }
    // A high-water mark over the server's whole life; held requests count towards it.
    int MostActiveAtOnce() const
    {
        std::lock_guard lock(_mutex);
        return _mostActive;
    }
    // Returns a copy, so a test can look through it while connections go on adding requests.
    std::vector<LoopbackRequest> Requests() const
    {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    int RequestCount() const
    {
        std::lock_guard lock(_mutex);
        return static_cast<int>(_requests.size());
    }

private:
    bool Stopping() const
    {
        std::lock_guard lock(_mutex);
        return _stopping;
    }

    void Accept()
    {
        while (!Stopping()) {
            pollfd waiting { _listener, POLLIN, 0 };
            // Wakes every 20 ms to look at the stop flag, since a plain accept could block for
            // ever.
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // Stop swaps this list out under the same mutex. Finished threads stay in it until
            // then.
            std::lock_guard lock(_mutex);
            _connections.emplace_back([this, connection] {
                Serve(connection);
                ::close(connection);
            });
        }
    }

    // Reads with a short poll so that a stopping server never waits on a quiet peer.
    // Returns 0 when the peer closed, -1 on error or stop.
    ssize_t ReadSome(int connection, char* buffer, std::size_t size)
    {
        while (!Stopping()) {
            pollfd waiting { connection, POLLIN, 0 };
            int ready = ::poll(&waiting, 1, 20);
            if (ready < 0)
                return -1;
            if (ready == 0)
                continue;
            return ::recv(connection, buffer, size, 0);
        }
        return -1;
    }

    // False when the peer closes, an error occurs or the server stops before the request is
    // complete; such a request is neither recorded nor answered.
    bool ReadRequest(int connection, LoopbackRequest& request)
    {
        std::string data;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t count = ReadSome(connection, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            data.append(buffer, static_cast<std::size_t>(count));
        }
        // A view into data, which must therefore not be changed while the header lines are being
        // taken apart.
        std::string_view head(data.data(), headerEnd);
        auto lineEnd = head.find("\r\n");
        std::string_view requestLine = head.substr(0, lineEnd);
        auto firstSpace = requestLine.find(' ');
        auto secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 10 - 3 - 1 = 6
        // characters from position 4.
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::size_t position = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
        while (position < head.size()) {
            auto end = head.find("\r\n", position);
            if (end == std::string_view::npos)
                end = head.size();
            auto line = head.substr(position, end - position);
            auto colon = line.find(':');
            if (colon != std::string_view::npos) {
                auto value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.remove_prefix(1);
                request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
            }
            position = end + 2;
        }
        std::size_t length = 0;
        if (auto declared = request.Header("Content-Length"); !declared.empty())
            length = std::stoul(declared);
        // The last read may have gone past the headers and already hold the start of the body;
        // only the rest is read below.
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < length) {
            ssize_t count = ReadSome(connection, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            request.body.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }

    static bool WriteAll(int connection, std::string_view data)
    {
        while (!data.empty()) {
            // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed connection into an error; otherwise SIGPIPE could end the test process.
            ssize_t count = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }

    // Sleeps unless the server stops first; false when it stopped.
    bool Pause(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(_mutex);
        // The wait gives true when the stop flag ended it and false when the full time passed, so
        // the result is inverted.
        return !_changed.wait_for(lock, duration, [&] { return _stopping; });
    }

    void Serve(int connection)
    {
        LoopbackRequest request;
        if (!ReadRequest(connection, request))
            return;
        {
            std::unique_lock lock(_mutex);
            // Recorded and counted before the hold, so a test can wait for a held request and
            // inspect it.
            _requests.push_back(request);
            ++_active;
            _mostActive = std::max(_mostActive, _active);
            _changed.notify_all();
            // Waiting releases the mutex, so other connections can arrive and be held as well.
            // Stopping also lifts the hold, or Stop would never finish joining.
            _changed.wait(lock, [&] { return !_holding || _stopping; });
        }
        Answer(connection, request);
        {
            std::lock_guard lock(_mutex);
            --_active;
            ++_answered;
        }
        _changed.notify_all();
    }

    void Answer(int connection, const LoopbackRequest& request)
    {
        // Called without the mutex and from several connection threads at once, so a handler that
        // changes shared state has to guard it itself.
        LoopbackReply reply = _handler(request);
        if (reply.delay.count() > 0 && !Pause(reply.delay))
            return;
        if (!WriteReply(connection, request, reply) || reply.keepOpen) {
            char buffer[256];
            // Discards whatever the client sends until it closes the connection or the server
            // stops.
            while (reply.keepOpen && ReadSome(connection, buffer, sizeof buffer) > 0) { }
            // A connection ended by the server's own stop does not count as closed by the client.
            if (!Stopping()) {
                std::lock_guard lock(_mutex);
                ++_closedByClient;
            }
            _changed.notify_all();
        }
    }

    // False when the client went away before the reply was written.
    bool WriteReply(int connection, const LoopbackRequest& request, const LoopbackReply& reply)
    {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // A connection kept open is chunked even without chunks, because a Content-Length would
        // tell the client where the body ends.
        bool chunked = !reply.chunks.empty() || reply.keepOpen;
        head += chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "\r\n";
        if (!WriteAll(connection, head))
            return false;
        // A reply to HEAD states the body's length but must not send the body.
        if (!chunked)
            return request.method == "HEAD" || WriteAll(connection, reply.body);
        for (const auto& chunk : reply.chunks) {
            char size[32];
            // The size goes out in hexadecimal, so 11 bytes are announced as "b". An empty chunk
            // would be written as size 0, which ends the body early.
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            if (!WriteAll(connection, size) || !WriteAll(connection, chunk) || !WriteAll(connection, "\r\n"))
                return false;
            // A stop between chunks returns true, because the client did not go away.
            if (reply.chunkInterval.count() > 0 && !Pause(reply.chunkInterval))
                return true;
        }
        // The zero-size chunk ends the body; leaving it out keeps the client waiting for more.
        return reply.keepOpen || WriteAll(connection, "0\r\n\r\n");
    }

    Handler _handler;
    int _listener { -1 };
    int _port { 0 };
    std::thread _acceptor;
    mutable std::mutex _mutex;
    // Shared by waits for different conditions, so changes wake all waiters and each checks its
    // own.
    std::condition_variable _changed;
    std::vector<std::thread> _connections;
    std::vector<LoopbackRequest> _requests;
    bool _stopping { false };
    bool _holding { false };
    int _active { 0 };
    int _mostActive { 0 };
    int _answered { 0 };
    int _closedByClient { 0 };
};

}
