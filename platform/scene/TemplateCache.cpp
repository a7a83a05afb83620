/*
 * Turns layout JSON into prototype trees of view objects and keeps the good ones for reuse by
 * path. Load checks the path and the chain of files in progress, then hands the text to Parse,
 * which runs a LayoutBuilder over the parsed JSON. The builder creates objects and components and
 * queues their settings; once the tree is whole, it passes a SettingsReader to the Describe of
 * each queued component, which fills the fields from the queued JSON. A node that names a template
 * calls back into Load, so builders nest, one per file. One error refuses the whole layout, and
 * Parse logs it.
 */
#include "platform/scene/TemplateCache.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/json/OutsideJson.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace Platform {
namespace {

// Reads one component's settings from its layout object. Every key must be a
// setting the component declares; the first problem found is kept.
class SettingsReader final : public SettingVisitor {
public:
    // Keeps references to the settings and the root, so both must outlive the reader. The place in
    // the layout, such as "/children/0/components/1", becomes the prefix of an error.
    SettingsReader(const Json& settings, ViewObject& root, std::string where)
        : _settings(settings)
        , _root(root)
        , _where(std::move(where))
    {
    }

    // Empty while no problem is found. Take and Fail both test it, so the first error wins and the
    // rest of a Describe pass changes nothing through Take.
    std::string error;

    // Must run after Describe, because a key counts as known once Take has consumed it. If a
    // component declares "color" and the layout says "colour", nothing consumes that key and it is
    // reported here.
    void CheckUnknownKeys()
    {
        // After an error Take stops consuming, so settings not yet visited would be misreported as
        // unknown.
        if (!error.empty())
            return;
        // "type" is exempt because AddComponents reads it to choose the component; it is not a
        // setting.
        for (auto it = _settings.begin(); it != _settings.end(); ++it)
            if (it.key() != "type" && !_consumed.count(it.key())) {
                Fail(it.key(), "unknown setting");
                return;
            }
    }

