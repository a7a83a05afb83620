#pragma once
// GET /quorvane/v1/matches/{id}/timeline?auth=&from=&to=&after=&limit= for
// administrators: one page of a match's recorded timeline (record/TimelineJson.h),
// with "next" to pass as `after` for the following page.
#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Platform {
class EmbeddedStore;
}

namespace Server {

class Exchange;
class IdTokens;
struct RequestTarget;
struct ServerRequest;

class TimelineService {
public:
    static constexpr std::size_t DefaultPageEvents = 1000;
    static constexpr std::size_t MaxPageEvents = 5000;

    TimelineService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, std::string timelineFile, boost::asio::any_io_executor executor);

    // The match a timeline address names; empty when the path is not one.
    static std::string MatchOf(std::string_view path);
    void Handle(const ServerRequest& request, const RequestTarget& target, std::string matchId, std::shared_ptr<Exchange> exchange);

private:
    void Answer(const RequestTarget& target, const std::string& matchId, Exchange& exchange) const;

    std::shared_ptr<Platform::EmbeddedStore> _store;
    const IdTokens& _tokens;
    std::string _timelineFile;
    boost::asio::any_io_executor _executor;
};

}
