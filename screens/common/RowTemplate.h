#pragma once
// Making a list row from its row template, for the screens that pool their rows.
#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/ViewObject.h"
#include "shell/LayerTemplates.h"

#include <string>

namespace ZELK {

// A new row from the template at `path`, under `parent`; null, with an error
// logged, when the template cannot be loaded or holds no Row.
template <class Row>
Row* InstantiateRow(Platform::Scene* scene, const std::string& path, Platform::ViewObject* parent)
{
    const Platform::ViewObject* prototype = LayerTemplates::Cache().Load(path);
    if (!prototype || !scene)
        return nullptr;
    Platform::ViewObject* object = scene->Instantiate(*prototype, parent);
    auto* row = object->GetComponent<Row>();
    if (!row) {
        Platform::Log::Error("The row template " + path + " has no " + std::string(Row::StaticTypeName()) + ".");
        Platform::ViewObject::Destroy(object);
    }
    return row;
}

}
