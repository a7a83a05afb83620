/*
 * Keeps accounts, sign-in sessions, password resets and an outbox of reset messages in a local
 * SQLite database. The asynchronous calls hand back a task at once and post their work to one of
 * two threads: `_hashing` for whatever may run the slow password hash, `_worker` for the rest, so
 * a plain lookup does not queue behind a hash. Both reach the database through Core::OnStore,
 * which runs a function on the store's thread and blocks until it has finished. Work of the two
 * threads can therefore interleave between OnStore calls, and steps that belong together sit
 * inside one call, with a transaction around related writes. Password hashing stays outside
 * OnStore so that it does not hold up the store.
 */
#include "platform/backend/embedded/EmbeddedAccounts.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/WorkerThread.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/SqliteConnection.h"
#include "platform/core/Log.h"
#include "platform/core/Utf8.h"

#include <sodium.h>

#include <mutex>
#include <thread>

namespace Platform {
namespace {
TaskError AuthError(const char* code) { return { code, AuthErrors::MessageFor(code) }; }

// Wall-clock time since the Unix epoch. The values are stored and compared again in later runs,
// which a steady clock could not serve.
std::int64_t NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string EmailKey(const std::string& email)
{
    std::string key = email;
    for (auto& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::string RandomAccountId()
{
    // 26 + 26 + 10 = 62 characters. The array is one longer because of its terminating zero, which
    // is why 62 is given below and not the array's size.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id(28, 'A');
    // randombytes_uniform picks each character without the bias that a remainder of a random
    // number would bring.
    for (auto& c : id)
        c = alphabet[randombytes_uniform(62)];
    return id;
}

// 32 random bytes as text, used for refresh tokens, id tokens and reset codes. Without padding
// they make 43 characters, from an alphabet that needs no escaping in a URL.
std::string RandomToken()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // The length macro counts the terminating zero, so the buffer has 44 bytes and can be returned
    // as a C string.
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

// The key under which a session is stored. It has no salt, so the same token gives the same hash
// and the row can be found by it. The result is raw bytes that may contain zeros, so it is bound
// as a blob with its length, not as text.
std::string TokenHash(const std::string& token)
{
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

// Makes an Argon2id hash in libsodium's text form, which carries its own salt and settings, so
// checking needs nothing but this string, and hashing one password twice gives two different
// strings. Returns false when the hash cannot be computed, typically for want of memory, and then
// leaves `hash` as it was.
bool HashPassword(const std::string& password, std::string& hash)
{
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(text, password.data(), password.size(), EmbeddedAccounts::PasswordPasses, EmbeddedAccounts::PasswordMemoryBytes,
            crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return false;
    hash = text;
    return true;
}

// Recomputes with the salt and settings held in `hash`, so hashes made with other settings still
// verify. An empty hash, as anonymous accounts have, matches no password.
bool VerifyPassword(const std::string& hash, const std::string& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// A hash to check passwords against when the address is unknown, so that the answer
// takes as long as for a known one.
const std::string& DecoyHash()
{
    static std::once_flag once;
    static std::string hash;
    // Made on first use with the same settings as a real password hash, because the settings
    // decide how long a check takes.
    std::call_once(once, [] { HashPassword(RandomToken(), hash); });
    return hash;
}

// What ReadAccount found. While `found` is false the other fields hold their defaults and mean
// nothing.
struct AccountRow {
    bool found { false };
    EmbeddedAccounts::Account account;
    std::string passwordHash;
};

// Reads one account by "id" or "emailKey". `column` goes into the SQL as it stands, so it must be
// a name written in the code and not input; `value` is bound. A statement that cannot be prepared
// gives the same answer as a missing account.
AccountRow ReadAccount(SqliteConnection& connection, const char* column, const std::string& value)
{
    AccountRow row;
    // The left join keeps accounts that have no photo row, and coalesce turns their missing
    // address into an empty string. `id` exists in both tables, hence the `accounts.` prefix on it
    // and on the searched column.
    auto statement = connection.Prepare(std::string("SELECT accounts.id, email, displayName, disabled, createdAt, lastLoginAt, passwordHash, coalesce(photoUrl, '') "
                                                    "FROM accounts LEFT JOIN accountPhotos ON accountPhotos.id = accounts.id WHERE accounts.")
        + column + " = ?1");
    if (!statement)
        return row;
    statement->Bind(1, value);
    if (statement->Step()) {
        row.found = true;
        row.account = { statement->ColumnText(0), statement->ColumnText(1), statement->ColumnText(2), statement->ColumnInteger(3) != 0,
            statement->ColumnInteger(4), statement->ColumnInteger(5), {} };
        row.passwordHash = statement->ColumnText(6);
        row.account.photoUrl = statement->ColumnText(7);
    }
    // At most one row is read, so the statement is reset by hand; an unfinished SELECT would keep
    // its read open.
    statement->Reset();
    return row;
}

AuthUser UserOf(const EmbeddedAccounts::Account& account) { return { account.id, account.email, account.displayName }; }
}

// What posted work needs, held by shared pointer so that each posted function keeps it alive for
// itself.
struct EmbeddedAccounts::Core {
    std::shared_ptr<EmbeddedStore> store;
    // Guards `policy`, which SetLoginPolicy writes on its caller's thread while the hashing thread
    // reads it.
    std::mutex policyMutex;
    LoginPolicy policy;

    // Hands out a copy, so one sign-in works with the same limits from start to end even when they
    // are changed meanwhile.
    LoginPolicy Policy()
    {
        std::lock_guard lock(policyMutex);
        return policy;
    }

    // Runs `work` on the store's thread and waits for it; false with `error` set when
    // the store is unavailable. Only the accounts' own thread calls it.
    bool OnStore(const std::function<void(SqliteConnection&)>& work, TaskError& error)
    {
        TaskSource<> done;
        // A pointer is enough, and `error` can be captured by reference, because this function
        // does not return before the posted work has settled `done`. That is also why lambdas
        // given to OnStore may capture the caller's locals by reference.
        const std::function<void(SqliteConnection&)>* pending = &work;
        store->Execute([pending, done, &error](SqliteConnection* connection, const TaskError* openError) mutable {
            if (!connection) {
                // No connection means that the store could not be opened; `work` is then not run,
                // and whatever it was to fill in keeps its initial values.
                error = openError ? *openError : AuthError(AuthErrors::InternalError);
                done.SetError(error);
                return;
            }
            (*pending)(*connection);
            done.SetResult();
        });
        auto task = done.GetTask();
        // Blocks the calling thread. Called from the store's own thread, this would wait for work
        // that can only run once the wait is over.
        task.Wait();
        return task.IsCompletedSuccessfully();
    }

    // Makes `change` to the existing account `accountId` in one transaction of its own,
    // from the store's thread, and settles `result` with what came of it.
    void ChangeAccount(const std::string& accountId, TaskSource<>& result, const std::function<bool(SqliteConnection&)>& change)
    {
        const char* code = nullptr;
        TaskError error;
        bool ran = OnStore(
            [&](SqliteConnection& connection) {
                if (!ReadAccount(connection, "id", accountId).found) {
                    code = AuthErrors::UserNotFound;
                    return;
                }
                // IMMEDIATE takes the write lock at the start, so a database that is busy refuses
                // here and not halfway through the change.
                if (!connection.Execute("BEGIN IMMEDIATE")) {
                    code = AuthErrors::InternalError;
                    return;
                }
                bool changed = change(connection);
                connection.Execute(changed ? "COMMIT" : "ROLLBACK");
                if (!changed)
                    code = AuthErrors::InternalError;
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        if (code)
            return void(result.SetError(AuthError(code)));
        result.SetResult();
    }

    // Creates a session for the account; false when it cannot be stored.
    static bool CreateSession(SqliteConnection& connection, const std::string& accountId, AuthSession& session)
    {
        auto token = RandomToken();
        auto hash = TokenHash(token);
        auto insert = connection.Prepare("INSERT INTO sessions (tokenHash, accountId, createdAt) VALUES (?1, ?2, ?3)");
        if (!insert || !insert->BindBlob(1, hash.data(), hash.size()).Bind(2, accountId).Bind(3, NowMilliseconds()).Run())
            return false;
        session.refreshToken = token;
        session.idToken = RandomToken();
        return true;
    }

    // The account of a refresh token, with the error code to give when there is none.
    AccountRow AccountOfToken(SqliteConnection& connection, const std::string& token, const char*& code)
    {
        AccountRow row;
        auto hash = TokenHash(token);
        auto statement = connection.Prepare("SELECT accountId FROM sessions WHERE tokenHash = ?1");
        std::string accountId;
        if (statement) {
            statement->BindBlob(1, hash.data(), hash.size());
            if (statement->Step())
                accountId = statement->ColumnText(0);
            statement->Reset();
        }
        // Also the answer for a deleted account, as DeleteAccount removes its sessions along with
        // it.
        if (accountId.empty()) {
            code = AuthErrors::InvalidRefreshToken;
            return row;
        }
        row = ReadAccount(connection, "id", accountId);
        if (!row.found)
            code = AuthErrors::UserNotFound;
        else if (row.account.disabled)
            code = AuthErrors::UserDisabled;
        else
            code = nullptr;
        return row;
    }

    // Runs on the hashing thread in up to two trips to the store, with the password check between
    // them. Because that thread takes one sign-in at a time, the failure count read in the first
    // trip is still current when it is written back in the second. Failures are counted per
    // address, whether or not an account has it.
    void SignIn(const std::string& email, const std::string& password, TaskSource<AuthSession>& result)
    {
        if (email.empty())
            return void(result.SetError(AuthError(AuthErrors::MissingEmail)));
        if (password.empty())
            return void(result.SetError(AuthError(AuthErrors::MissingPassword)));
        if (!EmailProblem(email).empty())
            return void(result.SetError(AuthError(AuthErrors::InvalidEmail)));
        auto key = EmailKey(email);
        auto policy = Policy();
        auto now = NowMilliseconds();
        AccountRow row;
        std::int64_t failures = 0, lockedUntil = 0;
        TaskError error;
        bool read = OnStore(
            [&](SqliteConnection& connection) {
                row = ReadAccount(connection, "emailKey", key);
                auto statement = connection.Prepare("SELECT failures, firstFailureAt, lockedUntil FROM loginFailures WHERE emailKey = ?1");
                if (statement && statement->Bind(1, key).Step()) {
                    // The window is counted from the first failure of a series. Once it has
                    // passed, the old count is taken as 0 and the next failure starts a new
                    // series. `lockedUntil` is read regardless of the window, so a lockout runs
                    // its full time.
                    bool recent = now - statement->ColumnInteger(1) < policy.failureWindow.count();
                    failures = recent ? statement->ColumnInteger(0) : 0;
                    lockedUntil = statement->ColumnInteger(2);
                }
                if (statement)
                    statement->Reset();
            },
            error);
        if (!read)
            return void(result.SetError(error));
        // Comes before the password check, so during a lockout even the right password is refused.
        if (lockedUntil > now)
            return void(result.SetError(AuthError(AuthErrors::TooManyAttempts)));
        if (failures >= policy.slowAfter) {
            // Grows by one step per failure up to the maximum. With slowAfter 3 and a step of 500
            // ms, 3 earlier failures wait 500 ms and 5 wait 1500 ms, as 5 - 3 + 1 = 3 steps.
            auto delay = std::min(policy.delayStep * (failures - policy.slowAfter + 1), policy.maximumDelay);
            std::this_thread::sleep_for(delay);
        }
        // For an unknown address the comma expression does the work of a check, drops its outcome
        // and gives false, so the decoy can never sign anyone in.
        bool verified = row.found ? VerifyPassword(row.passwordHash, password) : (VerifyPassword(DecoyHash(), password), false);
        if (!verified) {
            OnStore(
                [&](SqliteConnection& connection) {
                    auto count = failures + 1;
                    // With refuseAfter 10, the tenth failure in a window sets the lockout. When
                    // the lockout ends before the window does, the count goes on from 10, and one
                    // more wrong password makes it 11 and locks again.
                    auto locked = count >= policy.refuseAfter ? now + policy.lockout.count() : std::int64_t { 0 };
                    // A count of 1 means a new series, so only then is firstFailureAt replaced;
                    // later failures keep it, and the window does not slide along with them.
                    auto statement = connection.Prepare(
                        "INSERT INTO loginFailures (emailKey, failures, firstFailureAt, lockedUntil) VALUES (?1, ?2, ?3, ?4) "
                        "ON CONFLICT (emailKey) DO UPDATE SET failures = ?2, lockedUntil = ?4, "
                        "firstFailureAt = CASE WHEN ?2 = 1 THEN ?3 ELSE firstFailureAt END");
                    if (statement)
                        statement->Bind(1, key).Bind(2, count).Bind(3, now).Bind(4, locked).Run();
                },
                error);
            // The same code for an unknown address and a wrong password, so the answer does not
            // tell which addresses have accounts.
            return void(result.SetError(AuthError(AuthErrors::InvalidLoginCredentials)));
        }
        // Checked only after the password, so that the state of an account is shown only to
        // someone who knows its password.
        if (row.account.disabled)
            return void(result.SetError(AuthError(AuthErrors::UserDisabled)));
        // A hash made with weaker settings than today's is replaced while the password
        // is at hand; a password changed meanwhile keeps its own hash.
        std::string strongerHash;
        // libsodium asks for a new hash on any difference in passes or memory, so a hash made with
        // higher settings is replaced as well. If hashing fails, `strongerHash` stays empty and
        // the sign-in goes on with the old hash.
        if (crypto_pwhash_str_needs_rehash(row.passwordHash.c_str(), EmbeddedAccounts::PasswordPasses, EmbeddedAccounts::PasswordMemoryBytes) != 0)
            HashPassword(password, strongerHash);
        AuthSession session;
        session.user = UserOf(row.account);
        bool stored = false;
        bool written = OnStore(
            [&](SqliteConnection& connection) {
                // Leaving here keeps `stored` false, which is reported below as an internal error.
                if (!connection.Execute("BEGIN IMMEDIATE"))
                    return;
                auto forget = connection.Prepare("DELETE FROM loginFailures WHERE emailKey = ?1");
                auto touch = connection.Prepare("UPDATE accounts SET lastLoginAt = ?2 WHERE id = ?1");
                // The old hash in the condition (?3) makes this update miss when the password was
                // changed since the row was read in the first trip.
                auto rehash = connection.Prepare("UPDATE accounts SET passwordHash = ?2 WHERE id = ?1 AND passwordHash = ?3");
                // The chain stops at the first failure and everything is rolled back, so the
                // failure count is cleared only together with a session that was really stored.
                stored = forget && forget->Bind(1, key).Run() && touch && touch->Bind(1, row.account.id).Bind(2, now).Run()
                    && (strongerHash.empty() || (rehash && rehash->Bind(1, row.account.id).Bind(2, strongerHash).Bind(3, row.passwordHash).Run()))
                    && CreateSession(connection, row.account.id, session);
                connection.Execute(stored ? "COMMIT" : "ROLLBACK");
            },
            error);
        if (!written)
            return void(result.SetError(error));
        if (!stored)
            return void(result.SetError(AuthError(AuthErrors::InternalError)));
        result.SetResult(std::move(session));
    }

    // Shared by SignUp, which wants a session, and CreateAccount, which does not. It settles
    // `result` before it returns, on every path; CreateAccount relies on that.
    void Create(const std::string& email, const std::string& password, const std::string& displayName, bool withSession, TaskSource<AuthSession>& result)
    {
        if (auto problem = EmailProblem(email); !problem.empty())
            return void(result.SetError(AuthError(problem.c_str())));
        if (auto problem = PasswordProblem(password); !problem.empty())
            return void(result.SetError(AuthError(problem.c_str())));
        if (auto problem = DisplayNameProblem(displayName); !problem.empty())
            return void(result.SetError(AuthError(problem.c_str())));
        auto key = EmailKey(email);
        bool exists = false;
        TaskError error;
        // A first look that spares the cost of a hash when the address is taken. The look inside
        // the transaction below is the one that decides.
        if (!OnStore([&](SqliteConnection& connection) { exists = ReadAccount(connection, "emailKey", key).found; }, error))
            return void(result.SetError(error));
        if (exists)
            return void(result.SetError(AuthError(AuthErrors::EmailExists)));
        std::string hash;
        if (!HashPassword(password, hash)) {
            Log::Error("A password could not be hashed: the machine may be out of memory.");
            return void(result.SetError(AuthError(AuthErrors::InternalError)));
        }
        AuthSession session;
        const char* code = nullptr;
        bool written = OnStore(
            [&](SqliteConnection& connection) {
                if (!connection.Execute("BEGIN IMMEDIATE")) {
                    code = AuthErrors::InternalError;
                    return;
                }
                // Made under the same write lock as the insert, so nobody can take the address
                // between the look and the write.
                if (ReadAccount(connection, "emailKey", key).found) {
                    code = AuthErrors::EmailExists;
                    connection.Execute("ROLLBACK");
                    return;
                }
                std::string id;
                // Draws again in the unlikely case that the id is in use. The write lock is
                // already held, so an id found free stays free until the insert.
                do
                    id = RandomAccountId();
                while (ReadAccount(connection, "id", id).found);
                auto now = NowMilliseconds();
                auto insert = connection.Prepare("INSERT INTO accounts (id, email, emailKey, passwordHash, displayName, createdAt, lastLoginAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
                // The address is stored as typed for display and in folded form for lookup. An
                // account made without a session gets a lastLoginAt of 0, as nobody has signed in
                // to it yet.
                bool stored = insert
                    && insert->Bind(1, id).Bind(2, email).Bind(3, key).Bind(4, hash).Bind(5, displayName).Bind(6, now).Bind(7, withSession ? now : 0).Run()
                    && (!withSession || CreateSession(connection, id, session));
                if (!stored) {
                    code = AuthErrors::InternalError;
                    // The error text is fetched before the rollback, which is itself another
                    // statement on the connection.
                    Log::Error("An account could not be stored: " + connection.LastError());
                    connection.Execute("ROLLBACK");
                    return;
                }
                connection.Execute("COMMIT");
                session.user = { id, email, displayName };
            },
            error);
        if (!written)
            return void(result.SetError(error));
        if (code)
            return void(result.SetError(AuthError(code)));
        result.SetResult(std::move(session));
    }
};

// Both threads start in the initialiser list, but nothing can be posted to them before the
// constructor ends, so sodium_init and the store are in place for the first piece of work.
EmbeddedAccounts::EmbeddedAccounts(std::shared_ptr<EmbeddedStore> store)
    : _core(std::make_shared<Core>())
    , _worker(std::make_unique<WorkerThread>("embedded-auth"))
    , _hashing(std::make_unique<WorkerThread>("embedded-hash"))
{
    // Has to come before any other libsodium call. It returns 1 when the library was already
    // started, so only a negative value is a failure.
    if (sodium_init() < 0)
        Log::Error("The cryptography library could not start; accounts cannot be used.");
    _core->store = std::move(store);
}

// Each reset runs what is still queued and joins the thread, so tasks already handed out are
// settled before this returns. That work waits for the store, which must therefore still be
// serving; destroying the object on the store's thread would leave both waiting for each other.
EmbeddedAccounts::~EmbeddedAccounts()
{
    _hashing.reset();
    _worker.reset();
}

// Counts for sign-ins that start afterwards; one under way has already taken its copy.
void EmbeddedAccounts::SetLoginPolicy(LoginPolicy policy)
{
    std::lock_guard lock(_core->policyMutex);
    _core->policy = policy;
}

// Returns the error code, or an empty string for an acceptable address. It checks the form only,
// not that the address exists.
std::string EmbeddedAccounts::EmailProblem(const std::string& email)
{
    if (email.empty())
        return AuthErrors::MissingEmail;
    // The last '@' splits the address, and there has to be something on both sides of it. The
    // limit of 254 is in bytes, not characters.
    auto at = email.rfind('@');
    if (email.size() > 254 || at == std::string::npos || at == 0 || at + 1 >= email.size())
        return AuthErrors::InvalidEmail;
    // Refuses control characters, the space and DEL. SignUpAnonymous depends on the space being
    // refused. The loop variable is unsigned so that bytes from 0x80 up do not turn negative and
    // fall under the first test; they are left to the UTF-8 check.
    for (unsigned char c : email)
        if (c <= 0x20 || c == 0x7F)
            return AuthErrors::InvalidEmail;
    if (!Utf8::IsValid(email))
        return AuthErrors::InvalidEmail;
    auto domain = std::string_view(email).substr(at + 1);
    // The domain needs a dot that is not its first or last character, and no two in a row: "b.c"
    // passes, while "b", ".b", "b.c." and "b..c" do not.
    auto dot = domain.find('.');
    if (domain.find('@') != std::string_view::npos || dot == std::string_view::npos || dot == 0 || domain.back() == '.' || domain.find("..") != std::string_view::npos)
        return AuthErrors::InvalidEmail;
    return {};
}

// Sets no limit on length or content beyond valid UTF-8.
std::string EmbeddedAccounts::DisplayNameProblem(const std::string& displayName)
{
    return Utf8::IsValid(displayName) ? "" : AuthErrors::InvalidDisplayName;
}

std::string EmbeddedAccounts::PasswordProblem(const std::string& password)
{
    if (password.empty())
        return AuthErrors::MissingPassword;
    int characters = 0;
    // Counts characters, not bytes, by leaving out UTF-8 continuation bytes (binary 10xxxxxx).
    // "añ1" is the four bytes 61 C3 B1 31; B1 is skipped, which leaves 3.
    for (unsigned char c : password)
        characters += (c & 0xC0) != 0x80;
    return characters < MinimumPasswordCharacters ? AuthErrors::WeakPassword : "";
}

// The checks are made on the hashing thread too, so even a missing password is reported through
// the task and not by the call itself.
Task<AuthSession> EmbeddedAccounts::SignIn(std::string email, std::string password)
{
    TaskSource<AuthSession> result;
    _hashing->Post([core = _core, email = std::move(email), password = std::move(password), result]() mutable {
        core->SignIn(email, password, result);
        // Overwrites this copy of the password once it has served; the lambda is `mutable` to
        // allow it.
        sodium_memzero(password.data(), password.size());
    });
    return result.GetTask();
}

// Creates the account with an empty display name and signs it in within the same transaction, so
// there is no account left behind when its session cannot be stored.
Task<AuthSession> EmbeddedAccounts::SignUp(std::string email, std::string password)
{
    TaskSource<AuthSession> result;
    _hashing->Post([core = _core, email = std::move(email), password = std::move(password), result]() mutable {
        core->Create(email, password, {}, true, result);
        sodium_memzero(password.data(), password.size());
    });
    return result.GetTask();
}

// Goes to the worker thread, as there is no password to hash. Such an account can be reached only
// through the tokens returned here: it has no address to sign in with, and its password hash is
// empty.
Task<AuthSession> EmbeddedAccounts::SignUpAnonymous()
{
    TaskSource<AuthSession> result;
    _worker->Post([core = _core, result]() mutable {
        AuthSession session;
        bool stored = false;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                if (!connection.Execute("BEGIN IMMEDIATE"))
                    return;
                std::string id;
                do
                    id = RandomAccountId();
                while (ReadAccount(connection, "id", id).found);
                // No e-mail can hold a space, so this key is never an address's.
                auto now = NowMilliseconds();
                // The key is built from the id, so it differs between anonymous accounts, whereas
                // the address is empty for all of them. SQLite reuses ?1 and ?2, so two bindings
                // fill all the places.
                auto insert = connection.Prepare(
                    "INSERT INTO accounts (id, email, emailKey, passwordHash, createdAt, lastLoginAt) VALUES (?1, '', 'anonymous ' || ?1, '', ?2, ?2)");
                stored = insert && insert->Bind(1, id).Bind(2, now).Run() && Core::CreateSession(connection, id, session);
                connection.Execute(stored ? "COMMIT" : "ROLLBACK");
                session.user = { id, "", "" };
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        if (!stored)
            return void(result.SetError(AuthError(AuthErrors::InternalError)));
        result.SetResult(std::move(session));
    });
    return result.GetTask();
}

// Removes the photo, the sessions and the account and notes the id in deletedAccounts, all in one
// transaction. The note is what DeletedSince reports, so it must not be missing for an account
// that is gone.
Task<> EmbeddedAccounts::DeleteAccount(std::string accountId)
{
    TaskSource<> result;
    _worker->Post([core = _core, accountId = std::move(accountId), result]() mutable {
        core->ChangeAccount(accountId, result, [&](SqliteConnection& connection) {
            auto photo = connection.Prepare("DELETE FROM accountPhotos WHERE id = ?1");
            bool photoGone = photo && photo->Bind(1, accountId).Run();
            auto sessions = connection.Prepare("DELETE FROM sessions WHERE accountId = ?1");
            auto account = connection.Prepare("DELETE FROM accounts WHERE id = ?1");
            // REPLACE lets an id that is already noted take the new time where a plain insert
            // could fail on the duplicate and undo the whole deletion.
            auto mark = connection.Prepare("INSERT OR REPLACE INTO deletedAccounts (id, deletedAt) VALUES (?1, ?2)");
            return photoGone && sessions && sessions->Bind(1, accountId).Run() && account && account->Bind(1, accountId).Run() && mark
                && mark->Bind(1, accountId).Bind(2, NowMilliseconds()).Run();
        });
    });
    return result.GetTask();
}

Task<std::vector<std::string>> EmbeddedAccounts::DeletedSince(std::int64_t milliseconds)
{
    TaskSource<std::vector<std::string>> result;
    _worker->Post([core = _core, milliseconds, result]() mutable {
        std::vector<std::string> ids;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                // The bound is inclusive: a caller who passes the time of its last look may get an
                // id again, but does not miss one deleted in that same millisecond.
                auto statement = connection.Prepare("SELECT id FROM deletedAccounts WHERE deletedAt >= ?1");
                if (statement)
                    statement->Bind(1, milliseconds);
                while (statement && statement->Step())
                    ids.push_back(statement->ColumnText(0));
                if (statement)
                    statement->Reset();
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        result.SetResult(std::move(ids));
    });
    return result.GetTask();
}

// Creates an account on someone else's behalf: nobody is signed in, and only the user is returned.
Task<AuthUser> EmbeddedAccounts::CreateAccount(std::string email, std::string password, std::string displayName)
{
    TaskSource<AuthUser> result;
    _hashing->Post([core = _core, email = std::move(email), password = std::move(password), displayName = std::move(displayName), result]() mutable {
        TaskSource<AuthSession> created;
        core->Create(email, password, displayName, false, created);
        sodium_memzero(password.data(), password.size());
        // Create has settled `created` by now, so the task can be examined without waiting.
        auto task = created.GetTask();
        if (task.IsCompletedSuccessfully())
            result.SetResult(task.Result().user);
        else
            result.SetError(task.Error());
    });
    return result.GetTask();
}

// Keeps the refresh token and only draws a new id token, so nothing is written and the same token
// can be used again until its session is removed.
Task<AuthSession> EmbeddedAccounts::Refresh(std::string refreshToken)
{
    TaskSource<AuthSession> result;
    _worker->Post([core = _core, refreshToken = std::move(refreshToken), result]() mutable {
        const char* code = nullptr;
        AccountRow row;
        TaskError error;
        if (!core->OnStore([&](SqliteConnection& connection) { row = core->AccountOfToken(connection, refreshToken, code); }, error))
            return void(result.SetError(error));
        if (code)
            return void(result.SetError(AuthError(code)));
        AuthSession session;
        session.user = UserOf(row.account);
        session.refreshToken = refreshToken;
        session.idToken = RandomToken();
        result.SetResult(std::move(session));
    });
    return result.GetTask();
}

// Decides by the refresh token, since id tokens are not stored and cannot be looked up. The user
// returned is read from the database and may be newer than the one in `session`.
Task<AuthUser> EmbeddedAccounts::Lookup(AuthSession session)
{
    TaskSource<AuthUser> result;
    _worker->Post([core = _core, session = std::move(session), result]() mutable {
        const char* code = nullptr;
        AccountRow row;
        TaskError error;
        if (!core->OnStore([&](SqliteConnection& connection) { row = core->AccountOfToken(connection, session.refreshToken, code); }, error))
            return void(result.SetError(error));
        // The caller asked about a session, not for a refresh, so an unknown token is reported as
        // an invalid id token.
        if (code == AuthErrors::InvalidRefreshToken)
            code = AuthErrors::InvalidIdToken;
        // The token must belong to the user that the session names; a session put together from
        // two accounts is refused.
        if (!code && row.account.id != session.user.userId)
            code = AuthErrors::InvalidIdToken;
        if (code)
            return void(result.SetError(AuthError(code)));
        result.SetResult(UserOf(row.account));
    });
    return result.GetTask();
}

// Changes the name of the account that the session's refresh token belongs to, and returns the
// session with the same tokens and the user as now stored. A disabled account is refused by
// AccountOfToken.
Task<AuthSession> EmbeddedAccounts::UpdateDisplayName(AuthSession session, std::string displayName)
{
    TaskSource<AuthSession> result;
    _worker->Post([core = _core, session = std::move(session), displayName = std::move(displayName), result]() mutable {
        if (auto problem = DisplayNameProblem(displayName); !problem.empty())
            return void(result.SetError(AuthError(problem.c_str())));
        const char* code = nullptr;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                auto row = core->AccountOfToken(connection, session.refreshToken, code);
                if (code)
                    return;
                auto update = connection.Prepare("UPDATE accounts SET displayName = ?2 WHERE id = ?1");
                if (!update || !update->Bind(1, row.account.id).Bind(2, displayName).Run()) {
                    code = AuthErrors::InternalError;
                    return;
                }
                row.account.displayName = displayName;
                session.user = UserOf(row.account);
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        // Translated as in Lookup.
        if (code == AuthErrors::InvalidRefreshToken)
            code = AuthErrors::InvalidIdToken;
        if (code)
            return void(result.SetError(AuthError(code)));
        result.SetResult(std::move(session));
    });
    return result.GetTask();
}

// Sends nothing itself: it writes an outbox entry and a reset code that points to it, and Outbox
// lists the two together.
Task<> EmbeddedAccounts::SendPasswordReset(std::string email)
{
    TaskSource<> result;
    _worker->Post([core = _core, email = std::move(email), result]() mutable {
        if (auto problem = EmailProblem(email); !problem.empty())
            return void(result.SetError(AuthError(problem.c_str())));
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                auto row = ReadAccount(connection, "emailKey", EmailKey(email));
                // An unknown address ends here and the task still succeeds, so the caller cannot
                // learn from it whether the address has an account.
                if (!row.found)
                    return;
                auto now = NowMilliseconds();
                std::string outboxId;
                auto insert = connection.Prepare("INSERT INTO outbox (kind, email, createdAt) VALUES ('PASSWORD_RESET', ?1, ?2)");
                auto code = connection.Prepare("INSERT INTO resetCodes (code, accountId, outboxId, createdAt) VALUES (?1, ?2, ?3, ?4)");
                // The order in this chain matters: last_insert_rowid has to be asked after the
                // outbox insert and before the resetCodes insert, which would replace it. The
                // entry uses the address as the account has it, not as it was typed in the
                // request.
                bool stored = connection.Execute("BEGIN IMMEDIATE") && insert && insert->Bind(1, row.account.email).Bind(2, now).Run()
                    && connection.QueryText("SELECT last_insert_rowid()", outboxId) && code
                    && code->Bind(1, RandomToken()).Bind(2, row.account.id).Bind(3, static_cast<std::int64_t>(std::stoll(outboxId))).Bind(4, now).Run();
                if (!stored)
                    Log::Error("A password-reset request could not be written to the outbox: " + connection.LastError());
                connection.Execute(stored ? "COMMIT" : "ROLLBACK");
                // The oldest entries make room beyond the cap.
                auto trim = connection.Prepare("DELETE FROM outbox WHERE id <= (SELECT id FROM outbox ORDER BY id DESC LIMIT 1 OFFSET ?1)");
                if (trim)
                    trim->Bind(1, static_cast<std::int64_t>(MaxOutboxEntries)).Run();
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        result.SetResult();
    });
    return result.GetTask();
}

// With an empty new password it only checks the code and returns the account's address, changing
// nothing and leaving the code usable. Otherwise it sets the password, which also ends the
// account's sessions.
Task<std::string> EmbeddedAccounts::ResetPassword(std::string code, std::string newPassword)
{
    TaskSource<std::string> result;
    _hashing->Post([core = _core, code = std::move(code), newPassword = std::move(newPassword), result]() mutable {
        std::string hash;
        auto problem = newPassword.empty() ? std::string() : PasswordProblem(newPassword);
        bool hashed = newPassword.empty() || (problem.empty() && HashPassword(newPassword, hash));
        // Comes before the first return, so the password is overwritten on the failing paths as
        // well.
        sodium_memzero(newPassword.data(), newPassword.size());
        if (!problem.empty())
            return void(result.SetError(AuthError(problem.c_str())));
        if (!hashed)
            return void(result.SetError(AuthError(AuthErrors::InternalError)));
        const char* failure = nullptr;
        std::string email;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                std::string accountId;
                std::int64_t createdAt = 0;
                auto find = connection.Prepare("SELECT accountId, createdAt FROM resetCodes WHERE code = ?1");
                if (find && find->Bind(1, code).Step()) {
                    accountId = find->ColumnText(0);
                    createdAt = find->ColumnInteger(1);
                }
                if (find)
                    find->Reset();
                // An unknown code and a code whose account has been deleted get the same answer.
                auto row = accountId.empty() ? AccountRow {} : ReadAccount(connection, "id", accountId);
                if (!row.found) {
                    failure = AuthErrors::InvalidOobCode;
                    return;
                }
                // The age is taken from the time of the request. A code exactly as old as the
                // lifetime is still accepted.
                if (NowMilliseconds() - createdAt > ResetCodeLifetimeMilliseconds) {
                    failure = AuthErrors::ExpiredOobCode;
                    return;
                }
                email = row.account.email;
                // Empty only when no new password was given, as a failed hash has already returned
                // above.
                if (hash.empty())
                    return;
                // Every code of the account is used up with the one that set the password.
                auto update = connection.Prepare("UPDATE accounts SET passwordHash = ?2 WHERE id = ?1");
                // Removing the sessions makes every device sign in again with the new password.
                auto revoke = connection.Prepare("DELETE FROM sessions WHERE accountId = ?1");
                auto use = connection.Prepare("DELETE FROM resetCodes WHERE accountId = ?1");
                bool stored = connection.Execute("BEGIN IMMEDIATE") && update && update->Bind(1, accountId).Bind(2, hash).Run() && revoke
                    && revoke->Bind(1, accountId).Run() && use && use->Bind(1, accountId).Run();
                connection.Execute(stored ? "COMMIT" : "ROLLBACK");
                if (!stored)
                    failure = AuthErrors::InternalError;
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        if (failure)
            return void(result.SetError(AuthError(failure)));
        result.SetResult(std::move(email));
    });
    return result.GetTask();
}

// Ends only the session of this token; others of the same account stay. There is no task to wait
// for, but a Refresh called afterwards runs behind this on the same thread and so finds the
// session gone.
void EmbeddedAccounts::SignOut(AuthSession session)
{
    _worker->Post([core = _core, token = std::move(session.refreshToken)] {
        TaskError error;
        core->OnStore(
            [&](SqliteConnection& connection) {
                auto hash = TokenHash(token);
                auto remove = connection.Prepare("DELETE FROM sessions WHERE tokenHash = ?1");
                if (remove)
                    remove->BindBlob(1, hash.data(), hash.size()).Run();
            },
            error);
    });
}

// Oldest account first, with the id settling ties so that the order is stable. Anonymous accounts
// are included with an empty address. `photoUrl` is left empty here; FindAccount and
// FindAccountByEmail fill it in.
Task<std::vector<EmbeddedAccounts::Account>> EmbeddedAccounts::ListAccounts()
{
    TaskSource<std::vector<Account>> result;
    _worker->Post([core = _core, result]() mutable {
        std::vector<Account> accounts;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                auto statement = connection.Prepare("SELECT id, email, displayName, disabled, createdAt, lastLoginAt FROM accounts ORDER BY createdAt, id");
                while (statement && statement->Step())
                    accounts.push_back({ statement->ColumnText(0), statement->ColumnText(1), statement->ColumnText(2), statement->ColumnInteger(3) != 0,
                        statement->ColumnInteger(4), statement->ColumnInteger(5), {} });
                if (statement)
                    statement->Reset();
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        result.SetResult(std::move(accounts));
    });
    return result.GetTask();
}

// The entries, oldest first, each with its reset code while that can still be used.
Task<std::vector<EmbeddedAccounts::OutboxEntry>> EmbeddedAccounts::Outbox()
{
    TaskSource<std::vector<OutboxEntry>> result;
    _worker->Post([core = _core, result]() mutable {
        std::vector<OutboxEntry> entries;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                // The age test belongs to the join and not to a WHERE clause: an entry whose code
                // has expired or been used up is still listed, with an empty code, where a WHERE
                // would drop it.
                auto statement = connection.Prepare("SELECT outbox.id, kind, email, outbox.createdAt, coalesce(code, '') FROM outbox "
                                                    "LEFT JOIN resetCodes ON resetCodes.outboxId = outbox.id AND resetCodes.createdAt > ?1 ORDER BY outbox.id");
                if (statement)
                    statement->Bind(1, NowMilliseconds() - ResetCodeLifetimeMilliseconds);
                while (statement && statement->Step())
                    entries.push_back({ statement->ColumnInteger(0), statement->ColumnText(1), statement->ColumnText(2), statement->ColumnInteger(3), statement->ColumnText(4) });
                if (statement)
                    statement->Reset();
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        result.SetResult(std::move(entries));
    });
    return result.GetTask();
}

// Finds disabled accounts too, and reports a missing one as UserNotFound.
Task<EmbeddedAccounts::Account> EmbeddedAccounts::FindAccount(std::string accountId)
{
    TaskSource<Account> result;
    _worker->Post([core = _core, accountId = std::move(accountId), result]() mutable {
        AccountRow row;
        TaskError error;
        if (!core->OnStore([&](SqliteConnection& connection) { row = ReadAccount(connection, "id", accountId); }, error))
            return void(result.SetError(error));
        if (!row.found)
            return void(result.SetError(AuthError(AuthErrors::UserNotFound)));
        result.SetResult(row.account);
    });
    return result.GetTask();
}

Task<EmbeddedAccounts::Account> EmbeddedAccounts::FindAccountByEmail(std::string email)
{
    TaskSource<Account> result;
    // The key is folded on the caller's thread before posting. The form of the address is not
    // checked; a malformed one simply matches no account.
    _worker->Post([core = _core, key = EmailKey(email), result]() mutable {
        AccountRow row;
        TaskError error;
        if (!core->OnStore([&](SqliteConnection& connection) { row = ReadAccount(connection, "emailKey", key); }, error))
            return void(result.SetError(error));
        if (!row.found)
            return void(result.SetError(AuthError(AuthErrors::UserNotFound)));
        result.SetResult(row.account);
    });
    return result.GetTask();
}

// Works by account id without a session, so unlike UpdateDisplayName it also changes disabled
// accounts.
Task<AuthUser> EmbeddedAccounts::SetDisplayName(std::string accountId, std::string displayName)
{
    TaskSource<AuthUser> result;
    _worker->Post([core = _core, accountId = std::move(accountId), displayName = std::move(displayName), result]() mutable {
        AccountRow row;
        bool stored = false;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                row = ReadAccount(connection, "id", accountId);
                auto update = connection.Prepare("UPDATE accounts SET displayName = ?2 WHERE id = ?1");
                // A missing account stops the chain before the update; `row.found` is then looked
                // at before `stored` to give the more exact error.
                stored = row.found && update && update->Bind(1, accountId).Bind(2, displayName).Run();
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        if (!row.found)
            return void(result.SetError(AuthError(AuthErrors::UserNotFound)));
        if (!stored)
            return void(result.SetError(AuthError(AuthErrors::InternalError)));
        // The row was read before the update, so the new name is put in by hand to spare a second
        // read.
        row.account.displayName = displayName;
        result.SetResult(UserOf(row.account));
    });
    return result.GetTask();
}

// An empty address removes the photo. The row is deleted and not blanked, and ReadAccount reads a
// missing row as an empty string. The size limit is in bytes.
Task<> EmbeddedAccounts::SetPhotoUrl(std::string accountId, std::string photoUrl)
{
    TaskSource<> result;
    _worker->Post([core = _core, accountId = std::move(accountId), photoUrl = std::move(photoUrl), result]() mutable {
        if (!Utf8::IsValid(photoUrl) || photoUrl.size() > MaxPhotoUrlBytes)
            return void(result.SetError(AuthError(AuthErrors::InvalidPhotoUrl)));
        bool found = false, stored = false;
        TaskError error;
        bool ran = core->OnStore(
            [&](SqliteConnection& connection) {
                // Looked up first so that no photo row is written for an id without an account.
                found = ReadAccount(connection, "id", accountId).found;
                auto write = connection.Prepare(photoUrl.empty() ? "DELETE FROM accountPhotos WHERE id = ?1"
                                                                 : "INSERT OR REPLACE INTO accountPhotos (id, photoUrl) VALUES (?1, ?2)");
                // Only the insert has a second parameter; the delete has no place to bind it to.
                if (found && write && !photoUrl.empty())
                    write->Bind(2, photoUrl);
                stored = found && write && write->Bind(1, accountId).Run();
            },
            error);
        if (!ran)
            return void(result.SetError(error));
        if (!found)
            return void(result.SetError(AuthError(AuthErrors::UserNotFound)));
        if (!stored)
            return void(result.SetError(AuthError(AuthErrors::InternalError)));
        result.SetResult();
    });
    return result.GetTask();
}

// Sets a password without asking for the old one and ends all sessions of the account. The hash is
// made before ChangeAccount opens its transaction, so the write lock is held only for two short
// statements.
Task<> EmbeddedAccounts::SetPassword(std::string accountId, std::string password)
{
    TaskSource<> result;
    _hashing->Post([core = _core, accountId = std::move(accountId), password = std::move(password), result]() mutable {
        auto problem = PasswordProblem(password);
        std::string hash;
        bool hashed = problem.empty() && HashPassword(password, hash);
        // Overwritten before any return, as in ResetPassword; from here on only the hash is
        // needed.
        sodium_memzero(password.data(), password.size());
        if (!problem.empty())
            return void(result.SetError(AuthError(problem.c_str())));
        if (!hashed)
            return void(result.SetError(AuthError(AuthErrors::InternalError)));
        core->ChangeAccount(accountId, result, [&](SqliteConnection& connection) {
            auto update = connection.Prepare("UPDATE accounts SET passwordHash = ?2 WHERE id = ?1");
            auto revoke = connection.Prepare("DELETE FROM sessions WHERE accountId = ?1");
            // Both statements have to succeed, or ChangeAccount rolls back: a new password never
            // leaves the old sessions in place.
            return update && update->Bind(1, accountId).Bind(2, hash).Run() && revoke && revoke->Bind(1, accountId).Run();
        });
    });
    return result.GetTask();
}

}
