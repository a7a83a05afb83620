#include "server/DatabaseService.h"

#include "platform/backend/DatabaseError.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/PushKeyGenerator.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "platform/json/JsonWriter.h"
#include "server/AccessRules.h"
#include "server/IdTokens.h"
#include "server/QueryReader.h"
#include "server/RefusalLog.h"
#include "server/RequestJson.h"
#include "server/RequestTarget.h"
#include "server/ServerLimits.h"
#include "server/ServerValues.h"
#include "server/StreamHub.h"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

namespace Server {
namespace {
using Platform::DatabaseError;
using Platform::Json;

constexpr const char* permissionDenied = "Permission denied";
constexpr const char* invalidJson = "Invalid data; couldn't parse JSON object, array, or value.";

void Answer(Exchange& exchange, unsigned status, std::string_view error) { exchange.Respond({ status, ServerLimits::ErrorBody(error) }); }

// Takes the path without its leading slash and puts it back for the log, so `users/a` is logged as
// `/users/a`; callers that still hold the raw target cut the first character off.
void Refuse(Exchange& exchange, unsigned status, std::string_view requestClass, const ServerRequest& request, std::string_view path, std::string_view error)
{
    RefusalLog::Refused(requestClass, request.method, "/" + std::string(path), error);
    Answer(exchange, status, error);
}

// The status and text a failed write answers with.
std::pair<unsigned, std::string> FailureOf(const Platform::TaskError& error)
{
    if (error.code == DatabaseError::PermissionDenied)
        return { 401, permissionDenied };
    if (error.code == DatabaseError::InvalidJson)
        return { 400, invalidJson };
    if (error.code == DatabaseError::InvalidPath || error.code == DatabaseError::InvalidData || error.code == DatabaseError::ValueTooLarge
        || error.code == DatabaseError::InvalidQuery)
        return { 400, error.message };
    if (error.code == DatabaseError::StoreUnavailable)
        return { 503, error.message };
    return { 500, error.message };
}

// Shows one level of the tree without copying what lies below: `{"a":{"x":1},"b":2}` gives
// `{"a":true,"b":true}`, a leaf gives its own value and a missing node gives null.
Json ShallowValue(const Platform::TreeNode* node)
{
    if (!node)
        return nullptr;
    if (node->IsLeaf())
        return node->leaf;
    Json result = Json::object();
    for (const auto& [key, child] : node->children)
        Platform::QueryOrdering::AppendChild(result, key, true);
    return result;
}
}

// The tokens and the hub are kept as references, so both must outlive the service.
DatabaseService::DatabaseService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, StreamHub& hub, boost::asio::any_io_executor executor)
    : _store(std::move(store))
    , _tokens(tokens)
    , _hub(hub)
    , _executor(std::move(executor))
{
}

bool DatabaseService::Authenticate(const ServerRequest& request, const RequestTarget& target, Caller& caller, Exchange& exchange) const
{
    const std::string* token = target.Field("auth");
    if (!token || token->empty()) {
        Refuse(exchange, 401, "unauthenticated", request, target.path.substr(1), permissionDenied);
        return false;
    }
    auto checked = _tokens.Verify(*token, IdTokens::NowSeconds());
    if (checked.verdict == IdTokens::Verdict::Malformed) {
        Refuse(exchange, 401, "unauthenticated", request, target.path.substr(1), "Could not parse auth token.");
        return false;
    }
    if (checked.verdict == IdTokens::Verdict::Expired) {
        Refuse(exchange, 401, "unauthenticated", request, target.path.substr(1), "Auth token is expired");
        return false;
    }
    caller.userId = checked.claims.userId;
    // Only event streams use this time. With an expiry of 1000 and a leeway of 60, the stream
    // would end at 1060.
    caller.expiresAt = checked.claims.expiresAt + IdTokens::LeewaySeconds;
    return true;
}

void DatabaseService::Handle(const ServerRequest& request, const RequestTarget& target, std::shared_ptr<Exchange> exchange)
{
    Caller caller;
    if (!Authenticate(request, target, caller, *exchange))
        return;
    std::string path;
    // Cuts off the five characters of ".json": "/users/a.json" becomes "/users/a" and "/.json"
    // becomes "/". A shorter path would make the subtraction wrap around, hence the precondition
    // in the header.
    auto raw = std::string_view(target.path).substr(0, target.path.size() - 5);
    if (auto problem = Platform::DatabasePath::Normalize(raw, path); !problem.empty())
        return Refuse(*exchange, 400, "malformed", request, raw.substr(raw.empty() ? 0 : 1), problem);
    DatabaseQuery query;
    if (auto problem = QueryReader::Read(target, query); !problem.empty())
        return Refuse(*exchange, 400, "malformed", request, path, problem);
    if (request.method == "GET")
        return Read(request, std::move(path), query, std::move(caller), std::move(exchange));
    if (request.method == "PUT" || request.method == "PATCH" || request.method == "POST" || request.method == "DELETE") {
        // `shallow` is held outside `params`, so it needs its own test; `silent` is the one option
        // a write takes over.
        if (!query.params.IsDefault() || query.shallow)
            return Refuse(*exchange, 400, "malformed", request, path, "Query parameters are only allowed on reads.");
        return Write(request, std::move(path), query.silent, std::move(caller), std::move(exchange));
    }
    Refuse(*exchange, 405, "malformed", request, path, "The method is not supported; use GET, PUT, PATCH, POST or DELETE.");
}

