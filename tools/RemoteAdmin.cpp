/*
 * Carries out one admin command against a running server through its REST identity and database
 * interfaces. Run builds the connection objects, signs in as the administrator and only then
 * passes the request to the handler for its command. Account calls go through the identity object,
 * while reads and writes of records go through the database transport, which is built on the token
 * source that sign-in fills. Results are printed to the output stream and messages to the error
 * stream, and the handlers return 0 or 1 as the exit code. The handlers use the objects Run
 * creates, so they depend on Run having gone first.
 */
#include "tools/RemoteAdmin.h"

#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/rest/RestDatabaseTransport.h"
#include "platform/backend/rest/RestIdentity.h"
#include "platform/backend/rest/RestTokenSource.h"
#include "platform/json/JsonWriter.h"
#include "platform/net/HttpTransfer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>

namespace ZELK {
namespace {
using Platform::Json;

// The limit holds for one awaited task, not for the whole command: grant-admin awaits several in
// turn, and each gets its own two minutes.
constexpr auto timeout = std::chrono::minutes(2);
constexpr int success = 0;
constexpr int failure = 1;

// Blocks until the task ends or the time limit passes, turning both a timeout and a failed task
// into false with error filled in. On true, error is left untouched and the caller may read the
// task's Result.
template <class T>
bool Await(const Platform::Task<T>& task, Platform::TaskError& error)
{
    if (!task.Wait(timeout)) {
        error = { "timeout", "The server did not answer in time." };
        return false;
    }
    if (task.IsCompletedSuccessfully())
        return true;
    error = task.Error();
    return false;
}

// Returns an empty string when the path is accepted, with its normalized form in the second
// argument. Otherwise the text is a full message for Fail, and normalized should not be used.
std::string PathRefusal(const std::string& argument, std::string& normalized)
{
    auto problem = Platform::DatabasePath::Normalize(argument, normalized);
    return problem.empty() ? problem : "the path \"" + argument + "\" is refused: " + problem;
}
}

RemoteAdmin::RemoteAdmin(std::ostream& output, std::ostream& errors)
    : _output(output), _errors(errors) { }

// Defined here because the header only forward-declares HttpTransfer, and destroying the
// unique_ptr needs the complete type.
RemoteAdmin::~RemoteAdmin() = default;

bool RemoteAdmin::Serves(const std::string& command)
{
    return command == "get" || command == "put" || command == "update" || command == "delete" || command == "add-account" || command == "grant-admin"
        || command == "set-password";
}

// Hands back the failure code so that a handler can print and leave in one statement, return
// Fail(...).
int RemoteAdmin::Fail(const std::string& message)
{
    _errors << "quorvane-admin: " << message << "\n";
    return failure;
}

// The caller must have filled positional for the command: one entry for get, update and delete,
// two for put.
int RemoteAdmin::Run(const RemoteAdminRequest& request)
{
    if (!Serves(request.command))
        return Fail(request.command + " has no call over a server yet; stop the server and use --data with its store file.");
    Platform::BackendOptions options;
    options.databaseURL = request.serverUrl;
    options.caFile = request.caFile;
    // The order matters: the token source needs the identity, and the transport needs the token
    // source.
    _identity = std::make_shared<const Platform::RestIdentity>(options);
    _tokens = std::make_shared<Platform::RestTokenSource>(_identity);
    _database = std::make_shared<Platform::RestDatabaseTransport>(options, _tokens);
    _transfer = std::make_unique<Platform::HttpTransfer>();
    // SignIn has already printed its message when it returns anything but success, so the code is
    // passed on without another.
    if (int signedIn = SignIn(request); signedIn != success)
        return signedIn;
    const auto& command = request.command;
    if (command == "get")
        return Get(request);
    if (command == "put")
        return Put(request);
    if (command == "update")
        return Update(request);
    if (command == "delete")
        return Delete(request);
    if (command == "grant-admin")
        return GrantAdmin(request);
    if (command == "set-password")
        return SetPassword(request);
    // add-account is what remains of the names Serves accepts. A name added to Serves without a
    // branch above would end up here and create an account.
    return AddAccount(request);
}

// Signs in and then checks that the account's profile has type 1, the same value GrantAdmin
// writes.
int RemoteAdmin::SignIn(const RemoteAdminRequest& request)
{
    auto signedIn = _identity->SignIn(*_transfer, request.administratorEmail, request.administratorPassword);
    if (!signedIn.IsCompletedSuccessfully())
        return Fail("cannot sign in to " + request.serverUrl + " as " + request.administratorEmail + ": " + signedIn.Error().message);
    // The session must be remembered before the profile is read, because the transport gets its
    // token from this source.
    _tokens->Remember(signedIn.Result());
    // The server is the judge of what an account may do; asking first gives a clear
    // message instead of a refusal half-way.
    auto profile = _database->Get("users/" + signedIn.Result().session.user.userId + "/type", {});
    Platform::TaskError error;
    if (!Await(profile, error))
        return Fail("cannot read the profile of " + request.administratorEmail + ": " + error.message);
    const auto* type = profile.Result().Value();
    // A missing profile or a type that is not a number counts as not an administrator. The null
    // test comes first because the later tests go through the pointer.
    if (!type || !type->is_number() || type->get<double>() != 1)
        return Fail(request.administratorEmail + " is not an administrator of " + request.serverUrl + ".");
    return success;
}

int RemoteAdmin::Get(const RemoteAdminRequest& request)
{
    std::string path;
    if (auto refusal = PathRefusal(request.positional[0], path); !refusal.empty())
        return Fail(refusal);
    auto task = _database->Get(path, {});
    Platform::TaskError error;
    if (!Await(task, error))
        return Fail(error.message);
    // A path with nothing stored prints null and still counts as success, so a script cannot tell
    // it from the exit code.
    _output << (task.Result().Exists() ? task.Result().GetRawJsonValue() : "null") << "\n";
    return success;
}

int RemoteAdmin::Put(const RemoteAdminRequest& request)
{
    std::string path;
    if (auto refusal = PathRefusal(request.positional[0], path); !refusal.empty())
        return Fail(refusal);
    Platform::TaskError error;
    // The second argument is passed on as JSON text just as it was given, so a string value needs
    // its own quotes.
    if (!Await(_database->Set(path, request.positional[1]), error))
        return Fail(error.message + " Nothing was written.");
    return success;
}

int RemoteAdmin::Update(const RemoteAdminRequest& request)
{
    Platform::TaskError error;
    // The update starts at the database root, so the keys of the JSON object carry the full paths,
    // as in the users/ID/type key GrantAdmin builds.
    if (!Await(_database->UpdateJson({}, request.positional[0]), error))
        return Fail(error.message + " Nothing was written.");
    return success;
}

int RemoteAdmin::Delete(const RemoteAdminRequest& request)
{
    std::string path;
    if (auto refusal = PathRefusal(request.positional[0], path); !refusal.empty())
        return Fail(refusal);
    Platform::TaskError error;
    // Deleting is a Set with an empty value in place of JSON text.
    if (!Await(_database->Set(path, {}), error))
        return Fail(error.message);
    return success;
}

int RemoteAdmin::AddAccount(const RemoteAdminRequest& request)
{
    // The new account's own session names it; the administrator's stays the one
    // that writes the profile.
    Platform::HttpTransfer transfer;
    auto created = _identity->SignUp(transfer, request.email, request.password);
    if (!created.IsCompletedSuccessfully())
        return Fail(created.Error().message);
    const auto& session = created.Result().session;
    auto named = _identity->UpdateDisplayName(transfer, session, request.name);
    // A failed display name is only a warning: the account already exists, and its profile, which
    // carries the name too, still has to be written.
    if (!named.IsCompletedSuccessfully())
        _errors << "quorvane-admin: the display name of " << session.user.userId << " could not be set: " << named.Error().message << "\n";

    auto profile = Schema::ToJson(Schema::User::New(request.name, request.admin ? Schema::UserType::Admin : Schema::UserType::User));
    Platform::TaskError error;
    // Sign-up is not undone if this write fails, so the message gives the new account's id. Such
    // an account has no profile, a case GrantAdmin can fill in.
    if (!Await(_database->Set("users/" + session.user.userId, Platform::JsonWriter::Write(profile)), error))
        return Fail("the account " + session.user.userId + " was created, but its profile could not be written: " + error.message);
    _output << "Created " << (request.admin ? "administrator" : "user") << " account " << session.user.userId << " for " << session.user.email << ".\n";
    return success;
}

// Reads the token from the source that SignIn filled, for identity calls that act on another
// account. A failure gives an empty string and prints nothing.
std::string RemoteAdmin::AdministratorToken()
{
    auto token = _tokens->Token();
    return token.IsCompletedSuccessfully() ? token.Result() : std::string();
}

// Returns the account's id, or an empty string after printing the reason, so callers just return
// failure. displayName is set only when the account is found.
std::string RemoteAdmin::FindAccount(const RemoteAdminRequest& request, std::string& displayName)
{
    auto found = _identity->FindAccountByEmail(*_transfer, AdministratorToken(), request.email);
    if (found.IsCompletedSuccessfully()) {
        displayName = found.Result().displayName;
        return found.Result().userId;
    }
    const auto& code = found.Error().code;
    // Both codes mean that no such account exists and share one plain message; other errors keep
    // the server's own text.
    if (code == Platform::AuthErrors::EmailNotFound || code == Platform::AuthErrors::UserNotFound)
        Fail("there is no account with the e-mail " + request.email + ".");
    else
        Fail("cannot find the account of " + request.email + ": " + found.Error().message);
    return {};
}

int RemoteAdmin::GrantAdmin(const RemoteAdminRequest& request)
{
    std::string displayName;
    auto id = FindAccount(request, displayName);
    if (id.empty())
        return failure;
    auto profile = _database->Get("users/" + id, {});
    Platform::TaskError error;
    if (!Await(profile, error))
        return Fail(error.message);
    // Points into the task's result, so profile must stay alive for as long as existing is used.
    const Json* existing = profile.Result().Exists() ? profile.Result().Value() : nullptr;
    // An account made by signing up has no profile yet: it gets a whole one.
    auto write = existing && existing->is_object()
        ? _database->UpdateJson({}, Platform::JsonWriter::Write(Json { { "users/" + id + "/type", 1 } }))
        : _database->Set("users/" + id, Schema::ToJsonText(Schema::User::New(displayName.empty() ? request.email : displayName, Schema::UserType::Admin)));
    if (!Await(write, error))
        return Fail(error.message + " Nothing was written.");
    _output << "Granted administrator access to " << request.email << " (" << id << ").\n";
    return success;
}

// Looks the account up first because the password call takes an id, not an e-mail.
int RemoteAdmin::SetPassword(const RemoteAdminRequest& request)
{
    std::string displayName;
    auto id = FindAccount(request, displayName);
    if (id.empty())
        return failure;
    auto changed = _identity->SetAccountPassword(*_transfer, AdministratorToken(), id, request.password);
    if (!changed.IsCompletedSuccessfully())
        return Fail("the password of " + request.email + " was not changed: " + changed.Error().message);
    _output << "Changed the password of " << request.email << " (" << id << "); its sessions have ended.\n";
    return success;
}

}
