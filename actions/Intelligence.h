// Intelligence: the on-device model's reading of a loosely worded wake-word
// request ("can you make sure I don't forget the bins tonight").
//
// The model picks one of seven answers (remind, calendar, note, email,
// journal, send, none) and fills in the content, the time and the recipient
// or destination as said; action() turns that reading into an Action or
// nothing. Without a model the completion gets nothing, and the caller goes
// on as if the model had not understood. A reading is kept only when its
// content, time and target are the utterance's own words, so a model that
// invents text never files it anywhere.
#pragma once

#include "actions/VoiceActions.h"
#include "platform/LanguageModel.h"
#include "platform/Scheduler.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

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
    platform::LanguageModel& model = platform::LanguageModel::shared());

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
// Whether the action the reading gives keeps what the utterance means: no
// negation left out, none of two times, dates or people left out, and each
// field one stretch of what was said ("Anna is sick" is not taken from
// "write to Anna that Bob is sick"). A refused reading is no reading.
bool keepsMeaning(const Reading& reading, const QString& utterance);

} // namespace Intelligence
