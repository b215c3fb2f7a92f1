// VoiceCommands: the spoken-command language. A transcribed line becomes
// text runs and editing commands, in spoken order; commands count only right
// after the wake word (the product name unless the user chose another).
//
// The command values, the tokeniser and the spoken-app-name match live in
// foundation/CommandWords.h; this adds the phrase and word tables, the
// parser, the wake-word and stop-phrase readings and the command reference.
// Every table is built once on first use and only read afterwards, so any
// thread may call in.
#pragma once

#include "foundation/CommandWords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace VoiceCommands {

// One piece of a parsed line: words to type (cut from the line as heard) or a command.
struct Item {
    enum class Kind { text, command };
    Kind kind = Kind::text;
    QString text;
    Command command;
    // Words the user asked to have typed exactly as said ("type ...",
    // "literally ..."): nothing may tidy or change them on the way.
    bool literal = false;
    // When it was said: later lines have larger numbers; 0 when unknown.
    int said = 0;

    static Item makeText(const QString& t) { return Item{Kind::text, t, {}}; }
    static Item makeLiteral(const QString& t) { return Item{Kind::text, t, {}, true}; }
    static Item makeCommand(const Command& c) { return Item{Kind::command, {}, c}; }
    QString describe() const;
    bool operator==(const Item&) const = default;
};

// Where commands may stand: the whole line only, only after the wake word,
// both, or nowhere. The program itself always passes `wake`.
enum class Rule { whole, wake, both, off };

// ---- Tables ----------------------------------------------------------------

struct PhraseRow {
    QStringList words;
    Command command;
};
// The fixed command phrases, in matching order (the earlier row wins a tie).
const QList<PhraseRow>& phraseTable();

const QHash<QString, int>& numbers();        // "one".."ten", "1".."10"
const QHash<QString, int>& spokenNumbers();  // sound-alikes, only after "last"
const QSet<QString>& softWords();            // skipped between a phrase's words
const QSet<QString>& trailingWords();        // absorbed after a command
const QSet<QString>& leadingWords();         // allowed between wake word and command
const QSet<QString>& actionVerbs();          // open a request still being spoken
const QSet<QString>& notTheWakeWord();       // ordinary words never taken for Pellix
const QSet<QString>& literalWords();         // "literally", "type": the line is typed as is

// ---- Parser ----------------------------------------------------------------

using Enabled = std::function<bool(const Command&)>;

// The items of one line. `wakeWord` is the user's wake word as lower-cased
// words (empty: Pellix); `custom` the user's phrases; `apps` the running
// apps' names (for "lock <app>"); `isEnabled` filters candidate commands
// (empty: every command).
QList<Item> parse(const QString& utterance, Rule rule, const QStringList& wakeWord = {},
                  const QList<CustomCommand>& custom = {}, const QStringList& apps = {},
                  const Enabled& isEnabled = {});

// ---- Wake word and stop phrase ---------------------------------------------

// Consonant skeleton: letters only, no vowels (y counts) or h, d/g/k as t,
// repeated letters once. "Pellix" gives "plx".
QString skeleton(const QString& word);

// 2 or 1 when that many tokens right before `position` are the wake word.
std::optional<int> wakeLength(int position, const QList<Token>& tokens, const QStringList& custom);

struct AfterWake {
    QString rest;         // the line after the wake word and any leading words
    QStringList words;    // normalised words of rest
    QStringList skipped;  // leading words passed over
    bool operator==(const AfterWake&) const = default;
};
// When the line opens with the wake word (after interjections and fillers).
std::optional<AfterWake> afterWakeWordDetail(const QString& utterance, const QStringList& wakeWord);

// The wake word alone, or followed by a request that has only begun.
bool isWakeStub(const QString& utterance, const QStringList& wakeWord);

struct StopPhrase {
    QString before;  // said before the stop phrase, to be handled first
    bool wake = false;
    bool operator==(const StopPhrase&) const = default;
};
// When the line ends with a phrase that ends the hands-free session.
std::optional<StopPhrase> stopCommand(const QString& utterance, const QStringList& wakeWord);

// ---- Command reference -----------------------------------------------------

struct Reference {
    QString key;
    QString name;
    QStringList say;   // the first is the main phrase
    QStringList also;  // further phrases that work
    std::optional<QString> meaning;
    bool hidden = false;

    // The phrases the user may pick as the row's second shown phrase.
    QStringList choices() const;
    // The line under the main phrase, e.g. "or “Never mind”".
    QString note(const std::optional<QString>& chosen) const;
};
const QList<Reference>& reference();
QList<Reference> listed();

} // namespace VoiceCommands
