/*
 * Serves one page of a recorded match to an administrator. Handle runs the cheap checks first
 * (method, then ID token), asks on the store's thread whether the account is an administrator, and
 * posts Answer to the executor for the file work. The exchange travels along through both hops and
 * is answered once, at whichever step ends the call. Both callbacks hold a bare `this`, so the
 * service must outlive the calls under way.
 */
#include "server/http/TimelineService.h"
#include "platform/json/JsonWriter.h"

#include "platform/backend/embedded/EmbeddedStore.h"
#include "record/TimelineJson.h"
#include "server/ServerLimits.h"
#include "server/http/RefusalLog.h"
#include "server/http/RequestTarget.h"
#include "server/http/ServerExchange.h"
#include "server/identity/IdTokens.h"
#include "server/rules/AccessRules.h"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>
#include <optional>

namespace Server {
namespace {
constexpr std::string_view prefix = "/quorvane/v1/matches/";
constexpr std::string_view suffix = "/timeline";

// A query field as a whole number: `otherwise` when absent, none when malformed.
std::optional<std::int64_t> NumberField(const RequestTarget& target, std::string_view name, std::int64_t otherwise)
{
    const std::string* text = target.Field(name);
    if (!text)
        return otherwise;
    std::int64_t value = 0;
    // The whole text must be used up: "10x" and an empty field ("limit=") give none, which Answer
    // turns into 400 instead of falling back to the default.
    auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (problem != std::errc {} || end != text->data() + text->size())
        return std::nullopt;
    return value;
}
}

TimelineService::TimelineService(
    std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, std::string timelineFile, boost::asio::any_io_executor executor)
    : _store(std::move(store))
    , _tokens(tokens)
    , _timelineFile(std::move(timelineFile))
    , _executor(std::move(executor))
{
}

std::string TimelineService::MatchOf(std::string_view path)
{
    // The prefix ends and the suffix begins with a slash, so "/quorvane/v1/matches/timeline" (29
    // characters) matches both while sharing one. The length test (21 + 9 = 30) refuses it and
    // keeps the subtraction below from wrapping.
    if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() <= prefix.size() + suffix.size())
        return {};
    auto matchId = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    return matchId.find('/') == std::string_view::npos ? std::string(matchId) : std::string {};
}

void TimelineService::Handle(const ServerRequest& request, const RequestTarget& target, std::string matchId, std::shared_ptr<Exchange> exchange)
{
    if (request.method != "GET") {
        RefusalLog::Refused("timeline", request.method, target.path, "only GET is served");
        return exchange->Respond({ 405, ServerLimits::ErrorBody("A timeline can only be read (GET).") });
    }
    const std::string* token = target.Field("auth");
    // A missing `auth` becomes an empty token, which Verify calls malformed, so it takes the same
    // 401 as an expired one.
    auto checked = _tokens.Verify(token ? *token : std::string_view {}, IdTokens::NowSeconds());
    if (checked.verdict != IdTokens::Verdict::Valid) {
        RefusalLog::Refused("unauthenticated", request.method, target.path, "no valid ID token");
        return exchange->Respond({ 401, ServerLimits::ErrorBody("Permission denied") });
    }
    // The callback runs after this method may have returned, so it owns copies of the target and
    // the method.
    _store->Inspect([this, userId = checked.claims.userId, target = RequestTarget(target), matchId = std::move(matchId), method = request.method,
                        exchange = std::move(exchange)](const Platform::MemoryTree* tree, const Platform::TaskError*) mutable {
        // Without a tree the rights cannot be checked, and the call is refused like that of an
        // ordinary account.
        if (!tree || !AccessRules::IsAdministrator(*tree, userId)) {
            RefusalLog::Refused("denied", method, target.path, "timelines are for administrators");
            return exchange->Respond({ 403, ServerLimits::ErrorBody("Permission denied") });
        }
        // The file is read on the server's threads, never on the store's.
        boost::asio::post(_executor, [this, target = std::move(target), matchId = std::move(matchId), exchange = std::move(exchange)] {
            Answer(target, matchId, *exchange);
        });
    });
}

void TimelineService::Answer(const RequestTarget& target, const std::string& matchId, Exchange& exchange) const
{
    // Half the int64 limits (about 4.6e18 either way) stand for an open end and leave room for
    // arithmetic on them.
    auto from = NumberField(target, "from", std::numeric_limits<std::int64_t>::min() / 2);
    auto to = NumberField(target, "to", std::numeric_limits<std::int64_t>::max() / 2);
    auto after = NumberField(target, "after", 0);
    auto limit = NumberField(target, "limit", DefaultPageEvents);
    if (!from || !to || !after || !limit || *limit < 1)
        return exchange.Respond({ 400, ServerLimits::ErrorBody("from, to, after and limit are whole numbers (limit at least 1).") });
    std::string error;
    // `limit` is known to be at least 1 here, so its conversion to an unsigned size cannot wrap. A
    // limit of 20000 reads at most 5000 events.
    auto page = Record::TimelineFile::Read(_timelineFile, matchId, *from, *to, *after, std::min<std::size_t>(*limit, MaxPageEvents), error);
    // The error is tested before `found`, so an unreadable file is not reported as a match without
    // a recording.
    if (!error.empty())
        return exchange.Respond({ 503, ServerLimits::ErrorBody("The timelines cannot be read.") });
    if (!page.found)
        return exchange.Respond({ 404, ServerLimits::ErrorBody("That match has no recording.") });
    exchange.Respond({ 200, Platform::JsonWriter::Write(Record::PageToJson(matchId, page)) });
}

}
