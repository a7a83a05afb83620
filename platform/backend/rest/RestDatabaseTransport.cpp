/*
 * Reads, writes and watches the tree over HTTP. Reads and writes are checked, queued on one worker
 * and sent in turn by Exchange, which adds the token and repeats a request once when the token has
 * expired. Subscriptions take another path: each distinct path and query has one RestStream,
 * shared by its sinks and guarded by the streams mutex. Streams and requests use the same context
 * of address, CA file and token source. Closing cancels the running request, lets the worker
 * drain, then stops and joins the streams.
 */
#include "platform/backend/rest/RestDatabaseTransport.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/TreeValue.h"
#include "platform/backend/WorkerThread.h"
#include "platform/backend/rest/RestErrors.h"
#include "platform/backend/rest/RestJson.h"
#include "platform/backend/rest/RestTokenSource.h"
#include "platform/json/JsonWriter.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Platform {
namespace {
constexpr std::string_view invalidJsonText = "Invalid data; couldn't parse JSON object, array, or value.";

TaskError Refusal(const char* code, std::string message) { return { code, std::move(message) }; }

std::string StreamKey(const std::string& path, const QueryParams& params) { return path + "?" + params.Identity(); }

// Sorted segment by segment, a location comes right before the ones below it, so
// comparing neighbours finds every overlap.
std::optional<TaskError> OverlapError(const std::vector<std::string>& paths)
{
    // Plain text order would not do: "a-b" sorts between "a" and "a/b" and would hide their
    // overlap, while by segments "a" and "a/b" are neighbours. The views point into `paths`, which
    // must stay unchanged meanwhile.
    std::vector<std::vector<std::string_view>> sorted;
    sorted.reserve(paths.size());
    for (const auto& path : paths)
        sorted.push_back(DatabasePath::Segments(path));
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const auto& above = sorted[i - 1];
        const auto& below = sorted[i];
        // Equal paths count as an overlap too. The size test comes first because std::equal reads
        // as many segments from `below` as `above` has.
        if (above.size() <= below.size() && std::equal(above.begin(), above.end(), below.begin()))
            return Refusal(DatabaseError::InvalidData, "The update paths overlap.");
    }
    return std::nullopt;
}

// Checks one path of a multi-path update below `base`; on success `normalized` is it.
std::optional<TaskError> UpdatePath(const std::string& base, const std::string& relative, std::string& normalized)
{
    if (auto error = DatabasePath::Normalize(relative, normalized); !error.empty())
        return Refusal(DatabaseError::InvalidPath, "The update path \"" + relative.substr(0, 200) + "\" is refused: " + error);
    if (normalized.empty())
        return Refusal(DatabaseError::InvalidPath, "An update path must name a location below the reference.");
    // Depth is counted from the root, not from the base: a base 30 levels deep with a path of two
    // keys makes 32 and is refused. The messages quote at most 200 bytes of the path.
    if (DatabasePath::Depth(DatabasePath::Join(base, normalized)) > DatabasePath::MaxDepth)
        return Refusal(DatabaseError::InvalidPath, "The update path \"" + relative.substr(0, 200) + "\" is deeper than 31 levels.");
    return std::nullopt;
}

// Checks the paths of a multi-path update; on success `body` is its JSON object.
std::optional<TaskError> UpdateBody(const std::string& base, const DatabaseUpdate& updates, std::string& body)
{
    std::vector<std::string> paths;
    paths.reserve(updates.size());
    std::size_t bytes = 0;
    body = "{";
    for (const auto& [relative, value] : updates) {
        std::string normalized;
        if (auto error = UpdatePath(base, relative, normalized))
            return error;
        if (const auto* text = std::get_if<std::string>(&value.Value()); text && text->size() > TreeValue::MaxStringBytes)
            return Refusal(DatabaseError::ValueTooLarge, "A text value is longer than 10 MB.");
        auto valueText = value.ToJsonText();
        // Adds up the value texts alone; names and punctuation do not count towards the limit.
        bytes += valueText.size();
        // A size above 1 means that something follows the opening brace, so a comma is due.
        if (body.size() > 1)
            body += ",";
        body += JsonWriter::Quoted(normalized) + ":" + valueText;
        paths.push_back(std::move(normalized));
    }
    body += "}";
    if (bytes > RestDatabaseTransport::MaxWriteBytes)
        return Refusal(DatabaseError::ValueTooLarge, "The update is larger than 256 MB.");
    // Checked last, on the normalised paths, so two spellings of one location are caught as well.
    return OverlapError(paths);
}
}

