// The Essential tab of the Voice Actions panel: every built-in command in
// its group with a switch, then why commands start with the wake word and
// where they work.
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/EssentialsPanel.h"
#include "settings_window/PhrasesPanel.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"

void SettingsWindow::buildCommands()
{
    builtinList = new KitStack(32);
    refreshBuiltins();
    add(builtinList);
    spaceAfterLast(32);

    section(QStringLiteral("Why “Pellix” comes first"), QStringLiteral("It’s how Pellix tells a command from your own words."));
    auto* examples = new Card(Card::Style::padded, 12);
    ruleExample = new KitStack(12);
    examples->add(ruleExample);
    refreshRuleExamples();
    add(examples);

    section(QStringLiteral("Where commands work"),
            QStringLiteral("Your words type into any app. How much you can change by voice depends on the app."));
    auto* levels = new Card(Card::Style::padded, 12);
    const auto& table = EssentialsPanel::supportLevels();
    for (int i = 0; i < table.size(); ++i) {
        auto* apps = new BrandLabel(table[i].apps, Brand::Role::mute, Kit::systemFont(11.5), BrandLabel::Lines::one);
        levels->add(Stack::tight({Label::row(table[i].title), Label::help(table[i].help), apps}, 3));
        if (i + 1 < table.size())
            levels->add(hairline());
    }
    add(levels);
    note(QStringLiteral("Deleting works on what Pellix just typed, or on the text just before your cursor. Password "
                        "fields are never touched."));
}

void SettingsWindow::refreshBuiltins()
{
    if (!builtinList)
        return;
    StackLayout* stack = builtinList->stack();
    clearRows(stack);
    for (const EssentialsPanel::Group& group : EssentialsPanel::groups()) {
        QList<QWidget*> heading{Label::heading(group.title)};
        if (!group.help.isEmpty())
            heading.push_back(Label::help(group.help));
        auto* card = new Card(Card::Style::list);
        for (const VoiceCommands::Reference& row : group.rows)
            card->add(commandRow(row));
        builtinList->add(Stack::tight({Stack::tight(heading, 5), card}, 12));
    }
}

QWidget* SettingsWindow::commandRow(const VoiceCommands::Reference& reference)
{
    QStringList written;
    for (const QString& phrase : EssentialsPanel::shownPhrases(reference, settings))
        written.push_back(PhrasesPanel::rowTitle(phrase));
    QWidget* left = explained(reference.name, reference.meaning.value_or(QString()), written);

    QPointer<SettingsWindow> self(this);
    const QString key = reference.key;
    auto* toggle = new BrandSwitch(EssentialsPanel::isOn(settings, key), [self, key](bool on) {
        if (!self)
            return;
        EssentialsPanel::setOn(self->settings, key, on);
        self->commit();
    });
    toggle->setAccessibleName(reference.name);
    toggle->describe();

    QWidget* first = nullptr;
    if (!reference.choices().isEmpty()) {
        IconChip* pencil = Buttons::pencil();
        QPointer<IconChip> button(pencil);
        QObject::connect(pencil, &QAbstractButton::clicked, this, [self, button, key] {
            if (self && button)
                self->pickSecondPhrase(button, key);
        });
        first = pencil;
    } else {
        // Keeps the columns of rows with and without a pencil in line.
        first = new QWidget;
        first->setFixedSize(30, 22);
    }
    IconChip* tryIt = tryButton();
    QWidget* row = listRow(left, trailing({first, tryIt, toggle}));
    const QString example = EssentialsPanel::tryPlaceholder(reference, settings);
    hookTry(tryIt, row, [self, example]() -> TryArea* { return self ? self->makeCommandsTry(example) : nullptr; });
    return row;
}

void SettingsWindow::pickSecondPhrase(QWidget* button, const QString& key)
{
    const auto row = EssentialsPanel::row(key);
    if (!button || !row)
        return;
    if (DropdownList* open = DropdownList::current(); open && open->owner() == button) {
        open->dismiss();
        return;
    }
    const EssentialsPanel::SecondChoice choice = EssentialsPanel::secondChoice(*row, settings);
    QPointer<SettingsWindow> self(this);
    const VoiceCommands::Reference picked = *row;
    DropdownList::show(button, choice.options, choice.selected, 230, [self, picked](int option) {
        if (!self)
            return;
        EssentialsPanel::pickSecond(self->settings, picked, option);
        self->commit();
        self->refreshBuiltins();
    });
}

void SettingsWindow::refreshRuleExamples()
{
    if (!ruleExample)
        return;
    StackLayout* stack = ruleExample->stack();
    clearRows(stack);
    for (const EssentialsPanel::RuleExample& example : EssentialsPanel::ruleExamples(settings)) {
        auto* line = new BrandLabel(QStringLiteral("“") + example.line + QStringLiteral("”"), Brand::Role::ink,
                                    Kit::systemFont(13.5), BrandLabel::Lines::one);
        auto* verdict = new BrandLabel(EssentialsPanel::verdict(example.command),
                                       example.command ? Brand::Role::accent : Brand::Role::mute, Kit::systemFont(11.5),
                                       BrandLabel::Lines::one);
        ruleExample->add(Stack::tight({line, verdict}, 2));
    }
}
