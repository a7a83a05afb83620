/*
 * Works out how many seconds a response stays fresh from its header fields. FreshnessLifetime goes
 * through Cache-Control first and turns to Expires only when no max-age was found. Dates pass
 * through ParseDate, which tells the forms apart by their number of tokens and leaves the checking
 * to Compose. The parsing helpers return nothing for malformed text, and the caller decides
 * whether that means stale or simply ignored.
 */
#include "platform/net/HttpCaching.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace Platform {
namespace {
// Empty pieces are dropped, so ", " or a double space counts as one separator. The parts are views
// into the text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The whole text must be the number: "06" gives 6, while "6x", "+6", an empty text or an
// overflowing value gives nothing.
template <class Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<unsigned> ParseMonth(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    for (unsigned i = 0; i < months.size(); ++i)
        if (text == months[i])
            return i + 1;
    return std::nullopt;
}

std::optional<std::chrono::seconds> ParseTimeOfDay(std::string_view text)
{
    auto parts = Split(text, ":");
    if (parts.size() != 3)
        return std::nullopt;
    auto hours = ParseNumber<int>(parts[0]);
    auto minutes = ParseNumber<int>(parts[1]);
    auto seconds = ParseNumber<int>(parts[2]);
    // A leap second (":60") is accepted and lands on the next minute.
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60 || *hours < 0 || *minutes < 0 || *seconds < 0)
        return std::nullopt;
    return std::chrono::hours(*hours) + std::chrono::minutes(*minutes) + std::chrono::seconds(*seconds);
}

// Puts the parts together as a UTC time; one bad part spoils the whole date.
std::optional<HttpCaching::Clock::time_point> Compose(std::string_view day, std::string_view month, std::string_view year, std::string_view time)
{
    auto dayNumber = ParseNumber<unsigned>(day);
    auto monthNumber = ParseMonth(month);
    auto yearNumber = ParseNumber<int>(year);
    auto timeOfDay = ParseTimeOfDay(time);
    if (!dayNumber || !monthNumber || !yearNumber || !timeOfDay)
        return std::nullopt;
    // Two-digit years (the obsolete form) are taken as 1970-2069.
    if (year.size() == 2)
        *yearNumber += *yearNumber < 70 ? 2000 : 1900;
    // Building the date checks nothing by itself; ok() is what turns down a day such as 31 Feb.
    std::chrono::year_month_day date { std::chrono::year(*yearNumber), std::chrono::month(*monthNumber), std::chrono::day(*dayNumber) };
    if (!date.ok())
        return std::nullopt;
    return HttpCaching::Clock::time_point(std::chrono::sys_days(date)) + *timeOfDay;
}
}

// The weekday is counted as a token but never checked against the date.
std::optional<HttpCaching::Clock::time_point> HttpCaching::ParseDate(std::string_view text)
{
    auto tokens = Split(text, " ,");
    if (tokens.size() == 6 && tokens[5] == "GMT")
        return Compose(tokens[1], tokens[2], tokens[3], tokens[4]);
    // The dashes are not separators here, so "06-Nov-94" arrives as one token and is split on its
    // own.
    if (tokens.size() == 4 && tokens[3] == "GMT") {
        auto date = Split(tokens[1], "-");
        if (date.size() != 3)
            return std::nullopt;
        return Compose(date[0], date[1], date[2], tokens[2]);
    }
    // This form puts the month before the day and the year last, and names no zone; it is read as
    // UTC like the others.
    if (tokens.size() == 5)
        return Compose(tokens[2], tokens[1], tokens[4], tokens[3]);
    return std::nullopt;
}

std::optional<std::chrono::seconds> HttpCaching::FreshnessLifetime(const HttpHeaders& headers, Clock::time_point now)
{
    std::optional<std::chrono::seconds> maxAge;
    for (const auto& [name, value] : headers) {
        if (!HttpHeaders::NamesEqual(name, "Cache-Control"))
            continue;
        for (auto directive : Split(value, ",")) {
            directive = Trimmed(directive);
            auto equals = directive.find('=');
            // Without an equals sign the position is npos, and substr then takes the whole
            // directive as the name.
            auto directiveName = Trimmed(directive.substr(0, equals));
            // Returns at once, so these two win over a max-age before or after them.
            if (HttpHeaders::NamesEqual(directiveName, "no-store") || HttpHeaders::NamesEqual(directiveName, "no-cache"))
                return std::chrono::seconds(0);
            if (equals == std::string_view::npos || !HttpHeaders::NamesEqual(directiveName, "max-age"))
                continue;
            auto argument = Trimmed(directive.substr(equals + 1));
            if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
                argument = argument.substr(1, argument.size() - 2);
            // An unreadable max-age makes the response stale at once.
            auto seconds = ParseNumber<long long>(argument);
            // A repeated max-age overwrites the earlier one, so the last counts.
            maxAge = std::chrono::seconds(seconds && *seconds > 0 ? *seconds : 0);
        }
    }

    if (maxAge) {
        // Time already spent in caches on the way is taken off: max-age=3600 with Age: 600 leaves
        // 3000 seconds. An unreadable Age is ignored.
        auto age = headers.Find("Age");
        auto ageSeconds = age ? ParseNumber<long long>(Trimmed(*age)) : std::nullopt;
        if (ageSeconds && *ageSeconds > 0)
            return std::max(std::chrono::seconds(0), *maxAge - std::chrono::seconds(*ageSeconds));
        return *maxAge;
    }

    auto expires = headers.Find("Expires");
    if (!expires)
        return std::nullopt;
    // An unreadable date, such as the common "Expires: 0", means already expired, unlike a missing
    // field, which says nothing.
    auto expiresAt = ParseDate(Trimmed(*expires));
    if (!expiresAt)
        return std::chrono::seconds(0);
    auto date = headers.Find("Date");
    auto dateAt = date ? ParseDate(Trimmed(*date)) : std::nullopt;
    // Measured from the server's own Date where there is one, so a wrong local clock does not
    // distort the lifetime: Date 08:00:00 and Expires 08:10:00 give 600 seconds. The local time
    // only stands in for a missing or unreadable Date.
    auto lifetime = std::chrono::duration_cast<std::chrono::seconds>(*expiresAt - dateAt.value_or(now));
    return std::max(std::chrono::seconds(0), lifetime);
}

}
