// Polish: tidies one dictated line before it is typed.
//
// Fixed rules run first and always: filler sounds out where they stand as a
// hesitation (every level), words said twice out where grammar cannot want
// them twice (standard and full), an opening habit out (full). When the
// rules' result still shows speech mess and the on-device model can run, the
// model gets one short chance (2.5 s of model time) to tidy further, and its
// answer is kept only when it is derived from the line: made by taking out
// what no reading of the line keeps (sounds set off as hesitations, doubles
// grammar cannot want, wrong starts replaced by a value of the same kind
// that ends the same sentence and, for full, habit phrases where they stand
// as habits), by a capital at its start or a full stop at its end, and by
// nothing else. Every other word stays as written, signs, hyphens and
// quotations included, in order; marks and capitals change only where
// words were taken out. Any failure of the model leaves the rules' result,
// silently. The answer is not spelled again: it holds only the line's own
// words, which were spelled when they were heard.
//
// run() blocks its thread while the model works, for at most the limit, kept
// on that thread itself: call it on queue() only, never on the main thread
// (which may be waiting for that queue). polish() is the same without
// blocking, its limit a timer on the scheduler.
#pragma once

#include "platform/LanguageModel.h"
#include "platform/Scheduler.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Polish {

enum class Level { light, standard, full };
// "light" and "full" give their levels; anything else is standard.
Level levelFrom(const QString& setting);
QString rawValue(Level level);

// Why the model cannot polish here. updateMacOS never arises on this
// platform; switchOn: the model is not downloaded yet; gettingReady: its file
// is being checked; notThisMac: it cannot run on this computer.
enum class Lock { updateMacOS, switchOn, gettingReady, notThisMac };
std::optional<Lock> lockedReason(const platform::LanguageModel& model = platform::LanguageModel::shared());

// The serial queue every polish of dictated text runs on ("pellix.polish").
platform::QueuePtr queue();

// The model's time for one line; a line of several text runs shares it.
constexpr double lineLimitSeconds = 2.5;

// The most tokens the model may answer a line with.
int answerTokens(const QString& line);
// A 30-word line with a corrected wrong start, to time the model on.
QString timingSample();

struct Deps {
    platform::LanguageModel& model = platform::LanguageModel::shared();
    platform::Scheduler& scheduler = platform::Scheduler::shared();
    // At most 0: the model is not asked.
    double limitSeconds = lineLimitSeconds;
    // The line's language (the engine's for the take, else the settings'),
    // as a code such as "en" or "de"; empty when not known. In a line of
    // another language "er" and "um" are words, never sounds.
    QString language;
};

struct Outcome {
    QString line;
    bool ranOutOfTime = false; // the model was asked and did not answer in time
};

// Calls done exactly once with the polished line: at once when the model is
// not asked, otherwise on the thread of the model's answer or of the
// scheduler's time-out. A late answer after the time-out is dropped and its
// request cancelled.
void polish(const QString& text, Level level, std::function<void(const Outcome&)> done, Deps deps = {});
Outcome run(const QString& text, Level level, Deps deps = {});

// Makes a session for the level and has the system load it (not for light,
// nor without a model).
void prewarm(Level level, platform::LanguageModel& model = platform::LanguageModel::shared());

// The rules, one by one.
QString sweep(const QString& line);
QString dropOpener(const QString& line);
QString dropRepeats(const QString& line);
// Whether the line holds anything the model's answer may take out: it waits
// for the model only then.
bool needsModel(const QString& line, Level level);
// True when candidate is derived from base by the removals the level allows.
bool accept(const QString& candidate, const QString& base, Level level);
QStringList rawTokens(const QString& text);
QString trailing(const QString& text);

// What the model is given.
platform::LanguageModel::Session session(Level level);
QString instructions(Level level);

} // namespace Polish