    void Field(std::string_view name, bool& value) override
    {
        if (auto* json = Take(name))
            json->is_boolean() ? void(value = json->get<bool>()) : Fail(name, "expected true or false");
    }
    // The parser stores non-negative whole numbers as unsigned and negative ones as signed, hence
    // the two range tests. 3000000000 takes the unsigned branch, exceeds 2147483647 and is
    // refused; -5 takes the signed branch and fits. 2.0 is stored as floating point, so it is
    // refused too.
    void Field(std::string_view name, int& value) override
    {
        if (auto* json = Take(name)) {
            // An unsigned number above the signed range would wrap when read as signed.
            bool fits = json->is_number_unsigned() ? json->get<std::uint64_t>() <= INT32_MAX
                                                   : json->is_number_integer() && json->get<std::int64_t>() >= INT32_MIN && json->get<std::int64_t>() <= INT32_MAX;
            if (fits)
                value = json->get<int>();
            else
                Fail(name, "expected a whole number");
        }
    }
    void Field(std::string_view name, float& value) override
    {
        if (auto* json = Take(name))
            json->is_number() ? void(value = json->get<float>()) : Fail(name, "expected a number");
    }
    void Field(std::string_view name, std::string& value) override
    {
        if (auto* json = Take(name))
            json->is_string() ? void(value = json->get<std::string>()) : Fail(name, "expected a text");
    }
    void Field(std::string_view name, std::vector<std::string>& value) override
    {
        auto* json = Take(name);
        if (!json)
            return;
        // The items are checked before the old list is cleared, so one bad item leaves the
        // component's list as it was.
        if (!json->is_array() || !std::all_of(json->begin(), json->end(), [](const Json& item) { return item.is_string(); })) {
            Fail(name, "expected a list of texts");
            return;
        }
        value.clear();
        for (auto& item : *json)
            value.push_back(item.get<std::string>());
    }
    void Field(std::string_view name, Vec2& value) override
    {
        if (auto* json = Take(name))
            if (!ReadVec2(*json, value))
                Fail(name, "expected [x, y]");
    }
    void Field(std::string_view name, Color& value) override
    {
        auto* json = Take(name);
        if (!json)
            return;
        // A text that does not parse falls past the array test to the error at the end.
        if (json->is_string() && Color::Parse(json->get<std::string>().c_str(), value))
            return;
        if (json->is_array() && (json->size() == 3 || json->size() == 4)
            && std::all_of(json->begin(), json->end(), [](const Json& item) { return item.is_number(); })) {
            // Three numbers get an alpha of 1: [1, 0.5, 0] becomes { 1, 0.5, 0, 1 }.
            value = { (*json)[0].get<float>(), (*json)[1].get<float>(), (*json)[2].get<float>(), json->size() == 4 ? (*json)[3].get<float>() : 1.0f };
            return;
        }
        Fail(name, "expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
    }
    void Reference(std::string_view name, ReferenceBase& reference) override
    {
        if (auto* json = Take(name))
            Resolve(name, *json, reference);
    }
    void References(std::string_view name, ReferenceListBase& references) override
    {
        auto* json = Take(name);
        if (!json)
            return;
        if (!json->is_array()) {
            Fail(name, "expected a list of object paths");
            return;
        }
        // Sizing the list first gives each path its own slot, so entry i of the JSON is entry i of
        // the list and a null entry keeps its place as an empty reference. An error in the third
        // entry is reported under the setting's name followed by "/2".
        references.Resize(json->size());
        for (std::size_t i = 0; i < json->size() && error.empty(); ++i)
            Resolve(std::string(name) + "/" + std::to_string(i), (*json)[i], references.At(i));
    }
    void Calls(std::string_view name, std::vector<PersistentCall>& calls) override
    {
        auto* json = Take(name);
        if (!json)
            return;
        if (!json->is_array()) {
            Fail(name, "expected a list of { \"target\", \"method\" } bindings");
            return;
        }
        // Bindings in the layout replace those the component already has, such as ones copied from
        // a template, rather than adding to them.
        calls.clear();
        for (std::size_t i = 0; i < json->size() && error.empty(); ++i)
            ReadCall(std::string(name) + "/" + std::to_string(i), (*json)[i], calls);
    }
    // Assign decides whether the path is usable and explains a refusal through the problem text,
    // which becomes the error.
    void Asset(std::string_view name, AssetReference& asset) override
    {
        auto* json = Take(name);
        if (!json)
            return;
        std::string problem;
        if (!json->is_string())
            Fail(name, "expected a resource path");
        else if (!asset.Assign(json->get<std::string>(), problem))
            Fail(name, problem);
    }

protected:
    // The untyped pointer and the copy function are not needed for reading: the value goes in
    // through the read callback. A callback that refuses without giving a reason is reported as
    // "unusable value".
    void CustomSetting(std::string_view name, void*, SettingCopy, const std::function<bool(const Json&, std::string&)>& read) override
    {
        auto* json = Take(name);
        std::string problem;
        if (json && !read(*json, problem))
            Fail(name, problem.empty() ? "unusable value" : problem);
    }

    // Matches the text exactly, case included. A number is not accepted in place of a name: it
    // skips the search and gets the same error, for example "expected one of: Left, Right".
    void EnumTable(std::string_view name, int& value, const std::vector<std::pair<std::string_view, int>>& names) override
    {
        auto* json = Take(name);
        if (!json)
            return;
        if (json->is_string())
            for (auto& [text, number] : names)
                if (text == json->get<std::string>()) {
                    value = number;
                    return;
                }
        std::string choices;
        for (auto& [text, number] : names)
            choices += (choices.empty() ? "" : ", ") + std::string(text);
        Fail(name, "expected one of: " + choices);
    }

private:
    // Returns the JSON of a declared setting and marks it consumed. nullptr means the key is
    // absent or an error was already found; callers then leave the field alone, so a missing key
    // keeps the component's default, or the template's value in an override.
    const Json* Take(std::string_view name)
    {
        if (!error.empty())
            return nullptr;
        auto found = _settings.find(std::string(name));
        if (found == _settings.end())
            return nullptr;
        _consumed.insert(std::string(name));
        return &*found;
    }

    void Fail(std::string_view name, std::string_view what)
    {
        if (error.empty())
            error = _where + "/" + std::string(name) + ": " + std::string(what);
    }

    // The search starts at the root of the layout being built, even for a component inside a
    // template's copy. Reference paths in an override's settings are therefore written from the
    // outer root, not from the copy.
    ViewObject* FindTarget(std::string_view name, const Json& json)
    {
        if (!json.is_string()) {
            Fail(name, "expected an object path");
            return nullptr;
        }
        auto path = json.get<std::string>();
        ViewObject* target = _root.Find(path);
        if (!target)
            Fail(name, "no object at \"" + path + "\"");
        return target;
    }

    // JSON null clears the reference, which lets an override undo one set by a template. Any other
    // value must lead to an object that PickFrom can use, otherwise the layout is refused rather
    // than left with an empty reference.
    void Resolve(std::string_view name, const Json& json, ReferenceBase& reference)
    {
        if (json.is_null()) {
            reference.SetObject(nullptr);
            return;
        }
        ViewObject* target = FindTarget(name, json);
        if (!target)
            return;
        Object* picked = reference.PickFrom(*target);
        if (!picked)
            Fail(name, "\"" + json.get<std::string>() + "\" has no component of the referenced type");
        else
            reference.SetObject(picked);
    }

    // Appends one binding, or fails and appends nothing. The target's components can be looked up
    // here because the first pass has already created them.
    void ReadCall(const std::string& name, const Json& json, std::vector<PersistentCall>& calls)
    {
        if (!json.is_object() || !json.contains("target") || !json.contains("method") || !json["method"].is_string()) {
            Fail(name, "expected { \"target\": path, \"method\": name }");
            return;
        }
        ViewObject* target = FindTarget(name, json["target"]);
        if (!target)
            return;
        // Without a "component" text the target must have exactly one component; with none or
        // several the choice would be unclear. With the text, the loop runs to the end, so the
        // last component of that type is taken.
        Component* component = nullptr;
        if (auto type = json.find("component"); type != json.end() && type->is_string()) {
            for (auto& candidate : target->Components())
                if (candidate->TypeName() == type->get<std::string>())
                    component = candidate.get();
        } else if (target->Components().size() == 1) {
            component = target->Components().front().get();
        }
        if (!component) {
            Fail(name, "name the target's \"component\" (a type on that object)");
            return;
        }
        PersistentCall call;
        call.target = component;
        // The method is stored by name and is not looked up on the component here.
        call.method = json["method"].get<std::string>();
        calls.push_back(std::move(call));
    }

    // Writes the value after the checks, so a refused pair leaves it unchanged.
    static bool ReadVec2(const Json& json, Vec2& value)
    {
        if (!json.is_array() || json.size() != 2 || !json[0].is_number() || !json[1].is_number())
            return false;
        value = { json[0].get<float>(), json[1].get<float>() };
        return true;
    }

    const Json& _settings;
    ViewObject& _root;
    std::string _where;
    // Settings that Describe asked for and the JSON contained; CheckUnknownKeys reports the rest.
    std::set<std::string> _consumed;
};

// Builds a prototype in two passes: the objects and components first, then their
// settings, so that references may point anywhere in the layout.
class LayoutBuilder {
public:
    // Meant for a single Build, since the error and the queue are not reset between layouts.
    LayoutBuilder(TemplateCache& cache, const ComponentRegistry& registry)
        : _cache(cache), _registry(registry) { }

