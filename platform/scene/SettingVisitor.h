#pragma once
// How a component declares its settings, once, for every consumer: the layout
// loader fills them from a layout file, instantiation copies them to the new
// component and re-points references inside the copied subtree, and inspectors or
// tests can list them. Methods a layout may bind by name are declared here too.
//
//   void Describe(SettingVisitor& settings) override {
//       Graphic::Describe(settings);
//       settings.Field("text", text);
//       settings.Reference("target", target);
//       settings.Method("OnClickSave", [this] { OnClickSave(); });
//   }
//
// Describe must visit the same settings in the same order every time: a copy pairs
// the original's settings with the copy's by position. Anything it does not visit is
// runtime state, which a copy starts without.
#include "platform/json/Json.h"
#include "platform/scene/Geometry.h"
#include "platform/scene/Object.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class Component;

// A method call bound in a layout: when the event fires, `method` is invoked by
// name on `target` (Component::InvokeMethod).
struct PersistentCall {
    Ref<Component> target;
    std::string method;
};

// A setting that names a shipped resource (a sprite, a font); it resolves itself.
class AssetReference {
public:
    virtual ~AssetReference() = default;
    const std::string& Path() const { return _path; }
    // Sets the path and loads the asset; false (with `error` set) when it cannot.
    virtual bool Assign(const std::string& path, std::string& error) = 0;
    // Takes another asset of the same kind as it is (a component copy).
    virtual void CopyFrom(const AssetReference& other) = 0;

protected:
    std::string _path;
};

class SettingVisitor {
public:
    virtual ~SettingVisitor() = default;

    virtual void Field(std::string_view name, bool& value) = 0;
    virtual void Field(std::string_view name, int& value) = 0;
    virtual void Field(std::string_view name, float& value) = 0;
    virtual void Field(std::string_view name, std::string& value) = 0;
    virtual void Field(std::string_view name, std::vector<std::string>& value) = 0;
    virtual void Field(std::string_view name, Vec2& value) = 0;
    virtual void Field(std::string_view name, Color& value) = 0;
    virtual void Reference(std::string_view name, ReferenceBase& reference) = 0;
    virtual void References(std::string_view name, ReferenceListBase& references) = 0;
    virtual void Calls(std::string_view name, std::vector<PersistentCall>& calls) = 0;
    virtual void Asset(std::string_view name, AssetReference& asset) = 0;
    // A method a layout may bind by name (a button's click calling it).
    virtual void Method(std::string_view name, const std::function<void()>& run) { }

    // A structured setting the component reads from its JSON itself:
    // `parse(json, member, error)` returns false with `error` set when the value is
    // unusable. A copy of the component gets a copy of `member`.
    template <class T, class Parse>
    void Custom(std::string_view name, T& member, Parse parse)
    {
        SettingCopy copy = [](void* to, const void* from) { *static_cast<T*>(to) = *static_cast<const T*>(from); };
        CustomSetting(name, &member, copy, [&member, &parse](const Json& json, std::string& error) { return parse(json, member, error); });
    }

    template <class E>
    void Enum(std::string_view name, E& value, std::initializer_list<std::pair<std::string_view, E>> names)
    {
        std::vector<std::pair<std::string_view, int>> table;
        for (auto& [text, member] : names)
            table.emplace_back(text, static_cast<int>(member));
        int number = static_cast<int>(value);
        EnumTable(name, number, table);
        value = static_cast<E>(number);
    }

    using SettingCopy = void (*)(void* to, const void* from);

protected:
    virtual void EnumTable(std::string_view name, int& value, const std::vector<std::pair<std::string_view, int>>& names) = 0;
    virtual void CustomSetting(std::string_view name, void* member, SettingCopy copy, const std::function<bool(const Json& value, std::string& error)>& read) = 0;
};

// A visitor that ignores everything; visitors that care about a few kinds of
// setting derive from it.
class IgnoringSettingVisitor : public SettingVisitor {
public:
    void Field(std::string_view, bool&) override { }
    void Field(std::string_view, int&) override { }
    void Field(std::string_view, float&) override { }
    void Field(std::string_view, std::string&) override { }
    void Field(std::string_view, std::vector<std::string>&) override { }
    void Field(std::string_view, Vec2&) override { }
    void Field(std::string_view, Color&) override { }
    void Reference(std::string_view, ReferenceBase&) override { }
    void References(std::string_view, ReferenceListBase&) override { }
    void Calls(std::string_view, std::vector<PersistentCall>&) override { }
    void Asset(std::string_view, AssetReference&) override { }

protected:
    void EnumTable(std::string_view, int&, const std::vector<std::pair<std::string_view, int>>&) override { }
    void CustomSetting(std::string_view, void*, SettingCopy, const std::function<bool(const Json&, std::string&)>&) override { }
};

}
