// The Polished text panel: the switch, and without the language model what
// is missing (with its download when it can be fetched); the level with its
// worked example; the try box; the closing note. The rules polish without
// the model, so everything but the model's part is always there.
#include "audio/ModelDownloads.h"
#include "audio/ModelFiles.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/ModelRow.h"
#include "settings_window/PolishPanel.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"
#include "platform/SettingsLinks.h"

#include <QEvent>
#include <QTextCursor>

void SettingsWindow::buildPolished()
{
    auto* top = new Card(Card::Style::padded, 12);
    addPolished(top);
    add(top);

    add(Stack::tight({Label::heading(QStringLiteral("How much it takes out"))}, 5));
    spaceAfterLast(12);

    // A model too slow here is not waited for: the example is what the rules
    // alone make of it, as a line would get now.
    const bool tooSlow = PolishPanel::slowNotice(platform::LanguageModel::shared().lineSeconds()).has_value();
    const bool modelRuns = !shownPolishLock && !tooSlow;
    const auto textsFor = [tooSlow, modelRuns](const QString& level) {
        PolishPanel::LevelTexts texts = PolishPanel::levelTexts(level, modelRuns);
        if (tooSlow)
            texts.withModel.clear(); // the notice above says why
        return texts;
    };
    const PolishPanel::LevelTexts texts = textsFor(settings.polishLevel);
    polishLevelHelp = Label::help(texts.help);
    polishBefore = Label::help(texts.before);
    polishAfter = new BrandLabel(texts.after, Brand::Role::ink, Kit::systemFont(12.5), BrandLabel::Lines::wrap);
    polishAfter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    polishWithModel = Label::help(texts.withModel);
    polishWithModel->setVisible(!texts.withModel.isEmpty());

    QPointer<SettingsWindow> self(this);
    auto* menu = new MenuButton({{QStringLiteral("Light"), QStringLiteral("light")},
                                 {QStringLiteral("Standard"), QStringLiteral("standard")},
                                 {QStringLiteral("Full"), QStringLiteral("full")}},
                                PolishPanel::shownLevel(settings.polishLevel), 188, std::nullopt,
                                [self, textsFor](const QString& value) {
                                    if (!self)
                                        return;
                                    self->settings.polishLevel = value;
                                    self->commit();
                                    const PolishPanel::LevelTexts now = textsFor(value);
                                    if (self->polishLevelHelp)
                                        self->polishLevelHelp->setText(now.help);
                                    if (self->polishBefore)
                                        self->polishBefore->setText(now.before);
                                    if (self->polishAfter)
                                        self->polishAfter->setText(now.after);
                                    if (self->polishWithModel) {
                                        self->polishWithModel->setText(now.withModel);
                                        self->polishWithModel->setVisible(!now.withModel.isEmpty());
                                    }
                                    // The try box's line follows the new level.
                                    if (TryArea* area = self->polishTry.data(); area && !area->text().trimmed().isEmpty())
                                        self->addPolishTry(area->text().trimmed(), area);
                                    Polish::prewarm(Polish::levelFrom(value));
                                });
    auto* levels = new Card(Card::Style::padded, 12);
    levels->add(new SideBySide(Stack::tight({Label::row(QStringLiteral("Level")), polishLevelHelp}, 3), menu, {}, 16));
    levels->add(hairline());
    levels->add(Stack::tight({Label::row(QStringLiteral("You say")), polishBefore}, 3));
    levels->add(Stack::tight({Label::row(QStringLiteral("It types")), polishAfter, polishWithModel}, 3));
    add(levels);

    section(QStringLiteral("Try it"), QStringLiteral("Click the box, then dictate or type and press Return. Nothing is saved."));
    polishTry = new TryArea(QStringLiteral("Um, let’s meet at five, no wait, six."), 84, false,
                            [self](const QString& text, TryArea* area) {
                                if (self)
                                    self->addPolishTry(text, area);
                            });
    add(polishTry);

    note(QStringLiteral("Polished only ever takes words out. It never adds one or rewrites you, and when it isn’t sure, "
                        "the line goes in as you said it."));
}

