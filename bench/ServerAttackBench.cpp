// The attacks one bad phone can make on quorvane-server, each run against a fresh
// server process while a canary (a client that connected before the attack) writes
// and reads every 100 ms. For each attack it prints the canary's worst and 99th
// percentile latency and its failures, the server's highest resident memory and
// the CPU it used. It measures and prints; it never fails on a figure.
//
//   ServerAttackBench [--server PATH] [--seconds N] [ATTACK...]
//
// Attacks: query-listens, stalled-readers, wrong-passwords, descriptors (all when
// none is named). Every connection goes to a loopback address of this machine.
#include "support/RealtimeTestClient.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using nlohmann::json;
using RealtimeTesting::In;
using RealtimeTesting::RealtimeTestClient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct Reply {
    long status { 0 };
    std::string body;
};

Reply Send(const std::string& url, const std::string& method, const std::string& body = {}, const char* contentType = "application/json")
{
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_slist* headers = curl_slist_append(nullptr, (std::string("Content-Type: ") + contentType).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method != "GET") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// A quorvane-server process on a fresh data folder.
class ServerProcess {
public:
    ServerProcess(const std::string& executable, rlim_t fileLimit)
    {
        _folder = std::filesystem::temp_directory_path() / ("quorvane-attack-" + std::to_string(::getpid()));
        std::filesystem::remove_all(_folder);
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            rlimit limit { fileLimit, fileLimit };
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::dup2(pipeEnds[1], 1);
            ::dup2(pipeEnds[1], 2);
            auto data = (_folder / "data").string();
            ::execl(executable.c_str(), executable.c_str(), "--data", data.c_str(), "--listen", "127.0.0.1:0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        _output = pipeEnds[0];
        std::string text;
        std::smatch found;
        for (auto deadline = Clock::now() + 30s; Clock::now() < deadline && !std::regex_search(text, found, std::regex("Listening at (\\S+)"));) {
            pollfd wait { _output, POLLIN, 0 };
            char chunk[4096];
            if (::poll(&wait, 1, 1000) > 0) {
                auto got = ::read(_output, chunk, sizeof chunk);
                if (got <= 0)
                    break;
                text.append(chunk, static_cast<std::size_t>(got));
            }
        }
        if (found.size() > 1)
            base = found[1].str();
        // Older servers printed the first administrator instead of keeping it in a file.
        if (std::regex_search(text, found, std::regex("password: +(\\S+)")))
            password = found[1].str();
        std::ifstream kept(_folder / "data" / "first-administrator.txt");
        std::string keptText((std::istreambuf_iterator<char>(kept)), {});
        if (password.empty() && std::regex_search(keptText, found, std::regex("password: +(\\S+)")))
            password = found[1].str();
        // The server's later output is drained so it never blocks on a full pipe.
        _drain = std::thread([this] {
            char chunk[65536];
            while (true) {
                auto got = ::read(_output, chunk, sizeof chunk);
                if (got <= 0)
                    break;
                logBytes += static_cast<std::size_t>(got);
            }
        });
    }
    ~ServerProcess()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_drain.joinable())
            _drain.join();
        ::close(_output);
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }
    unsigned short Port() const { return static_cast<unsigned short>(std::stoi(base.substr(base.rfind(':') + 1))); }
    double ResidentMegabytes() const
    {
        std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmRSS:"))
                return std::stod(line.substr(6)) / 1024;
        return 0;
    }
    double CpuSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15)
                ticks += std::stod(field);
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    std::string base;
    std::string password;
    std::atomic<std::size_t> logBytes { 0 };

private:
    std::filesystem::path _folder;
    pid_t _pid { -1 };
    int _output { -1 };
    std::thread _drain;
};

