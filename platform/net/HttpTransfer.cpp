/*
 * Runs one HTTP request at a time on the calling thread over a libcurl handle that is kept between
 * requests. Perform validates the request, attaches the cancellation token, sets up the handle and
 * blocks in curl_easy_perform, while the static callbacks of Exchange collect the headers and
 * either store the body or pass it to the stream handlers. A callback can only make libcurl stop,
 * so it leaves a flag in the Exchange, and Perform reads the flags afterwards to choose the
 * outcome. The list of open sockets is shared with cancelling threads and guarded by _socketMutex.
 */
#include "platform/net/HttpTransfer.h"

#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {
namespace {
// The characters HTTP allows in a header name.
bool IsTokenCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Also strips the line ending, because libcurl passes each header line with its CR LF still
// attached.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Loopback addresses never go through a proxy, whatever the environment says.
const std::string& NoProxyList()
{
    // Built on the first call and kept, so later changes to the environment have no effect. The
    // lower-case variable wins unless it is unset or empty.
    static const std::string list = [] {
        const char* configured = std::getenv("no_proxy");
        if (!configured || !*configured)
            configured = std::getenv("NO_PROXY");
        std::string value = configured ? configured : "";
        // libcurl understands "*" (no proxy for any host) only when it stands alone, so nothing
        // may be appended to it.
        if (value == "*")
            return value;
        if (!value.empty())
            value += ",";
        return value + "localhost,127.0.0.1,::1";
    }();
    return list;
}

// Owns the list that libcurl merely points to, so it has to stay alive until the transfer is over.
struct HeaderList {
    curl_slist* list { nullptr };
    ~HeaderList() { curl_slist_free_all(list); }
    void Append(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

void Fail(TaskSource<HttpResponse>& outcome, std::string_view code, std::string message)
{
    outcome.SetError({ std::string(code), std::move(message) });
}
}

// The state of one Perform call. It lives on that call's stack, and the callbacks reach it through
// the pointer given to libcurl.
struct HttpTransfer::Exchange {
    HttpTransfer* transfer { nullptr };
    CURL* curl { nullptr };
    const HttpRequest* request { nullptr };
    HttpCancellation* cancellation { nullptr };
    const HttpStreamHandlers* stream { nullptr };
    HttpResponse response;
    bool headersAnnounced { false };
    bool tooLarge { false };
    bool handlerFailed { false };
    std::string handlerMessage;

    bool Cancelled() const { return cancellation && cancellation->IsCancelled(); }

    // Keeps exceptions from unwinding through libcurl's C frames, catching them here and keeping
    // the message for Perform. False tells the caller to stop the transfer.
    template <class Work>
    bool RunHandler(Work&& work)
    {
        try {
            work();
            return true;
        } catch (const std::exception& error) {
            handlerMessage = error.what();
        } catch (...) {
            handlerMessage = "unknown exception";
        }
        Log::Exception("An HTTP stream handler failed for " + request->url + ": " + handlerMessage);
        handlerFailed = true;
        return false;
    }

    // Calls onHeaders at most once; later calls only report whether a handler has failed. It waits
    // for the first body bytes or the end of the transfer, since until then a redirect or an
    // interim response could still replace the headers.
    bool AnnounceHeaders()
    {
        if (headersAnnounced)
            return !handlerFailed;
        headersAnnounced = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        if (stream && stream->onHeaders)
            return RunHandler([&] { stream->onHeaders(response.status, response.headers); });
        return true;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto& exchange = *static_cast<Exchange*>(self);
        size_t bytes = size * count;
        std::string_view line(data, bytes);
        // A new status line starts a new response (a redirect or an interim 100).
        if (line.starts_with("HTTP/")) {
            exchange.response.headers.Clear();
            return bytes;
        }
        auto colon = line.find(':');
        // Skips lines without a field name, such as the blank line that ends the headers. The full
        // count is returned even so, because any other number would make libcurl abort.
        if (colon == std::string_view::npos || colon == 0)
            return bytes;
        exchange.response.headers.Add(std::string(Trimmed(line.substr(0, colon))), std::string(Trimmed(line.substr(colon + 1))));
        return bytes;
    }

