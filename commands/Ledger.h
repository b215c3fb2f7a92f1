// Ledger: the run of text the program itself has just typed into the
// frontmost application, as the pieces (chunks) it pasted one after another.
// Every editing command asks it where that run now lies in the focused field
// before touching anything, so commands act only on the program's own words,
// never on what the user typed.
//
// Main thread only. The owner keeps `freshness` in step with the settings,
// clears `entry->untouched` on the user's own key presses and clicks, and
// calls invalidateIfFocusChanged() when another application becomes active.
// The command runner clears it too when an edit of its own may have moved
// the caret (an edit that failed or whose end was not confirmed).
//
// Keys are typed blind (without seeing the field) only when the ledger can
// tell the run is still where it was typed: the field cannot be read at all,
// its program answered, and nothing touched the run since. A field that
// reads without the run before its caret, or a program that did not answer,
// is refused.
#pragma once

#include "foundation/TextContext.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

class Ledger {
public:
    struct Entry {
        QStringList chunks;  // oldest first, as pasted; never an empty one
        AppRef app;          // only the process id is compared
        QDateTime at;        // when the last chunk was recorded
        bool untouched = true;
    };

    struct Target {
        TextContext context;
        TextRange range;    // where the run lies in the field, (0, 0) when blind
        QString text;       // the chunks that matched, as typed
        QString lastPaste;  // the last chunk
        // The field cannot be read, but its program answered and nothing has
        // touched the run since it was typed: the caret is still after it.
        bool blind = false;
    };

    struct Refusal {
        // noAnswer: the program in front did not answer, so nothing about
        // its field is known (not even whether it takes a password).
        enum class Kind { focusMoved, cantRead, nothingToUndo, tooOld, textChanged, secureField, noAnswer };
        Kind kind = Kind::nothingToUndo;
        QString app;  // focusMoved, cantRead, noAnswer: the app now in front

        static Refusal focusMoved(const QString& app) { return {Kind::focusMoved, app}; }
        static Refusal cantRead(const QString& app) { return {Kind::cantRead, app}; }
        static Refusal noAnswer(const QString& app) { return {Kind::noAnswer, app}; }
        static Refusal of(Kind k) { return {k, {}}; }
        // The sentence shown to the user.
        QString brief() const;
        bool operator==(const Refusal&) const = default;
    };

    using Answer = std::variant<Target, Refusal>;

    explicit Ledger(std::shared_ptr<TextContextReading> platform);

    int maxChunks = 200;
    std::optional<Entry> entry;
    double freshness = 90;  // seconds; 0 or less: no limit

    // Notes that text has just been pasted into the frontmost application.
    void record(const QString& text);
    // Where the run lies in the focused field, or why the program may not touch it.
    Answer resolve();
    // The same with the field read before (off the main thread); the checks
    // that need no field are made again now.
    Answer resolve(const std::optional<TextContext>& field);
    // Why the program may not touch the run, known without reading the field.
    std::optional<Refusal> refusalBeforeReading() const;
    // After an edit turned the run's text into `text`, re-cuts the chunks.
    void shrink(const QString& text);
    // Forgets the run when its application is no longer in front.
    void invalidateIfFocusChanged();

private:
    bool tooOld(const Entry& e) const;
    Answer blindOr(const Refusal& refusal, const std::optional<TextContext>& context, const AppRef& front) const;

    std::shared_ptr<TextContextReading> platform_;
};
