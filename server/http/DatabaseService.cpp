/*
 * Turns one HTTP request on a ".json" path into a read, an event stream or a write of the store,
 * and answers it through the exchange. Handle checks the token, then the path, the query and the
 * method, and hands over to Read or Write; a check that fails answers at once and ends the
 * request. The access rules are judged later, in callbacks the store runs against its tree, so
 * those callbacks own copies of what they need from the request. A write's callbacks share one
 * Outcome, which carries what the store found to the code that answers.
 */
#include "server/http/DatabaseService.h"

#include "platform/backend/DatabaseError.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/PushKeyGenerator.h"
#include "platform/backend/TreeValue.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "platform/json/JsonWriter.h"
#include "server/ServerLimits.h"
#include "server/ServerValues.h"
#include "server/http/QueryReader.h"
#include "server/http/RefusalLog.h"
#include "server/http/RequestJson.h"
#include "server/http/RequestTarget.h"
#include "server/http/StreamHub.h"
#include "server/identity/IdTokens.h"
#include "server/realtime/SdkHash.h"
#include "server/rules/AccessRules.h"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

namespace Server {
namespace {
using Platform::DatabaseError;
using Platform::Json;

constexpr const char* permissionDenied = "Permission denied";
constexpr const char* invalidJson = "Invalid data; couldn't parse JSON object, array, or value.";

void Answer(Exchange& exchange, unsigned status, std::string_view error) { exchange.Respond({ status, ServerLimits::ErrorBody(error) }); }

// Takes the path without its leading slash, because the log line puts one in front.
void Refuse(Exchange& exchange, unsigned status, std::string_view requestClass, const ServerRequest& request, std::string_view path, std::string_view error)
{
    RefusalLog::Refused(requestClass, request.method, "/" + std::string(path), error);
    Answer(exchange, status, error);
}

// The status and text a failed write answers with.
std::pair<unsigned, std::string> FailureOf(const Platform::TaskError& error)
{
    // The client gets the fixed text here, while the other refusals below pass on the store's own
    // message.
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

constexpr const char* nullEtag = "null_etag";
constexpr const char* etagMismatch = "etag_mismatch";

std::string EtagOf(const Platform::TreeNode* node)
{
    // An absent value has an empty hash, which could not be sent as a usable ETag, so it gets a
    // name of its own. A client can then send "null_etag" in If-Match to write only where nothing
    // is stored.
    auto hash = SdkHash::Of(node);
    return hash.empty() ? nullEtag : hash;
}

std::string EtagOf(const Json& value)
{
    auto hash = SdkHash::Of(value);
    return hash.empty() ? nullEtag : hash;
}

bool WantsEtag(const ServerRequest& request) { return request.Header("x-firebase-etag") == "true"; }

// The answer to a read, shaped as the query asks.
ServerResponse ReadAnswer(const DatabaseQuery& query, std::shared_ptr<const Json> value)
{
    if (query.silent)
        return { 204, {}, {} };
    std::string text = "null";
    if (value) {
        const Json* shown = value.get();
        Json withArrays;
        // The value is shared and const, so arrays are rebuilt in a copy, and the copy is made
        // only when there is an array to rebuild. Export and shallow answers keep the stored form.
        if (!query.exportFormat && !query.shallow && Platform::TreeValue::ContainsArrays(*value)) {
            withArrays = *value;
            Platform::TreeValue::MakeArrays(withArrays);
            shown = &withArrays;
        }
        // With the replace handler, bytes that are not valid UTF-8 become replacement characters
        // instead of making dump throw.
        text = query.pretty ? shown->dump(2, ' ', false, Json::error_handler_t::replace) : Platform::JsonWriter::Write(*shown);
    }
    ServerResponse response { 200, std::move(text) };
    if (!query.callback.empty()) {
        // With the callback "cb", the body {"a":1} becomes cb({"a":1}); which is a script and no
        // longer JSON, hence the other content type.
        response.body = query.callback + "(" + response.body + ");";
        response.contentType = "application/javascript; charset=utf-8";
    }
    if (!query.download.empty())
        response.headers.push_back({ "Content-Disposition", "attachment; filename=\"" + query.download + "\"" });
    return response;
}

Json ShallowValue(const Platform::TreeNode* node)
{
    if (!node)
        return nullptr;
    if (node->IsLeaf())
        return node->leaf;
    // Each child is shown as true whatever it holds: {"a":{"b":1},"c":2} gives
    // {"a":true,"c":true}. A leaf has no children to shorten and was returned whole above.
    Json result = Json::object();
    for (const auto& [key, child] : node->children)
        Platform::QueryOrdering::AppendChild(result, key, true);
    return result;
}
}

DatabaseService::DatabaseService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, StreamHub& hub, boost::asio::any_io_executor executor)
    : _store(std::move(store))
    , _tokens(tokens)
    , _hub(hub)
    , _executor(std::move(executor))
{
}

// When this returns false the exchange has already been answered, so the caller must only return.
// The caller's fields are filled in only on success.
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
    // This is the time at which an event stream is ended, so a stream outlives the token's own
    // expiry by the leeway.
    caller.expiresAt = checked.claims.expiresAt + IdTokens::LeewaySeconds;
    return true;
}

