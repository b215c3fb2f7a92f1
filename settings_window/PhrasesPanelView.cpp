// The Personal tab of the Voice Actions panel: the add form, then one row
// per personal phrase, any of which opens into an edit form.
#include "presentation/kit/Boxes.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/PhrasesPanel.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct CustomFields {
    PaddedField* phrase;
    MultilineField* value;
    BrandLabel* status;
};

// The phrase and text fields with the status line that previews them.
CustomFields customFields(const std::optional<QString>& phrase, const std::optional<QString>& value)
{
    auto* phraseField = new PaddedField(QStringLiteral("sign off"));
    phraseField->setPrefix(QStringLiteral("Pellix,"));
    phraseField->setText(phrase.value_or(QString()));
    auto* valueField = new MultilineField(QStringLiteral("Best wishes, and your name. As many lines as you like."));
    valueField->setText(value.value_or(QString()));
    BrandLabel* status = Label::help(PhrasesPanel::customPreview(phrase, value));

    QPointer<PaddedField> p(phraseField);
    QPointer<MultilineField> v(valueField);
    QPointer<BrandLabel> s(status);
    auto preview = [p, v, s] {
        if (!p || !v || !s)
            return;
        s->setRole(Brand::Role::mute);
        s->setText(PhrasesPanel::customPreview(p->text(), v->text()));
    };
    valueField->onChange = preview;
    QObject::connect(phraseField, &QLineEdit::textEdited, status, preview);
    return {phraseField, valueField, status};
}

BrandLabel* customFormStack(const QString& caption)
{
    return new BrandLabel(caption, Brand::Role::ink, Kit::systemFont(12.5, QFont::DemiBold), BrandLabel::Lines::one);
}

QWidget* customPanelRow(QWidget* view)
{
    auto* band = new ColouredView([] { return Brand::panel(); });
    auto* layout = new QVBoxLayout(band);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(view);
    return band;
}

QWidget* formRow(const CustomFields& fields, QWidget* buttons)
{
    QWidget* row = customPanelRow(Stack::tight({Stack::tight({customFormStack(QStringLiteral("When you say")), fields.phrase}, 6),
                                                Stack::tight({customFormStack(QStringLiteral("Pellix types")), fields.value}, 6),
                                                new SideBySide(fields.status, buttons, {}, 16)},
                                               12));
    // Tab goes from the phrase to its text and back.
    QWidget::setTabOrder(fields.phrase, fields.value->box);
    QWidget::setTabOrder(fields.value->box, fields.phrase);
    return row;
}

void showProblem(BrandLabel* status, const QString& message)
{
    if (!status)
        return;
    status->setRole(Brand::Role::ink);
    status->setText(message);
}

