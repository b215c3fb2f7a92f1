// Where a dictation into mousepad starts: the audio server with its quiet
// output, speech made of stretches of jfk.wav ready to play, our own Qt
// program holding what the user copied last, and the GTK editor in front
// holding "Hi. ". With the small helpers the desktop scenes share.
#pragma once

#include "GtkEditor.h"
#include "InstalledPellix.h"
#include "TextFields.h"
#include "audio/WavWriter.h"
#include "platform/FakeAudioInput.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace testing_e2e {

// Stretches of jfk.wav ("And so, my fellow Americans", 0.25 to 2.1 s), each
// followed by a pause long enough to end a segment (the last one by
// lastPause seconds: a short one leaves the line for the second press to end).
inline bool writeSpeech(const QString& path, int stretches, double lastPause = 1.6)
{
    constexpr int kRate = 16000;
    const auto jfk = platform::FakeAudioInput::readWav(testing_support::fixture(QStringLiteral("jfk.wav")));
    if (!jfk)
        return false;
    std::vector<float> samples(std::size_t(0.5 * kRate), 0.0f);
    for (int i = 0; i < stretches; ++i) {
        samples.insert(samples.end(), jfk->samples.begin() + long(0.25 * kRate), jfk->samples.begin() + long(2.1 * kRate));
        samples.insert(samples.end(), std::size_t((i + 1 == stretches ? lastPause : 1.6) * kRate), 0.0f);
    }
    WavWriter writer;
    const bool written = writer.open(path) && writer.write(samples.data(), samples.size());
    return writer.close() && written;
}

// The title of any card that hands words back.
inline const QString kHandBackCard =
    QStringLiteral("(Couldn’t type|took your words|didn’t take|didn’t answer|You copied|More words)");

inline bool windowNamed(const QString& pattern)
{
    return !windowId(pattern).isEmpty();
}

inline QString activeWindowName()
{
    return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

inline bool keys(const QString& chord)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), chord}) == 0;
}

struct EditorScene {
    testing_support::PulseServer pulse{true};
    QTemporaryDir sounds;
    testing_desktop::TextFields qt;
    testing_desktop::GtkEditor editor;

    bool ready(int stretches, double lastPause = 1.6)
    {
        return withQuietOutput(pulse) && writeSpeech(sounds.filePath(QStringLiteral("speech.wav")), stretches, lastPause)
            && qt.ask(QStringLiteral("copy kept%20by%20the%20user")) == QLatin1String("ok") && editor.ready()
            && editor.activate() && editor.type(QStringLiteral("Hi. "));
    }
};

} // namespace testing_e2e
