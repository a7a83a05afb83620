#pragma once
// quorvane-admin --server: the admin tool's commands through a running
// quorvane-server instead of its store file, signed in as an administrator, so
// nothing has to be stopped to let a player in. The tool's session is never saved.
//
// add-account over the server signs the new account up with the identity service
// and writes its profile as the administrator. Commands that need the server to act
// on another account's identity (grant-admin by e-mail, set-password) have no call
// in the protocol and are refused with a message that says to use --data.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class HttpTransfer;
class RestDatabaseTransport;
class RestIdentity;
class RestTokenSource;
}

namespace ZELK {

struct RemoteAdminRequest {
    std::string serverUrl;
    std::string caFile;
    std::string administratorEmail;
    std::string administratorPassword;
    std::string command;
    std::vector<std::string> positional;
    // The account an account command is about, and its profile.
    std::string email;
    std::string name;
    std::string password;
    bool admin { false };
};

class RemoteAdmin {
public:
    RemoteAdmin(std::ostream& output, std::ostream& errors);
    ~RemoteAdmin();

    // Runs the command; the exit code of AdminTool.
    int Run(const RemoteAdminRequest& request);
    // Whether the command can run through a server.
    static bool Serves(const std::string& command);

private:
    int SignIn(const RemoteAdminRequest& request);
    int Get(const RemoteAdminRequest& request);
    int Put(const RemoteAdminRequest& request);
    int Update(const RemoteAdminRequest& request);
    int Delete(const RemoteAdminRequest& request);
    int AddAccount(const RemoteAdminRequest& request);
    int Fail(const std::string& message);

    std::ostream& _output;
    std::ostream& _errors;
    std::shared_ptr<const Platform::RestIdentity> _identity;
    std::shared_ptr<Platform::RestTokenSource> _tokens;
    std::shared_ptr<Platform::RestDatabaseTransport> _database;
    std::unique_ptr<Platform::HttpTransfer> _transfer;
};

}
