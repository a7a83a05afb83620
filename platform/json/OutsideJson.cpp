/*
 * Parses JSON text into an ordered value under a size and a depth limit. ParseOutsideJson checks
 * the size, then lets the library's SAX parser report each token to BoundedBuilder, which keeps
 * one frame per open container and returns false to stop the parse. The outcome is then read from
 * the builder in a fixed order: the depth flag, the recorded parse error, the finished root.
 * Library messages are shortened by ReasonFrom before they reach the caller.
 */
#include "platform/json/OutsideJson.h"

#include "platform/json/JsonObjects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform {

std::string JsonParseError::Describe() const { return "at byte " + std::to_string(offset) + ": " + reason; }

namespace {

constexpr std::size_t MaxReasonBytes = 200;

// The byte where the text first opens more than maxDepth objects and arrays.
std::size_t FirstTooDeepOffset(std::string_view text, int maxDepth)
{
    // Run only after the builder has refused the depth, so the text up to the wanted byte has
    // already parsed and brackets need no matching by kind. With maxDepth 1, {"a":[1]} gives 5,
    // the byte of the "[".
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and brackets inside
            // strings are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth)
                return i;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return text.size();
}

// The library's messages name the exception, the line and the column, and quote
// the last token read, which can be long or not UTF-8; the reason keeps the
// rest. A message worded otherwise is kept whole (cut to length), never lost.
std::string ReasonFrom(std::string message)
{
    // Drops a prefix such as "[json.exception.parse_error.101] ". The steps run in this order
    // because the position text is recognised only at the start of what remains.
    if (auto close = message.find("] "); message.starts_with("[json.exception.") && close != std::string::npos)
        message.erase(0, close + 2);
    if (message.starts_with("parse error at line ")) {
        if (auto colon = message.find(": "); colon != std::string::npos)
            message.erase(0, colon + 2);
    }
    // Cuts the quoted token and its closing quote but keeps the expectation: "invalid literal;
    // last read: 'x'; expected a value" becomes "invalid literal; expected a value". With no
    // expectation after it, everything from "; last read" on goes.
    if (auto lastRead = message.find("; last read: '"); lastRead != std::string::npos) {
        auto expected = message.find("'; expected ", lastRead);
        message.erase(lastRead, expected == std::string::npos ? std::string::npos : expected + 1 - lastRead);
    }
    if (message.size() > MaxReasonBytes) {
        message.resize(MaxReasonBytes);
        message += "…";
    }
    return message;
}

// Builds the value bottom-up: a container is assembled only once it is
// complete, so its entries are moved into storage of the right size and never
// copied.
class BoundedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // maxDepth counts containers open at once; with 0 a lone number or string still parses, but
    // any object or array is refused.
    explicit BoundedBuilder(int maxDepth)
        : _maxDepth(maxDepth)
    {
    }

    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool value) { return Add(Json(value)); }
    bool number_integer(number_integer_t value) { return Add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return Add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return Add(Json(value)); }
    bool string(string_t& value) { return Add(Json(std::move(value))); }
    // Required by the SAX interface; JSON text has no binary values.
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return Open(true); }
    // The key waits in its object's frame until Add takes it. A container as the value has its own
    // frame, so the outer key survives until that container closes.
    bool key(string_t& value)
    {
        _frames.back().key = std::move(value);
        return true;
    }
    // CloseObject pops the finished frame before Add runs, so the object is added to its parent,
    // or becomes the root, rather than landing in itself.
    bool end_object() { return Add(CloseObject()); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Add(CloseArray()); }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& error)
    {
        // The library counts the bytes read, including the offending one, so position 13 means
        // offset 12. The test for 0 keeps the unsigned subtraction from wrapping.
        _error = JsonParseError { position > 0 ? position - 1 : 0, ReasonFrom(error.what()) };
        return false;
    }

    bool TooDeep() const { return _tooDeep; }
    std::optional<JsonParseError>& Error() { return _error; }
    Json& Root() { return _root; }

