// Engine: the program's side of the speech engine library.
//
// Opens libpellix-engine.so from the engine folder once (dlopen, immediate
// and local binding), keeps at most one speech model loaded in it, reads
// the recorder's WAV layout into samples and runs the library on them. The
// model is freed after two minutes without use. Whenever the work cannot be
// done here (no library, a model that will not load, a failed run) the
// answer is "no result" and the transcriber falls back to whisper-cli;
// nothing here is shown to the user, only the diagnostic log hears of it.
//
// Threading: every load, run and release happens under one lock, so calls
// may come from any thread; transcribe() blocks its caller for the run.
// Pre-warming and idle releases run on the serial queue "pellix.engine.idle";
// every call into the library itself runs on one thread of its own, so that
// OpenMP keeps one pool of workers.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Engine {

// The log hook; does nothing until the application points it at
// Permissions::log at launch (set it before any other call).
extern std::function<void(const QString&)> log;

// Loads the model in the background so the first segment need not wait.
// Nothing is run on it: a segment that comes meanwhile would wait for the
// whole run, and on a busy machine that is seconds. Returns at once.
void prewarm(const QString& modelPath);

// Runs the library on a WAV file of the recorder's layout. Gives the text
// the library wrote (every segment followed by a line feed, untrimmed), or
// nothing. Blocks for the whole run.
std::optional<QString> transcribe(const QString& wavPath, const QString& modelPath, const QString& prompt,
                                  int threads);

// Samples of a 16 kHz mono 16-bit integer PCM WAV file, as floats (value /
// 32768); nothing when the file cannot be read or has another layout.
std::optional<std::vector<float>> samples(const QString& wavPath);

// Once the library has been used, ends the process at exit right after
// flushing output, with the status the program asked for, so no library
// teardown races the exit. Only the application turns this on, never tests.
void enableExitGuard();

// Transcriptions waiting for the engine or running in it now.
int transcriptionsWaitingForTesting();

// Frees the model and forgets the library, refusals, timers and queue, so a
// test starts from a fresh process state (the library itself stays mapped).
void resetForTesting();

} // namespace Engine
