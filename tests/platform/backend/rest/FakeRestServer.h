/*
 * Runs one thread that accepts connections and one more for each connection, which reads requests
 * in a loop and answers them through the test's handler. The threads and the test share the lists
 * of sockets, streams and requests, guarded by one mutex. The handler is called without that
 * mutex, on the connection's thread. A connection whose answer is a stream leaves the request loop
 * for good: its thread then just waits for the socket to end, while the test writes to it through
 * Send.
 */
#pragma once
// A tiny HTTP/1.1 server on a loopback port for the REST transport's tests. Each
// request goes to the test's handler; an answer is either a whole response (the
// connection stays open for the next request) or the start of an event stream that
// the test then writes events into and may drop. Every request is recorded with the
// connection it came on, so tests can see keep-alive at work.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RestTesting {

struct FakeRequest {
    std::string method;
    // The path without the query ("/matches/m1.json").
    std::string path;
    // The raw query, still encoded ("orderBy=%22%24key%22&auth=t1").
    std::string query;
    // Names are stored in lower case by Serve, so look them up that way. A header sent twice keeps
    // its last value.
    std::map<std::string, std::string> headers;
    std::string body;
    // Counts from 1 in the order of acceptance, so two requests with the same number shared a
    // connection.
    int connection { 0 };

    // The decoded value of a query parameter; empty when absent.
    std::string Parameter(const std::string& name) const
    {
        // Walks the fields between the '&' signs. For "orderBy=%22%24key%22&auth=t1" and the name
        // "auth", the first field does not match, start moves past the '&', and "auth=t1" gives
        // "t1". Comparing with the '=' included keeps "auth" from matching a longer name such as
        // "authority".
        std::size_t start = 0;
        while (start <= query.size()) {
            auto end = query.find('&', start);
            auto field = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (field.starts_with(name + "="))
                return Decode(field.substr(name.size() + 1));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return {};
    }

    static std::string Decode(const std::string& text)
    {
        std::string result;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "%22" becomes the character 0x22, a double quote, and i skips its two digits. A '%'
            // with fewer than two characters after it is copied as it stands, and so is a '+'.
            if (text[i] == '%' && i + 2 < text.size()) {
                result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                result += text[i];
            }
        }
        return result;
    }
};

struct FakeResponse {
    int status { 200 };
    std::string body { "null" };
    bool stream { false };

    static FakeResponse Json(int status, std::string body) { return { status, std::move(body), false }; }
    // Serve writes its own head for a stream, so the status and body given here are not sent.
    static FakeResponse Stream() { return { 200, {}, true }; }
};

class FakeRestServer {
public:
    using Handler = std::function<FakeResponse(const FakeRequest& request)>;

    explicit FakeRestServer(Handler handler)
        : _handler(std::move(handler))
    {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The port stays zero, which lets the system pick a free one, so test runs do not compete
        // for a fixed number. getsockname then tells which port it was.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        // Started in the body, once every member is constructed, because Accept uses the mutex and
        // lists declared after _acceptor.
        _acceptor = std::thread([this] { Accept(); });
    }

