// A person dictating with the real program: the shortcut pressed through
// XTest, speech played into a private audio server's default microphone, the
// scripted engine giving each segment's words, and the words, a spoken new
// line and "scratch that" landing in our text-field program, read back over
// the accessibility bus. run-under-xvfb.sh gives the desktop.
#include "BusListeners.h"
#include "InstalledPellix.h"
#include "TextFields.h"
#include "audio/WavWriter.h"
#include "platform/FakeAudioInput.h"
#include "support/FullDisk.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/statvfs.h>

#include <gtest/gtest.h>

using testing_desktop::busListeners;
using testing_desktop::focus;
using testing_desktop::kWait;
using testing_desktop::TextFields;
using testing_e2e::InstalledPellix;
using testing_e2e::kFreeShortcut;
using testing_e2e::played;
using testing_e2e::pressFreeShortcut;

namespace {

constexpr int kRate = 16000;

// jfk.wav cut into spoken stretches and laid out with pauses between them.
class Speech {
public:
    Speech() : wav_(platform::FakeAudioInput::readWav(testing_support::fixture(QStringLiteral("jfk.wav")))) {}
    bool ok() const { return wav_ && !wav_->samples.empty(); }

    // The recording from `from` to `to` seconds ("And so, my fellow
    // Americans" is 0.25 to 2.1; its own quiet stays above the pause level).
    void say(double from, double to)
    {
        if (!ok())
            return;
        const auto begin = wav_->samples.begin();
        samples_.insert(samples_.end(), begin + long(from * kRate), begin + long(std::min(to * kRate, double(wav_->samples.size()))));
    }
    // Silence, as the null output gives between sounds.
    void pause(double seconds) { samples_.insert(samples_.end(), std::size_t(seconds * kRate), 0.0f); }

    bool save(const QString& path)
    {
        WavWriter writer;
        const bool written = writer.open(path) && writer.write(samples_.data(), samples_.size());
        return writer.close() && written;
    }

private:
    std::optional<platform::FakeAudioInput::Wav> wav_;
    std::vector<float> samples_;
};

// Presses the shortcut until the program holds it, then waits for its
// microphone stream; empty when it records, else what went wrong. A press
// the program does not hold yet reaches the text field; it is taken back out.
QString startDictating(TextFields& app, const testing_support::PulseServer& pulse, InstalledPellix& pellix)
{
    QDeadlineTimer deadline(30000);
    app.ask("keys");
    while (!deadline.hasExpired() && pellix.running()) {
        if (!pressFreeShortcut())
            return QStringLiteral("xdotool failed");
        QTest::qWait(300);
        // A K the program does not hold reaches the field (keysym 107); Super itself always does.
        const QString keys = QString::fromUtf8(QByteArray::fromPercentEncoding(app.ask("keys").toUtf8()));
        if (keys.split(QLatin1Char(' ')).filter(QRegularExpression(QStringLiteral("^107:"))).isEmpty()) {
            return QTest::qWaitFor([&] { return pulse.recording(); }, kWait)
                       ? QString()
                       : QStringLiteral("the shortcut was taken but nothing records");
        }
        app.set("area", QString());
        QTest::qWait(200);
    }
    return pellix.running() ? QStringLiteral("the program never took the shortcut") : QStringLiteral("the program ended");
}

// Starts the program, its sounds on the quiet output, and a take in the
// text-field program's area; empty when it records, else what went wrong.
QString startInTheArea(TextFields& app, const testing_support::PulseServer& pulse, InstalledPellix& pellix)
{
    app.set("area", QString());
    if (!focus(app, "area", "AXTextArea"))
        return QStringLiteral("the area never had the focus");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("quiet"));
    if (!pellix.start(env))
        return QStringLiteral("the program did not start");
    return startDictating(app, pulse, pellix);
}

// The speech: four stretches, each ended by a pause ("first.wav"), and one
// long stretch that the second press cuts short ("last.wav").
bool writeSpeech(const QTemporaryDir& dir)
{
    Speech first;
    first.pause(0.5);
    for (int i = 0; i < 4; ++i) {
        first.say(0.25, 2.1);
        first.pause(1.6);
    }
    Speech last;
    last.say(0.25, 11.0);
    return first.ok() && first.save(dir.filePath(QStringLiteral("first.wav")))
           && last.save(dir.filePath(QStringLiteral("last.wav")));
}

} // namespace