RestDatabaseTransport::RestDatabaseTransport(const BackendOptions& options, std::shared_ptr<RestTokenSource> tokens, RestStream::Settings settings)
    : _context(std::make_shared<const RestStream::Context>(RestStream::Context { RestAddress(options), options.caFile, std::move(tokens), settings }))
    , _transfer(std::make_unique<HttpTransfer>())
    , _worker(std::make_unique<WorkerThread>("rest-database"))
{
}

RestDatabaseTransport::~RestDatabaseTransport()
{
    // Set before the cancel, so that when the worker moves on from the cancelled request, the
    // queued ones find the flag in Exchange and end without being sent.
    _stopping = true;
    {
        std::lock_guard lock(_cancellationMutex);
        if (_running)
            _running->Cancel();
    }
    // Requests still queued end as disconnected; the worker finishes before the
    // transfer it uses goes away.
    _worker.reset();
    // The streams are collected under the lock but joined after it is released, so a stream thread
    // that still needs the mutex can finish. Stopping them all before the first join lets them
    // wind down side by side.
    std::vector<std::shared_ptr<RestStream>> streams;
    {
        std::lock_guard lock(_streamsMutex);
        for (auto& [key, stream] : _streams)
            streams.push_back(stream);
        for (auto& stream : _stopped)
            streams.push_back(stream);
        _streams.clear();
        _subscriptions.clear();
        _stopped.clear();
    }
    for (auto& stream : streams)
        stream->Stop();
    for (auto& stream : streams)
        stream->Join();
}

// Sends one request on the worker's thread and blocks until it is answered. An HTTP error status
// still counts as a completed exchange, so callers must check IsSuccess; the task fails when there
// is no token, no connection or the transport is closing.
Task<HttpResponse> RestDatabaseTransport::Exchange(const std::string& method, const std::string& path, std::vector<Url::QueryField> query, const std::string& body)
{
    std::string refused;
    for (int attempt = 0;; ++attempt) {
        if (_stopping)
            return Task<HttpResponse>::FromError({ DatabaseError::Disconnected, "The database was closed before the request was sent." });
        // `refused` is empty on the first attempt. On the second it names the token the server
        // turned down, so that the source can tell it from a newer one.
        auto token = _context->tokens->Token(refused);
        if (!token.IsCompletedSuccessfully()) {
            const auto& error = token.Error();
            // Failing to reach the token service is reported as a network error; any other token
            // failure means the request has no valid identity and becomes a permission error.
            bool unreachable = error.code == AuthErrors::NetworkError;
            return Task<HttpResponse>::FromError({ unreachable ? DatabaseError::NetworkError : DatabaseError::PermissionDenied, error.message });
        }
        // Copied for each attempt, since the token is appended to it; a repeat would otherwise
        // carry two `auth` fields.
        auto fields = query;
        if (!token.Result().empty())
            fields.emplace_back("auth", token.Result());
        HttpRequest request;
        request.method = method;
        request.url = _context->address.Location(path, fields);
        request.body = body;
        request.caFile = _context->caFile;
        request.maxResponseBytes = MaxWriteBytes;
        if (!body.empty())
            request.headers.Add("Content-Type", "application/json");
        // Shared with the destructor, which may cancel from another thread while Perform blocks
        // here. The mutex covers just the pointer, so the destructor can take it during the
        // transfer.
        auto cancellation = std::make_shared<HttpCancellation>();
        {
            std::lock_guard lock(_cancellationMutex);
            _running = cancellation;
        }
        auto sent = _transfer->Perform(request, cancellation.get());
        {
            std::lock_guard lock(_cancellationMutex);
            _running.reset();
        }
        if (sent.IsCanceled())
            return Task<HttpResponse>::FromError({ DatabaseError::Disconnected, "The database was closed before the request ended." });
        if (!sent.IsCompletedSuccessfully())
            return Task<HttpResponse>::FromError(RestErrors::DatabaseUnreachable(sent.Error()));
        // An expired token on attempt 0 leads to attempt 1 with a new one. If that is refused as
        // well, the response is returned and the caller turns it into an error.
        if (attempt == 0 && RestErrors::IsExpiredToken(sent.Result())) {
            refused = token.Result();
            continue;
        }
        return sent;
    }
}

