/*
 * Collects bytes into a line and lines into an event, keeping both between chunks. Feed cuts the
 * input at line ends and hands each finished line to EndLine, which stores a field or, on an empty
 * line, emits the event.
 */
#include "platform/backend/rest/EventStreamParser.h"

namespace Platform {

void EventStreamParser::Reset()
{
    _line.clear();
    _name.clear();
    _data.clear();
    _hasData = false;
    _afterCarriageReturn = false;
    _failed = false;
}

bool EventStreamParser::Feed(std::string_view chunk, std::vector<ServerEvent>& events)
{
    if (_failed)
        return false;
    for (std::size_t i = 0; i < chunk.size();) {
        char c = chunk[i];
        if (c == '\n' && _afterCarriageReturn) {
            // The second half of a CR LF that a chunk boundary split.
            _afterCarriageReturn = false;
            ++i;
            continue;
        }
        _afterCarriageReturn = false;
        if (c == '\r' || c == '\n') {
            EndLine(events);
            // A CR ends the line at once, without waiting to see whether an LF follows.
            _afterCarriageReturn = c == '\r';
            ++i;
            continue;
        }
        auto end = chunk.find_first_of("\r\n", i);
        if (end == std::string_view::npos)
            end = chunk.size();
        // Tested before the append, so the pending line and data together stay within the limit.
        if (_line.size() + _data.size() + (end - i) > _maxEventBytes) {
            _failed = true;
            return false;
        }
        _line.append(chunk.substr(i, end - i));
        i = end;
    }
    return true;
}

void EventStreamParser::EndLine(std::vector<ServerEvent>& events)
{
    std::string_view line = _line;
    if (line.empty()) {
        // An event without data lines is dropped, along with its name.
        if (_hasData)
            events.push_back({ _name.empty() ? std::string("message") : std::move(_name), std::move(_data) });
        _name.clear();
        _data.clear();
        _hasData = false;
        return;
    }
    if (line.front() != ':') {
        auto colon = line.find(':');
        // Without a colon the whole line is the field name and the value is empty.
        std::string_view field = line.substr(0, colon);
        std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (value.starts_with(' '))
            value.remove_prefix(1);
        if (field == "event") {
            _name = value;
        } else if (field == "data") {
            // The lines "data: a" and "data: b" give a, a line feed, then b. The flag, not the
            // text, tells whether a line came before, so an empty first line counts too.
            if (_hasData)
                _data += '\n';
            _data.append(value);
            _hasData = true;
        }
    }
    _line.clear();
}

}