std::string Token(const ServerProcess& server)
{
    auto reply = Send(server.base + "/v1/accounts:signInWithPassword?key=k", "POST",
        json { { "email", "admin@quorvane.local" }, { "password", server.password }, { "returnSecureToken", true } }.dump());
    auto body = json::parse(reply.body, nullptr, false);
    return body.is_object() && body.contains("idToken") ? body["idToken"].get<std::string>() : std::string();
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// Writes and reads every 100 ms over a connection opened before the attack.
class Canary {
public:
    Canary(unsigned short port, const std::string& token)
    {
        _client.Connect(port);
        _client.RequestStatus("auth", { { "cred", token } });
        _thread = std::thread([this] { Run(); });
    }
    ~Canary()
    {
        _stop = true;
        _thread.join();
    }
    std::vector<double> Latencies()
    {
        std::lock_guard lock(_mutex);
        return _latencies;
    }
    int failures { 0 };

private:
    void Run()
    {
        for (int i = 0; !_stop; ++i) {
            auto start = Clock::now();
            bool wrote = _client.RequestStatus("p", { { "p", "/canary/value" }, { "d", i } }, In(5s)) == "ok";
            auto read = wrote ? _client.Request("g", { { "p", "/canary/value" }, { "q", json::object() } }, In(5s)) : std::nullopt;
            bool good = read && (*read)["s"] == "ok" && (*read)["d"] == i;
            {
                std::lock_guard lock(_mutex);
                _latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                failures += good ? 0 : 1;
            }
            std::this_thread::sleep_until(start + 100ms);
        }
    }

    RealtimeTestClient _client;
    std::thread _thread;
    std::atomic<bool> _stop { false };
    std::mutex _mutex;
    std::vector<double> _latencies;
};

struct Figures {
    std::vector<double> extra;
    std::string extraName;
    int failures { 0 };
};

void Report(const std::string& attack, ServerProcess& server, Canary& canary, double peakMegabytes, double cpuSeconds, double seconds, const Figures& figures)
{
    auto latencies = canary.Latencies();
    std::printf("%-16s canary p99 %8.1f ms  worst %8.1f ms  failures %d of %zu  peak RSS %7.1f MB  CPU %5.1f %%  log %zu KB", attack.c_str(),
        Percentile(latencies, 0.99), latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()), canary.failures, latencies.size(),
        peakMegabytes, 100 * cpuSeconds / seconds, server.logBytes.load() / 1024);
    if (!figures.extraName.empty())
        std::printf("  %s p99 %.1f ms, %d failed of %zu", figures.extraName.c_str(), Percentile(figures.extra, 0.99), figures.failures, figures.extra.size());
    std::printf("\n");
    std::fflush(stdout);
}

// Runs `attack` for `seconds` while sampling the server; the attack returns its own figures.
template <class Attack>
void Run(const std::string& name, const std::string& executable, double seconds, rlim_t fileLimit, Attack attack)
{
    ServerProcess server(executable, fileLimit);
    if (server.base.empty()) {
        std::printf("%-16s the server did not start\n", name.c_str());
        return;
    }
    auto token = Token(server);
    Canary canary(server.Port(), token);
    std::this_thread::sleep_for(500ms);
    std::atomic<bool> sampling { true };
    double peak = 0;
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak, server.ResidentMegabytes());
            std::this_thread::sleep_for(100ms);
        }
    });
    double cpuBefore = server.CpuSeconds();
    auto start = Clock::now();
    Figures figures = attack(server, token, Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = server.CpuSeconds() - cpuBefore;
    sampling = false;
    sampler.join();
    Report(name, server, canary, peak, cpu, elapsed, figures);
}

Figures QueryListens(ServerProcess& server, const std::string& token, Clock::time_point until)
{
    // The writes are measured for the whole time once the listens are in place.
    auto length = until - Clock::now();
    json matches = json::object();
    for (int m = 0; m < 20; ++m) {
        json members = json::object();
        for (int u = 0; u < 100; ++u)
            members["u" + std::to_string(u)] = { { "team", 1 + u % 2 }, { "latitude", 14.5 + u * 0.001 }, { "longitude", 121.0 } };
        matches["m" + std::to_string(m)] = { { "name", "Match" }, { "statusCode", 1 }, { "members", members } };
    }
    auto stored = Send(server.base + "/matches.json?print=silent&auth=" + token, "PUT", matches.dump());
    if (stored.status != 204)
        std::fprintf(stderr, "the matches were not stored: %ld %s\n", stored.status, stored.body.c_str());
    RealtimeTestClient attacker;
    attacker.Connect(server.Port());
    attacker.RequestStatus("auth", { { "cred", token } });
    // In batches that the attacker reads, so that its output drains and every listen stays.
    int refused = 0;
    for (int batch = 0; batch < 1000; batch += 20) {
        std::vector<long long> listens;
        for (int i = batch; i < batch + 20; ++i)
            listens.push_back(attacker.SendRequest("q", { { "p", "/matches" }, { "h", "" }, { "t", i + 1 }, { "q", { { "i", "statusCode" }, { "l", 21 + i } } } }));
        for (auto request : listens) {
            auto answer = attacker.WaitForAnswer(request, In(60s));
            refused += !answer || (*answer)["s"] != "ok";
        }
        while (attacker.NextPush(In(std::chrono::milliseconds(0))))
            ;
    }
    if (refused)
        std::fprintf(stderr, "%d of the listens were not made\n", refused);
    std::atomic<bool> reading { true };
    std::thread drain([&] {
        while (reading)
            attacker.NextPush(In(100ms));
    });
    RealtimeTestClient writer;
    writer.Connect(server.Port());
    writer.RequestStatus("auth", { { "cred", token } });
    until = Clock::now() + length;
    Figures figures { {}, "position write ack" };
    for (int i = 0; Clock::now() < until; ++i) {
        auto start = Clock::now();
        auto status = writer.RequestStatus("p",
            { { "p", "/matches/m" + std::to_string(i % 20) + "/members/u" + std::to_string(i % 100) + "/latitude" }, { "d", 14.6 + i * 1e-6 } }, In(30s));
        if (status != "ok")
            ++figures.failures;
        figures.extra.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_until(start + 20ms);
    }
    reading = false;
    drain.join();
    return figures;
}

