#include "backend/schema/FirstRunAdministrator.h"

#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string_view>

namespace ZELK {
namespace {
constexpr auto storeTimeout = std::chrono::seconds(30);
constexpr std::string_view embeddedScheme = "embedded:";

template <class T>
bool Await(const Platform::Task<T>& task, const std::string& what)
{
    if (!task.Wait(storeTimeout)) {
        Platform::Log::Error("The first-run check gave up: " + what + " took longer than 30 seconds.");
        return false;
    }
    if (!task.IsCompletedSuccessfully()) {
        Platform::Log::Error("The first-run check failed: " + what + ": " + task.Error().message);
        return false;
    }
    return true;
}

bool WriteProfile(Platform::EmbeddedStore& store, const std::string& userId)
{
    auto profile = Schema::User::New(FirstRunAdministrator::displayName, Schema::UserType::Admin);
    return Await(store.Set("users/" + userId, Schema::ToJsonText(profile)), "writing the administrator's profile");
}

// The id of the first-run account when it exists but has no profile at all.
std::optional<std::string> FirstRunAccountWithoutProfile(Platform::EmbeddedAccounts& accounts, const Platform::DataSnapshot& users)
{
    auto listed = accounts.ListAccounts();
    if (!Await(listed, "listing the accounts"))
        return std::nullopt;
    for (const auto& account : listed.Result())
        if (account.email == FirstRunAdministrator::email && !users.HasChild(account.id))
            return account.id;
    return std::nullopt;
}

bool HasAdministrator(const Platform::DataSnapshot& users)
{
    for (const auto& user : users.Children()) {
        const Platform::Json* type = user.Child("type").Value();
        if (type && type->is_number_integer() && type->get<std::int64_t>() == static_cast<std::int64_t>(Schema::UserType::Admin))
            return true;
    }
    return false;
}
}

std::string FirstRunAdministrator::StoreFile(const std::string& databaseURL)
{
    if (!databaseURL.starts_with(embeddedScheme))
        return {};
    std::string location = databaseURL.substr(embeddedScheme.size());
    if (location.empty() || location.starts_with(":memory:"))
        return {};
    return location;
}

std::string FirstRunAdministrator::RandomPassword(int length)
{
    static constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    std::string password;
    if (sodium_init() < 0)
        return password;
    for (int i = 0; i < length; ++i)
        password += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return password;
}

std::shared_ptr<Platform::EmbeddedStore> FirstRunAdministrator::Ensure(const Platform::BackendOptions& options, std::ostream& output, Credentials* created)
{
    return EnsureInFile(StoreFile(options.databaseURL), output, created);
}

std::shared_ptr<Platform::EmbeddedStore> FirstRunAdministrator::EnsureInFile(const std::string& file, std::ostream& output, Credentials* created)
{
    if (file.empty())
        return nullptr;
    auto store = Platform::EmbeddedStore::Open(file);
    if (!Await(store->WhenOpen(), "opening the store"))
        return store;
    auto users = store->Get("users", {});
    if (!Await(users, "reading the profiles") || HasAdministrator(users.Result()))
        return store;

    Platform::EmbeddedAccounts accounts(store);
    if (auto earlier = FirstRunAccountWithoutProfile(accounts, users.Result())) {
        // An earlier first run made the account and showed its password, but its
        // profile was never written: finish that run instead of failing on the e-mail.
        if (WriteProfile(*store, *earlier))
            Platform::Log::Info("The administrator " + std::string(email) + " made by an earlier first run had no profile; it has one now. Its password was shown then.");
        return store;
    }

    std::string password = RandomPassword();
    if (password.empty()) {
        Platform::Log::Error("The first-run check could not make a random password; no administrator was created.");
        return store;
    }
    auto creation = accounts.CreateAccount(email, password, displayName);
    if (!Await(creation, "creating the administrator " + std::string(email)))
        return store;
    const Platform::AuthUser& account = creation.Result();
    if (created)
        *created = { account.email, password };

    // Shown before the profile is written: the account exists now, and a later run
    // can still finish a profile that fails to be written here.
    output << "No administrator was found in " << file << ", so one was created:\n"
           << "  e-mail:   " << account.email << "\n"
           << "  password: " << password << "\n"
           << "The password is shown only this once and is not stored; write it down.\n"
           << "More administrators: quorvane-admin add-account --email E --name N --admin\n"
           << std::flush;
    WriteProfile(*store, account.userId);
    return store;
}

}
