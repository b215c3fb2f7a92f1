// Transcriber: turns a recorded WAV file into finished text.
//
// run() uses the engine library in process (Engine) when asked to keep the
// model loaded, and otherwise, or when the library cannot do the work, runs
// whisper-cli from the engine folder as a child process (no shell, a 600 s
// watchdog, killed with us however we end). Every result goes through the same chain: clean() on the
// recogniser's lines, deJunk() on the sentences, then the spelling rules
// (the built-in ones first, then the user's).
#pragma once

#include "foundation/SpellingRule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Transcriber {

// An error crossing the boundary: the domain "Pellix" with code 3 for the
// transcriber's own failures, or the platform's when the tool cannot start.
struct Failure {
    QString domain;
    int code = 0;
    QString message;
};

struct Result {
    QString text;                    // finished text on success (may be empty)
    std::optional<Failure> failure;  // set on failure
    bool ok() const { return !failure; }
};

// Blocks until the text is ready. Never changes or deletes the WAV file.
Result run(const QString& wavPath, const QString& vocabulary, const QString& modelPath,
           const QList<Spelling::Rule>& spelling, bool keepLoaded);

// The vocabulary's entries (split at commas and line breaks, trimmed, at
// most 150), joined with ", ".
QString primingPrompt(const QString& vocabulary);
// "Hello, welcome. " + the entries + "." (empty when there are none).
QString whisperPrompt(const QString& vocabulary);

// The CPUs this process may run on (its affinity mask), at least 1.
int usableCores();
// The thread count for `free` free cores of `usable`: the free ones (one
// fewer past four), at least 1, at most the usable ones and 8.
int threadsFor(int usable, double free);
// The engines' thread count now: threadsFor(usableCores(), FreeCores::now()).
// Asked afresh for every run, as the machine's load changes.
int threadCount();

// whisper-cli's 16 arguments: the decoding settings of the engine library
// (English, no timestamps or prints, non-speech suppressed, no-speech
// threshold 0.7, no temperature fall-back), the prompt and the thread count.
QStringList toolArguments(const QString& wavPath, const QString& modelPath, const QString& prompt, int threads);

// Drops captions, bracketed and starred lines and music notes from the
// recogniser's lines and joins the rest with spaces.
QString clean(const QString& text);
// Drops junk sentences: sound captions, subtitle credits, lone fillers,
// sentences said three times or more and a sentence repeating the last kept.
QString deJunk(const QString& text);
// An all-capitals caption of a sound, such as "[MUSIC]" or "BELLS RINGING.".
bool isSoundCaption(const QString& text);
// Lower case, letters, digits and spaces only, trimmed: equal keys are the same sentence.
QString normalKey(const QString& sentence);

// At launch: removes the copies of recordings held in memory that runs cut
// short by a kill left in the memory folders ($XDG_RUNTIME_DIR, /dev/shm),
// "pellix-held-<pid>-<n>.wav": only this user's plain files, never a link,
// and not those of a process still running.
void sweepHeldCopies();

// Quitting: every whisper-cli run going now ends at once and every later
// run fails straight away ("Pellix is quitting"), so nothing waits on a
// transcription. A run in the engine library is not stopped; a run that has
// yet to begin there fails too. Any thread.
void stopAll();
// Lets runs start again after stopAll().
void resumeForTesting();

// The watchdog's limit for whisper-cli, 600 seconds; tests shorten it.
void setWatchdogSecondsForTesting(double seconds);

} // namespace Transcriber