Task<DataSnapshot> RestDatabaseTransport::Get(std::string path, QueryParams params)
{
    TaskSource<DataSnapshot> source;
    _worker->Post([this, path = std::move(path), params = std::move(params), source]() mutable {
        auto sent = Exchange("GET", path, RestAddress::QueryFields(params), {});
        if (!sent.IsCompletedSuccessfully())
            return (void)source.SetError(sent.Error());
        const auto& response = sent.Result();
        if (!response.IsSuccess())
            return (void)source.SetError(RestErrors::Database(response));
        auto value = RestJson::Parse(response.body);
        if (!value)
            return (void)source.SetError(Refusal(DatabaseError::InternalError, "The database answered with a value that is not JSON."));
        // The value is normalised at its own depth, so levels inside it are counted from the root
        // of the tree.
        if (auto error = TreeValue::Normalize(*value, DatabasePath::Depth(path)))
            return (void)source.SetError(Refusal(DatabaseError::InternalError, "The database answered with a value the tree cannot hold: " + error->message));
        // The query is applied again here, so the order and the window of the snapshot come from
        // QueryOrdering and not from the order of names in the answer.
        source.SetResult(DataSnapshot(std::string(DatabasePath::LastKey(path)), QueryOrdering::Apply(&*value, params)));
    });
    return source.GetTask();
}

Task<> RestDatabaseTransport::Write(std::string method, std::string path, std::string body)
{
    TaskSource<> source;
    _worker->Post([this, method = std::move(method), path = std::move(path), body = std::move(body), source]() mutable {
        // Asks the server not to send the written value back, as the status is all that is used.
        auto sent = Exchange(method, path, { { "print", "silent" } }, body);
        if (!sent.IsCompletedSuccessfully())
            return (void)source.SetError(sent.Error());
        if (!sent.Result().IsSuccess())
            return (void)source.SetError(RestErrors::Database(sent.Result()));
        source.SetResult();
    });
    return source.GetTask();
}

// Checks the value on the caller's thread, so a refused one comes back as a finished task and
// nothing is queued. The size is tested before parsing, to spare the work on oversized text.
Task<> RestDatabaseTransport::Set(std::string path, std::string jsonText)
{
    if (jsonText.size() > MaxWriteBytes)
        return Task<>::FromError(Refusal(DatabaseError::ValueTooLarge, "The value is larger than 256 MB."));
    // Starts as null, so blank text skips the parser and, like a value that is null after
    // normalising, is sent as a DELETE.
    Json value;
    if (jsonText.find_first_not_of(" \t\r\n") != std::string::npos) {
        auto parsed = RestJson::Parse(jsonText);
        if (!parsed)
            return Task<>::FromError(Refusal(DatabaseError::InvalidJson, std::string(invalidJsonText)));
        value = std::move(*parsed);
    }
    if (auto error = TreeValue::Normalize(value, DatabasePath::Depth(path)))
        return Task<>::FromError(Refusal(error->code.c_str(), error->message));
    if (value.is_null())
        return Write("DELETE", std::move(path), {});
    return Write("PUT", std::move(path), JsonWriter::Write(value));
}

Task<> RestDatabaseTransport::Update(std::string path, DatabaseUpdate updates)
{
    std::string body;
    if (auto error = UpdateBody(path, updates, body))
        return Task<>::FromError(std::move(*error));
    // Tested after the checks; an empty update has nothing to write and succeeds without a
    // request.
    if (updates.empty())
        return Task<>::Completed();
    return Write("PATCH", std::move(path), std::move(body));
}

