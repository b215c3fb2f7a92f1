// Intelligence: the on-device model's reading of a loosely worded wake-word
// request ("can you make sure I don't forget the bins tonight").
//
// The model picks one of seven answers (remind, calendar, note, email,
// journal, send, none) and fills in the content, the time and the recipient
// or destination as said; action() turns that reading into an Action or
// nothing. Without a model the completion gets nothing, and the caller goes
// on as if the model had not understood. A reading is kept only when its
// fields are what was said and the words it leaves out change nothing of
// what was asked. Any other reading is no reading.
#pragma once

#include "actions/VoiceActions.h"
#include "platform/LanguageModel.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace Intelligence {

struct Reading {
    QString action;  // remind, calendar, note, email, journal, send or none
    QString content; // the thing itself, in the speaker's words
    QString when;    // the time or date as said, or empty
    QString target;  // the email recipient or the destination's name, or empty
    bool operator==(const Reading&) const = default;
};

struct Deps {
    platform::LanguageModel& model = platform::LanguageModel::shared();
    platform::Scheduler& scheduler = platform::Scheduler::shared();
    // A model that has not answered by then never will: the request is
    // cancelled and the completion gets nothing.
    double limitSeconds = 10.0;
    // The user's wake word as lower-cased words (empty: Pellix): said before
    // the request, it is no part of what the reading must keep.
    QStringList wakeWord;
    // Told on the main thread why a reading came to nothing ("the answer is
    // not what was said"), before done gets it; never the words themselves.
    std::function<void(const QString&)> log;
};

// A request longer than this is no loose request: the model is not asked.
constexpr int maxRequestChars = 400;

// Calls done exactly once, on the main thread and never before read returns,
// even when the model never answers or answers twice.
void read(const QString& utterance, const QStringList& destinations,
          std::function<void(const std::optional<Reading>&)> done, Deps deps = {});

// The asynchronous reading itself: done gets the reading, or nullopt with
// the error, on the model's thread. Gives the request, for cancelling.
platform::LanguageModel::RequestPtr readNow(
    const QString& utterance, const QStringList& destinations,
    std::function<void(const std::optional<Reading>&, const QString& error)> done,
    platform::LanguageModel& model = platform::LanguageModel::shared(), const QStringList& wakeWord = {});

// Has the model load what a reading needs, ahead of a request, so the load
// is not taken from the request's time (nothing without a model).
void prewarm(const QStringList& destinations, platform::LanguageModel& model = platform::LanguageModel::shared());

std::optional<VoiceActions::Action> action(const Reading& reading, const QList<VoiceActions::Destination>& destinations);

// What the model is given: the instructions with the destination names
// filled in, and the four fields it must generate.
QString instructions(const QStringList& destinations);
QList<platform::LanguageModel::Field> schema();
// The four generated fields, each made one trimmed line (control characters
// and line breaks become spaces); nullopt when one is missing or not text.
std::optional<Reading> fromFields(const QJsonObject& fields);
// Whether the content, time and target are each words of the utterance, in
// the order said.
bool drawnFrom(const Reading& reading, const QString& utterance);
// Whether the action the reading gives keeps what the utterance asks. Each
// field is held to the utterance: the content is its own words in one
// stretch (only a filler sound or a stumble left out, only the first
// letter's case different), the recipient or destination a whole name as
// said, and the time the action would be filed at, read by the runner's
// reader, the time the utterance says. The words around the fields may go
// only as wording of asking for this action (a lexicon of how people ask,
// polite closings, fillers, and before the content joining words); any
// other word, after the content anything but closings past a pause, or a
// repeat or a condition of a reminder or an event, refuses the reading. Two
// times that do not make one leave a reminder or event unread.
// `destinations` are the user's destination names: "Team" is not read where
// "Team Inbox" is said, and none is an e-mail's recipient.
bool keepsMeaning(const Reading& reading, const QString& utterance, const QStringList& wakeWord = {},
                  const QDateTime& now = QDateTime::currentDateTime(),
                  const QTimeZone& zone = QTimeZone::systemTimeZone(), const QStringList& destinations = {});

} // namespace Intelligence
