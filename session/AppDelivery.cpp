// Delivery: where a parsed line goes (the router during a session, the
// clipboard for late words of an older session, straight to the cursor
// otherwise), and the spoken choice offer.
#include "session/App.h"

#include "actions/VoiceActionParser.h"
#include "foundation/OwnerControls.h"
#include "session/SessionTexts.h"
#include "settings_window/SettingsWindow.h"

using Kind = VoiceCommands::Command::Kind;

namespace {

bool isSessionCommand(const VoiceCommands::Item& item)
{
    if (item.kind != VoiceCommands::Item::Kind::command)
        return false;
    const Kind k = item.command.kind;
    return k == Kind::lock || k == Kind::unlock || k == Kind::pasteHere || k == Kind::whatCanISay;
}

} // namespace

void App::deliver(const QList<VoiceCommands::Item>& heard, const Place& place, const std::optional<QString>& line)
{
    // In the order said, whatever order they are typed in.
    QList<VoiceCommands::Item> items = heard;
    const int said = ++saidLines_;
    for (VoiceCommands::Item& item : items)
        item.said = said;
    if (Router::text(items))
        commands().heard(said);
    const QString current = sessionID.value_or(QString());
    if (line) {
        if (*line == current && (sessionOn() || routerOpen)) {
            routerPath(items, place);
            return;
        }
        // An older session's words, or this session's after its drain: they
        // are in the history; the text goes to the clipboard.
        if (const std::optional<QString> text = Router::text(items)) {
            handBack(*text, QStringLiteral("The last words came after you’d moved on. They’re in History and copied."),
                     QStringLiteral("Some of that wasn't typed, so it's on your clipboard."));
        }
        return;
    }
    if (sessionOn()) {
        routerPath(items, place);
        return;
    }
    // The words go into the window they were said in, however long they
    // wait: the session before still types what it holds, and this take's
    // words and commands come after them, as they were said.
    const std::optional<quint64> window = place.window ? std::optional<quint64>(place.window) : std::nullopt;
    if (routerOpen || routerEnding_) {
        afterRouter_.push_back({items, window});
        return;
    }
    if (!commands().run(CommandRunner::plan(items), window))
        feedback.play(settings.sounds.nothingHeard);
}

HandBack& App::handBacks()
{
    if (!handBack_)
        handBack_ = std::make_unique<HandBack>(scheduler_);
    return *handBack_;
}

void App::handBack(const QString& words, const QString& message, const QString& spoken, bool onClipboard)
{
    // The user copied over words owed: what joins them is named as well,
    // and their copy stays. Every program that may paste that copy when it
    // wakes stays named, whatever joins.
    const QString waking = SessionTexts::wakingIn(message);
    QString title = message;
    QString said = spoken;
    if (handBacks().namesOnly()) {
        QStringList all = handBacks().waking();
        if (!waking.isEmpty() && !all.contains(waking))
            all << waking;
        if (onClipboard || all.size() > 1)
            title = SessionTexts::namedBesideTheUsersCopy(all);
        if (onClipboard)
            said = QStringLiteral("Nothing was typed. Your words are in History.");
        onClipboard = false;
    }
    const Weak weak = self_;
    // The card only offers History (or Copy); nothing opens by itself, so the focus
    // stays in the program where the user will paste.
    handBacks().give(
        words, title,
        [weak] {
            with(weak, [](App& app) {
                app.openSettings();
                if (app.settingsWindow)
                    app.settingsWindow->show(SettingsWindow::Panel::history);
            });
        },
        onClipboard, waking);
    feedback.refuse(title, said);
}