    ~FakeRestServer()
    {
        // Set before the shutdown that wakes accept4, so that the acceptor finds the flag if it
        // goes round its loop again. The acceptor is joined before the connections are touched,
        // since it is what adds to them.
        _stopping = true;
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _acceptor.join();
        {
            // Shutting the sockets down wakes threads blocked in recv. The lock must be released
            // before the joins: each thread takes it in Close, and holding it here would be a
            // deadlock.
            std::lock_guard lock(_mutex);
            for (int socket : _sockets)
                ::shutdown(socket, SHUT_RDWR);
        }
        for (auto& thread : _connections)
            thread.join();
    }

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(_port); }

    std::vector<FakeRequest> Requests()
    {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    int Connections()
    {
        std::lock_guard lock(_mutex);
        return _connectionCount;
    }
    int OpenStreams()
    {
        std::lock_guard lock(_mutex);
        return static_cast<int>(_streams.size());
    }

    // Writes one event to every open stream.
    void Send(const std::string& name, const std::string& data)
    {
        // The data goes out as a single "data:" line, so it must not contain a line break. Writing
        // under the mutex keeps events from two callers from mixing, and keeps a socket from being
        // closed halfway, because Close needs the same mutex.
        std::string text = "event: " + name + "\ndata: " + data + "\n\n";
        std::lock_guard lock(_mutex);
        for (int socket : _streams)
            WriteAll(socket, text);
    }
    // Closes every open stream, as a dropped connection would.
    void DropStreams()
    {
        std::lock_guard lock(_mutex);
        // Only shut down, not closed: the connection's own thread closes the descriptor once its
        // recv returns.
        for (int socket : _streams)
            ::shutdown(socket, SHUT_RDWR);
        // Emptied at once, so that a later wait for OpenStreams() == 1 can be met only by a new
        // stream and not by the one just dropped.
        _streams.clear();
    }

    // Waits (with a watchdog) until `condition` holds.
    template <class Condition>
    static bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a timeout of zero. It runs on the caller's thread without the server's mutex, and
        // may therefore call Requests or OpenStreams.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    static void WriteAll(int socket, const std::string& text)
    {
        std::size_t sent = 0;
        while (sent < text.size()) {
            // send may take only part of the text, so the loop goes on from what was sent.
            // MSG_NOSIGNAL makes a vanished client an error here instead of a SIGPIPE that would
            // end the test process.
            auto written = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (written <= 0)
                return;
            sent += static_cast<std::size_t>(written);
        }
    }

    void Accept()
    {
        while (!_stopping) {
            int socket = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                return;
            // Held until both lists are filled, so a connection that ends at once cannot reach the
            // erase in Close before its socket was added.
            std::lock_guard lock(_mutex);
            int number = ++_connectionCount;
            _sockets.push_back(socket);
            _connections.emplace_back([this, socket, number] { Serve(socket, number); });
        }
    }

    void Serve(int socket, int number)
    {
        // Lives across requests: bytes read past the end of one request are the start of the next
        // and must be kept.
        std::string buffer;
        char chunk[4096];
        for (;;) {
            auto headerEnd = buffer.find("\r\n\r\n");
            while (headerEnd == std::string::npos) {
                auto received = ::recv(socket, chunk, sizeof chunk, 0);
                if (received <= 0)
                    return Close(socket);
                buffer.append(chunk, static_cast<std::size_t>(received));
                headerEnd = buffer.find("\r\n\r\n");
            }
            FakeRequest request;
            request.connection = number;
            std::size_t lineEnd = buffer.find("\r\n");
            // "GET /a.json?x=1 HTTP/1.1" splits into the method "GET" and the target
            // "/a.json?x=1", which gives the path "/a.json" and the query "x=1". Without a '?' the
            // path is the whole target.
            std::string line = buffer.substr(0, lineEnd);
            auto firstSpace = line.find(' ');
            auto secondSpace = line.find(' ', firstSpace + 1);
            request.method = line.substr(0, firstSpace);
            std::string target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
            auto question = target.find('?');
            request.path = target.substr(0, question);
            request.query = question == std::string::npos ? std::string() : target.substr(question + 1);
            std::size_t position = lineEnd + 2;
            // headerEnd is where the last header's own line end begins. The find for that header
            // therefore returns headerEnd, and position moves past it and ends the loop.
            while (position < headerEnd) {
                auto end = buffer.find("\r\n", position);
                auto header = buffer.substr(position, end - position);
                auto colon = header.find(':');
                std::string name = header.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                auto value = header.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers[name] = value;
                position = end + 2;
            }
            // A request without a length is taken to have no body.
            std::size_t length = request.headers.contains("content-length") ? std::stoul(request.headers["content-length"]) : 0;
            buffer.erase(0, headerEnd + 4);
            while (buffer.size() < length) {
                auto received = ::recv(socket, chunk, sizeof chunk, 0);
                if (received <= 0)
                    return Close(socket);
                buffer.append(chunk, static_cast<std::size_t>(received));
            }
            request.body = buffer.substr(0, length);
            buffer.erase(0, length);
            {
                // Recorded before the handler runs, so a client that has its answer can be sure
                // that Requests already shows the request.
                std::lock_guard lock(_mutex);
                _requests.push_back(request);
            }
            auto response = _handler(request);
            if (response.stream) {
                {
                    // The head is written and the stream listed under one lock, so Send cannot put
                    // an event ahead of the head. Once OpenStreams counts a stream, it is ready
                    // for events. No length is sent, as the body lasts until the connection
                    // closes.
                    std::lock_guard lock(_mutex);
                    WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
                    _streams.push_back(socket);
                }
                // The stream ends when the test drops it or the client goes away.
                while (::recv(socket, chunk, sizeof chunk, 0) > 0) { }
                {
                    std::lock_guard lock(_mutex);
                    // Finds nothing when DropStreams has already emptied the list, which does no
                    // harm.
                    std::erase(_streams, socket);
                }
                return Close(socket);
            }
            std::string reason = response.status == 200 ? "OK" : response.status == 204 ? "No Content"
                                                                                        : "Error";
            std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason + "\r\n";
            // A 204 answer has no body by definition, so the head ends here and the client must
            // not wait for one.
            if (response.status == 204)
                head += "\r\n";
            else
                head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" + response.body;
            WriteAll(socket, head);
        }
    }

    void Close(int socket)
    {
        // Removal and close share one lock, so the destructor cannot shut down a descriptor number
        // that the system has since given to something else.
        std::lock_guard lock(_mutex);
        std::erase(_sockets, socket);
        ::close(socket);
    }

    Handler _handler;
    int _listener { -1 };
    int _port { 0 };
    std::atomic<bool> _stopping { false };
    std::thread _acceptor;
    std::mutex _mutex;
    std::vector<std::thread> _connections;
    std::vector<int> _sockets;
    // Those of _sockets that were answered with a stream; Send writes to these.
    std::vector<int> _streams;
    std::vector<FakeRequest> _requests;
    int _connectionCount { 0 };
};

}
