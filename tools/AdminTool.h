#pragma once
// quorvane-admin: reads and edits an embedded store file from the command line
// (the tree and the accounts), for administrators setting up a console without a
// server. It opens the file itself, so the console must not be running on it. With
// --server it works through a running quorvane-server instead (see RemoteAdmin).
//
// Exit codes: 0 done, 1 the store refused or failed the operation, 2 the command
// line was wrong. Passwords are read from standard input; no password or token is
// ever printed.
#include "record/TimelineEvent.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class EmbeddedStore;
}

namespace ZELK {

class AdminTool {
public:
    static constexpr int Success = 0;
    static constexpr int Failure = 1;
    static constexpr int UsageError = 2;

    AdminTool(std::istream& input, std::ostream& output, std::ostream& errors);

    int Run(std::vector<std::string> arguments);

private:
    struct Options;

    int Get(const Options& options);
    int Put(const Options& options);
    int Update(const Options& options);
    int Delete(const Options& options);
    int AddAccount(const Options& options);
    int GrantAdmin(const Options& options);
    int SetPassword(const Options& options);
    int ListAccounts(const Options& options);
    int Outbox(const Options& options);
    int Tiles(Options& options);
    int Timeline(const Options& options);
    int ExportRecording(const Options& options);
    // The recording of the command's MATCH, or none with `status` set to the exit code.
    std::optional<Record::Recording> ReadRecording(const Options& options, int& status);
    // The command through a running server (--server) instead of the store file.
    int RunOnServer(Options& options);

    int Fail(const std::string& message);
    int Misuse(const std::string& message, const std::string& command);
    std::string ReadPassword();
    // The id of the account with options.email, or the failure reported.
    int FindByEmail(const Options& options, const std::shared_ptr<Platform::EmbeddedStore>& store, std::string& accountId);

    std::istream& _input;
    std::ostream& _output;
    std::ostream& _errors;
};

}