TEST(Dictation, WordsCommandsAndTheLastSegmentLandWhereTheyWereSaid)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    // The program's own sounds play on an output the microphone does not hear.
    ASSERT_TRUE(testing_e2e::addQuietOutput(pulse));

    const QStringList said{QStringLiteral("Dear Sam,"), QStringLiteral("buy milk Pellix new line call mum"),
                           QStringLiteral("and eggs"), QStringLiteral("Pellix scratch that"),
                           QStringLiteral("see you soon.")};
    InstalledPellix pellix(said);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.setShortcut(kFreeShortcut));

    QTemporaryDir sounds;
    ASSERT_TRUE(writeSpeech(sounds));

    TextFields app;
    const QString started = startInTheArea(app, pulse, pellix);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString() << "\n" << pellix.diagnostics();
    // The focus is followed from the bus while the session runs.
    EXPECT_TRUE(QTest::qWaitFor([] { return busListeners() == QStringList{"Object:StateChanged:Focused"}; }, kWait));

    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("first.wav")), player);
    ASSERT_TRUE(played(player));
    // "and eggs" was typed, then scratched.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 4; }, kWait)) << pellix.diagnostics();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("area").text == "Dear Sam, buy milk\ncall mum "; }, kWait))
        << app.get("area").text.toStdString() << "\n" << pellix.diagnostics();

    // The second press cuts the last stretch short, once the recorder has
    // heard a second of it; its words still land.
    const auto heard = [&] {
        return QString::fromUtf8(testing_support::readFile(pellix.support() + QStringLiteral("/session.log")))
            .split(QLatin1Char('\n'));
    };
    const qsizetype before = heard().size();
    pulse.play(sounds.filePath(QStringLiteral("last.wav")), player);
    const QRegularExpression speech(QStringLiteral(" speech=(\\d+\\.\\d+)s"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList lines = heard();
        for (qsizetype i = before; i < lines.size(); ++i)
            if (const auto m = speech.match(lines.at(i)); m.hasMatch() && m.captured(1).toDouble() >= 1.0)
                return true;
        return false;
    }, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("area").text == "Dear Sam, buy milk\ncall mum see you soon. "; },
                                kWait))
        << app.get("area").text.toStdString() << "\n" << pellix.diagnostics();
    player.kill();
    player.waitForFinished(3000);
    // And no longer once it is over: between dictations nothing listens, so
    // other programs' keys never wait for the bus.
    EXPECT_TRUE(QTest::qWaitFor([] { return busListeners().isEmpty(); }, kWait)) << busListeners().join(' ').toStdString();

    // Every segment was heard once and kept, in the order spoken.
    EXPECT_EQ(pellix.engineRuns().size(), said.size()) << pellix.diagnostics();
    EXPECT_EQ(pellix.history(), said);
    EXPECT_TRUE(pellix.running()) << pellix.diagnostics();
}


// A program that does not answer as the words arrive may have a password
// field focused: the words are handed back, never pasted into it.
TEST(Dictation, WordsForAStoppedProgramsPasswordFieldAreHandedBackNotTyped)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    ASSERT_TRUE(testing_e2e::addQuietOutput(pulse));
    InstalledPellix pellix({QStringLiteral("hunter two")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.setShortcut(kFreeShortcut));
    QTemporaryDir sounds;
    Speech speech;
    speech.pause(0.5);
    speech.say(0.25, 2.1);
    speech.pause(2.0);
    ASSERT_TRUE(speech.save(sounds.filePath(QStringLiteral("one.wav"))));

    TextFields app;
    const QString started = startInTheArea(app, pulse, pellix);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString() << "\n" << pellix.diagnostics();
    ASSERT_TRUE(focus(app, "password", "AXSecureTextField"));

    // The program stops answering as the user speaks, until a second after
    // the words arrive: where they were said cannot be read either.
    ::kill(pid_t(app.pid), SIGSTOP);
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("one.wav")), player);
    const bool heard = QTest::qWaitFor([&] { return pellix.engineRuns().size() == 1; }, kWait);
    QTest::qWait(1000);
    ::kill(pid_t(app.pid), SIGCONT);
    ASSERT_TRUE(heard) << pellix.diagnostics();
    ASSERT_TRUE(played(player));
    QTest::qWait(1000);
    EXPECT_EQ(app.get("password").text, QString()) << pellix.diagnostics();

    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
    // Handed back: on the clipboard, for the user to paste where they mean to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.clipboard() == QStringLiteral("hunter two"); }, kWait))
        << app.clipboard().toStdString() << "\n" << pellix.diagnostics();
    EXPECT_EQ(app.get("password").text, QString());
    EXPECT_TRUE(pellix.running()) << pellix.diagnostics();
}

