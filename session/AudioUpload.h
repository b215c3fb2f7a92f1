// AudioUpload: an audio file handed in by another program (over the local
// HTTP interface or the automation service), staged privately in the scratch
// folder as it arrives, converted to the engine's WAV form and transcribed
// with the command-line engine. Both staged files are removed whatever
// happens; a transcript that is not empty is added to the history as a file
// line. transcribe() blocks; run it off the main thread.
#pragma once

#include "audio/Transcriber.h"
#include "foundation/Settings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace AudioUpload {

// The largest audio file taken in, 300 MiB.
constexpr qint64 largest = 314572800;

using Transcribe = std::function<Transcriber::Result(const QString& wav, const QString& vocabulary,
                                                     const QString& model, const QList<Spelling::Rule>& spelling,
                                                     bool keepLoaded)>;

// A file in the scratch folder being written piece by piece: new, readable
// only by the user, and removed when this goes away. Use from one thread at
// a time.
class Staged {
public:
    // Nothing when the file cannot be made (or exists already).
    static std::unique_ptr<Staged> create(const QString& name);
    ~Staged();
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    // False when the bytes could not all be written.
    bool append(const char* bytes, qint64 size);
    bool append(const QByteArray& bytes) { return append(bytes.constData(), bytes.size()); }
    // Closes the file for reading; false when a write failed.
    bool finish();
    QString path() const { return path_; }
    qint64 size() const { return size_; }

private:
    explicit Staged(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
    bool failed_ = false;
};

struct Outcome {
    // noModel: no speech model is on disk (nothing was staged).
    enum class Stage { done, staging, converting, transcribing, noModel };
    Stage stage = Stage::done;  // where it stopped
    QString text;               // done: the transcript, possibly empty
    QString error;              // otherwise: a readable sentence
};

// Converts the finished staged file into `converted` (a file name inside the
// scratch folder), transcribes it and removes the converted file; the staged
// file is the caller's to drop.
Outcome transcribe(Staged& staged, const QString& converted, const Settings& settings, const Transcribe& run);

// A caller's file name reduced to a safe extension: the last path
// component's suffix, letters and digits only, at most 16 of them; "audio"
// when nothing is left.
QString extension(const QString& name);

// Removes the staged uploads a crash left in the scratch folder, this
// user's only: the local HTTP interface's "api-<uuid>.incoming" and the
// automation service's "<uuid>-in.<extension>", and their conversions
// "api-<uuid>.wav" and "<uuid>.wav". Run at launch, by the one running copy.
void sweepStaged();

} // namespace AudioUpload