private:
    // One open container: objects collect into entries, arrays into items. Duplicate keys stay in
    // entries until CloseObject resolves them.
    struct Frame {
        bool isObject { false };
        std::string key;
        std::vector<std::pair<std::string, Json>> entries;
        std::vector<Json> items;
    };

    bool Open(bool isObject)
    {
        // Tested before the frame is added: with a limit of 32, the 33rd nested container is
        // refused. The parser then stops without calling parse_error, hence the separate flag.
        if (static_cast<int>(_frames.size()) >= _maxDepth) {
            _tooDeep = true;
            return false;
        }
        _frames.emplace_back().isObject = isObject;
        return true;
    }

    bool Add(Json value)
    {
        // No open container means that this is the outermost value, complete.
        if (_frames.empty()) {
            _root = std::move(value);
            return true;
        }
        auto& frame = _frames.back();
        if (frame.isObject)
            frame.entries.emplace_back(std::move(frame.key), std::move(value));
        else
            frame.items.push_back(std::move(value));
        return true;
    }

    Json CloseObject()
    {
        // Moved out before pop_back destroys the frame.
        auto entries = std::move(_frames.back().entries);
        _frames.pop_back();
        Json object = Json::object();
        // Filled directly, after reserving, this stays linear and moves every value
        // exactly once.
        auto& children = JsonObjects::Of(object);
        children.reserve(entries.size());
        // Few entries are searched linearly, which needs no hash table. In both branches
        // {"a":1,"b":2,"a":3} gives {"a":3,"b":2}.
        if (entries.size() <= SmallObject) {
            for (auto& entry : entries) {
                auto same = std::find_if(children.begin(), children.end(), [&](const auto& child) { return child.first == entry.first; });
                if (same == children.end())
                    children.emplace_back(std::move(entry.first), std::move(entry.second));
                else
                    same->second = std::move(entry.second);
            }
            return object;
        }
        std::unordered_map<std::string_view, std::size_t> positions;
        positions.reserve(entries.size());
        for (auto& [key, value] : entries) {
            // The views point at the keys already moved into children, which the
            // reservation keeps in place.
            if (auto found = positions.find(key); found != positions.end()) {
                // A repeated key replaces the value at its first position; children does not grow,
                // so the stored indexes stay right.
                children[found->second].second = std::move(value);
                continue;
            }
            children.emplace_back(std::move(key), std::move(value));
            // The view must be taken from children, not from key, whose text has just been moved
            // away.
            positions.emplace(children.back().first, children.size() - 1);
        }
        return object;
    }

    Json CloseArray()
    {
        auto items = std::move(_frames.back().items);
        _frames.pop_back();
        Json array = Json::array();
        array.get_ref<Json::array_t&>() = std::move(items);
        return array;
    }

    static constexpr std::size_t SmallObject = 16;

    int _maxDepth;
    bool _tooDeep { false };
    std::vector<Frame> _frames;
    std::optional<JsonParseError> _error;
    Json _root;
};

} // namespace

ParsedJson ParseOutsideJson(std::string_view text, JsonLimits limits)
{
    ParsedJson result;
    // A text of exactly maxBytes is accepted; for a longer one the offset names the first byte
    // over the limit.
    if (text.size() > limits.maxBytes) {
        result.error = JsonParseError { limits.maxBytes, "the text is longer than " + std::to_string(limits.maxBytes) + " bytes" };
        return result;
    }
    BoundedBuilder builder(limits.maxDepth);
    try {
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& error) {
        // An exception that escapes the parser carries no position here, so offset 0 is reported.
        result.error = JsonParseError { 0, ReasonFrom(error.what()) };
        return result;
    }
    if (builder.TooDeep()) {
        // The builder is not told where a container starts, so the text is scanned a second time,
        // on this failure path only.
        result.error = JsonParseError { FirstTooDeepOffset(text, limits.maxDepth),
            "the value is nested deeper than " + std::to_string(limits.maxDepth) + " levels" };
    } else if (builder.Error()) {
        result.error = std::move(builder.Error());
    } else {
        result.value = std::move(builder.Root());
    }
    return result;
}

} // namespace Platform
