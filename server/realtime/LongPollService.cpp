/*
 * Routes the requests of the long-polling transport: a start makes a session and enters it in a
 * table by id, and a later poll is looked up there, checked against its password and handed to
 * that session. Requests may come on several threads, so one mutex guards each access to the
 * table, while each session does its own work on a strand. A session leaves the table through the
 * callback it is given at creation, which leads to Forget.
 */
#include "server/realtime/LongPollService.h"

#include "server/ServerLimits.h"
#include "server/http/RefusalLog.h"
#include "server/http/RequestTarget.h"

#include <boost/asio/strand.hpp>

#include <algorithm>

namespace Server {
namespace {
// The page's callbacks are named after this number; anything else could run as script.
bool IsCallbackNumber(const std::string* text)
{
    return text && !text->empty() && text->size() <= 12 && std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
}
}

LongPollService::LongPollService(RealtimeSession::Services services, boost::asio::any_io_executor executor)
    : _services(std::move(services))
    , _executor(std::move(executor))
{
}

std::size_t LongPollService::Count() const
{
    std::lock_guard lock(_lock);
    return _sessions.size();
}

std::shared_ptr<LongPollSession> LongPollService::Find(const std::string& sessionId) const
{
    std::lock_guard lock(_lock);
    auto found = _sessions.find(sessionId);
    return found == _sessions.end() ? nullptr : found->second;
}

void LongPollService::Forget(const std::string& sessionId)
{
    // Declared before the lock and so destroyed after it: if the table held the last reference,
    // the session's destructor runs with the mutex free.
    std::shared_ptr<LongPollSession> ended;
    std::lock_guard lock(_lock);
    if (auto found = _sessions.find(sessionId); found != _sessions.end()) {
        ended = std::move(found->second);
        _sessions.erase(found);
    }
}

void LongPollService::Handle(const ServerRequest& request, const RequestTarget& target, std::shared_ptr<Exchange> exchange)
{
    if (request.method != "GET")
        return exchange->Respond({ 405, ServerLimits::ErrorBody("Long polling takes GET requests only.") });
    if (target.Field("start"))
        return StartSession(request, target, std::move(exchange));
    if (target.Field("dframe"))
        return exchange->Respond({ 200, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>", "text/html; charset=utf-8" });
    const std::string* id = target.Field("id");
    const std::string* password = target.Field("pw");
    // An unknown id and a wrong password get the same 404, so the answer does not tell which ids
    // exist.
    auto session = id && password ? Find(*id) : nullptr;
    if (!session || !session->HasPassword(*password)) {
        RefusalLog::Refused("unknown", "GET", "/.lp", "no such long-polling session");
        return exchange->Respond({ 404, ServerLimits::ErrorBody("There is no such long-polling session; start a new one.") });
    }
    session->Poll(target, std::move(exchange));
}

void LongPollService::StartSession(const ServerRequest& request, const RequestTarget& target, std::shared_ptr<Exchange> exchange)
{
    const std::string* callback = target.Field("cb");
    if (!IsCallbackNumber(callback)) {
        RefusalLog::Refused("malformed", "GET", "/.lp", "the callback is not a number");
        return exchange->Respond({ 400, ServerLimits::ErrorBody("A long-polling start needs a numeric cb.") });
    }
    // The callback keeps a plain `this`, so the service must outlive the sessions it makes.
    auto session
        = LongPollSession::Create(_services, boost::asio::make_strand(_executor), *callback, request.connection, [this](const std::string& id) { Forget(id); });
    {
        // The count and the insertion share one lock, so two starts at once cannot both take the
        // last place.
        std::lock_guard lock(_lock);
        if (_sessions.size() >= ServerLimits::MaxLongPollSessions) {
            RefusalLog::Refused("busy", "GET", "/.lp", "too many long-polling sessions");
            return exchange->Respond({ 503, ServerLimits::ErrorBody("The server has too many long-polling sessions; try again later.") });
        }
        _sessions.emplace(session->Id(), session);
    }
    // Started after it is in the table: the client may poll as soon as it has the id from this
    // answer.
    session->Start(request.Header("host"), std::move(exchange));
}

}
