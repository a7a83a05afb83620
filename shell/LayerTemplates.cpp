/*
 * Templates come from the process-wide cache until Use points at another one, which is borrowed
 * and must outlive its use.
 */
#include "shell/LayerTemplates.h"

#include "platform/scene/TemplateCache.h"

namespace ZELK {

namespace {
Platform::TemplateCache* chosen = nullptr;
}

Platform::TemplateCache& LayerTemplates::Cache() { return chosen ? *chosen : Platform::TemplateCache::Global(); }

void LayerTemplates::Use(Platform::TemplateCache* cache) { chosen = cache; }

}