void DatabaseService::Read(const ServerRequest& request, std::string path, const DatabaseQuery& query, Caller caller, std::shared_ptr<Exchange> exchange)
{
    if (request.wantsEvents) {
        if (query.shallow)
            return Refuse(*exchange, 400, "malformed", request, path, "shallow cannot be used with a stream.");
        // Must come before Open: both the stream's start and its events are posted to the
        // connection, which drops events that arrive before it is streaming.
        exchange->BeginEvents(caller.expiresAt);
        _hub.Open(std::move(path), query.params, std::move(caller.userId), std::move(exchange));
        return;
    }
    // The callback copies the request, whose reference may be gone by then, and uses `_executor`
    // through `this`, so the service must outlive pending calls.
    _store->Inspect([this, request, path = std::move(path), query, caller = std::move(caller), exchange = std::move(exchange)](
                        const Platform::MemoryTree* tree, const Platform::TaskError* openError) {
        if (!tree)
            return Answer(*exchange, 503, openError ? openError->message : "The store is unavailable.");
        if (!AccessRules::MayRead(*tree, caller.userId, path))
            return Refuse(*exchange, 401, "forbidden", request, path, permissionDenied);
        // Whatever is taken from the tree must be complete before this callback returns; the
        // posted task gets only this shared value and never touches the tree.
        std::shared_ptr<const Json> value;
        if (query.shallow)
            value = std::make_shared<const Json>(ShallowValue(tree->Find(path)));
        else
            value = tree->Window(path, query.params);
        // Encoding a large value must not hold up the store's thread.
        boost::asio::post(_executor, [exchange, value = std::move(value)] {
            // `replace` puts a substitute character where a string is not valid UTF-8; the default
            // handler would throw here. A null pointer is answered as JSON null.
            exchange->Respond({ 200, value ? value->dump(-1, ' ', false, Json::error_handler_t::replace) : "null" });
        });
    });
}

void DatabaseService::Write(const ServerRequest& request, std::string path, bool silent, Caller caller, std::shared_ptr<Exchange> exchange)
{
    Json value;
    std::string answer;
    if (request.method == "DELETE") {
        answer = "null";
    } else if (!RequestJson::Read(request.body, value)) {
        return Refuse(*exchange, 400, "malformed", request, path, invalidJson);
    } else {
        // The body as read, not as sent: a key given twice is stored once.
        answer = Platform::JsonWriter::Write(value);
    }
    auto kind = Platform::EmbeddedStore::WriteKind::Set;
    if (request.method == "PATCH") {
        if (!value.is_object())
            return Refuse(*exchange, 400, "malformed", request, path, invalidJson);
        kind = Platform::EmbeddedStore::WriteKind::UpdateJson;
    } else if (request.method == "POST") {
        auto key = Platform::PushKeyGenerator::Shared().Next();
        path = Platform::DatabasePath::Join(path, key);
        answer = Json { { "name", key } }.dump();
    }
    if (Platform::DatabasePath::Depth(path) > Platform::DatabasePath::MaxDepth)
        return Refuse(*exchange, 400, "malformed", request, path, "The path is deeper than 31 levels.");
    auto guard = [userId = caller.userId](const Platform::MemoryTree& tree, const Platform::EmbeddedStore::WriteList& writes) -> std::optional<Platform::TaskError> {
        if (AccessRules::MayWrite(tree, userId, writes))
            return std::nullopt;
        return Platform::TaskError { DatabaseError::PermissionDenied, permissionDenied };
    };
    auto completion = [exchange, silent, answer = std::move(answer), method = request.method, path](const Platform::TaskError* error) mutable {
        if (!error)
            return exchange->Respond(silent ? ServerResponse { 204, {}, {} } : ServerResponse { 200, std::move(answer) });
        auto [status, text] = FailureOf(*error);
        RefusalLog::Refused(status == 401 ? "forbidden" : status == 400 ? "malformed" : "failed", method, "/" + path, text);
        Answer(*exchange, status, text);
    };
    // Server values ({".sv":…}) become what they stand for against the tree as the
    // write finds it.
    auto resolve = [kind](const Platform::MemoryTree& tree, const std::string& at, Json& written) { return ServerValues::ResolveWrite(kind, tree, at, written); };
    _store->WriteGuarded(kind, path, std::move(value), std::move(guard), std::move(completion), std::move(resolve));
}

}
