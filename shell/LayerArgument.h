#pragma once
// One element of the flat argument list that every stack operation takes:
// alternating keys and values, as in
//
//   layerManager->PushLayer("Layers/PopupOverlay", { "Content", content });
//   layerManager->Reset("Layers/SplashPanel", { "Restart", nullptr });
//
// An element holds a value of any type. Text in any form is kept as std::string,
// and nullptr is kept as the null value (an empty std::any), so that readers see
// one type for keys and texts and can tell a null from an absent key.
#include <any>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ZELK {

class LayerArgument {
public:
    LayerArgument() = default;
    LayerArgument(std::nullptr_t) { }
    LayerArgument(const char* text)
    {
        if (text)
            _value = std::string(text);
    }
    LayerArgument(std::string text)
        : _value(std::move(text)) { }
    LayerArgument(std::string_view text)
        : _value(std::string(text)) { }

    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, LayerArgument> && !std::is_same_v<std::decay_t<T>, std::any> && !std::is_convertible_v<T, std::string_view> && !std::is_null_pointer_v<std::decay_t<T>>)
        LayerArgument(T&& value)
        : _value(std::forward<T>(value))
    {
    }

    const std::any& Value() const { return _value; }
    bool IsNull() const { return !_value.has_value(); }
    // The text form a key takes: texts as they are, numbers and booleans written
    // out; empty for null and for values without a text form.
    std::string Text() const { return TextOf(_value); }
    static std::string TextOf(const std::any& value);

private:
    std::any _value;
};

using LayerArguments = std::vector<LayerArgument>;

}
