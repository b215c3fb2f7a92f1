// CommandRunner: where parsed speech becomes typing. plan() turns the items
// of one utterance into steps (commands that act on words said in the same
// breath are applied to them at once); run() carries the steps out in the
// focused application: text is pasted at the cursor and recorded in the
// undo ledger, commands edit the program's own last run (found through the
// ledger), delete at the cursor, send undo and redo keys, select, recase or
// style text, or call back into the application. Every outcome is told
// through Feedback.
//
// On X11 the target application fetches pasted text from us, so a paste is
// finished only when it has: the steps after a paste wait for it (or for a
// short bound), and steps handed in meanwhile queue behind them, so keys
// never overtake text and reading the field back never sees stale text.
//
// Every line of words handed in has a record from then on, and the record
// ends only as the line does: landed (its program took it), handed back
// (through onHandBack, or kept for the session's end while one collects),
// or taken back by "scratch that". A line whose program still owes an
// earlier chord waits in the queue with its record; a chord that ends
// untaken hands its line back. "Scratch that" takes back the last line said,
// wherever it is: out of the document, out of its program's queue, or off
// the hand-back; never the line before it.
//
// The runner lives on the main thread, which never waits on another
// program: each step reads and edits the field on the runner's own worker
// thread, for as long as the program takes to answer, and goes on on the
// main thread with what really happened (one step at a time). Words whose
// field did not say what it is are never pasted: they are handed back, like
// words that could not be typed.
#pragma once

#include "commands/Ledger.h"
#include "commands/VoiceCommands.h"
#include "foundation/Paste.h"
#include "foundation/Platform.h"
#include "platform/Scheduler.h"
#include "presentation/Feedback.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <vector>
#include <memory>
#include <optional>

class CommandRunner {
public:
    struct Step {
        enum class Kind { paste, run };
        Kind kind = Kind::paste;
        QString text;                     // paste
        VoiceCommands::Command command;   // run
        int line = 0;                     // paste: its record, once handed to run()
        int said = 0;                     // when its words were said (Item::said)

        static Step paste(const QString& t) { return {Kind::paste, t, {}}; }
        static Step run(const VoiceCommands::Command& c) { return {Kind::run, {}, c}; }
        bool operator==(const Step&) const = default;
    };

    // When a style shortcut's effect on the neighbouring text is checked.
    static constexpr double kStyleCheck = 0.2;
    // How long after it got to its chords a program that says nothing in it
    // has the focus is read again.
    static constexpr double kWokenFocusPause = 0.5;

