#pragma once
// The realtime tree over REST: reads and writes as HTTP requests, listeners as
// Server-Sent Events streams (see RestStream).
//
// Requests run one after another on one thread of this transport, over one kept-alive
// connection, so writes reach the server in the order they were made and a read sees
// the writes made before it. Each request carries the signed-in account's ID token;
// a request refused for an expired token is sent again once with a fresh one. Values
// are checked against the tree's rules before anything is sent, and what the server
// sends back is checked the same way before anyone sees it.
#include "platform/backend/BackendOptions.h"
#include "platform/backend/DatabaseTransport.h"
#include "platform/backend/rest/RestStream.h"
#include "platform/net/HttpResponse.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {

class HttpCancellation;
class HttpTransfer;
class RestTokenSource;
class WorkerThread;

class RestDatabaseTransport : public DatabaseTransport {
public:
    // A write's JSON text may not be longer than this.
    static constexpr std::size_t MaxWriteBytes = 256u * 1024 * 1024;

    RestDatabaseTransport(const BackendOptions& options, std::shared_ptr<RestTokenSource> tokens, RestStream::Settings settings = {});
    ~RestDatabaseTransport() override;

    Task<DataSnapshot> Get(std::string path, QueryParams params) override;
    Task<> Set(std::string path, std::string jsonText) override;
    Task<> Update(std::string path, DatabaseUpdate updates) override;
    // A multi-path update given as a JSON object of relative paths and values of any
    // kind (objects too), with the rules of Update. For tools that take the update as
    // text.
    Task<> UpdateJson(std::string path, std::string jsonObjectText);
    std::uint64_t Subscribe(std::string path, QueryParams params, WindowSink sink) override;
    void Unsubscribe(std::uint64_t subscription) override;

    // Streams open now: one per listened location and query.
    int StreamCount();

private:
    // Sends one request on the transport's thread: the response, or the error that
    // stands for no answer or a refused token.
    Task<HttpResponse> Exchange(const std::string& method, const std::string& path, std::vector<Url::QueryField> query, const std::string& body);
    Task<> Write(std::string method, std::string path, std::string body);
    void ForgetEndedStreams();

    std::shared_ptr<const RestStream::Context> _context;
    std::atomic<bool> _stopping { false };
    std::mutex _cancellationMutex;
    std::shared_ptr<HttpCancellation> _running;
    std::unique_ptr<HttpTransfer> _transfer;
    std::unique_ptr<WorkerThread> _worker;

    std::mutex _streamsMutex;
    std::map<std::string, std::shared_ptr<RestStream>> _streams;
    std::map<std::uint64_t, std::shared_ptr<RestStream>> _subscriptions;
    std::vector<std::shared_ptr<RestStream>> _stopped;
    std::uint64_t _nextSubscription { 1 };
};

}
