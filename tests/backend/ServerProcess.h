#pragma once
// A real quorvane-server for the tests: the executable started as a child process
// with a temporary data folder on a free loopback port, and the first administrator
// it printed. Stopped with SIGTERM (SIGKILL after a watchdog) when destroyed.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace BackendTesting {

class ServerProcess {
public:
    // Starts the server; nullptr with `problem` set when it did not come up.
    // `extra` goes on its command line after the data folder and address.
    static std::unique_ptr<ServerProcess> Start(const std::string& executable, std::string& problem, std::vector<std::string> extra = {})
    {
        static int started = 0;
        auto server = std::unique_ptr<ServerProcess>(new ServerProcess);
        server->_executable = executable;
        server->_extra = std::move(extra);
        server->_folder = std::filesystem::temp_directory_path()
            / ("quorvane-server-tests-" + std::to_string(::getpid()) + "-" + std::to_string(started++));
        std::filesystem::remove_all(server->_folder);
        std::filesystem::create_directories(server->_folder);
        std::string printed;
        if (!server->Launch("127.0.0.1:0", printed)) {
            problem = "quorvane-server did not start; it printed: " + printed;
            return nullptr;
        }
        // Without a terminal the server leaves the first administrator in its data folder.
        std::ifstream credentials(server->_folder / "data" / "first-administrator.txt");
        std::string kept((std::istreambuf_iterator<char>(credentials)), {});
        std::smatch match;
        if (std::regex_search(kept, match, std::regex("e-mail: +(\\S+)")))
            server->_email = match[1];
        if (std::regex_search(kept, match, std::regex("password: +(\\S+)")))
            server->_password = match[1];
        if (server->_email.empty() || server->_password.empty()) {
            problem = "quorvane-server kept no administrator: " + printed + kept;
            return nullptr;
        }
        return server;
    }

    ~ServerProcess()
    {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }

    // Stops the server, runs `whileStopped` with its store file (free to open then),
    // and starts it again on the same address.
    bool Restart(const std::function<void(const std::string& storeFile)>& whileStopped, std::string& problem)
    {
        Stop();
        whileStopped((_folder / "data" / "store.sqlite").string());
        auto address = _baseUrl.substr(_baseUrl.find("://") + 3);
        std::string printed;
        if (!Launch(address, printed)) {
            problem = "quorvane-server did not start again; it printed: " + printed;
            return false;
        }
        return true;
    }

    const std::string& BaseUrl() const { return _baseUrl; }
    const std::string& AdministratorEmail() const { return _email; }
    const std::string& AdministratorPassword() const { return _password; }

private:
    ServerProcess() = default;

    bool Launch(const std::string& address, std::string& printed)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            return false;
        auto data = (_folder / "data").string();
        auto log = (_folder / "server.log").string();
        _pid = ::fork();
        if (_pid == 0) {
            // Its log goes to a file beside its data, so that the test output stays the tests'.
            int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (logFile >= 0)
                ::dup2(logFile, STDERR_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            std::vector<std::string> arguments { _executable, "--data", data, "--listen", address };
            arguments.insert(arguments.end(), _extra.begin(), _extra.end());
            std::vector<char*> argv;
            for (auto& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(_executable.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(output[1]);
        _output = output[0];
        if (!ReadUntil("Listening at ", printed))
            return false;
        std::smatch match;
        if (std::regex_search(printed, match, std::regex("Listening at (\\S+)")))
            _baseUrl = match[1];
        // Whatever else it prints is read and dropped, so that a full pipe never
        // holds it up.
        _drain = std::thread([fd = _output] {
            char buffer[1024];
            while (::read(fd, buffer, sizeof buffer) > 0) { }
        });
        return !_baseUrl.empty();
    }

    void Stop()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (::waitpid(_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(_pid, SIGKILL);
                    ::waitpid(_pid, &status, 0);
                    break;
                }
                ::usleep(10'000);
            }
            _pid = -1;
        }
        if (_drain.joinable())
            _drain.join();
        if (_output >= 0)
            ::close(_output);
        _output = -1;
    }

    // Reads the server's output until a line holds `marker` (watchdog: 30 s).
    bool ReadUntil(const std::string& marker, std::string& printed)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            auto end = printed.find(marker);
            if (end != std::string::npos && printed.find('\n', end) != std::string::npos)
                return true;
            pollfd ready { _output, POLLIN, 0 };
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[1024];
            auto count = ::read(_output, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            printed.append(buffer, static_cast<std::size_t>(count));
        }
        return false;
    }

    std::string _executable;
    std::vector<std::string> _extra;
    std::filesystem::path _folder;
    pid_t _pid { -1 };
    int _output { -1 };
    std::thread _drain;
    std::string _baseUrl;
    std::string _email;
    std::string _password;
};

}
