/*
 * Builds the bag from a flat key/value list and reads values back by key. All bags own a
 * dictionary from construction on, so the readers use _payload without a null check.
 */
#include "shell/LayerParameter.h"

#include <stdexcept>

namespace ZELK {

LayerParameter::LayerParameter()
    : _payload(std::make_shared<Dictionary>()) { }

LayerParameter::LayerParameter(const LayerArguments& args)
{
    if (args.size() % 2 != 0)
        throw std::invalid_argument(oddLengthMessage);
    _payload = std::make_shared<Dictionary>();
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        // emplace keeps the first entry when the key repeats: { "A", 1, "A", 2 } throws and names
        // A.
        auto [position, added] = _payload->emplace(args[i].Text(), args[i + 1].Value());
        if (!added)
            throw std::invalid_argument("An item with the same key has already been added. Key: " + position->first);
    }
}

LayerParameter::LayerParameter(std::shared_ptr<Dictionary> payload)
    : _payload(payload ? std::move(payload) : std::make_shared<Dictionary>())
{
}

const std::any& LayerParameter::operator[](std::string_view key) const
{
    // Static, so the returned reference stays valid after the call.
    static const std::any none;
    auto found = _payload->find(key);
    return found == _payload->end() ? none : found->second;
}

std::optional<std::string> LayerParameter::Text(std::string_view key) const
{
    auto found = _payload->find(key);
    if (found == _payload->end() || !found->second.has_value())
        return std::nullopt;
    std::string text = LayerArgument::TextOf(found->second);
    // An empty text counts only when a std::string is stored; from any other type it means there
    // is no text.
    if (text.empty() && !std::any_cast<std::string>(&found->second))
        return std::nullopt;
    return text;
}

}