Figures StalledReaders(ServerProcess& server, const std::string& token, Clock::time_point until)
{
    Send(server.base + "/big.json?print=silent&auth=" + token, "PUT", "\"" + std::string(10'000'000, 'b') + "\"");
    std::vector<std::unique_ptr<RealtimeTestClient>> stalled;
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<RealtimeTestClient>();
        client->Connect(server.Port());
        client->RequestStatus("auth", { { "cred", token } });
        client->PauseReading();
        for (int ask = 0; ask < 6; ++ask)
            client->SendRequest("g", { { "p", "/big" }, { "q", json::object() } });
        stalled.push_back(std::move(client));
    }
    std::this_thread::sleep_until(until);
    return {};
}

Figures WrongPasswords(ServerProcess& server, const std::string&, Clock::time_point until)
{
    auto signUp = Send(server.base + "/v1/accounts:signUp?key=k", "POST", json { { "email", "refresher@example.org" }, { "password", "long-enough" } }.dump());
    std::string refreshToken = json::parse(signUp.body, nullptr, false).value("refreshToken", "");
    std::vector<std::thread> guessers;
    for (int i = 0; i < 32; ++i)
        guessers.emplace_back([&] {
            while (Clock::now() < until)
                Send(server.base + "/v1/accounts:signInWithPassword?key=k", "POST", json { { "email", "admin@quorvane.local" }, { "password", "guess" } }.dump());
        });
    Figures figures { {}, "token refresh" };
    while (Clock::now() < until) {
        auto start = Clock::now();
        Send(server.base + "/v1/token?key=k", "POST", "grant_type=refresh_token&refresh_token=" + refreshToken, "application/x-www-form-urlencoded");
        figures.extra.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_until(start + 100ms);
    }
    for (auto& guesser : guessers)
        guesser.join();
    return figures;
}

Figures Descriptors(ServerProcess& server, const std::string&, Clock::time_point until)
{
    std::vector<int> idle;
    for (int i = 0; i < 1100; ++i) {
        int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            idle.push_back(socket);
        else
            ::close(socket);
    }
    std::this_thread::sleep_until(until);
    for (int socket : idle)
        ::close(socket);
    return {};
}
}

int main(int argc, char** argv)
{
    std::string executable = QUORVANE_SERVER_EXECUTABLE;
    double seconds = 10;
    std::vector<std::string> attacks;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--server" && i + 1 < argc)
            executable = argv[++i];
        else if (argument == "--seconds" && i + 1 < argc)
            seconds = std::stod(argv[++i]);
        else
            attacks.push_back(argument);
    }
    if (attacks.empty())
        attacks = { "query-listens", "stalled-readers", "wrong-passwords", "descriptors" };
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::signal(SIGPIPE, SIG_IGN);
    // The attacker's own sockets must outnumber the server's descriptors.
    if (rlimit files {}; getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    for (const auto& attack : attacks) {
        if (attack == "query-listens")
            Run(attack, executable, seconds, 65536, QueryListens);
        else if (attack == "stalled-readers")
            Run(attack, executable, seconds, 65536, StalledReaders);
        else if (attack == "wrong-passwords")
            Run(attack, executable, seconds, 65536, WrongPasswords);
        else if (attack == "descriptors")
            Run(attack, executable, seconds, 1024, Descriptors);
        else
            std::printf("unknown attack %s\n", attack.c_str());
    }
    return 0;
}
