// The Model panel: one row per speech model, the one in use marked.
#include "audio/ModelDownloads.h"
#include "foundation/Analytics.h"
#include "presentation/kit/Boxes.h"
#include "settings_window/ModelPanel.h"
#include "settings_window/ModelRow.h"
#include "settings_window/SettingsWindow.h"

void SettingsWindow::buildModel()
{
    section(QStringLiteral("How well it hears you"),
            QStringLiteral("Higher levels catch more and take a moment longer. Each downloads once, then works offline."));
    if (!modelStore)
        modelStore = std::make_unique<ModelDownloads>();
    QPointer<SettingsWindow> self(this);
    auto* card = new Card(Card::Style::padded, 12);
    const std::vector<ModelStore::Model> models = ModelPanel::listed();
    for (std::size_t i = 0; i < models.size(); ++i) {
        card->add(new ModelRow(
            models[i], *modelStore, ModelPanel::inUse(models[i], settings.voice.model),
            [self](const ModelStore::Model& model) {
                if (!self)
                    return;
                ModelStore::remove(model);
                self->show(Panel::model);
            },
            [self](const QString& id) {
                if (!self)
                    return;
                self->settings.voice.model = id;
                self->commit();
                Analytics::recordFeature(Analytics::Feature::modelSwitch);
                self->show(Panel::model);
            }));
        if (i + 1 < models.size())
            card->add(hairline());
    }
    add(card);
    note(ModelPanel::note());
}
