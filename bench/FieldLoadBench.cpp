// The console on a field, end to end: a real quorvane-server on a free loopback
// port, quorvane-sim playing N players at R position reports a second each, and a
// headless console (quorvane --trace-updates) open on the control centre, or on the
// statistics screen (reached through the bar's match status; the probe's marker is
// not on it, so that row has no write→marker). Each benchmark is one run; its measuring window starts once
// the console shows the match and lasts FIELD_SECONDS (default 60).
//
// write→marker: the benchmark itself signs in as the server's administrator and
// moves a probe member of the match five times a second; the delay runs from just
// before a move is sent to the console's trace line of the marker showing it (both
// on the monotonic clock).
//
// Counters:
//   marker_p50/p99_ms        write→marker over the window; marker_p99_late_ms over
//                            its second half (a queue that grows shows there)
//   frame_p50/p99_ms         the console's frames
//   main_cpu%, stream_cpu%   the console's main thread, its busiest stream thread
//   console_cpu%, server_cpu% whole processes (100 = one core)
//   console_rss_MB           at the end; console_rss_growth_MB over the window
//   server_rss_MB
//   acked_writes/s           the simulator's acknowledged writes a second
//   profile_reads/s          profile reads the console issued a second
//   load1                    the machine's load average at the end
//
// Rows: Field/players/rate/screen/burst, screen 0 the control centre, 1 the
// statistics screen; burst 1 gives the simulator --burst. Pick rows with
// --benchmark_filter. The 10,000-player row needs a descriptor limit above 10,000.
// FIELD_SERVER, FIELD_SIM and FIELD_CONSOLE name other builds of the three programs
// (figures of an earlier commit taken by the same measurement).
#include "platform/backend/Auth.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/Database.h"
#include "platform/backend/DatabaseReference.h"
#include "platform/core/MainThreadQueue.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::int64_t Monotonic() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string After(const std::string& text, const std::string& prefix)
{
    auto at = text.find(prefix);
    if (at == std::string::npos)
        return {};
    auto end = text.find('\n', at);
    return text.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

std::string Trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(" \r") + 1);
    return text;
}

// One child process, its output in a file, its input from a text given at start.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const fs::path& output, const std::string& input, const std::vector<std::string>& environment = {})
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[0]);
        if (!input.empty() && ::write(pipeEnds[1], input.data(), input.size()) < 0)
            std::cerr << "FieldLoadBench: could not hand " << arguments[0] << " its input\n";
        ::close(pipeEnds[1]);
    }
    ~Child() { Stop(SIGTERM); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return _pid; }
    bool Running()
    {
        if (_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return false;
        }
        return true;
    }
    // Asks the process to stop and waits for it (10 s, then it is killed).
    void Stop(int signal)
    {
        if (!Running())
            return;
        ::kill(_pid, signal);
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Running()) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            _pid = -1;
        }
    }

private:
    pid_t _pid { -1 };
};

// Waits until `found` holds for the file's text; false when `seconds` ran out or
// the process ended first.
template <class Found>
bool WaitForText(const fs::path& file, Child& child, double seconds, Found found)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (found(ReadAll(file)))
            return true;
        if (!child.Running())
            return found(ReadAll(file));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// CPU time of each thread of a process, by thread id, with the thread's name.
struct ThreadTimes {
    std::map<int, std::pair<std::string, double>> seconds;
};

ThreadTimes ReadThreadTimes(pid_t pid)
{
    ThreadTimes times;
    double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::string stat = ReadAll(task.path() / "stat");
        auto close = stat.rfind(')');
        auto open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        std::vector<std::string> values;
        while (fields >> field)
            values.push_back(field);
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        if (values.size() < 13)
            continue;
        double used = (std::stod(values[11]) + std::stod(values[12])) / tick;
        times.seconds[std::stoi(task.path().filename().string())] = { stat.substr(open + 1, close - open - 1), used };
    }
    return times;
}