    std::string error;

    // The second pass starts once BuildNode has returned the whole tree, so a reference can name
    // an object that comes later in the file. On failure the partly built tree is destroyed with
    // the local root.
    std::unique_ptr<ViewObject> Build(const Json& layout)
    {
        auto root = BuildNode(layout, "");
        if (!error.empty())
            return nullptr;
        for (auto& pending : _pending) {
            SettingsReader reader(*pending.settings, *root, pending.where);
            pending.component->Describe(reader);
            reader.CheckUnknownKeys();
            if (!reader.error.empty()) {
                error = reader.error;
                return nullptr;
            }
        }
        return root;
    }

private:
    // Holds plain pointers into things owned elsewhere. The component belongs to the tree through
    // a unique_ptr, so its address survives the moves made while building; the settings point into
    // the JSON, which must outlive Build.
    struct PendingSettings {
        Component* component;
        const Json* settings;
        std::string where;
    };

    // Keeps the first problem, so code that carries on after a failure cannot overwrite it. The
    // root node has an empty place, shown as "/".
    void Fail(const std::string& where, const std::string& what)
    {
        if (error.empty())
            error = (where.empty() ? "/" : where) + ": " + what;
    }

    // Builds a node and, through AddChildren, everything below it. The base object comes first
    // because name, active and rect are changes applied on top of a template's copy.
    std::unique_ptr<ViewObject> BuildNode(const Json& node, const std::string& where)
    {
        if (!node.is_object()) {
            Fail(where, "expected an object");
            return nullptr;
        }
        auto object = StartNode(node, where);
        if (!object)
            return nullptr;
        if (auto name = node.find("name"); name != node.end())
            name->is_string() ? object->SetName(name->get<std::string>()) : Fail(where + "/name", "expected a text");
        if (auto active = node.find("active"); active != node.end())
            active->is_boolean() ? object->SetActive(active->get<bool>()) : Fail(where + "/active", "expected true or false");
        // ReadRect edits the rect in place, so a node based on a template keeps the values it does
        // not mention.
        if (auto rect = node.find("rect"); rect != node.end())
            ReadRect(*rect, object->Rect(), where + "/rect");
        AddComponents(node, *object, where);
        AddChildren(node, *object, where);
        // Unknown keys are refused so that a misspelt "childen" is an error instead of a silently
        // missing subtree.
        for (auto it = node.begin(); it != node.end(); ++it) {
            static const std::set<std::string> known { "name", "active", "rect", "components", "children", "template", "overrides" };
            if (!known.count(it.key()))
                Fail(where + "/" + it.key(), "unknown key");
        }
        // The error is shared by the whole build, so a failure anywhere so far drops this object
        // as well.
        return error.empty() ? std::move(object) : nullptr;
    }