void App::routerPath(const QList<VoiceCommands::Item>& items, const Place& place)
{
    if (!sessionOn()) {
        // Draining: the session-wide commands no longer mean anything.
        QList<VoiceCommands::Item> rest;
        for (const VoiceCommands::Item& item : items)
            if (!isSessionCommand(item))
                rest.push_back(item);
        if (!rest.isEmpty())
            router().receive(rest, place);
        return;
    }

    QList<VoiceCommands::Item> pending;
    const auto flush = [&] {
        if (!pending.isEmpty())
            router().receive(pending, place);
        pending.clear();
    };
    for (const VoiceCommands::Item& item : items) {
        if (!isSessionCommand(item)) {
            pending.push_back(item);
            continue;
        }
        flush();
        switch (item.command.kind) {
        case Kind::whatCanISay:
            showCommandReference();
            break;
        case Kind::unlock:
            if (router().mode.isLocked()) {
                router().mode = Router::Mode::follow();
                router().isHolding = false;
                router().onChange();
                router().tick();
                if (feedback.soundsOn)
                    feedback.play(QStringLiteral("Tink"));
                if (feedback.hud)
                    feedback.hud->flash(QStringLiteral("Unlocked. Your words follow you again."), 4);
                if (feedback.speech == Feedback::Speech::refusalsAndState)
                    feedback.speakLine(QStringLiteral("Unlocked."));
            }
            break;
        case Kind::pasteHere:
            if (!router().pasteHere()) {
                if (router().waitingCount() == 0)
                    feedback.refuse(QStringLiteral("Nothing is waiting"), QStringLiteral("Nothing is waiting."));
                else
                    feedback.refuse(QStringLiteral("No text box here"), QStringLiteral("Click into a text box first."));
            }
            break;
        case Kind::lock: {
            const Router::LockResult result = router().lock(item.command.app, place);
            switch (result.kind) {
            case Router::LockResult::Kind::locked:
                feedback.announce(QStringLiteral("Locked to ") + result.name
                                      + QStringLiteral(". Look anywhere, keep talking."),
                                  Feedback::Tone::confirm, QStringLiteral("Locked."));
                break;
            case Router::LockResult::Kind::appNotFound:
                feedback.refuse(QStringLiteral("No app called ") + result.name + QStringLiteral(" is open"),
                                QStringLiteral("I can't find that app."));
                break;
            case Router::LockResult::Kind::noTextBox:
                feedback.refuse(QStringLiteral("Click a text box, then say “Pellix, lock”"),
                                QStringLiteral("There's no text box here to lock to."));
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    flush();
}

QList<Suggest::Choice> App::suggestions(const QStringList& words)
{
    const QStringList wake = settings.resolvedWakeWord();
    const Settings::Actions actions = settings.actions;
    const VoiceCommands::Enabled enabled = commandEnabled();
    const auto runsCommand = [wake, enabled](const QString& utterance) {
        const QList<VoiceCommands::Item> items =
            VoiceCommands::parse(utterance, VoiceCommands::Rule::wake, wake, {}, {}, enabled);
        if (items.isEmpty())
            return false;
        for (const VoiceCommands::Item& item : items)
            if (item.kind != VoiceCommands::Item::Kind::command)
                return false;
        return true;
    };
    const auto runsAction = [wake, actions](const QString& utterance) -> std::optional<QString> {
        if (!OwnerControls::allows(OwnerControls::Feature::voiceActions, OwnerControls::current(),
                                   OwnerControls::appVersion()))
            return std::nullopt;
        if (const auto action = VoiceActions::parse(utterance, wake, actions))
            return VoiceActions::preview(*action);
        return std::nullopt;
    };
    return Suggest::choices(words, Suggest::commandsFrom(VoiceCommands::reference()), runsCommand, runsAction, 3,
                            wake);
}

void App::presentChoices(const QList<Suggest::Choice>& choices, const QString& words,
                         const std::optional<Place>& saidAt, bool paragraph)
{
    const Weak weak = self_;
    PendingChoice offer;
    offer.choices = choices;
    offer.words = words;
    offer.saidAt = saidAt;
    offer.paragraph = paragraph;
    offer.timer = scheduler_.after(25, [weak] {
        with(weak, [](App& app) {
            if (app.pendingChoice)
                app.closeChoicePanel();
        });
    });
    pendingChoice = offer;
    hud.hide();
    showChoicePanel(choices, words);
}

void App::closeChoicePanel()
{
    if (pendingChoice && pendingChoice->timer)
        pendingChoice->timer->cancel();
    pendingChoice.reset();
    hideChoicePanel();
    showSessionHUD();
}

void App::cancelChoice()
{
    closeChoicePanel();
    hud.flash(QStringLiteral("Cancelled. Nothing was typed."), 2);
}

void App::pickChoice(int n)
{
    if (!pendingChoice)
        return;
    const int count = int(pendingChoice->choices.size());
    if (n == count) {
        typeChoice(pendingChoice->words);
        return;
    }
    if (n < 0 || n > count)
        return;
    const PendingChoice offer = *pendingChoice;
    closeChoicePanel();
    const QString utterance = offer.choices.at(n).utterance;
    const Weak weak = self_;
    scheduler_.after(0.15, [weak, utterance, offer] {
        with(weak, [&](App& app) { app.handle(utterance, offer.paragraph, offer.saidAt, true, false, std::nullopt); });
    });
}

void App::typeChoice(const QString& text)
{
    if (!pendingChoice)
        return;
    const PendingChoice offer = *pendingChoice;
    closeChoicePanel();
    const Weak weak = self_;
    scheduler_.after(0.15, [weak, text, offer] {
        with(weak, [&](App& app) { app.handle(text, offer.paragraph, offer.saidAt, true, false, std::nullopt); });
    });
}