    // Returning 0 for a piece of body makes libcurl give up with a write error; handlerFailed or
    // tooLarge then tells Perform the real reason.
    static size_t OnWrite(char* data, size_t size, size_t count, void* self)
    {
        auto& exchange = *static_cast<Exchange*>(self);
        size_t bytes = size * count;
        if (exchange.stream) {
            if (!exchange.AnnounceHeaders())
                return 0;
            if (exchange.stream->onChunk && !exchange.RunHandler([&] { exchange.stream->onChunk(std::string_view(data, bytes)); }))
                return 0;
            return bytes;
        }
        // Checked before appending, so the stored body never grows past the limit; a body of
        // exactly maxResponseBytes is still accepted.
        if (exchange.response.body.size() + bytes > exchange.request->maxResponseBytes) {
            exchange.tooLarge = true;
            return 0;
        }
        exchange.response.body.append(data, bytes);
        return bytes;
    }

    // A non-zero result aborts the transfer. This catches a cancellation while there is no socket
    // to shut down, for instance during the name lookup.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Exchange*>(self)->Cancelled() ? 1 : 0;
    }

    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
    {
        auto& transfer = *static_cast<HttpTransfer*>(self);
        // Close-on-exec keeps connections out of programs started meanwhile (the browser).
        int socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket < 0)
            return CURL_SOCKET_BAD;
        // Registering the socket and checking the token happen under the lock ShutDownSockets
        // takes, so it sees either no socket or a registered one.
        std::lock_guard lock(transfer._socketMutex);
        transfer._sockets.push_back(socket);
        // A cancellation that came before this socket existed could not shut it down.
        if (transfer._activeCancellation && transfer._activeCancellation->IsCancelled())
            ::shutdown(socket, SHUT_RDWR);
        return socket;
    }

    static int OnCloseSocket(void* self, curl_socket_t socket)
    {
        auto& transfer = *static_cast<HttpTransfer*>(self);
        std::lock_guard lock(transfer._socketMutex);
        // Removed before closing and under the same lock: once closed, the number may be given to
        // an unrelated file, which ShutDownSockets would then hit.
        std::erase(transfer._sockets, socket);
        return ::close(socket);
    }
};

HttpTransfer::HttpTransfer()
{
    Http::GlobalInit();
    // May yield null, which Perform reports as a network error.
    _curl = curl_easy_init();
}

HttpTransfer::~HttpTransfer()
{
    // Cleaning up closes connections kept for reuse, which calls OnCloseSocket on this object, so
    // it must run while _sockets and _socketMutex still exist.
    if (_curl)
        curl_easy_cleanup(static_cast<CURL*>(_curl));
}

// Called to wake a transfer blocked on another thread. It only shuts the sockets down; libcurl
// still owns them, notices the end and closes them through OnCloseSocket.
void HttpTransfer::ShutDownSockets()
{
    std::lock_guard lock(_socketMutex);
    for (int socket : _sockets)
        ::shutdown(socket, SHUT_RDWR);
}

// Returns the problem as text, or an empty string when the request may be sent. Methods must be in
// capitals, so "get" is refused.
std::string HttpTransfer::Validate(const HttpRequest& request)
{
    auto url = Url::Parse(request.url);
    if (!url || !url->IsWeb())
        return "Only http and https addresses can be requested: \"" + request.url + "\".";
    if (request.method.empty() || !std::all_of(request.method.begin(), request.method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return "The HTTP method \"" + request.method + "\" is not valid.";
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenCharacter))
            return "The HTTP header name \"" + name + "\" is not valid.";
        // The explicit length of 3 keeps the NUL in the set; without it the view would end before
        // that character. A line break in a value would start another header line.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return "The value of the HTTP header \"" + name + "\" contains a line break.";
    }
    return {};
}