    CommandRunner(Ledger& ledger, Feedback& feedback, Platform platform,
                  platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~CommandRunner();
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    Ledger& ledger;
    Feedback& feedback;
    Platform platform;
    std::function<void()> onStopListening = [] {};
    std::function<void()> onShowCommands = [] {};
    bool warnedClipboardOnly = false;
    // Words not typed go back to the user at once: on the clipboard (or,
    // when onClipboard is false, named only, the user's copy left in place)
    // with a card, the message shown and the spoken line said.
    std::function<void(const QString& words, const QString& message, const QString& spoken, bool onClipboard)>
        onHandBack = [](const QString&, const QString&, const QString&, bool) {};
    // Takes words off the hand-back; false when they are no longer there.
    std::function<bool(const QString& words)> takeBackHandedBack = [](const QString&) { return false; };
    // True while the hand-back names words only (the user copied over a
    // paste owed): words not typed then leave nothing on the clipboard and
    // go back at once, named too.
    std::function<bool()> namesOnly = [] { return false; };
    // True while a hand-back card is up with its words on the clipboard:
    // words not typed join it at once, so the clipboard holds every line
    // the card names.
    std::function<bool()> cardUp = [] { return false; };
    // While true (a session, until its end takes them), words a paste left
    // on the clipboard are kept for takeUntyped instead.
    bool collecting = false;

    // Pure: no side effects.
    static QList<Step> plan(const QList<VoiceCommands::Item>& items);
    // The text in the letter case a recase command names.
    static QString recased(VoiceCommands::Case letterCase, const QString& text);

    // Words said where no window was in front: they are handed back.
    static constexpr quint64 kNoWindow = ~quint64(0);

    // Carries the steps out in order; true when there was at least one. The
    // words go into saidIn, the window they were said in, or nowhere: when
    // it is not in front at their paste they are handed back. Without it,
    // the window in front now is theirs.
    bool run(const QList<Step>& steps, std::optional<quint64> saidIn = std::nullopt);
    // Steps handed in are still being carried out (one waits for a paste).
    bool busy() const { return waiting_ || !queue_.isEmpty(); }
    // The words kept while collecting, in the order they were said; the end
    // of a session hands them back. Collecting stops.
    std::optional<QString> takeUntyped();
    // The words takeUntyped gave were handed back (or need not be): what
    // kept them on the clipboard meanwhile lets go.
    void untypedHandedBack();
    // Words wait to be handed back.
    bool hasUntyped() const;
    // Lines handed in that have no ending yet.
    int openLines() const;
    // Words were said (numbered as Item::said), wherever they go: a "scratch
    // that" whose last line went elsewhere (waiting for its place, or handed
    // back at a session's end) takes back nothing here.
    void heard(int said);

private:
    enum class Unit { words, sentences, paragraphs };
    using Transform = std::function<QString(const QString& text, const QString& lastPaste)>;

    void pump();
    void waitFor(std::function<void(std::function<void()>)> gate);
    // Runs work on the worker thread, then `then` on the main thread with
    // its result; the step waits meanwhile and ends with `then` unless that
    // goes on with another wait.
    template <typename T>
    void offMain(std::function<T()> work, std::function<void(CommandRunner&, T)> then);
    void later(double seconds, std::function<void(CommandRunner&)> then);
    static void resume(const std::weak_ptr<CommandRunner*>& weak, const std::function<void(CommandRunner&)>& then);
    // Reads the focused field off the main thread and asks the ledger where
    // the run lies in it; without reading when the ledger refuses anyway,
    // unless evenIfRefused.
    void readField(bool evenIfRefused, std::function<void(CommandRunner&, const Ledger::Answer&,
                                                          const std::optional<TextContext>&)> then);

    // One line's record, from run() to its ending.
    struct Line {
        enum class State { queued, owed, collected, landed, handedBack, takenBack };
        int id = 0;
        QString text;
        State state = State::queued;
        quint64 window = 0; // where it was said (or in front as it was handed in): its words go there or nowhere
        int said = 0; // when it was said
        qint64 pid = 0; // the program its chord went to
        QString program;
        // Its words on the clipboard while they wait for the hand-back.
        UsersClipboard::ClaimPtr left;
    };
    Line* line(int id);
    void mark(int id, Line::State state);
    // The endings; each closes the line's record once.
    void landed(int id);
    void handBack(int id, const QString& message, const QString& spoken, bool onClipboard = true);
    void takenBack(int id);

    // again: its program just got to its earlier chords (see pasteAfterEarlier).
    void pasteStep(int id, bool again = false);
    void pasteAfterEarlier(int id, const PasteField& field, const QString& app, qint64 pid, bool owedBefore,
                           bool again);
    // The one place a paste's outcome is told: recorded when typed,
    // otherwise handed back with the reason shown.
    void pasteNow(int id, const PasteField& field, const QString& app);
    void chordEnded(int id, Paste::Ending how);
    PasteOutcome paste(const QString& text, const PasteField& field);
    // Takes back the last line said before the command (said then; 0: the
    // last line of all).
    void scratch(int said);
    void perform(const VoiceCommands::Command& command, int said = 0);
    void deletion(const VoiceCommands::Command& command, Unit unit);
    // after: once the edit was made, before it is confirmed.
    void edit(const Transform& transform, const QString& confirming, std::function<void(CommandRunner&)> after = {});
    void edit(const Transform& transform, const QString& confirming, const Ledger::Answer& answer,
              std::function<void(CommandRunner&)> after = {});
    void editAtCursor(const std::function<QString(const QString&)>& transform, Unit unit, int count,
                      const QString& confirming, const std::optional<TextContext>& context);
    void format(VoiceCommands::Style style, const VoiceCommands::Scope& scope);
    void format(VoiceCommands::Style style, const VoiceCommands::Scope& scope, const Ledger::Answer& answer);
    void correct(const QString& from, const QString& to);
    void correct(const QString& from, const QString& to, const Ledger::Answer& answer);
    void select(const VoiceCommands::Scope& scope);
    void undoOrRedo(bool redo);
    void write(const QString& text, const Ledger::Target& over,
               std::function<void(CommandRunner&, platform::Edit)> then);
    // Writes the run's new text; on success re-cuts the run and confirms,
    // otherwise says the field cannot be edited.
    void rewrite(const QString& changed, const Ledger::Target& target, std::function<void(CommandRunner&)> confirm);
    // An edit of the field off the main thread, and the caret put back after it.
    struct Edited {
        platform::Edit edit;
        bool caretBack = false;
    };
    std::function<Edited()> editing(const TextContext& context, TextRange range, const QString& replacement,
                                    TextRange caret) const;
    // What the ledger learns from how an edit ended.
    void afterEditing(const Edited& e);
    void mayHaveMovedTheCaret();

    void done(const QString& message);
    void refuse(const Ledger::Refusal& refusal);
    void cannotEdit(const QString& app);
    void passwordField();
    // The program in front did not answer: nothing was changed.
    void noAnswer(const QString& app);
    void nothingBeforeCaret();

    platform::Scheduler& scheduler_;
    platform::QueuePtr worker_;
    QList<Step> queue_;
    bool waiting_ = false;
    bool pumping_ = false;
    bool pasted_ = false;  // the step being carried out posted a paste
    int lines_ = 0;
    // Every line without an ending yet, and the last lines said (their
    // endings too), newest last, for "scratch that".
    std::map<int, Line> open_;
    QList<Line> said_;
    // Lines heard lately, and those of them that were handed in here.
    std::set<int> heard_;
    std::set<int> reached_;
    // Held from takeUntyped until the hand-back took the words over.
    std::vector<UsersClipboard::ClaimPtr> leaving_;
    std::shared_ptr<CommandRunner*> self_;
};
