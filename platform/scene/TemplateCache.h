#pragma once
// Templates: trees of view objects stored as layout files under resources/
// ("Layers/LoginPanel" is resources/Layers/LoginPanel.json).
//
// A layout node:
//   { "name": "Panel", "active": true,
//     "rect": { "anchorMin": [0,0], "anchorMax": [1,1], "pivot": [0.5,0.5],
//               "position": [0,0], "size": [0,0], "scale": [1,1] },
//     "components": [ { "type": "Image", "color": "#202830" }, … ],
//     "children": [ … ] }
// "rect" may also say "fill": true (anchors at the corners, no size delta) or
// "anchor": [x,y] (both anchors at one point). A node may start from a copy of
// another template: "template": "Widgets/PrimaryButton", then "overrides" maps a
// path inside that copy ("" for its root) to { "TypeName": { settings } }, and its
// own "components" and "children" are added to the copy.
//
// Settings are each component's Describe() names. A reference is the path of an
// object from the layout's root ("Form/Email"; "" is the root itself); the
// component of the referenced type on that object is taken. A method binding is
// { "target": "Path", "component": "TypeName", "method": "OnClickLogin" }.
//
// A bad layout (malformed JSON, an unknown component type or setting, a reference
// that does not resolve, a value of the wrong type) is refused whole: an error line
// names the file and the place inside it, and Load returns nullptr.
//
// Layout files are read as outside input: their JSON nests at most MaxJsonDepth
// levels (a node with children takes two: the node and its list), and templates
// start from other templates at most MaxTemplateNesting files deep, so building,
// copying and destroying a tree never runs out of stack.
#include "platform/scene/ViewObject.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class ComponentRegistry;

class TemplateCache {
public:
    static constexpr int MaxJsonDepth = 128;
    static constexpr std::size_t MaxTemplateNesting = 16;

    explicit TemplateCache(std::filesystem::path root, const ComponentRegistry& registry);

    // The cache over the shipped resources and the global component registry.
    static TemplateCache& Global();

    // The prototype stored under `path`, loaded on first use; nullptr when there is
    // none or it is bad. Prototypes belong to no scene: instantiate them.
    const ViewObject* Load(const std::string& path);
    // Parses a layout from text, for tests and tools; `name` appears in errors.
    std::unique_ptr<ViewObject> Parse(std::string_view text, const std::string& name);
    bool Exists(const std::string& path) const;
    void Clear() { _prototypes.clear(); }

private:
    std::filesystem::path _root;
    const ComponentRegistry& _registry;
    std::map<std::string, std::unique_ptr<ViewObject>, std::less<>> _prototypes;
    std::vector<std::string> _loading;
};

}
