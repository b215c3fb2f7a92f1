#include "settings_window/ModelPanel.h"

#include "foundation/Paths.h"

namespace ModelPanel {

std::vector<ModelStore::Model> listed() { return ModelStore::models(); }

bool inUse(const ModelStore::Model& model, const QString& chosen)
{
    return model.id == ModelStore::resolved(chosen).id;
}

QString note()
{
    if (Paths::bundledQuickModel())
        return QStringLiteral("Pellix works the moment you install it. A built-in level handles dictation until you "
                              "choose one of these, and steps back in if you ever remove them.");
    return QStringLiteral("Start with Quick: it’s small, so dictation works a minute or two after you download it. "
                          "It stays as the fallback if you ever remove the others.");
}

} // namespace ModelPanel
