#include "settings_window/ModelPanel.h"

namespace ModelPanel {

std::vector<ModelStore::Model> listed()
{
    std::vector<ModelStore::Model> out;
    for (const ModelStore::Model& model : ModelStore::models())
        if (!model.bundled)
            out.push_back(model);
    return out;
}

bool inUse(const ModelStore::Model& model, const QString& chosen)
{
    return model.id == ModelStore::resolved(chosen).id;
}

} // namespace ModelPanel
