// AudioUpload: an audio file handed in by another program (over the local
// HTTP interface or the automation service), staged privately in the scratch
// folder, converted to the engine's WAV form and transcribed with the
// command-line engine. Both staged files are removed whatever happens; a
// transcript that is not empty is added to the history as a file line.
// Blocks; run it off the main thread.
#pragma once

#include "audio/Transcriber.h"
#include "foundation/Settings.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace AudioUpload {

using Transcribe = std::function<Transcriber::Result(const QString& wav, const QString& vocabulary,
                                                     const QString& model, const QList<Spelling::Rule>& spelling,
                                                     bool keepLoaded)>;

struct Outcome {
    enum class Stage { done, staging, converting, transcribing };
    Stage stage = Stage::done;  // where it stopped
    QString text;               // done: the transcript, possibly empty
    QString error;              // otherwise: a readable sentence
};

// `staged` and `converted` are file names inside the scratch folder.
Outcome transcribe(const QByteArray& bytes, const QString& staged, const QString& converted,
                   const Settings& settings, const Transcribe& run);

// A caller's file name reduced to a safe extension: the last path
// component's suffix, letters and digits only, at most 16 of them; "audio"
// when nothing is left.
QString extension(const QString& name);

// Writes bytes to a new file readable only by the user; false when it
// exists already or cannot be written whole.
bool writePrivately(const QString& path, const QByteArray& bytes);

// Removes the staged uploads a crash left in the scratch folder: the local
// HTTP interface's "api-<uuid>.incoming" and the automation service's
// "<uuid>-in.<extension>" (their converted "*.wav" go with the recorder's
// sweep). Run at launch, by the one running copy.
void sweepStaged();

} // namespace AudioUpload