double ResidentMegabytes(pid_t pid)
{
    std::string status = ReadAll(fs::path("/proc") / std::to_string(pid) / "status");
    std::string resident = Trimmed(After(status, "VmRSS:"));
    return resident.empty() ? 0 : std::stod(resident) / 1024.0;
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

struct CpuShares {
    double main { 0 };
    double busiestStream { 0 };
    double whole { 0 };
};

CpuShares SharesBetween(const ThreadTimes& before, const ThreadTimes& after, pid_t pid, double seconds)
{
    CpuShares shares;
    for (const auto& [thread, entry] : after.seconds) {
        auto found = before.seconds.find(thread);
        double used = entry.second - (found == before.seconds.end() ? 0 : found->second.second);
        double share = 100 * used / seconds;
        shares.whole += share;
        if (thread == pid)
            shares.main = share;
        else if (entry.first.starts_with("rest-stream"))
            shares.busiestStream = std::max(shares.busiestStream, share);
    }
    return shares;
}

std::string Program(const char* variable, const char* built)
{
    const char* chosen = std::getenv(variable);
    return chosen && *chosen ? chosen : built;
}

struct Run {
    int players { 0 };
    double rate { 1 };
    bool statistics { false };
    bool burst { false };
    double seconds { 60 };
};

class Field {
public:
    explicit Field(const Run& run)
        : _run(run)
    {
        std::string folder = (fs::temp_directory_path() / "field-load-XXXXXX").string();
        _home = ::mkdtemp(folder.data()) ? fs::path(folder) : fs::path();
    }
    ~Field()
    {
        _console.reset();
        if (_sim)
            _sim->Stop(SIGINT);
        _sim.reset();
        _server.reset();
        Platform::BackendApp::DestroyAll();
        Platform::MainThreadQueue::Main().Drain();
        std::error_code error;
        if (std::getenv("FIELD_KEEP"))
            std::cerr << "FieldLoadBench: the run's files are kept in " << _home.string() << "\n";
        else if (!_home.empty())
            fs::remove_all(_home, error);
    }

    std::string error;

    bool Start()
    {
        if (_home.empty())
            return Fail("no temporary folder");
        _server = std::make_unique<Child>(std::vector<std::string> { Program("FIELD_SERVER", QUORVANE_SERVER_PROGRAM), "--data", (_home / "server").string(), "--listen", "127.0.0.1:0" },
            _home / "server.log", "");
        if (!WaitForText(_home / "server.log", *_server, 30, [](const std::string& text) { return text.find("Listening at ") != std::string::npos; }))
            return Fail("the server did not start: " + ReadAll(_home / "server.log"));
        // The first administrator is printed, or written beside the data.
        std::string printed = ReadAll(_home / "server.log") + ReadAll(_home / "server" / "first-administrator.txt");
        _email = Trimmed(After(printed, "  e-mail:"));
        _password = Trimmed(After(printed, "  password:"));
        _address = Trimmed(After(printed, "Listening at "));
        if (_email.empty() || _password.empty() || _address.empty())
            return Fail("the server printed no administrator: " + printed);

        std::vector<std::string> simArguments { Program("FIELD_SIM", QUORVANE_SIM_PROGRAM), "--server", _address, "--email", _email, "--create", "Field Load", "--players",
            std::to_string(_run.players), "--rate", std::to_string(_run.rate), "--seed", "7", "--duration", "3600" };
        if (_run.burst)
            simArguments.push_back("--burst");
        _sim = std::make_unique<Child>(simArguments, _home / "sim.log", _password + "\n");
        std::string joined = std::to_string(_run.players) + " of " + std::to_string(_run.players) + " players joined";
        if (!WaitForText(_home / "sim.log", *_sim, 1800, [&](const std::string& text) { return text.find(joined) != std::string::npos; }))
            return Fail("the players did not join: " + ReadAll(_home / "sim.log").substr(0, 2000));
        _matchId = Trimmed(After(ReadAll(_home / "sim.log"), "quorvane-sim: playing match "));
        _matchId = _matchId.substr(0, _matchId.find(' '));
        return StartProbe() && StartConsole();
    }

    // Moves the probe five times a second while the console runs, then reads the
    // trace and the processes' figures.
    void Measure(benchmark::State& state)
    {
        auto started = Clock::now();
        auto windowStart = Monotonic();
        auto consoleBefore = ReadThreadTimes(_console->Pid());
        auto serverBefore = ReadThreadTimes(_server->Pid());
        double rssBefore = ResidentMegabytes(_console->Pid());
        std::size_t simLogBefore = ReadAll(_home / "sim.log").size();
        auto root = Platform::BackendApp::GetInstance("probe")->GetDatabase().RootReference();
        std::string probePath = "matches/" + _matchId + "/members/probe";
        int move = 0;
        auto next = Clock::now();
        while (Clock::now() - started < std::chrono::duration<double>(_run.seconds)) {
            float longitude = _longitude + static_cast<float>(++move % probeSteps) * probeStep;
            _sent.push_back({ Monotonic(), longitude });
            root.Child(probePath).UpdateChildrenAsync({ { "longitude", Platform::DatabaseValue(longitude) } });
            Platform::MainThreadQueue::Main().Drain();
            next += std::chrono::milliseconds(200);
            std::this_thread::sleep_until(next);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        auto windowEnd = Monotonic();
        auto consoleShares = SharesBetween(consoleBefore, ReadThreadTimes(_console->Pid()), _console->Pid(), seconds);
        auto serverShares = SharesBetween(serverBefore, ReadThreadTimes(_server->Pid()), _server->Pid(), seconds);
        double rssAfter = ResidentMegabytes(_console->Pid());
        state.counters["server_rss_MB"] = ResidentMegabytes(_server->Pid());
        state.counters["load1"] = LoadAverage();
        // The last moves of the window get the time to show before the console stops.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Platform::MainThreadQueue::Main().Drain();
        _console->Stop(SIGTERM);
        ReadTrace(state, windowStart, windowEnd, seconds);
        state.counters["main_cpu%"] = consoleShares.main;
        state.counters["stream_cpu%"] = consoleShares.busiestStream;
        state.counters["console_cpu%"] = consoleShares.whole;
        state.counters["server_cpu%"] = serverShares.whole;
        state.counters["console_rss_MB"] = rssAfter;
        state.counters["console_rss_growth_MB"] = rssAfter - rssBefore;
        state.counters["acked_writes/s"] = AcknowledgedWrites(ReadAll(_home / "sim.log").substr(simLogBefore));
    }

private:
    struct Sent {
        std::int64_t at;
        float longitude;
    };
    // The probe moves east by a step each time (10,000 steps before it comes back,
    // so a position names one move); a shown position within half a step of a move's
    // is that move (the value went through text and back).
    static constexpr int probeSteps = 10'000;
    static constexpr float probeStep = 1e-4f;

    bool Fail(std::string message)
    {
        error = std::move(message);
        return false;
    }

    bool StartProbe()
    {
        Platform::BackendOptions options;
        options.databaseURL = _address;
        options.signInPersistence = Platform::SignInPersistence::ProcessOnly;
        auto app = Platform::BackendApp::Create(options, "probe");
        auto signIn = app->GetAuth().SignInWithEmailAndPasswordAsync(_email, _password);
        if (!signIn.Wait(std::chrono::seconds(30)) || !signIn.IsCompletedSuccessfully())
            return Fail("the probe could not sign in");
        auto centre = app->GetDatabase().RootReference().Child("matches/" + _matchId + "/mapCenterLong").GetValueAsync();
        if (centre.Wait(std::chrono::seconds(30)) && centre.IsCompletedSuccessfully() && centre.Result().Value() && centre.Result().Value()->is_number())
            _longitude = centre.Result().Value()->get<float>();
        auto latitude = app->GetDatabase().RootReference().Child("matches/" + _matchId + "/mapCenterLat").GetValueAsync();
        float lat = 0;
        if (latitude.Wait(std::chrono::seconds(30)) && latitude.IsCompletedSuccessfully() && latitude.Result().Value() && latitude.Result().Value()->is_number())
            lat = latitude.Result().Value()->get<float>();
        auto placed = app->GetDatabase().RootReference().Child("matches/" + _matchId + "/members/probe").UpdateChildrenAsync({ { "team", Platform::DatabaseValue(std::int32_t { 1 }) }, { "role", Platform::DatabaseValue(std::int32_t { 0 }) }, { "status", Platform::DatabaseValue(std::int32_t { 0 }) }, { "latitude", Platform::DatabaseValue(lat) }, { "longitude", Platform::DatabaseValue(_longitude) } });
        Platform::MainThreadQueue::Main().Drain();
        if (!placed.Wait(std::chrono::seconds(30)) || !placed.IsCompletedSuccessfully())
            return Fail("the probe member could not be written");
        return true;
    }

    bool StartConsole()
    {
        fs::create_directories(_home / "config/quorvane");
        fs::create_directories(_home / "data");
        fs::create_directories(_home / "cache");
        std::ofstream(_home / "config/quorvane/config.json") << "{ \"databaseURL\": \"" << _address << "\" }\n";
        std::ofstream script(_home / "console.jsonl");
        script << "{\"wait_object\":\"forgotPassword\"}\n{\"seconds\":1}\n"
               << "{\"type\":[\"emailField\",\"" << _email << "\"]}\n{\"type\":[\"passwordField\",\"" << _password << "\"]}\n"
               << "{\"tap\":\"loginButton\"}\n{\"wait_text\":[\"matchName\",\"Field Load\",30]}\n{\"tap\":\"MatchInfo\"}\n"
               << "{\"wait_object\":\"zoomInButton\"}\n";
        if (_run.statistics)
            script << "{\"tap\":\"matchStatus\"}\n{\"wait_object\":\"livesA\"}\n{\"seconds\":1}\n";
        script << "{\"seconds\":" << std::min(3600.0, _run.seconds + 600) << "}\n";
        script.close();
        _console = std::make_unique<Child>(std::vector<std::string> { Program("FIELD_CONSOLE", QUORVANE_CONSOLE_PROGRAM), "--headless", "--window", "1280x800", "--script",
                                               (_home / "console.jsonl").string(), "--trace-updates", (_home / "trace.txt").string() },
            _home / "console.log", "",
            std::vector<std::string> { "XDG_CONFIG_HOME=" + (_home / "config").string(), "XDG_DATA_HOME=" + (_home / "data").string(),
                "XDG_CACHE_HOME=" + (_home / "cache").string(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy" });
        // The console shows the match once its probe's marker is traced; its first
        // seconds (all members arriving at once) are left out of the window.
        if (!WaitForText(_home / "trace.txt", *_console, 300, [](const std::string& text) { return text.find(" probe ") != std::string::npos; }))
            return Fail("the console did not show the match: " + ReadAll(_home / "console.log").substr(0, 4000));
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return true;
    }

    void ReadTrace(benchmark::State& state, std::int64_t windowStart, std::int64_t windowEnd, double seconds)
    {
        std::ifstream trace(_home / "trace.txt");
        std::string kind;
        std::vector<double> frames;
        std::vector<std::pair<std::int64_t, float>> shown;
        std::int64_t profileReads = 0;
        std::string line;
        while (std::getline(trace, line)) {
            std::istringstream fields(line);
            std::int64_t at = 0;
            fields >> kind >> at;
            if (at < windowStart)
                continue;
            if (kind == "F" && at <= windowEnd) {
                std::int64_t took = 0;
                fields >> took;
                frames.push_back(static_cast<double>(took) / 1e6);
            } else if (kind == "P") {
                std::string member;
                float longitude = 0;
                fields >> member >> longitude;
                if (member == "probe")
                    shown.emplace_back(at, longitude);
            } else if (kind == "R" && at <= windowEnd) {
                ++profileReads;
            }
        }
        // Each move is matched with the first trace line after it that shows its
        // longitude; a move overtaken by the next one before it showed counts up to
        // when the later one showed.
        std::vector<double> delays;
        std::vector<double> lateDelays;
        std::size_t shownAt = 0;
        std::int64_t half = windowStart + (windowEnd - windowStart) / 2;
        for (std::size_t i = 0; i < _sent.size(); ++i) {
            const auto& sent = _sent[i];
            std::size_t j = shownAt;
            while (j < shown.size() && (shown[j].first < sent.at || std::abs(shown[j].second - sent.longitude) > probeStep / 2))
                ++j;
            if (j == shown.size())
                continue;
            double delay = static_cast<double>(shown[j].first - sent.at) / 1e6;
            if (std::getenv("FIELD_VERBOSE"))
                std::cerr << "move " << i << " at " << (sent.at - windowStart) / 1'000'000 << " ms shown after " << delay << " ms\n";
            delays.push_back(delay);
            if (sent.at >= half)
                lateDelays.push_back(delay);
            shownAt = j;
        }
        state.counters["marker_p50_ms"] = Percentile(delays, 0.5);
        state.counters["marker_p99_ms"] = Percentile(delays, 0.99);
        state.counters["marker_p99_late_ms"] = Percentile(lateDelays, 0.99);
        state.counters["moves_shown%"] = _sent.empty() ? 0 : 100.0 * static_cast<double>(delays.size()) / static_cast<double>(_sent.size());
        state.counters["frame_p50_ms"] = Percentile(frames, 0.5);
        state.counters["frame_p99_ms"] = Percentile(frames, 0.99);
        state.counters["frames/s"] = static_cast<double>(frames.size()) / seconds;
        state.counters["profile_reads/s"] = static_cast<double>(profileReads) / seconds;
    }

    static double AcknowledgedWrites(const std::string& log)
    {
        std::vector<double> rates;
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line)) {
            auto at = line.find("writes/s ");
            if (at == std::string::npos)
                continue;
            double rate = 0;
            auto text = line.substr(at + 9);
            std::from_chars(text.data(), text.data() + text.size(), rate);
            rates.push_back(rate);
        }
        double sum = 0;
        for (double rate : rates)
            sum += rate;
        return rates.empty() ? 0 : sum / static_cast<double>(rates.size());
    }

    Run _run;
    fs::path _home;
    std::string _email;
    std::string _password;
    std::string _address;
    std::string _matchId;
    float _longitude { 0 };
    std::vector<Sent> _sent;
    std::unique_ptr<Child> _server;
    std::unique_ptr<Child> _sim;
    std::unique_ptr<Child> _console;
};

double WindowSeconds()
{
    const char* seconds = std::getenv("FIELD_SECONDS");
    return seconds && *seconds ? std::max(10.0, std::atof(seconds)) : 60.0;
}

void FieldUnderLoad(benchmark::State& state)
{
    Run run;
    run.players = static_cast<int>(state.range(0));
    run.rate = static_cast<double>(state.range(1));
    run.statistics = state.range(2) == 1;
    run.burst = state.range(3) == 1;
    run.seconds = WindowSeconds();
    for (auto _ : state) {
        Field field(run);
        if (!field.Start()) {
            state.SkipWithError(field.error.c_str());
            return;
        }
        field.Measure(state);
    }
}
}

BENCHMARK(FieldUnderLoad)
    ->ArgNames({ "players", "rate", "screen", "burst" })
    ->Args({ 300, 1, 0, 0 })
    ->Args({ 300, 5, 0, 0 })
    ->Args({ 1000, 1, 0, 0 })
    ->Args({ 3000, 1, 0, 0 })
    ->Args({ 3000, 1, 0, 1 })
    ->Args({ 3000, 1, 1, 0 })
    ->Args({ 10000, 1, 0, 0 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