// Until the terms are agreed to, the shortcut opens the terms window instead
// of the microphone.
TEST(Dictation, ATakeWaitsForTheTerms)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    InstalledPellix pellix({QStringLiteral("Never heard.")}, false);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.setShortcut(kFreeShortcut));
    TextFields app;
    app.set("area", QString());
    ASSERT_TRUE(focus(app, "area", "AXTextArea"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    ASSERT_TRUE(pellix.start(env));

    const auto termsWindow = [] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                 QStringLiteral("^Pellix Terms of Use$")});
        search.waitForFinished(30000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    };
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && pellix.running() && !termsWindow()) {
        ASSERT_TRUE(pressFreeShortcut());
        QTest::qWait(500);
    }
    EXPECT_TRUE(termsWindow()) << pellix.diagnostics();
    QTest::qWait(1000);
    EXPECT_FALSE(pulse.recording());
    EXPECT_TRUE(pellix.engineRuns().isEmpty());
    EXPECT_TRUE(pellix.running()) << pellix.diagnostics();
}

// The scratch folder on a small filesystem that another program keeps full,
// taking whatever room comes free: ten lines said in a session are all
// typed, and the session never lets go of the microphone nor pauses as if
// another program had taken it.
TEST(Dictation, ADiskKeptFullByAnotherProgramLosesNoLine)
{
    // The user's own id is kept, so the desktop's buses still know the
    // programs, with the right to mount in a namespace of their own.
    PELLIX_NEEDS_ROOT({QStringLiteral("--map-current-user"), QStringLiteral("--keep-caps"), QStringLiteral("--mount")});
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    ASSERT_TRUE(testing_e2e::addQuietOutput(pulse));
    QStringList said;
    for (int n = 1; n <= 10; ++n)
        said << QStringLiteral("Line %1.").arg(n);
    InstalledPellix pellix(said);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.setShortcut(kFreeShortcut));

    const QString scratch = pellix.support() + QStringLiteral("/scratch");
    testing_support::FullDisk disk(scratch);
    ASSERT_TRUE(disk.mounted());
    QProcess filler;
    filler.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                        QStringLiteral("while :; do cat /dev/zero >> \"$1/filler\" 2>/dev/null; sleep 0.05; done"),
                                        QStringLiteral("sh"), scratch});
    struct Stop {
        QProcess& process;
        ~Stop()
        {
            process.kill();
            process.waitForFinished(30000);
        }
    } stopFiller{filler};
    const auto full = [&] {
        struct statvfs room {};
        return ::statvfs(QFile::encodeName(scratch).constData(), &room) == 0 && room.f_bavail == 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(full, kWait));

    QTemporaryDir sounds;
    Speech speech;
    speech.pause(0.5);
    for (int n = 0; n < said.size(); ++n) {
        speech.say(0.25, 2.1);
        speech.pause(1.6);
    }
    ASSERT_TRUE(speech.save(sounds.filePath(QStringLiteral("lines.wav"))));

    TextFields app;
    const QString started = startInTheArea(app, pulse, pellix);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString() << "\n" << pellix.diagnostics();
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("lines.wav")), player);
    ASSERT_TRUE(played(player));
    const QString typed = said.join(QLatin1Char(' ')) + QLatin1Char(' ');
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("area").text == typed; }, kWait))
        << app.get("area").text.toStdString() << "\n" << pellix.diagnostics();
    EXPECT_EQ(pellix.engineRuns().size(), said.size()) << pellix.diagnostics();
    EXPECT_TRUE(pulse.recording()) << "the session still listens";
    EXPECT_TRUE(full()) << "the disk stayed full";

    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.history() == said; }, kWait)) << pellix.diagnostics();
    // The take's log says where the lines went, and never that the microphone was lost.
    const QString log = QString::fromUtf8(testing_support::readFile(pellix.support() + QStringLiteral("/session.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("kept in memory: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("interrupted"))) << log.toStdString();
    EXPECT_FALSE(QString::fromStdString(pellix.diagnostics()).contains(QStringLiteral("the microphone was lost")))
        << pellix.diagnostics();
    EXPECT_TRUE(pellix.running()) << pellix.diagnostics();
}
