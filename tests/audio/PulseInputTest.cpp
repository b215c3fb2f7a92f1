// The real PulseAudio backend against a private audio server: a null sink
// whose monitor is remapped into an ordinary source made the default one,
// so audio played into the sink with paplay reaches the recorder as a
// microphone would. Each test starts its own server in its own folder.
#include "audio/Recorder.h"

#include "AudioTestSupport.h"
#include "audio/WavWriter.h"
#include "platform/FakeAudioInput.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

using namespace audio_test;

namespace {

bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

class PulseServer {
public:
    PulseServer()
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (binary.isEmpty() || !dir_.isValid())
            return;
        const QString root = dir_.path();
        for (const char* sub : {"home", "runtime", "state"})
            QDir(root).mkpath(QLatin1String(sub));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        socket_ = root + QStringLiteral("/native");
        testing_support::writeFile(root + QStringLiteral("/client.conf"), "autospawn = no\n");
        testing_support::writeFile(root + QStringLiteral("/server.pa"),
                                   QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                                  "load-module module-null-sink sink_name=pellix_sink rate=48000\n"
                                                  "load-module module-remap-source source_name=pellix_mic master=pellix_sink.monitor\n"
                                                  "set-default-sink pellix_sink\n"
                                                  "set-default-source pellix_mic\n")
                                       .arg(socket_)
                                       .toUtf8());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime/pulse"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(binary, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-level=error",
                               "-F", root + QStringLiteral("/server.pa")});
        if (!server_.waitForStarted(30000))
            return;

        // This process talks to the private server only.
        savedServer_ = qgetenv("PULSE_SERVER");
        savedConfig_ = qgetenv("PULSE_CLIENTCONFIG");
        qputenv("PULSE_SERVER", ("unix:" + socket_).toUtf8());
        qputenv("PULSE_CLIENTCONFIG", (root + QStringLiteral("/client.conf")).toUtf8());
        ready_ = waitFor([this] { return pactl({"info"}); }, 10000);
    }
    ~PulseServer()
    {
        if (server_.state() != QProcess::NotRunning) {
            freeze(false);
            server_.terminate();
            if (!server_.waitForFinished(3000)) {
                server_.kill();
                server_.waitForFinished(3000);
            }
        }
        restore("PULSE_SERVER", savedServer_);
        restore("PULSE_CLIENTCONFIG", savedConfig_);
    }

    bool installed() const { return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(); }
    bool ready() const { return ready_; }

    bool pactl(const QStringList& args) const { return run(QStringLiteral("pactl"), args); }
    // Stops the server where it stands (it keeps its connections and answers nothing), or lets it go on.
    void freeze(bool frozen) { ::kill(pid_t(server_.processId()), frozen ? SIGSTOP : SIGCONT); }

    // Plays a file into the sink without waiting for it.
    void play(const QString& wav, QProcess& player) const
    {
        player.start(QStandardPaths::findExecutable(QStringLiteral("paplay")), {wav});
    }

private:
    bool run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable(program), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir dir_;
    QString socket_;
    QProcess server_;
    QByteArray savedServer_;
    QByteArray savedConfig_;
    bool ready_ = false;
};

// The first 4 s of jfk.wav ("And so, my fellow Americans").
QString shortSpeech(const QString& folder)
{
    const auto speech = platform::FakeAudioInput::readWav(testing_support::fixture(QStringLiteral("jfk.wav")));
    const QString path = folder + QStringLiteral("/speech.wav");
    WavWriter writer;
    if (!speech || !writer.open(path))
        return {};
    writer.write(speech->samples.data(), 4 * 16000);
    writer.close();
    return path;
}

TEST(PulseInput, RecordsWhatPlaysIntoTheDefaultSource)
{
    PulseServer server;
    if (!server.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server.ready());
    testing_support::TempSupport support;
    const QString speech = shortSpeech(support.root());
    ASSERT_FALSE(speech.isEmpty());

    auto input = platform::makePulseInput();
    const auto format = input->format();
    EXPECT_EQ(format.sampleRate, 48000);
    EXPECT_EQ(format.channels, 2);

    Recorder recorder(std::move(input));
    std::vector<QString> segments;
    float loudest = 0;
    int speechStarts = 0;
    recorder.onSegment = [&](const QString& file, double) { segments.push_back(file); };
    recorder.onLevel = [&](float level) { loudest = std::max(loudest, level); };
    recorder.onSpeechStart = [&] { ++speechStarts; };
    ASSERT_TRUE(recorder.start(true, 0.7).started);

    QProcess player;
    server.play(speech, player);
    // The first phrase ends at the pause after "Americans".
    ASSERT_TRUE(waitFor([&] { return !segments.empty(); }, testing_support::kHangMs));
    recorder.stop();
    player.waitForFinished(30000);

    EXPECT_GE(speechStarts, 1);
    EXPECT_GT(loudest, 0.5f);
    ASSERT_GE(segments.size(), 1u);
    const Wav wav = readWav(segments[0]);
    expectScratchHeader(wav);
    const double seconds = double(wav.samples.size()) / 16000.0;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 5.0);
    double sum = 0;
    for (qint16 s : wav.samples)
        sum += double(s) * s;
    EXPECT_GT(std::sqrt(sum / double(wav.samples.size())) / 32768.0, 0.05);
}

