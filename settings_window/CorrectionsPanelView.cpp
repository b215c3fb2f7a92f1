// The Corrections panel: the words the transcriber should get right, as
// chips, the four pause menus, and a try box for the spoken commands.
#include "foundation/Analytics.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/CorrectionsPanel.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"

#include <QLineEdit>

void SettingsWindow::buildCorrecting()
{
    section(QStringLiteral("Words to get right"),
            QStringLiteral("Names and jargon Pellix should spell correctly. Most important first."));
    vocabularyField = new PaddedField(QStringLiteral("Add a word, then press Return"));
    QPointer<SettingsWindow> self(this);
    QObject::connect(vocabularyField, &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->addVocabularyWord();
    });
    add(vocabularyField);
    auto* chips = new Card(Card::Style::padded, 12);
    vocabularyFlow = new FlowView;
    chips->add(vocabularyFlow);
    add(chips);
    vocabularyCountLabel = Label::micro(QString());
    add(vocabularyCountLabel);
    refreshVocabulary();

    section(QStringLiteral("Pauses and timing"),
            QStringLiteral("How Pellix decides you’ve finished a sentence, a paragraph or a session."));
    auto* pauses = new Card(Card::Style::padded, 12);
    const auto& rows = CorrectionsPanel::pauseRows();
    for (int i = 0; i < rows.size(); ++i) {
        std::vector<MenuButton::Option> options;
        for (const CorrectionsPanel::PauseOption& option : rows[i].options)
            options.push_back({option.label, option.value});
        auto* menu = new MenuButton(std::move(options), CorrectionsPanel::selection(rows[i], settings), 188,
                                    std::nullopt, [self, i](const QString& value) {
                                        if (!self)
                                            return;
                                        CorrectionsPanel::pick(CorrectionsPanel::pauseRows()[i], self->settings, value);
                                        self->commit();
                                    });
        pauses->add(new SideBySide(Stack::tight({Label::row(rows[i].title), Label::help(rows[i].help)}, 3), menu, {}, 16));
        if (i + 1 < rows.size())
            pauses->add(hairline());
    }
    add(pauses);

    section(QStringLiteral("Try it"), QStringLiteral("Dictate or type, then press Return. Commands work here as they do "
                                                     "in other apps. Nothing leaves this box."));
    add(makeCommandsTry(QStringLiteral("We ship on Friday. Pellix, scratch that.")));
}

QStringList SettingsWindow::vocabularyWords() const
{
    return CorrectionsPanel::words(settings.vocabulary);
}

void SettingsWindow::setVocabulary(const QStringList& words)
{
    settings.vocabulary = CorrectionsPanel::joined(words);
    commit();
    Analytics::recordFeature(Analytics::Feature::vocabularyEdit);
    refreshVocabulary();
}

void SettingsWindow::addVocabularyWord()
{
    if (!vocabularyField)
        return;
    const QString typed = vocabularyField->text().trimmed();
    if (typed.isEmpty())
        return;
    vocabularyField->clear();
    setVocabulary(CorrectionsPanel::withWord(vocabularyWords(), typed));
}

void SettingsWindow::refreshVocabulary()
{
    if (!vocabularyFlow)
        return;
    for (QWidget* chip : vocabularyFlow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A chip's own remove mark may be what called us: let it go later.
        chip->hide();
        chip->deleteLater();
    }
    const QStringList words = vocabularyWords();
    QPointer<SettingsWindow> self(this);
    for (const QString& word : words) {
        vocabularyFlow->addView(new Chip(word, [self, word] {
            if (self)
                self->setVocabulary(CorrectionsPanel::withoutWord(self->vocabularyWords(), word));
        }));
    }
    vocabularyFlow->updateGeometry();
    if (vocabularyCountLabel)
        vocabularyCountLabel->setText(CorrectionsPanel::countLine(int(words.size())));
}
