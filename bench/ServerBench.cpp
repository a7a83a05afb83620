// Costs of quorvane-server, started in this process on a free loopback port, beside
// the in-process store it serves:
// - write → event latency of a 200-byte change with 1, 100 and 1,000 streams open on
//   one location (the time until every stream has the event; p50 and p99);
// - the same with as many realtime protocol connections listening beside as many
//   streams on that location, the change written over REST or over the protocol
//   (each side's time until all of its listeners have the event);
// - acknowledged multi-path updates per second with 1, 16 and 256 writers;
// - memory per open stream (resident size of the process, client sockets included).
#include "platform/backend/embedded/EmbeddedStore.h"
#include "server/QuorvaneServer.h"
#include "support/RealtimeTestClient.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// The process id keeps benchmark processes running side by side apart. Within one process the name
// has to be unique among folders in use, because an existing folder of that name is deleted first.
std::filesystem::path BenchFolder(const std::string& name)
{
    auto folder = std::filesystem::temp_directory_path() / ("quorvane-server-bench-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Write callback for libcurl, which may call it several times for one answer, hence the append.
// Returning anything but the full byte count would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into)
{
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// One keep-alive connection to the server.
class Client {
public:
    Client()
        : _curl(curl_easy_init()) { }
    ~Client() { curl_easy_cleanup(_curl); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Returns the HTTP status, or 0 when the transfer itself failed or took longer than 30
    // seconds. The answer's body is appended to `answer`, or dropped when that is null.
    long Send(const std::string& method, const std::string& url, const std::string& body, std::string* answer = nullptr)
    {
        // Takes the body when the caller does not want it, so that the write callback has a valid
        // target in every case.
        std::string ignored;
        curl_easy_setopt(_curl, CURLOPT_URL, url.c_str());
        // Replaces only the method word: POSTFIELDS below makes libcurl send a body, and this
        // turns the request into a PUT or PATCH.
        curl_easy_setopt(_curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        // libcurl keeps the pointer without copying the text, so `body` has to live until the
        // transfer is over, which it does within this call.
        curl_easy_setopt(_curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(_curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(_curl, CURLOPT_WRITEDATA, answer ? answer : &ignored);
        // Stops libcurl from using signals for its timeouts, which matters because clients run on
        // many threads at once.
        curl_easy_setopt(_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(_curl, CURLOPT_TIMEOUT, 30L);
        long status = 0;
        if (curl_easy_perform(_curl) == CURLE_OK)
            curl_easy_getinfo(_curl, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

private:
    CURL* _curl;
};

// A running server with a signed-in administrator.
struct RunningServer {
    // Starts the server, picks the administrator's password out of what it printed and signs in
    // with it. Each early return leaves `token` empty, and that is the one thing the benchmarks
    // check before they go on.
    explicit RunningServer(const std::string& name)
        : folder(BenchFolder(name))
    {
        Server::ServerSettings settings;
        settings.dataFolder = folder / "data";
        // Port 0 lets the system choose a free port, so the address is read from the server after
        // Start.
        settings.port = 0;
        server = std::make_unique<Server::QuorvaneServer>(settings);
        std::ostringstream printed;
        if (!server->Start(printed).empty())
            return;
        std::smatch match;
        auto text = printed.str();
        // The group takes everything up to the next white space after "password: ".
        if (!std::regex_search(text, match, std::regex("password: (\\S+)")))
            return;
        std::string answer;
        Client client;
        client.Send("POST", server->BaseUrl() + "/v1/accounts:signInWithPassword",
            nlohmann::json { { "email", "admin@quorvane.local" }, { "password", match[1].str() } }.dump(), &answer);
        // With exceptions off, an answer that is not JSON becomes a discarded value, which fails
        // the is_object test and leaves the token empty.
        auto session = nlohmann::json::parse(answer, nullptr, false);
        if (session.is_object() && session.contains("idToken"))
            token = session["idToken"];
    }
    ~RunningServer()
    {
        // Stopped first, because its data folder lies inside the folder removed next.
        server->Stop();
        std::filesystem::remove_all(folder);
    }
    // With print=silent a successful write is answered by 204 without a body, the status the
    // benchmarks test for. An empty path addresses the root: Url("") ends in
    // "/.json?print=silent&auth=" and the token.
    std::string Url(const std::string& path) const { return server->BaseUrl() + "/" + path + ".json?print=silent&auth=" + token; }

    std::filesystem::path folder;
    std::unique_ptr<Server::QuorvaneServer> server;
    std::string token;
};

// Open event streams read by one thread, which notes when every stream has seen a
// given number of events after its first put.
class StreamReaders {
public:
    StreamReaders(unsigned short port, const std::string& target, int count)
        : _epoll(::epoll_create1(EPOLL_CLOEXEC))
    {
        // All streams are added before the thread starts, so _streams keeps its size and place
        // while Run uses it without a lock.
        for (int i = 0; i < count; ++i)
            Connect(port, target);
        _thread = std::thread([this] { Run(); });
        // Level 0 means that every stream has had its first put, as the counts start at -1.
        ready = WaitForEvents(0, std::chrono::seconds(60));
    }
    ~StreamReaders()
    {
        // The thread notices this within about 50 ms, the longest it waits in epoll. It is joined
        // before the sockets are closed, so it does not read from a closed descriptor.
        _stopping = true;
        _thread.join();
        for (auto& stream : _streams)
            ::close(stream.socket);
        ::close(_epoll);
    }

    // Blocks until every stream has seen `events` events after its first; false
    // when the watchdog ends first.
    bool WaitForEvents(int events, std::chrono::seconds watchdog = std::chrono::seconds(10))
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, watchdog, [&] { return _slowest >= events; });
    }

    // When the slowest stream last advanced: once WaitForEvents(n) returned and no
    // further write was made, when the last stream got event n.
    Clock::time_point ReachedAt()
    {
        std::lock_guard lock(_mutex);
        return _reachedAt;
    }

    // Whether every stream got its first put.
    bool ready { false };

private:
    struct Stream {
        int socket { -1 };
        // The put with the current value, sent when a stream opens, raises this to 0. From then on
        // the number equals the writes seen.
        int events { -1 };
        // The last bytes of the text read so far, in case an event's first line is split between
        // two reads.
        std::string tail;
    };

    void Connect(unsigned short port, const std::string& target)
    {
        Stream stream;
        stream.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(stream.socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
        ::send(stream.socket, request.data(), request.size(), MSG_NOSIGNAL);
        _streams.push_back(std::move(stream));
        epoll_event interest {};
        interest.events = EPOLLIN;
        // Stores the index and not a pointer, because the vector may move its elements as it
        // grows.
        interest.data.u64 = _streams.size() - 1;
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, _streams.back().socket, &interest);
    }

    void Run()
    {
        std::vector<epoll_event> ready(256);
        char chunk[65536];
        while (!_stopping) {
            // The 50 ms limit brings the loop back to the _stopping test even when no stream has
            // anything to read.
            int count = ::epoll_wait(_epoll, ready.data(), static_cast<int>(ready.size()), 50);
            bool progressed = false;
            for (int i = 0; i < count; ++i) {
                auto& stream = _streams[ready[i].data.u64];
                // One read per round is enough: epoll is level-triggered here, so bytes that do
                // not fit in the chunk are reported again by the next wait.
                auto got = ::recv(stream.socket, chunk, sizeof chunk, 0);
                if (got <= 0)
                    continue;
                // Joins the kept tail to the new bytes, so a line that arrived as "event: pu" and
                // "t\n" is still found.
                std::string text = stream.tail + std::string(chunk, static_cast<std::size_t>(got));
                for (auto at = text.find("event: put\n"); at != std::string::npos; at = text.find("event: put\n", at + 1))
                    ++stream.events;
                // The searched line is 11 characters long and 10 are kept. A split line is
                // therefore completed by the next read, while one already counted can never be in
                // the tail whole and be counted twice.
                stream.tail = text.substr(text.size() > 10 ? text.size() - 10 : 0);
                progressed = true;
            }
            if (progressed) {
                // The event counts belong to this thread alone, so the minimum is found without
                // the lock, which guards only what the waiting thread reads.
                int slowest = std::numeric_limits<int>::max();
                for (const auto& stream : _streams)
                    slowest = std::min(slowest, stream.events);
                std::lock_guard lock(_mutex);
                // The time is taken only when the minimum moves. With counts 3, 3 and 2 the
                // slowest is 2, and a further event on the first stream leaves the time alone,
                // while one on the third raises the slowest to 3 and sets it.
                if (slowest != _slowest)
                    _reachedAt = Clock::now();
                _slowest = slowest;
                _changed.notify_all();
            }
        }
    }

    int _epoll;
    std::vector<Stream> _streams;
    std::thread _thread;
    std::atomic<bool> _stopping { false };
    std::mutex _mutex;
    std::condition_variable _changed;
    int _slowest { -1 };
    Clock::time_point _reachedAt;
};

// Realtime protocol connections signed in as the administrator and listening on one
// location, driven by a few I/O threads. Pushes are counted as they arrive, without
// being parsed; each write gives every listener one push.
class ProtocolListeners {
public:
    ProtocolListeners(unsigned short port, const std::string& token, const std::string& path, int count)
        : _count(count)
    {
        // Both threads can enter run() before there is a client, because _work keeps the context
        // from running out of work and returning.
        for (int i = 0; i < 2; ++i)
            _threads.emplace_back([this] { _io.run(); });
        for (int i = 0; i < count; ++i) {
            auto& client = *_clients.emplace_back(std::make_unique<RealtimeTesting::RealtimeTestClient>(_io));
            // Set before the connection is started, so that no frame can arrive ahead of the
            // observer.
            client.SetFrameObserver([this](std::string_view frame) { return Observe(frame); });
            // Only starts connecting. The waiting comes after the loop, so all the connections are
            // set up side by side.
            client.StartConnect(RealtimeTesting::ConnectOptions(port));
        }
        // One deadline covers connecting, signing in and starting to listen together.
        auto deadline = RealtimeTesting::In(std::chrono::seconds(120));
        // The order matters: a connection greets, then signs in, then listens, and the first step
        // that fails skips the rest and leaves `ready` false.
        ready = std::all_of(_clients.begin(), _clients.end(), [&](auto& client) { return client->WaitForHello(deadline); })
            && AllAnswered("auth", { { "cred", token } }, deadline) && AllAnswered("q", { { "p", path }, { "h", "" } }, deadline);
        // Pushes that came while the listeners were starting become the base that Expect counts
        // from.
        _heard = _pushes.load();
    }
    ~ProtocolListeners()
    {
        // The clients go first, while the I/O threads still run. Giving up the work guard then
        // lets run() return, without which the joins would wait forever.
        _clients.clear();
        _work.reset();
        for (auto& thread : _threads)
            thread.join();
    }

    // Called before the write that makes every listener's push number `events` since
    // it began listening, so that the moment the last one comes is noted.
    void Expect(int events)
    {
        std::lock_guard lock(_mutex);
        // With 100 listeners and 100 pushes heard at the start, Expect(3) sets the target to 100 +
        // 3 * 100 = 400. `events` counts from the start of listening, not from the last call.
        _target = _heard + static_cast<long>(events) * _count;
    }
    // Blocks until the pushes expected have come.
    bool WaitForExpected(std::chrono::seconds watchdog = std::chrono::seconds(10))
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, watchdog, [&] { return _pushes >= _target; });
    }
    // When the last push expected arrived.
    Clock::time_point ReachedAt()
    {
        std::lock_guard lock(_mutex);
        return _reachedAt;
    }

    bool ready { false };

private:
    // Sends the request on every connection before waiting for the first answer, so the server
    // works on them side by side. requests[i] belongs to _clients[i], and one missing or refused
    // answer makes the whole step fail.
    bool AllAnswered(const std::string& action, const nlohmann::json& body, RealtimeTesting::Deadline deadline)
    {
        std::vector<long long> requests;
        for (auto& client : _clients)
            requests.push_back(client->SendRequest(action, body));
        for (std::size_t i = 0; i < _clients.size(); ++i) {
            auto answer = _clients[i]->WaitForAnswer(requests[i], deadline);
            if (!answer || answer->value("s", "") != "ok")
                return false;
        }
        return true;
    }

    // Runs on the I/O threads, possibly on both at once, hence the atomic counters. A frame with
    // an "r" field is taken for an answer, one with action "d" or "m" for a push. A key "r" in the
    // written data would hide a push; the keys used here are change, i and text.
    bool Observe(std::string_view frame)
    {
        bool push = frame.find("\"r\":") == std::string_view::npos
            && (frame.find("\"a\":\"d\"") != std::string_view::npos || frame.find("\"a\":\"m\"") != std::string_view::npos);
        if (!push)
            return false;
        // Testing for equality lets exactly one thread, the one whose push completes the target,
        // take the time. The lock before notifying keeps a waiter that has just tested the count
        // from missing the wake-up.
        if (++_pushes == _target) {
            std::lock_guard lock(_mutex);
            _reachedAt = Clock::now();
            _changed.notify_all();
        }
        return true;
    }

    const int _count;
    boost::asio::io_context _io;
    // Counts as outstanding work until it is reset, so run() does not return while the connections
    // are idle.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work { _io.get_executor() };
    std::vector<std::thread> _threads;
    std::vector<std::unique_ptr<RealtimeTesting::RealtimeTestClient>> _clients;
    std::atomic<long> _pushes { 0 };
    // No push matches -1, as the count is at least 1 after an increment, so no time is noted
    // before the first Expect.
    std::atomic<long> _target { -1 };
    long _heard { 0 };
    std::mutex _mutex;
    std::condition_variable _changed;
    Clock::time_point _reachedAt;
};

// For i = 7 the head has 15 characters, so 183 x's and the closing two make 200. A longer number
// takes its digits from the padding, and a different i makes each written value differ from the
// last.
std::string Change200Bytes(int i)
{
    // {"i":N,"text":"…"} padded so the written JSON is 200 bytes.
    std::string head = "{\"i\":" + std::to_string(i) + ",\"text\":\"";
    return head + std::string(200 - head.size() - 2, 'x') + "\"}";
}

// Sorts the caller's samples in place and reads the percentiles by index: of 500 samples, p50 is
// number 250 and p99 number 495, counted from 0. Without samples no counter is set.
void ReportPercentiles(benchmark::State& state, std::vector<double>& microseconds, const std::string& prefix = "")
{
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters[prefix + "p50_us"] = microseconds[microseconds.size() / 2];
    state.counters[prefix + "p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

void ServerWriteToEventLatency(benchmark::State& state)
{
    RunningServer running("latency");
    if (running.token.empty())
        return state.SkipWithError("the server did not start");
    // Declared after the server, so the streams are closed before the server is stopped.
    StreamReaders readers(running.server->Port(), "/bench/location.json?auth=" + running.token, static_cast<int>(state.range(0)));
    if (!readers.ready)
        return state.SkipWithError("the streams did not all open");
    Client writer;
    std::vector<double> latencies;
    int written = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // The write is waited for before the events are, so the time covers the request and its
        // answer as well as the delivery.
        if (writer.Send("PUT", running.Url("bench/location/change"), Change200Bytes(written)) != 204)
            return state.SkipWithError("a write failed");
        // The change lies below the streamed location and gives each stream one put, so write
        // number n is complete when every stream has n events.
        if (!readers.WaitForEvents(++written))
            return state.SkipWithError("an event did not arrive");
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ReportPercentiles(state, latencies);
}

enum class Writer { Rest = 0,
    Protocol = 1 };

// As many protocol listeners as REST streams on one location, every change written
// once (over REST or over the protocol); "rest_" is the time until every stream had
// it, "ws_" until every protocol listener had it.
void ServerWriteToEventLatencyRestAndProtocol(benchmark::State& state)
{
    RunningServer running("latency-both");
    if (running.token.empty())
        return state.SkipWithError("the server did not start");
    const auto fanOut = static_cast<int>(state.range(0));
    const auto writerKind = static_cast<Writer>(state.range(1));
    StreamReaders streams(running.server->Port(), "/bench/location.json?auth=" + running.token, fanOut);
    if (!streams.ready)
        return state.SkipWithError("the streams did not all open");
    ProtocolListeners listeners(running.server->Port(), running.token, "/bench/location", fanOut);
    if (!listeners.ready)
        return state.SkipWithError("the protocol listeners did not all open");
    Client restWriter;
    // Writes on a connection of its own that does not listen, so it adds nothing to the pushes
    // counted.
    RealtimeTesting::RealtimeTestClient protocolWriter;
    if (!protocolWriter.Connect(running.server->Port()) || protocolWriter.RequestStatus("auth", { { "cred", running.token } }) != "ok")
        return state.SkipWithError("the protocol writer could not sign in");
    std::vector<double> restLatencies;
    std::vector<double> protocolLatencies;
    int written = 0;
    for (auto _ : state) {
        // The target has to be set before the write, or the last push could pass the count
        // unnoticed and no time would be taken.
        listeners.Expect(++written);
        auto start = Clock::now();
        if (writerKind == Writer::Rest) {
            if (restWriter.Send("PUT", running.Url("bench/location/change"), Change200Bytes(written)) != 204)
                return state.SkipWithError("a write failed");
        } else {
            // The protocol carries the value as JSON inside the request, so the text is parsed
            // first, and that is part of the measured time.
            auto request = protocolWriter.SendRequest("p", { { "p", "/bench/location/change" }, { "d", nlohmann::json::parse(Change200Bytes(written)) } });
            auto answer = protocolWriter.WaitForAnswer(request);
            if (!answer || answer->value("s", "") != "ok")
                return state.SkipWithError("a write failed");
        }
        if (!streams.WaitForEvents(written) || !listeners.WaitForExpected())
            return state.SkipWithError("an event did not arrive");
        // Uses the moments noted by the reading threads and not the time now, because this thread
        // waits for the streams and the listeners in turn, and the second wait would be charged to
        // the side that finished first.
        restLatencies.push_back(std::chrono::duration<double, std::micro>(streams.ReachedAt() - start).count());
        protocolLatencies.push_back(std::chrono::duration<double, std::micro>(listeners.ReachedAt() - start).count());
    }
    ReportPercentiles(state, restLatencies, "rest_");
    ReportPercentiles(state, protocolLatencies, "ws_");
}

void InProcessWriteToEventLatency(benchmark::State& state)
{
    auto folder = BenchFolder("in-process-latency");
    auto store = Platform::EmbeddedStore::Open((folder / "store.sqlite").string());
    store->WhenOpen().Wait(std::chrono::seconds(20));
    const auto listeners = static_cast<int>(state.range(0));
    std::mutex mutex;
    std::condition_variable changed;
    int heard = 0;
    std::vector<std::uint64_t> subscriptions;
    for (int i = 0; i < listeners; ++i)
        subscriptions.push_back(store->Subscribe("bench/location", {}, [&](const Platform::WindowChange*, const Platform::DatabaseError*) {
            std::lock_guard lock(mutex);
            ++heard;
            changed.notify_all();
        }));
    std::vector<double> latencies;
    int written = 0;
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard >= listeners; });
    }
    for (auto _ : state) {
        auto start = Clock::now();
        store->Set("bench/location/change", Change200Bytes(written++)).Wait(std::chrono::seconds(10));
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard >= listeners * (written + 1); });
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    for (auto id : subscriptions)
        store->Unsubscribe(id);
    ReportPercentiles(state, latencies);
    store.reset();
    std::filesystem::remove_all(folder);
}

// Every writer sends multi-path updates one after another, each acknowledged
// only once it committed.
void ServerAcknowledgedUpdates(benchmark::State& state)
{
    RunningServer running("updates");
    if (running.token.empty())
        return state.SkipWithError("the server did not start");
    const auto writers = static_cast<int>(state.range(0));
    std::atomic<long> acknowledged { 0 };
    for (auto _ : state) {
        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;
        auto started = Clock::now();
        // The total runs on over the iterations, so the rate is taken from the difference.
        long before = acknowledged;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                Client client;
                for (int i = 0; !stop; ++i) {
                    // For writer 3 in round 5 this is
                    // {"bench/w3/a":5,"bench/w3/b":"x","log/w3":5}: three locations in one update,
                    // none of them shared with another writer.
                    auto body = "{\"bench/w" + std::to_string(w) + "/a\":" + std::to_string(i) + ",\"bench/w" + std::to_string(w) + "/b\":\"x\",\"log/w"
                        + std::to_string(w) + "\":" + std::to_string(i) + "}";
                    // Patches the root, since the paths in the body start there. A failed update
                    // is not counted, and the writer goes on with the next.
                    if (client.Send("PATCH", running.Url(""), body) == 204)
                        ++acknowledged;
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        stop = true;
        for (auto& thread : threads)
            thread.join();
        // Taken after the joins: a writer finishes the request it is in when `stop` is set, so
        // both that update and the time it needed are counted.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(acknowledged - before) / std::chrono::duration<double>(Clock::now() - started).count());
    }
}

// The load of ServerAcknowledgedUpdates put on the store directly, with the same bodies and the
// same two seconds, to show what the server adds.
void InProcessAcknowledgedUpdates(benchmark::State& state)
{
    auto folder = BenchFolder("in-process-updates");
    auto store = Platform::EmbeddedStore::Open((folder / "store.sqlite").string());
    store->WhenOpen().Wait(std::chrono::seconds(20));
    const auto writers = static_cast<int>(state.range(0));
    std::atomic<long> acknowledged { 0 };
    for (auto _ : state) {
        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;
        auto started = Clock::now();
        long before = acknowledged;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                for (int i = 0; !stop; ++i) {
                    auto body = "{\"bench/w" + std::to_string(w) + "/a\":" + std::to_string(i) + ",\"bench/w" + std::to_string(w) + "/b\":\"x\",\"log/w"
                        + std::to_string(w) + "\":" + std::to_string(i) + "}";
                    auto task = store->UpdateJson("", body);
                    // Wait alone says only that the task ended in time, so its success is tested
                    // too before it counts.
                    if (task.Wait(std::chrono::seconds(30)) && task.IsCompletedSuccessfully())
                        ++acknowledged;
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        stop = true;
        for (auto& thread : threads)
            thread.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(acknowledged - before) / std::chrono::duration<double>(Clock::now() - started).count());
    }
    store.reset();
    std::filesystem::remove_all(folder);
}

// The second number in statm is the resident size in pages: 1000 pages of 4096 bytes give
// 4,096,000. The result is 0 when the file cannot be read.
long ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

void ServerMemoryPerStream(benchmark::State& state)
{
    RunningServer running("memory");
    if (running.token.empty())
        return state.SkipWithError("the server did not start");
    const int streams = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A first batch warms the allocator and the thread pools up.
        StreamReaders warm(running.server->Port(), "/bench/memory.json?auth=" + running.token, 50);
        // The 50 warm streams stay open until the iteration ends, so they are in both readings and
        // cancel out.
        auto before = ResidentBytes();
        StreamReaders readers(running.server->Port(), "/bench/memory.json?auth=" + running.token, streams);
        // The readers' constructor waits for the first put on each stream, so the streams are in
        // use when memory is read. A growth of 20,000,000 bytes over 1000 streams gives 20,000.
        state.counters["bytes_per_stream"] = static_cast<double>(ResidentBytes() - before) / streams;
    }
}

// Raises the soft limit on open files to the hard one. Client and server share this process, so
// each connection takes two descriptors, and 1000 streams beside 1000 protocol listeners need
// about 4000.
int RaiseDescriptorLimit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Done here, before any benchmark starts threads, because the first curl_easy_init would
    // otherwise do it, possibly on several threads at once.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return 0;
}
// Exists only so that the function runs during static initialisation, before main starts the
// benchmarks.
[[maybe_unused]] const int descriptorsRaised = RaiseDescriptorLimit();
}

// The fixed 500 iterations give every run the same number of samples for its percentiles.
BENCHMARK(ServerWriteToEventLatency)->Arg(1)->Arg(100)->Arg(1000)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerWriteToEventLatencyRestAndProtocol)
    ->ArgNames({ "listeners", "ws_writer" })
    ->ArgsProduct({ { 1, 100, 1000 }, { static_cast<long>(Writer::Rest), static_cast<long>(Writer::Protocol) } })
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(InProcessWriteToEventLatency)->Arg(1)->Arg(100)->Arg(1000)->Iterations(500)->Unit(benchmark::kMicrosecond);
// One iteration is enough, as it runs for two seconds by itself. Manual time makes the library
// report what SetIterationTime was given, not the time it measured around the loop.
BENCHMARK(ServerAcknowledgedUpdates)->Arg(1)->Arg(16)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(InProcessAcknowledgedUpdates)->Arg(1)->Arg(16)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ServerMemoryPerStream)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