TEST(PulseInput, LostOrChangedSourceInterruptsTheTake)
{
    PulseServer server;
    if (!server.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server.ready());
    testing_support::TempSupport support;
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=other_sink"}));
    ASSERT_TRUE(server.pactl({"load-module", "module-remap-source", "source_name=other_mic", "master=other_sink.monitor"}));

    Recorder recorder(platform::makePulseInput());
    int interruptions = 0;
    recorder.onInterrupted = [&] { ++interruptions; };

    // Another default source.
    ASSERT_TRUE(recorder.start(true, 0.7).started);
    ASSERT_TRUE(server.pactl({"set-default-source", "other_mic"}));
    ASSERT_TRUE(waitFor([&] { return interruptions == 1; }, testing_support::kHangMs));
    EXPECT_FALSE(recorder.isRecording());

    // The source under the take disappears.
    ASSERT_TRUE(recorder.start(true, 0.7).started);
    ASSERT_TRUE(server.pactl({"unload-module", "module-remap-source"}));
    ASSERT_TRUE(waitFor([&] { return interruptions == 2; }, testing_support::kHangMs));
    EXPECT_FALSE(recorder.isRecording());

    // Only the speakers' monitor is left: that is no microphone.
    ASSERT_TRUE(server.pactl({"set-default-source", "other_sink.monitor"}));
    const auto result = recorder.start(true, 0.7);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, 1);
}

TEST(PulseInput, NoServerMeansNoMicrophone)
{
    testing_support::TempSupport support;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + support.root().toUtf8() + "/nothing-here");
    {
        Recorder recorder(platform::makePulseInput());
        const auto result = recorder.start(true, 0.7);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, 1);
    }

    // A server that takes the connection and never answers: the take ends
    // once it is given up on, and the user hears why.
    testing_support::HungPulseServer hung;
    ASSERT_TRUE(hung.listening());
    hung.useInThisProcess();
    {
        Recorder recorder(platform::makePulseInput());
        std::optional<Recorder::Error> failed;
        recorder.onStartFailed = [&](const Recorder::Error& error) { failed = error; };
        const auto result = recorder.start(true, 0.7);
        EXPECT_TRUE(result.started) << "the start does not wait for the server";
        ASSERT_TRUE(waitFor([&] { return failed.has_value(); }, testing_support::kHangMs));
        EXPECT_EQ(failed->code, 1);
        EXPECT_EQ(failed->description, "The audio server did not answer.");
        EXPECT_FALSE(recorder.isRecording());
    }
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

} // namespace

namespace {

// The audio server stops answering after it served a take (SIGSTOP): each
// press still returns at once, the take ends with word of the server, and
// once the server is back the next take records.
TEST(PulseInput, AServerThatStopsAnsweringNeverHoldsAPress)
{
    PulseServer server;
    if (!server.installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server.ready());
    testing_support::TempSupport support;
    Recorder recorder(platform::makePulseInput());
    std::optional<Recorder::Error> failed;
    recorder.onStartFailed = [&](const Recorder::Error& error) { failed = error; };
    int heard = 0; // buffers captured
    recorder.onLevel = [&](float) { ++heard; };

    ASSERT_TRUE(recorder.start(true, 0.7).started);
    ASSERT_TRUE(waitFor([&] { return heard > 2; }, testing_support::kHangMs));
    recorder.stop();

    server.freeze(true);
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        failed.reset();
        const auto result = recorder.start(true, 0.7);
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.error) << "told later, not while the press waits";
        ASSERT_TRUE(waitFor([&] { return failed.has_value(); }, testing_support::kHangMs));
        EXPECT_TRUE(failed->description.contains("answer")) << failed->description.toStdString();
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(QDir(support.file("scratch")).entryList({"*.wav"}, QDir::Files).isEmpty());
    }
    server.freeze(false);

    ASSERT_TRUE(waitFor([&] {
        failed.reset();
        if (!recorder.start(true, 0.7).started)
            return false;
        heard = 0;
        const bool recording = waitFor([&] { return heard > 2 || failed.has_value(); }, 5000) && !failed;
        if (!recording)
            recorder.stop();
        return recording;
    }, 20000));
    recorder.stop();
}

} // namespace