void DatabaseService::Handle(const ServerRequest& request, const RequestTarget& target, std::shared_ptr<Exchange> exchange)
{
    Caller caller;
    if (!Authenticate(request, target, caller, *exchange))
        return;
    std::string path;
    // Cuts the five characters of ".json", so "/a/b.json" becomes "/a/b". This relies on the
    // target ending that way; a shorter path would make the length wrap around.
    auto raw = std::string_view(target.path).substr(0, target.path.size() - 5);
    if (auto problem = Platform::DatabasePath::Normalize(raw, path); !problem.empty())
        return Refuse(*exchange, 400, "malformed", request, raw.substr(raw.empty() ? 0 : 1), problem);
    DatabaseQuery query;
    if (auto problem = QueryReader::Read(target, query); !problem.empty())
        return Refuse(*exchange, 400, "malformed", request, path, problem);
    std::string method = request.method;
    // The query field wins over the header, and neither is looked at unless the request is a POST.
    // From here on the local method counts, not request.method, so an overridden POST meets the
    // same checks as a real PUT, PATCH or DELETE.
    if (auto override = !query.methodOverride.empty() ? std::string_view(query.methodOverride) : request.Header("x-http-method-override");
        method == "POST" && !override.empty()) {
        if (override != "PUT" && override != "PATCH" && override != "DELETE")
            return Refuse(*exchange, 400, "malformed", request, path, "X-HTTP-Method-Override must be PUT, PATCH or DELETE.");
        method = std::string(override);
    }
    bool conditional = !request.Header("if-match").empty();
    if (method == "GET") {
        if (conditional)
            return Refuse(*exchange, 400, "malformed", request, path, "if-match is for PUT and DELETE only.");
        return Read(request, std::move(path), query, std::move(caller), std::move(exchange));
    }
    if (method == "PUT" || method == "PATCH" || method == "POST" || method == "DELETE") {
        // Filters, ordering and shallow shape an answer and have no meaning for a write, so they
        // are refused rather than ignored.
        if (!query.params.IsDefault() || query.shallow)
            return Refuse(*exchange, 400, "malformed", request, path, "Query parameters are only allowed on reads.");
        if (conditional && method != "PUT" && method != "DELETE")
            return Refuse(*exchange, 400, "malformed", request, path, "if-match is for PUT and DELETE only.");
        // This limit comes from the query and is checked before the body is parsed.
        if (request.body.size() > query.writeSizeLimit)
            return Refuse(*exchange, 400, "malformed", request, path, QueryReader::WriteTooBig);
        return Write(request, method, std::move(path), query, std::move(caller), std::move(exchange));
    }
    Refuse(*exchange, 405, "malformed", request, path, "The method is not supported; use GET, PUT, PATCH, POST or DELETE.");
}

