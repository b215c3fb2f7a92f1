// The transcript handler: every piece of recognised speech meant for the
// user's text passes through handle(), which decides in a fixed order what
// the words are for.
#include "session/App.h"

#include "actions/Intelligence.h"
#include "actions/Polish.h"
#include "actions/VoiceActionParser.h"
#include "foundation/OwnerControls.h"
#include "session/SessionTexts.h"

#include <QElapsedTimer>

namespace {

bool allows(OwnerControls::Feature feature)
{
    return OwnerControls::allows(feature, OwnerControls::current(), OwnerControls::appVersion());
}

bool allText(const QList<VoiceCommands::Item>& items)
{
    for (const VoiceCommands::Item& item : items)
        if (item.kind != VoiceCommands::Item::Kind::text)
            return false;
    return true;
}

} // namespace

VoiceCommands::Enabled App::commandEnabled() const
{
    const QStringList disabled = settings.voice.disabled;
    return [disabled](const VoiceCommands::Command& command) { return !disabled.contains(command.key()); };
}

void App::handle(QString transcript, bool paragraph, const std::optional<Place>& saidAt, bool askedModel,
                 bool offerChoices, const std::optional<QString>& line)
{
    const QStringList wake = settings.resolvedWakeWord();

    // 1. An answer to the choices on screen.
    if (pendingChoice) {
        const std::optional<Suggest::Answer> answer = Suggest::answer(transcript);
        if (answer && answer->kind == Suggest::Answer::Kind::pick) {
            pickChoice(answer->row);
            return;
        }
        if (answer) {
            cancelChoice();
            return;
        }
        closeChoicePanel();
    }

    // 2. The settings window's try box takes the words while it has the focus.
    if (handledByTryBox(transcript))
        return;

    // 3. A waiting wake word joins the words that follow it.
    if (wakeStub) {
        const WakeStub stub = *std::exchange(wakeStub, std::nullopt);
        if (!VoiceCommands::afterWakeWordDetail(transcript, wake)
            && stub.at.msecsTo(scheduler_.now()) < 10000)
            transcript = stub.text + QLatin1Char(' ') + transcript;
    }

    const Settings::Actions actions = settings.actions;

    // 4. The wake word alone waits for its request. Two words such as "new
    // line" look like the start of a request ("new note") but are a whole
    // command: held back, they would be lost when nothing follows.
    if (!askedModel && VoiceCommands::isWakeStub(transcript, wake)
        && !VoiceActions::parse(transcript, wake, actions)
        && allText(VoiceCommands::parse(transcript, VoiceCommands::Rule::wake, wake, settings.resolvedCustom(),
                                        places.appNames(), commandEnabled()))) {
        wakeStub = WakeStub{transcript, scheduler_.now()};
        return;
    }

    // 5. The stop phrase.
    if (sessionOn()) {
        if (const auto stop = VoiceCommands::stopCommand(transcript, wake)) {
            if (!stop->before.trimmed().isEmpty())
                handle(stop->before, paragraph, saidAt, askedModel, offerChoices, line);
            stopSession();
            return;
        }
    }

    // 6. A voice action.
    if (const std::optional<VoiceActions::Action> action = VoiceActions::parse(transcript, wake, actions)) {
        if (allows(OwnerControls::Feature::voiceActions)) {
            runAction(*action);
        } else {
            handBack(transcript, SessionTexts::voiceActionsOff(), SessionTexts::voiceActionsOffSpoken());
        }
        return;
    }

    // 7. Meeting notes take every other line.
    if (meetingRunning()) {
        captureMeeting(transcript);
        return;
    }

    // 8. Text and editing commands.
    QList<VoiceCommands::Item> items = VoiceCommands::parse(transcript, VoiceCommands::Rule::wake, wake,
                                                            settings.resolvedCustom(), places.appNames(),
                                                            commandEnabled());

    const std::optional<VoiceCommands::AfterWake> afterWake = VoiceCommands::afterWakeWordDetail(transcript, wake);

    // 9. The on-device model reads a loosely worded request.
    if (!askedModel && allows(OwnerControls::Feature::voiceActions) && onDeviceModelAvailable()
        && settings.looseWording && allText(items) && afterWake) {
        const QStringList names = destinationNames();
        // The line keeps its place while the model reads it: lines said
        // after it wait, and so does the end of the session.
        const LineOrder::Turn turn = lineOrder_.take();
        ++readingsInFlight_;
        showSessionHUD();
        const Weak weak = self_;
        Intelligence::Deps deps;
        deps.wakeWord = wake;
        deps.log = [](const QString& why) { Permissions::log(QStringLiteral("loose wording: ") + why); };
        Intelligence::read(transcript, names,
                           [weak, turn, transcript, paragraph, saidAt, offerChoices, line](
                               const std::optional<Intelligence::Reading>& reading) {
                               with(weak, [&](App& app) {
                                   --app.readingsInFlight_;
                                   app.showSessionHUD();
                                   const Settings::Actions now = app.settings.actions;
                                   if (reading) {
                                       const auto action = Intelligence::action(*reading, now.destinations);
                                       if (action && VoiceActions::isEnabled(action->enableKey(), now)) {
                                           app.lineOrder_.settle(turn, [&app, action] { app.runAction(*action); });
                                           return;
                                       }
                                       Permissions::log(action ? QStringLiteral("loose wording: read as %1, which "
                                                                                "is not switched on")
                                                                     .arg(action->enableKey())
                                                               : QStringLiteral("loose wording: read as no action"));
                                   }
                                   // Not understood: the words are handled again, in this line's place.
                                   app.heldTurn_ = turn;
                                   app.handle(transcript, paragraph, saidAt, true, offerChoices, line);
                                   if (const auto unused = std::exchange(app.heldTurn_, std::nullopt))
                                       app.lineOrder_.settle(*unused, {});
                               });
                           },
                           deps);
        return;
    }

    // 10. A request that matched nothing is offered back as choices.
    if (offerChoices && allText(items) && afterWake) {
        const QList<Suggest::Choice> choices = suggestions(afterWake->words);
        if (!choices.isEmpty()) {
            presentChoices(choices, afterWake->rest, saidAt, paragraph);
            return;
        }
    }

    // 11. A long pause before the words starts a new paragraph.
    if (paragraph && !items.isEmpty() && items.first().kind == VoiceCommands::Item::Kind::text)
        items.prepend(VoiceCommands::Item::makeCommand(VoiceCommands::Command::newParagraph()));

    // 12. Nothing usable.
    if (items.isEmpty()) {
        if (feedback.soundsOn)
            feedback.play(QString());
        if (feedback.hud)
            feedback.hud->flash(QStringLiteral("Didn’t catch that"), 4);
        return;
    }

    // 13. Where the words go.
    const Place place = saidAt ? *saidAt : places.current();

    // 14. Polish, on its own queue; the rules run without the model too.
    if (settings.polished && allows(OwnerControls::Feature::polish)) {
        polishAndDeliver(items, place, line);
        return;
    }

    // 15. Delivery, after every line said before this one.
    lineOrder_.settle(lineTurn(), [this, items, place, line] { deliver(items, place, line); });
}

