// ShortcutBridge: what the automation actions share: their failures, the
// words a failed listen is reported with, and the transcription of a file
// another program hands in.
#pragma once

#include "session/AudioUpload.h"
#include "session/ListenError.h"

#include <variant>

namespace ShortcutBridge {

struct Failure {
    // noModel: no speech model is on disk; the message says what to do.
    enum class Kind { engine, notRunning, noAudio, unavailable, noModel };
    Kind kind = Kind::engine;
    QString message;  // engine, noModel: the readable description

    static Failure engine(const QString& m) { return {Kind::engine, m}; }
    static Failure noModel(const QString& m) { return {Kind::noModel, m}; }
    // A failed listen, as an action reports it.
    static Failure ofListen(const ListenError& error);
    static Failure of(Kind k) { return {k, {}}; }
    QString errorDescription() const;
    // The last part of the D-Bus error name: "Engine", "NotRunning" ...
    QString name() const;
    bool operator==(const Failure&) const = default;
};

// The sentence a failed listen is reported with.
QString listenMessage(const ListenError& error);

// Copies the audio file at an absolute path, piece by piece, to
// "<uuid>-in.<its extension>" in the scratch folder, converts it to
// "<uuid>.wav", transcribes that with the command-line engine and removes
// both; a transcript that is not empty goes to the history. Only a regular
// file is read: a pipe, device or socket is refused before anything waits on
// it. Blocks; run it off the main thread.
std::variant<QString, Failure> transcribe(const QString& path, const Settings& settings,
                                          const AudioUpload::Transcribe& run);

} // namespace ShortcutBridge