// Follows the rules of Update for paths, but starts from JSON text, so values may be nested and
// each is normalised at the depth where it will land.
Task<> RestDatabaseTransport::UpdateJson(std::string path, std::string jsonObjectText)
{
    if (jsonObjectText.size() > MaxWriteBytes)
        return Task<>::FromError(Refusal(DatabaseError::ValueTooLarge, "The update is larger than 256 MB."));
    auto object = RestJson::Parse(jsonObjectText);
    if (!object)
        return Task<>::FromError(Refusal(DatabaseError::InvalidJson, std::string(invalidJsonText)));
    if (!object->is_object())
        return Task<>::FromError(Refusal(DatabaseError::InvalidData, "An update must be a JSON object of paths and values."));
    Json body = Json::object();
    std::vector<std::string> paths;
    for (auto it = object->begin(); it != object->end(); ++it) {
        std::string normalized;
        if (auto error = UpdatePath(path, it.key(), normalized))
            return Task<>::FromError(std::move(*error));
        Json value = std::move(it.value());
        if (auto error = TreeValue::Normalize(value, DatabasePath::Depth(DatabasePath::Join(path, normalized))))
            return Task<>::FromError(Refusal(error->code.c_str(), error->message));
        // Two names that normalise to one path both enter `paths`, so OverlapError refuses them
        // before this body is sent. The path is moved away last because this call still needs it.
        QueryOrdering::AppendChild(body, normalized, std::move(value));
        paths.push_back(std::move(normalized));
    }
    if (auto error = OverlapError(paths))
        return Task<>::FromError(std::move(*error));
    if (paths.empty())
        return Task<>::Completed();
    return Write("PATCH", std::move(path), JsonWriter::Write(body));
}

// An ended stream leaves the map so that the next subscriber gets a new one; subscriptions may
// hold it until they are removed. Stopped streams are joined once they have ended, so the wait
// under the mutex does not depend on a live connection.
void RestDatabaseTransport::ForgetEndedStreams()
{
    // Called with the streams mutex held.
    std::erase_if(_streams, [](const auto& entry) { return entry.second->HasEnded(); });
    std::erase_if(_stopped, [](const auto& stream) {
        if (!stream->HasEnded())
            return false;
        stream->Join();
        return true;
    });
}

std::uint64_t RestDatabaseTransport::Subscribe(std::string path, QueryParams params, WindowSink sink)
{
    std::lock_guard lock(_streamsMutex);
    ForgetEndedStreams();
    auto id = _nextSubscription++;
    auto key = StreamKey(path, params);
    auto found = _streams.find(key);
    // AddSink can refuse although the stream was found, and then a new stream replaces it under
    // the same key. The sink is passed as a copy because it is needed again in that case.
    if (found != _streams.end() && found->second->AddSink(id, sink)) {
        _subscriptions.emplace(id, found->second);
        return id;
    }
    auto stream = std::make_shared<RestStream>(_context, std::move(path), std::move(params));
    // Added before Start, so the stream has a receiver from its first event.
    stream->AddSink(id, std::move(sink));
    _streams[key] = stream;
    _subscriptions.emplace(id, stream);
    stream->Start();
    return id;
}

void RestDatabaseTransport::Unsubscribe(std::uint64_t subscription)
{
    std::lock_guard lock(_streamsMutex);
    auto found = _subscriptions.find(subscription);
    if (found == _subscriptions.end())
        return;
    auto stream = found->second;
    _subscriptions.erase(found);
    // A false answer leaves the stream running for its other sinks.
    if (!stream->RemoveSink(subscription))
        return;
    // Looked up by pointer rather than by key, since a newer stream may have taken the key.
    for (auto it = _streams.begin(); it != _streams.end(); ++it) {
        if (it->second == stream) {
            _streams.erase(it);
            break;
        }
    }
    stream->Stop();
    // Stopped but not waited for: the stream is kept here until ForgetEndedStreams or the
    // destructor joins it.
    _stopped.push_back(std::move(stream));
    ForgetEndedStreams();
}

int RestDatabaseTransport::StreamCount()
{
    std::lock_guard lock(_streamsMutex);
    // Ended streams are dropped first, and stopped ones are not in this map. Subscriptions sharing
    // a stream count once.
    ForgetEndedStreams();
    return static_cast<int>(_streams.size());
}

}