    // Gives the object a node starts from: a new one called "Object" until a name is read, or a
    // copy of the named template.
    std::unique_ptr<ViewObject> StartNode(const Json& node, const std::string& where)
    {
        auto base = node.find("template");
        if (base == node.end())
            return std::make_unique<ViewObject>("Object");
        if (!base->is_string()) {
            Fail(where + "/template", "expected a template path");
            return nullptr;
        }
        // This may parse another file with its own builder. That file's settings are applied
        // before Load returns, so the prototype is complete when it is copied.
        const ViewObject* prototype = _cache.Load(base->get<std::string>());
        if (!prototype) {
            Fail(where + "/template", "the template \"" + base->get<std::string>() + "\" could not be loaded");
            return nullptr;
        }
        // The cached prototype is shared by its users, so the node's changes go into a copy.
        auto copy = Scene::Copy(*prototype);
        // Overrides are matched before the node's own components and children are added, so their
        // paths and types can name just what the template brought.
        if (auto overrides = node.find("overrides"); overrides != node.end())
            ReadOverrides(*overrides, *copy, where + "/overrides");
        return copy;
    }

    void ReadOverrides(const Json& overrides, ViewObject& copy, const std::string& where)
    {
        if (!overrides.is_object()) {
            Fail(where, "expected { path: { type: settings } }");
            return;
        }
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            std::string at = where + "/" + it.key();
            ViewObject* target = copy.Find(it.key());
            if (!target) {
                Fail(at, "no object at this path in the template");
                continue;
            }
            if (!it.value().is_object()) {
                Fail(at, "expected { type: settings }");
                continue;
            }
            // The settings are queued, not applied, because they may refer to objects outside the
            // copy that do not exist yet.
            for (auto type = it.value().begin(); type != it.value().end(); ++type) {
                Component* component = nullptr;
                for (auto& candidate : target->Components())
                    if (candidate->TypeName() == type.key())
                        component = candidate.get();
                if (!component || !type.value().is_object())
                    Fail(at + "/" + type.key(), component ? "expected settings" : "no component of this type there");
                else
                    _pending.push_back({ component, &type.value(), at + "/" + type.key() });
            }
        }
    }

