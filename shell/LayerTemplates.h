#pragma once
// Where the layer stack and the layer pool load layer templates from: the shipped
// resources, unless a test points them at a cache of its own.
namespace Platform {
class TemplateCache;
}

namespace ZELK {

class LayerTemplates {
public:
    static Platform::TemplateCache& Cache();
    // nullptr goes back to the shipped resources.
    static void Use(Platform::TemplateCache* cache);
};

}