LineOrder::Turn App::lineTurn()
{
    if (const auto held = std::exchange(heldTurn_, std::nullopt))
        return *held;
    return lineOrder_.take();
}

void App::polishAndDeliver(QList<VoiceCommands::Item> items, const Place& place, const std::optional<QString>& line)
{
    const Polish::Level level = Polish::levelFrom(settings.polishLevel);
    // A model slower here than a line may wait is not waited for: the rules
    // alone tidy the line, and the take is told once.
    const bool waitForModel = modelInTime();
    if (!waitForModel && level != Polish::Level::light && onDeviceModelAvailable())
        sayModelTooSlow();
    const LineOrder::Turn turn = lineTurn();
    const Weak weak = self_;
    platform::Scheduler* scheduler = &scheduler_;
    polishQueue_->async([=]() mutable {
        // The model's time is the line's, shared by all its text runs.
        QElapsedTimer lineClock;
        lineClock.start();
        QList<VoiceCommands::Item> kept;
        for (VoiceCommands::Item& item : items) {
            // Commands, and words the user asked for exactly, go as they are.
            if (item.kind != VoiceCommands::Item::Kind::text || item.literal) {
                kept.push_back(item);
                continue;
            }
            QElapsedTimer took;
            took.start();
            const QString before = item.text;
            Polish::Deps deps;
            deps.limitSeconds = waitForModel ? Polish::lineLimitSeconds - double(lineClock.elapsed()) / 1000 : 0;
            item.text = Polish::run(before, level, deps).line;
            Permissions::log(QStringLiteral("polish: %1 %2→%3 chars %4ms")
                                 .arg(Polish::rawValue(level))
                                 .arg(before.size())
                                 .arg(item.text.size())
                                 .arg(took.elapsed()));
            if (!item.text.isEmpty())
                kept.push_back(item);
        }
        scheduler->onMain([weak, turn, kept, place, line] {
            with(weak, [&](App& app) {
                app.lineOrder_.settle(turn, [&app, kept, place, line] {
                    if (!kept.isEmpty())
                        app.deliver(kept, place, line);
                });
            });
        });
    });
}