    void AddComponents(const Json& node, ViewObject& object, const std::string& where)
    {
        auto components = node.find("components");
        if (components == node.end())
            return;
        if (!components->is_array()) {
            Fail(where + "/components", "expected a list");
            return;
        }
        // A bad entry is skipped and the loop goes on, which is harmless because the recorded
        // error already refuses the layout.
        for (std::size_t i = 0; i < components->size(); ++i) {
            const Json& entry = (*components)[i];
            std::string at = where + "/components/" + std::to_string(i);
            auto type = entry.is_object() ? entry.find("type") : entry.end();
            if (!entry.is_object() || type == entry.end() || !type->is_string()) {
                Fail(at, "expected { \"type\": name, settings… }");
                continue;
            }
            auto component = _registry.Create(type->get<std::string>());
            if (!component) {
                Fail(at, "unknown component type \"" + type->get<std::string>() + "\"");
                continue;
            }
            // The component joins the object with its default settings. A prototype belongs to no
            // scene, so AddComponent makes no lifecycle calls before the settings are read.
            _pending.push_back({ object.AddComponent(std::move(component)), &entry, at });
        }
    }

    void AddChildren(const Json& node, ViewObject& object, const std::string& where)
    {
        auto children = node.find("children");
        if (children == node.end())
            return;
        if (!children->is_array()) {
            Fail(where + "/children", "expected a list");
            return;
        }
        // Recursion depth follows the nesting of the JSON, which Parse limits: at two levels per
        // node, 128 levels allow about 64 nodes in a chain.
        for (std::size_t i = 0; i < children->size() && error.empty(); ++i)
            if (auto child = BuildNode((*children)[i], where + "/children/" + std::to_string(i)))
                object.AddChild(std::move(child));
    }

    void ReadRect(const Json& json, RectTransform& rect, const std::string& where)
    {
        if (!json.is_object()) {
            Fail(where, "expected an object");
            return;
        }
        for (auto it = json.begin(); it != json.end(); ++it) {
            const std::string& key = it.key();
            // true replaces the whole rect, including values set by keys visited before it; false
            // is accepted and changes nothing.
            if (key == "fill") {
                if (!it->is_boolean())
                    Fail(where + "/" + key, "expected true or false");
                else if (it->get<bool>())
                    rect = RectTransform::Fill();
                continue;
            }
            Vec2 value;
            if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
                Fail(where + "/" + key, "expected [x, y]");
                continue;
            }
            value = { (*it)[0].get<float>(), (*it)[1].get<float>() };
            if (key == "anchorMin")
                rect.anchorMin = value;
            else if (key == "anchorMax")
                rect.anchorMax = value;
            else if (key == "anchor")
                rect.anchorMin = rect.anchorMax = value;
            else if (key == "pivot")
                rect.pivot = value;
            else if (key == "position")
                rect.anchoredPosition = value;
            else if (key == "size")
                rect.sizeDelta = value;
            else if (key == "scale")
                rect.scale = value;
            else
                Fail(where + "/" + key, "unknown rect key");
        }
    }