void DatabaseService::Read(const ServerRequest& request, std::string path, const DatabaseQuery& query, Caller caller, std::shared_ptr<Exchange> exchange)
{
    if (request.wantsEvents) {
        if (query.shallow)
            return Refuse(*exchange, 400, "malformed", request, path, "shallow cannot be used with a stream.");
        // BeginEvents must come before Open. Both it and the hub's events are posted to the
        // connection's strand, which keeps their order, and an event that arrived before the
        // stream had begun would be dropped.
        exchange->BeginEvents(caller.expiresAt);
        _hub.Open(std::move(path), query.params, std::move(caller.userId), std::move(exchange));
        return;
    }
    // The request is captured by copy, since the callback may run after the caller's request is
    // gone. A null tree means that the store could not be opened.
    _store->Inspect([this, request, path = std::move(path), query, caller = std::move(caller), exchange = std::move(exchange)](
                        const Platform::MemoryTree* tree, const Platform::TaskError* openError) {
        if (!tree)
            return Answer(*exchange, 503, openError ? openError->message : "The store is unavailable.");
        // The rules are judged before anything is read, so a refused caller learns nothing about
        // whether the path holds a value.
        if (!AccessRules::MayRead(*tree, caller.userId, path))
            return Refuse(*exchange, 401, "forbidden", request, path, permissionDenied);
        std::shared_ptr<const Json> value;
        if (query.shallow)
            value = std::make_shared<const Json>(ShallowValue(tree->Find(path)));
        else
            value = tree->Window(path, query.params);
        // The ETag covers the whole value at the path, even when the query narrows what is shown,
        // because If-Match on a later write is compared with the whole value. It is hashed here
        // because the tree may only be used inside this callback.
        std::string etag = WantsEtag(request) ? EtagOf(tree->Find(path)) : std::string();
        // Encoding a large value must not hold up the store's thread.
        boost::asio::post(_executor, [exchange, query, value = std::move(value), etag = std::move(etag)] {
            auto response = ReadAnswer(query, value);
            if (!etag.empty())
                response.headers.push_back({ "ETag", etag });
            exchange->Respond(std::move(response));
        });
    });
}

