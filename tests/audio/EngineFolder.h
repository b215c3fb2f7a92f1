// A private install layout for one test: bin/ (the executable's folder as
// Paths sees it), lib/pellix/engine/ with the scripted engine library and
// the fake whisper-cli, share/pellix/, a private support folder and the
// fake clock. Engine and Speed start from fresh state and Engine::log is
// captured.
#pragma once

#include "platform/FakeScheduler.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <mutex>

namespace audio_tests {

class EngineFolder {
public:
    explicit EngineFolder(bool withLibrary = true, bool withTool = true);
    ~EngineFolder();

    QString engineDir() const;
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QString support() const { return support_.path(); }
    platform::FakeScheduler& clock() { return clock_; }

    // Lines logged through Engine::log so far.
    QStringList log() const;
    // Calls the scripted engine saw: "load <path>", "run ...", "free <path>".
    QStringList calls() const;
    // What the scripted engine's runs give (its lines are the segments).
    void script(const QByteArray& text) const;

    // A model file the scripted engine accepts, in the temporary folder.
    QString model(const QString& name) const;

private:
    QTemporaryDir dir_;
    testing_support::TempSupport support_;
    platform::FakeScheduler clock_;
    mutable std::mutex lock_;
    QStringList log_;
    testing_support::Installed<platform::Scheduler> withClock_{clock_};
};

// A WAV file's bytes made of chunks, for the reader's tests.
QByteArray chunk(const char* id, const QByteArray& body, bool pad = true);
QByteArray fmtBody(int format, int channels, int rate, int bits);
QByteArray riff(const QByteArray& chunks);
// A 16 kHz mono 16-bit file of the given samples.
QByteArray engineWav(const QList<qint16>& samples);

} // namespace audio_tests