    TemplateCache& _cache;
    const ComponentRegistry& _registry;
    // In build order: a node's overrides, then its own components, then those of its children.
    std::vector<PendingSettings> _pending;
};

// Refuses an empty path, a leading slash and any ".." part. The test is per part, so
// "Layers/../Secret" is refused while "a..b" is an ordinary name.
bool IsSafeResourcePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return false;
    std::filesystem::path relative(path);
    return std::none_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; });
}

}

// The registry is kept by reference and must outlive the cache.
TemplateCache::TemplateCache(std::filesystem::path root, const ComponentRegistry& registry)
    : _root(std::move(root))
    , _registry(registry)
{
}

// Created on the first call and kept until the program exits, so the resource path must be settled
// before then.
TemplateCache& TemplateCache::Global()
{
    static TemplateCache cache(Paths::Resources(), ComponentRegistry::Global());
    return cache;
}

// Tests that the file is there without parsing it, so Load can still return nullptr for a path
// that exists. The error code overload makes a failed lookup false instead of an exception.
bool TemplateCache::Exists(const std::string& path) const
{
    std::error_code error;
    return IsSafeResourcePath(path) && std::filesystem::is_regular_file(_root / (path + ".json"), error);
}

// The pointer stays valid until Clear or the end of the cache, since adding map entries does not
// move the prototypes. Failures are not stored, so a bad layout is read and logged again on the
// next call. A missing file returns nullptr without a log line.
const ViewObject* TemplateCache::Load(const std::string& path)
{
    if (auto found = _prototypes.find(path); found != _prototypes.end())
        return found->second.get();
    if (!IsSafeResourcePath(path)) {
        Log::Error("Layout \"" + path + "\" is not a path inside the resources.");
        return nullptr;
    }
    // Catches loops between files. If A starts from B and B from A, the list holds A and B when A
    // is asked for again, and that request is refused, which makes both layouts fail.
    if (std::find(_loading.begin(), _loading.end(), path) != _loading.end()) {
        Log::Error("Layout " + path + ".json includes itself.");
        return nullptr;
    }
    // The list holds the files being parsed right now, so with 16 in progress a 17th is refused.
    if (_loading.size() >= MaxTemplateNesting) {
        Log::Error("Layout " + path + ".json: templates start from other templates more than " + std::to_string(MaxTemplateNesting)
            + " files deep.");
        return nullptr;
    }
    std::ifstream file(_root / (path + ".json"), std::ios::binary);
    if (!file)
        return nullptr;
    std::stringstream text;
    text << file.rdbuf();
    // Listed during the parse because Parse can come back into Load for a template. It is removed
    // before the result is tested, so a failed layout does not stay marked as loading.
    _loading.push_back(path);
    auto prototype = Parse(text.str(), path + ".json");
    _loading.pop_back();
    if (!prototype)
        return nullptr;
    auto* raw = prototype.get();
    _prototypes.emplace(path, std::move(prototype));
    return raw;
}

// The result goes to the caller and is not cached, though templates it names are loaded through
// the cache. The parsed JSON is a local here and outlives the builder's work, as the queued
// settings point into it.
std::unique_ptr<ViewObject> TemplateCache::Parse(std::string_view text, const std::string& name)
{
    auto layout = ParseOutsideJson(text, JsonLimits { .maxDepth = MaxJsonDepth });
    if (!layout) {
        Log::Error("Layout " + name + ": malformed JSON " + layout.error->Describe() + ".");
        return nullptr;
    }
    LayoutBuilder builder(*this, _registry);
    auto prototype = builder.Build(layout.value);
    if (!prototype)
        Log::Error("Layout " + name + ": " + builder.error);
    return prototype;
}

}
