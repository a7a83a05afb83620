// Costs of quorvane-server, started in this process on a free loopback port, beside
// the in-process store it serves:
// - write → event latency of a 200-byte change with 1, 100 and 1,000 streams open on
//   one location (the time until every stream has the event; p50 and p99);
// - acknowledged multi-path updates per second with 1, 16 and 256 writers;
// - memory per open stream (resident size of the process, client sockets included).
#include "platform/backend/embedded/EmbeddedStore.h"
#include "server/QuorvaneServer.h"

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

std::filesystem::path BenchFolder(const std::string& name)
{
    auto folder = std::filesystem::temp_directory_path() / ("quorvane-server-bench-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into)
{
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// One keep-alive connection to the server.
class Client {
public:
    Client() : _curl(curl_easy_init()) { }
    ~Client() { curl_easy_cleanup(_curl); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    long Send(const std::string& method, const std::string& url, const std::string& body, std::string* answer = nullptr)
    {
        std::string ignored;
        curl_easy_setopt(_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(_curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(_curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(_curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(_curl, CURLOPT_WRITEDATA, answer ? answer : &ignored);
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
    explicit RunningServer(const std::string& name)
        : folder(BenchFolder(name))
    {
        Server::ServerSettings settings;
        settings.dataFolder = folder / "data";
        settings.port = 0;
        server = std::make_unique<Server::QuorvaneServer>(settings);
        std::ostringstream printed;
        if (!server->Start(printed).empty())
            return;
        std::smatch match;
        auto text = printed.str();
        if (!std::regex_search(text, match, std::regex("password: (\\S+)")))
            return;
        std::string answer;
        Client client;
        client.Send("POST", server->BaseUrl() + "/v1/accounts:signInWithPassword",
            nlohmann::json { { "email", "admin@quorvane.local" }, { "password", match[1].str() } }.dump(), &answer);
        auto session = nlohmann::json::parse(answer, nullptr, false);
        if (session.is_object() && session.contains("idToken"))
            token = session["idToken"];
    }
    ~RunningServer()
    {
        server->Stop();
        std::filesystem::remove_all(folder);
    }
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
        for (int i = 0; i < count; ++i)
            Connect(port, target);
        _thread = std::thread([this] { Run(); });
        ready = WaitForEvents(0, std::chrono::seconds(60));
    }
    ~StreamReaders()
    {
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

    // Whether every stream got its first put.
    bool ready { false };

private:
    struct Stream {
        int socket { -1 };
        int events { -1 };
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
        interest.data.u64 = _streams.size() - 1;
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, _streams.back().socket, &interest);
    }

    void Run()
    {
        std::vector<epoll_event> ready(256);
        char chunk[65536];
        while (!_stopping) {
            int count = ::epoll_wait(_epoll, ready.data(), static_cast<int>(ready.size()), 50);
            bool progressed = false;
            for (int i = 0; i < count; ++i) {
                auto& stream = _streams[ready[i].data.u64];
                auto got = ::recv(stream.socket, chunk, sizeof chunk, 0);
                if (got <= 0)
                    continue;
                std::string text = stream.tail + std::string(chunk, static_cast<std::size_t>(got));
                for (auto at = text.find("event: put\n"); at != std::string::npos; at = text.find("event: put\n", at + 1))
                    ++stream.events;
                stream.tail = text.substr(text.size() > 10 ? text.size() - 10 : 0);
                progressed = true;
            }
            if (progressed) {
                int slowest = std::numeric_limits<int>::max();
                for (const auto& stream : _streams)
                    slowest = std::min(slowest, stream.events);
                std::lock_guard lock(_mutex);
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
};

std::string Change200Bytes(int i)
{
    // {"i":N,"text":"…"} padded so the written JSON is 200 bytes.
    std::string head = "{\"i\":" + std::to_string(i) + ",\"text\":\"";
    return head + std::string(200 - head.size() - 2, 'x') + "\"}";
}

void ReportPercentiles(benchmark::State& state, std::vector<double>& microseconds)
{
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["p50_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

void ServerWriteToEventLatency(benchmark::State& state)
{
    RunningServer running("latency");
    if (running.token.empty())
        return state.SkipWithError("the server did not start");
    StreamReaders readers(running.server->Port(), "/bench/location.json?auth=" + running.token, static_cast<int>(state.range(0)));
    if (!readers.ready)
        return state.SkipWithError("the streams did not all open");
    Client writer;
    std::vector<double> latencies;
    int written = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (writer.Send("PUT", running.Url("bench/location/change"), Change200Bytes(written)) != 204)
            return state.SkipWithError("a write failed");
        if (!readers.WaitForEvents(++written))
            return state.SkipWithError("an event did not arrive");
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ReportPercentiles(state, latencies);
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
        subscriptions.push_back(store->Subscribe("bench/location", {}, [&](std::shared_ptr<const Platform::Json>, const Platform::DatabaseError*) {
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
        long before = acknowledged;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                Client client;
                for (int i = 0; !stop; ++i) {
                    auto body = "{\"bench/w" + std::to_string(w) + "/a\":" + std::to_string(i) + ",\"bench/w" + std::to_string(w) + "/b\":\"x\",\"log/w"
                        + std::to_string(w) + "\":" + std::to_string(i) + "}";
                    if (client.Send("PATCH", running.Url(""), body) == 204)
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
}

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
        auto before = ResidentBytes();
        StreamReaders readers(running.server->Port(), "/bench/memory.json?auth=" + running.token, streams);
        state.counters["bytes_per_stream"] = static_cast<double>(ResidentBytes() - before) / streams;
    }
}

int RaiseDescriptorLimit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return 0;
}
[[maybe_unused]] const int descriptorsRaised = RaiseDescriptorLimit();
}

BENCHMARK(ServerWriteToEventLatency)->Arg(1)->Arg(100)->Arg(1000)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(InProcessWriteToEventLatency)->Arg(1)->Arg(100)->Arg(1000)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerAcknowledgedUpdates)->Arg(1)->Arg(16)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(InProcessAcknowledgedUpdates)->Arg(1)->Arg(16)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ServerMemoryPerStream)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