void SettingsWindow::addPolished(Card* card)
{
    shownPolishLock = Polish::lockedReason();
    QPointer<SettingsWindow> self(this);
    // The rules run without the model, so the switch is always there.
    card->add(new SwitchRow(
        QStringLiteral("Polished text"), PolishPanel::switchHelp(!shownPolishLock), settings.polished,
        QStringLiteral("Ums, repeated words and the things you correct as you speak will be typed exactly as you "
                       "said them."),
        false, [self](bool on) {
            if (!self)
                return;
            self->settings.polished = on;
            self->commit();
            if (on)
                Polish::prewarm(Polish::levelFrom(self->settings.polishLevel));
        }));
    if (!shownPolishLock) {
        // Measured when the model was pre-warmed: say so rather than let the
        // model silently never answer in time.
        if (const auto slow = PolishPanel::slowNotice(platform::LanguageModel::shared().lineSeconds())) {
            card->add(hairline());
            card->add(Stack::tight({Label::row(slow->title), Label::help(slow->body)}, 3));
        }
        return;
    }
    card->add(hairline());
    // A language model file that failed its check is damaged, not beyond this
    // computer: the row offers it again and its removal.
    const bool damaged = *shownPolishLock == Polish::Lock::notThisMac
                         && ModelFiles::known(ModelStore::languageModel().url()) == ModelFiles::Verdict::damaged;
    const PolishPanel::LockNotice notice =
        damaged ? PolishPanel::damagedNotice() : PolishPanel::notice(*shownPolishLock);
    QWidget* block = Stack::tight({Label::row(notice.title), Label::help(notice.body)}, 3);
    if (damaged || *shownPolishLock == Polish::Lock::switchOn) {
        card->add(block);
        card->add(hairline());
        card->add(languageModelRow());
        return;
    }
    // A button that would open nothing here is left out: the notice says what to do.
    const std::optional<QString> address = PolishPanel::fixAddress(shownPolishLock);
    const std::function<bool(const QString&)> known =
        hasSettingsPage ? hasSettingsPage : std::function<bool(const QString&)>(platform::hasSettingsPage);
    if (!notice.button || !address || !known(*address)) {
        card->add(block);
        return;
    }
    card->add(new SideBySide(block, new OutlineButton(*notice.button, [self] {
                                 if (self)
                                     self->openPolishFix();
                             }),
                             {}, 16));
}

QWidget* SettingsWindow::languageModelRow()
{
    if (!modelStore)
        modelStore = std::make_unique<ModelDownloads>();
    // The file that arrives is the model's only when its digest matched; the
    // model looks at it again and the panels follow what it finds.
    QPointer<SettingsWindow> self(this);
    const QString id = ModelStore::languageModel().id;
    if (!watchingLanguageModel)
        modelStore->addObserver([self, id](const ModelDownloads::State& state) {
        if (self && state.kind == ModelDownloads::State::Kind::done && self->modelStore->activeID() == id
            && self->onLanguageModelFile)
            self->onLanguageModelFile();
    });
    watchingLanguageModel = true;
    return new ModelRow(ModelStore::languageModel(), *modelStore, true, [self](const ModelStore::Model& model) {
        if (!self)
            return;
        ModelStore::remove(model);
        if (self->onLanguageModelFile)
            self->onLanguageModelFile();
        self->show(self->current);
    }, {});
}

void SettingsWindow::openPolishFix()
{
    if (const auto address = PolishPanel::fixAddress(Polish::lockedReason()))
        openAddress(*address);
}

void SettingsWindow::addPolishTry(const QString& text, TryArea* area)
{
    if (!area)
        return;
    // A dictated line shows in the box, in place of what it held.
    if (area->text() != text) {
        area->box->setPlainText(text);
        area->box->moveCursor(QTextCursor::End);
        area->box->ensureCursorVisible();
    }
    const Polish::Level level = Polish::levelFrom(settings.polishLevel);
    const platform::QueuePtr queue = polishQueue ? polishQueue : Polish::queue();
    QPointer<TryArea> box(area);
    // As a dictated line: a model too slow here is not waited for.
    Polish::Deps deps;
    if (PolishPanel::slowNotice(platform::LanguageModel::shared().lineSeconds()))
        deps.limitSeconds = 0;
    queue->async([text, level, box, deps] {
        const Polish::Outcome polished = Polish::run(text, level, deps);
        platform::Scheduler::shared().onMain([text, polished, box] {
            // A line edited or replaced since belongs to a newer try.
            if (box && box->text() == text)
                box->say(PolishPanel::tryOutcome(text, polished.line, polished.ranOutOfTime));
        });
    });
}

void SettingsWindow::openIntelligenceSettings()
{
    openAddress(PolishPanel::intelligenceAddress());
}

bool SettingsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && current == Panel::polished && shownPolishLock != Polish::lockedReason())
        show(Panel::polished);
    return QWidget::event(event);
}