// Focus moves once the rebuilt rows have their places.
void focusAfterLayout(QWidget* window, QWidget* view)
{
    QPointer<QWidget> w(window);
    QPointer<QWidget> target(view);
    QTimer::singleShot(0, window, [w, target] {
        if (!w || !target)
            return;
        w->layout()->activate();
        target->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace

void SettingsWindow::clearRows(StackLayout* stack, QWidget* keep)
{
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* view = item->widget(); view && view != keep) {
            view->hide();
            view->deleteLater();
        }
        delete item;
    }
}

void SettingsWindow::buildCustomCommands()
{
    section(QStringLiteral("Your commands"),
            QStringLiteral("Say “Pellix” and then your own phrase, and Pellix types your text."));
    const CustomFields fields = customFields(std::nullopt, std::nullopt);
    customPhraseField = fields.phrase;
    customValueField = fields.value;
    customStatus = fields.status;
    QPointer<SettingsWindow> self(this);
    auto* button = new FilledButton(QStringLiteral("Add command"), [self] {
        if (self)
            self->addCustomCommand();
    });
    customForm = formRow(fields, button);
    customList = new Card(Card::Style::list);
    add(customList);
    refreshCustomCommands();
}

void SettingsWindow::refreshCustomCommands()
{
    if (!customList || !customForm)
        return;
    StackLayout* stack = customList->stack()->stack();
    clearRows(stack, customForm);
    customEditPhrase = nullptr;
    customEditValue = nullptr;
    customEditStatus = nullptr;
    customList->add(customForm);

    QPointer<SettingsWindow> self(this);
    for (const Settings::CustomPhrase& phrase : settings.voice.custom) {
        if (!PhrasesPanel::listed(phrase))
            continue;
        const QString key = phrase.phrase;
        if (customEditing && *customEditing == key) {
            const CustomFields fields = customFields(phrase.phrase, phrase.value);
            customEditPhrase = fields.phrase;
            customEditValue = fields.value;
            customEditStatus = fields.status;
            QObject::connect(fields.phrase, &QLineEdit::returnPressed, this, [self] {
                if (self)
                    self->saveCustomEdit();
            });
            auto* buttons = new QWidget;
            auto* row = new QHBoxLayout(buttons);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            row->addWidget(Buttons::quiet(QStringLiteral("Remove"), [self, key] {
                if (self)
                    self->removeCustomCommand(key);
            }));
            row->addWidget(Buttons::quiet(QStringLiteral("Cancel"), [self] {
                if (self)
                    self->cancelCustomEdit();
            }));
            row->addWidget(new FilledButton(QStringLiteral("Save"), [self] {
                if (self)
                    self->saveCustomEdit();
            }));
            buttons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            customList->add(formRow(fields, buttons));
            continue;
        }

        IconChip* pencil = Buttons::pencil([self, key] {
            if (self)
                self->editCustomCommand(key);
        });
        IconChip* bin = Buttons::bin([self, key] {
            if (self)
                self->deleteCustomCommand(key);
        });
        bin->setAccessibleName(QStringLiteral("Delete ") + key);
        IconChip* tryIt = tryButton();
        auto* toggle = new BrandSwitch(!phrase.off, [self, key](bool on) {
            if (!self)
                return;
            if (PhrasesPanel::setOn(self->settings, key, on))
                self->commit();
        });
        toggle->setAccessibleName(key);
        toggle->describe();
        QWidget* row = listRow(explained(PhrasesPanel::rowTitle(key), PhrasesPanel::rowHelp(phrase.value), {}),
                               trailing({pencil, tryIt, bin, toggle}));
        customList->add(row);
        hookTry(tryIt, row, [self, key]() -> TryArea* {
            return self ? self->makeCommandsTry(PhrasesPanel::tryExample(key)) : nullptr;
        });
    }
}

void SettingsWindow::addCustomCommand()
{
    if (!customPhraseField || !customValueField)
        return;
    const auto checked = PhrasesPanel::checkedCustom(settings.voice.custom, customPhraseField->text(),
                                                     customValueField->text(),
                                                     std::nullopt);
    if (const auto* problem = std::get_if<PhrasesPanel::CustomProblem>(&checked)) {
        showProblem(customStatus, problem->message);
        return;
    }
    PhrasesPanel::append(settings, std::get<Settings::CustomPhrase>(checked));
    commit();
    customPhraseField->clear();
    customValueField->setText(QString());
    if (customStatus) {
        customStatus->setRole(Brand::Role::mute);
        customStatus->setText(PhrasesPanel::customPreview(std::nullopt, std::nullopt));
    }
    refreshCustomCommands();
}

void SettingsWindow::editCustomCommand(const QString& phrase)
{
    customEditing = phrase.isEmpty() ? std::nullopt : std::optional<QString>(phrase);
    refreshCustomCommands();
    if (customEditPhrase)
        focusAfterLayout(this, customEditPhrase);
}

void SettingsWindow::cancelCustomEdit()
{
    customEditing.reset();
    refreshCustomCommands();
}

void SettingsWindow::saveCustomEdit()
{
    if (!customEditing || !customEditPhrase || !customEditValue)
        return;
    const auto checked = PhrasesPanel::checkedCustom(settings.voice.custom, customEditPhrase->text(),
                                                     customEditValue->text(),
                                                     customEditing);
    if (const auto* problem = std::get_if<PhrasesPanel::CustomProblem>(&checked)) {
        showProblem(customEditStatus, problem->message);
        return;
    }
    PhrasesPanel::replace(settings, *customEditing, std::get<Settings::CustomPhrase>(checked));
    commit();
    customEditing.reset();
    refreshCustomCommands();
}

void SettingsWindow::removeCustomCommand(const QString& phrase)
{
    if (phrase.isEmpty())
        return;
    PhrasesPanel::remove(settings, phrase);
    commit();
    if (customEditing && *customEditing == phrase)
        customEditing.reset();
    refreshCustomCommands();
}

void SettingsWindow::deleteCustomCommand(const QString& phrase)
{
    removeCustomCommand(phrase);
}