// Blocks until the exchange is over, so the returned task has already ended.
Task<HttpResponse> HttpTransfer::Perform(const HttpRequest& request, HttpCancellation* cancellation, const HttpStreamHandlers* stream)
{
    TaskSource<HttpResponse> outcome;
    Perform(request, outcome, cancellation, stream);
    return outcome.GetTask();
}

void HttpTransfer::Perform(const HttpRequest& request, TaskSource<HttpResponse>& outcome, HttpCancellation* cancellation,
    const HttpStreamHandlers* stream)
{
    if (auto problem = Validate(request); !problem.empty())
        return Fail(outcome, invalidRequestError, problem);
    auto* curl = static_cast<CURL*>(_curl);
    if (!curl)
        return Fail(outcome, networkError, "libcurl could not be initialised.");
    // From here to Detach there must be no early return, or the token would keep pointing at this
    // transfer.
    if (cancellation && !cancellation->Attach(this)) {
        outcome.SetCancelled();
        return;
    }
    _activeCancellation = cancellation;

    Exchange exchange;
    exchange.transfer = this;
    exchange.curl = curl;
    exchange.request = &request;
    exchange.cancellation = cancellation;
    exchange.stream = stream;

    char errorText[CURL_ERROR_SIZE] = {};
    // Clears the previous request's options but keeps its open connections for reuse. It has to
    // come before every option set below.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for time-outs, which would not be safe with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, Http::UserAgent().c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, NoProxyList().c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    // Zero switches the limit off, as streams need.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    if (!request.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    if (request.idleTimeout.count() > 0) {
        // Fewer than 1 byte per second for idleTimeout seconds ends the transfer with libcurl's
        // time-out code, reported below as timeoutError.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.idleTimeout.count()));
    }

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Exchange::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    // The socket callbacks get the transfer and not the Exchange, because a connection kept for
    // reuse may be closed long after this call's Exchange is gone.
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Exchange::OnOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Exchange::OnCloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);

    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // Setting only the method name to HEAD would leave libcurl waiting for a body that never
        // comes.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // POST, PUT and PATCH send a body even when it is empty, so that a length of 0 is stated;
        // a DELETE without a body sends none.
        if (!request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
            // The size is given because the body may contain NUL bytes. libcurl does not copy the
            // data, so the request must stay unchanged until the transfer ends.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    HeaderList headers;
    // "Name;" is libcurl's way to send a header with an empty value; "Name:" would remove the
    // header instead.
    for (const auto& [name, value] : request.headers)
        headers.Append(value.empty() ? name + ";" : name + ": " + value);
    // Without this libcurl waits up to a second for "100 Continue" before larger bodies.
    headers.Append("Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    CURLcode result = curl_easy_perform(curl);
    // The buffer and the handlers die with this frame; the handle outlives it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    _activeCancellation = nullptr;
    if (cancellation)
        cancellation->Detach();

    // The order of these checks matters. A cancelled transfer usually shows up as a network error
    // and a stopped callback as a write error, so the specific causes are tested before the
    // libcurl result.
    if (exchange.Cancelled()) {
        outcome.SetCancelled();
        return;
    }
    if (exchange.handlerFailed)
        return Fail(outcome, handlerError, "A stream handler failed: " + exchange.handlerMessage);
    if (exchange.tooLarge)
        return Fail(outcome, tooLargeError,
            "The response from " + request.url + " is larger than " + std::to_string(request.maxResponseBytes) + " bytes.");
    if (result != CURLE_OK) {
        // libcurl does not always fill the buffer; its general text for the code stands in then.
        std::string detail = errorText[0] ? errorText : curl_easy_strerror(result);
        auto code = result == CURLE_OPERATION_TIMEDOUT ? timeoutError : networkError;
        return Fail(outcome, code, "Request to " + request.url + " failed: " + detail);
    }
    // A response without a body, such as a 204, never reached OnWrite, so its headers are
    // announced here.
    if (stream && !exchange.AnnounceHeaders())
        return Fail(outcome, handlerError, "A stream handler failed: " + exchange.handlerMessage);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    // For a stream the body is empty here, since the pieces went to onChunk.
    outcome.SetResult(std::move(exchange.response));
}

}