void DatabaseService::Write(const ServerRequest& request, const std::string& method, std::string path, const DatabaseQuery& query, Caller caller,
    std::shared_ptr<Exchange> exchange)
{
    // A DELETE never reads its body: the value stays null, and setting null removes what is there.
    Json value;
    if (method != "DELETE" && !RequestJson::Read(request.body, value))
        return Refuse(*exchange, 400, "malformed", request, path, invalidJson);
    auto kind = Platform::EmbeddedStore::WriteKind::Set;
    std::optional<std::string> pushedKey;
    if (method == "PATCH") {
        if (!value.is_object())
            return Refuse(*exchange, 400, "malformed", request, path, invalidJson);
        kind = Platform::EmbeddedStore::WriteKind::UpdateJson;
    } else if (method == "POST") {
        // The new key is joined before the depth check below, so it counts as a level: a POST to a
        // path already at MaxDepth is refused.
        pushedKey = Platform::PushKeyGenerator::Shared().Next();
        path = Platform::DatabasePath::Join(path, *pushedKey);
    }
    if (Platform::DatabasePath::Depth(path) > Platform::DatabasePath::MaxDepth)
        return Refuse(*exchange, 400, "malformed", request, path, "The path is deeper than 31 levels.");
    // Judges the write against the tree it is about to change, not one seen earlier. It captures
    // the user id alone, because the rest of the caller is not needed.
    auto guard = [userId = caller.userId](const Platform::MemoryTree& tree, const Platform::EmbeddedStore::WriteList& writes) -> std::optional<Platform::TaskError> {
        if (AccessRules::MayWrite(tree, userId, writes))
            return std::nullopt;
        return Platform::TaskError { DatabaseError::PermissionDenied, permissionDenied };
    };
    // What the store's thread found: the value written when server values were
    // filled in (else the answer is the body as sent), and with ETags the one before
    // and after.
    struct Outcome {
        std::optional<Json> resolved;
        std::string etag;
        Json current;
    };
    // Shared by resolve, which fills it in, and completion, which reads it.
    auto outcome = std::make_shared<Outcome>();
    // A plain text search, cheaper than walking the value. It also matches a body that has ".sv"
    // only as a string value; the answer is then written from the resolved value, which costs a
    // copy.
    bool serverValues = request.body.find("\".sv\"") != std::string::npos;
    auto resolve = [outcome, serverValues, merge = kind == Platform::EmbeddedStore::WriteKind::UpdateJson, ifMatch = std::string(request.Header("if-match")),
                       wantsEtag = WantsEtag(request) && method != "PATCH"](
                       const Platform::MemoryTree& tree, const std::string& at, Json& written) -> std::optional<Platform::TaskError> {
        // The comparison is made in the store's callback, against the tree the write meets. On a
        // mismatch the current value and its ETag are kept, so that the 412 lets the client retry
        // without another read.
        if (!ifMatch.empty()) {
            const auto* node = tree.Find(at);
            if (auto etag = EtagOf(node); etag != ifMatch) {
                outcome->etag = std::move(etag);
                outcome->current = node ? Platform::MemoryTree::ToJson(*node) : Json(nullptr);
                return Platform::TaskError { etagMismatch, "The value changed since its ETag was read." };
            }
        }
        // Read once, so that one write is resolved against a single time.
        auto now = ServerValues::NowMilliseconds();
        if (auto error = merge ? ServerValues::ResolveUpdate(tree, at, written, now) : ServerValues::ResolveSet(tree, at, written, now))
            return Platform::TaskError { error->code, error->message };
        if (serverValues)
            outcome->resolved = written;
        if (wantsEtag) {
            // The hash must match the one a later read computes from the tree, so it is taken from
            // a normalized copy. The value being written is left as it is.
            Json stored = written;
            Platform::TreeValue::Normalize(stored, Platform::DatabasePath::Depth(at));
            outcome->etag = EtagOf(stored);
        }
        return std::nullopt;
    };
    // The body as read, not as sent: a key given twice is stored once.
    std::string body = method == "DELETE" ? "null" : pushedKey ? Platform::JsonWriter::Write(Json { { "name", *pushedKey } })
                                                               : Platform::JsonWriter::Write(value);
    // Called with null on success. For a POST the captured path already includes the new key, so a
    // refusal is logged under the full path.
    auto completion = [exchange, outcome, body = std::move(body), silent = query.silent, method, path](const Platform::TaskError* error) mutable {
        if (error && error->code == etagMismatch) {
            ServerResponse response { 412, Platform::JsonWriter::Write(outcome->current) };
            response.headers.push_back({ "ETag", outcome->etag });
            return exchange->Respond(std::move(response));
        }
        if (!error) {
            ServerResponse response { 204, {}, {} };
            // A POST answers with its new key even when server values were filled in; a PUT or
            // PATCH then answers with the filled-in value. A silent write keeps the 204 but still
            // gets its ETag below.
            if (!silent && outcome->resolved && method != "POST")
                response = ServerResponse { 200, Platform::JsonWriter::Write(*outcome->resolved) };
            else if (!silent)
                response = ServerResponse { 200, std::move(body) };
            if (!outcome->etag.empty())
                response.headers.push_back({ "ETag", outcome->etag });
            return exchange->Respond(std::move(response));
        }
        auto [status, text] = FailureOf(*error);
        RefusalLog::Refused(status == 401 ? "forbidden" : status == 400 ? "malformed"
                                                                        : "failed",
            method, "/" + path, text);
        Answer(*exchange, status, text);
    };
    _store->WriteGuarded(kind, path, std::move(value), std::move(guard), std::move(completion), std::move(resolve));
}

}
