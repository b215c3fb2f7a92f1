// Delivery speed: from a session segment's file being handed over to its
// words landing in another program's text field, through the application
// object's own road: App::transcribeSegment queues the transcriber (model
// kept loaded, over the scripted engine, so only our own work is timed) on
// "pellix.transcribe"; back on the main thread the segment result adds the
// line to the history and the meter, the transcript handler reads it and
// delivery hands it to the router, which types it through the command
// runner into our text-field program on a real X server and accessibility
// bus. The field program stamps the moment its text changed
// (CLOCK_MONOTONIC), so the wait for its answer is not counted.
//
//   build/bench/delivery [segments]      (default 200, after 10 untimed)
//
// Runs itself on a desktop of its own (tests/desktop/run-under-xvfb.sh).
// Prints p50, p95 and the slowest; exits with status 1 when p95 is over 50 ms.
#include "audio/WavWriter.h"
#include "foundation/Paths.h"
#include "foundation/Platform.h"
#include "platform/FakeAudioInput.h"
#include "platform/Scheduler.h"
#include "session/App.h"
#include "TextFields.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTargetP95 = 50.0; // milliseconds
constexpr int kWarmUp = 10;
// Between two segments: a session's segments are at least a pause apart.
constexpr int kGapMs = 250;

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Starts this program again inside run-under-xvfb.sh, unless it runs there.
void runOnOwnDesktop(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("PELLIX_BENCH_DESKTOP"))
        return;
    qputenv("PELLIX_BENCH_DESKTOP", "1");
    static QByteArray script = PELLIX_SOURCE_DIR "/tests/desktop/run-under-xvfb.sh";
    std::vector<char*> args{script.data()};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(script.constData(), args.data());
    std::perror("run-under-xvfb.sh");
    std::exit(2);
}

double percentile(std::vector<double> sorted, double p)
{
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// A private install layout: the scripted engine and the fake whisper-cli in
// the engine folder, a support folder, and the whisper test model.
struct Layout {
    QTemporaryDir root;
    QString model;
    QString script;

    bool make(int lines)
    {
        const QDir dir(root.path());
        dir.mkpath(QStringLiteral("bin"));
        dir.mkpath(QStringLiteral("lib/pellix/engine"));
        dir.mkpath(QStringLiteral("support/models"));
        const QString engine = root.filePath(QStringLiteral("lib/pellix/engine/"));
        const QString standIns = QStringLiteral(PELLIX_BUILD_DIR "/tests/engine/");
        // The everyday model's file, which the scripted engine loads.
        model = root.filePath(QStringLiteral("support/models/ggml-small.en.bin"));
        script = root.filePath(QStringLiteral("script"));
        if (!QFile::link(standIns + QStringLiteral("libpellix-engine.so"), engine + QStringLiteral("libpellix-engine.so"))
            || !QFile::link(standIns + QStringLiteral("whisper-cli"), engine + QStringLiteral("whisper-cli"))
            || !QFile::link(QStringLiteral(PELLIX_FIXTURES "/for-tests-ggml-tiny.en.bin"), model))
            return false;
        Paths::setExecutableDirForTesting(root.filePath(QStringLiteral("bin")));
        Paths::setSupportForTesting(root.filePath(QStringLiteral("support")));

        QByteArray text = "#each\n";
        for (int i = 0; i < lines; ++i)
            text += "Line " + QByteArray::number(i) + " is here.\n";
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        qputenv("PELLIX_ENGINE_SCRIPT", QFile::encodeName(script));
        return true;
    }

    // A 1.5 s segment of speech, as the recorder writes them.
    QString segment(int i) const
    {
        static const auto jfk = platform::FakeAudioInput::readWav(QStringLiteral(PELLIX_FIXTURES "/jfk.wav"));
        const QString path = root.filePath(QStringLiteral("segment-%1.wav").arg(i));
        WavWriter writer;
        if (!jfk || !writer.open(path))
            return {};
        writer.write(jfk->samples.data() + 4000, 24000);
        writer.close();
        return path;
    }
};

} // namespace

int main(int argc, char** argv)
{
    runOnOwnDesktop(argc, argv);
    QApplication application(argc, argv);
    const int segments = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    Layout layout;
    if (!layout.make(kWarmUp + segments)) {
        std::fprintf(stderr, "delivery: could not lay out the engine folder\n");
        return 2;
    }

    testing_desktop::TextFields fields;
    fields.set("area", QString());
    if (!testing_desktop::focus(fields, "area", "AXTextArea")) {
        std::fprintf(stderr, "delivery: the text field never got the focus\n");
        return 2;
    }

    // The application object over the real desktop, with a microphone that
    // stays silent: the segments are handed over by hand.
    App::Options options;
    options.microphone = std::make_unique<platform::FakeAudioInput>();
    App app(Platform::make(), platform::Scheduler::shared(), std::move(options));
    app.settings.voice.speech = QStringLiteral("off");
    app.settings.sounds = {};
    app.applyVoiceSettings();
    app.feedback.soundsOn = false;
    app.startSession();
    if (app.session.isOff()) {
        std::fprintf(stderr, "delivery: the session did not start\n");
        return 2;
    }

    std::vector<double> took;
    for (int i = 0; i < kWarmUp + segments; ++i) {
        const QString file = layout.segment(i);
        app.speechStartedAt = app.places.current(); // taken when the speech began
        const qint64 handedOver = monotonicNanoseconds();
        app.transcribeSegment(file, 0.0);
        const QString words = QStringLiteral("Line %1 is here.").arg(i);
        const QString landed = fields.ask(QStringLiteral("await area ") + QString::fromLatin1(words.toUtf8().toPercentEncoding()));
        if (landed.isEmpty()) {
            std::fprintf(stderr, "delivery: \"%s\" never reached the field\n", qPrintable(words));
            return 2;
        }
        if (i >= kWarmUp)
            took.push_back(double(landed.toLongLong() - handedOver) / 1e6);
        QTest::qWaitFor([&] { return !app.commands().busy(); }, testing_desktop::kWait);
        QTest::qWait(kGapMs);
    }
    app.stopSession();

    const double p50 = percentile(took, 0.50);
    const double p95 = percentile(took, 0.95);
    const double slowest = *std::max_element(took.begin(), took.end());
    std::printf("delivery: %zu segments, handed over to landed in the field: p50 %.1f ms, p95 %.1f ms, slowest %.1f ms "
                "(target p95 <= %.0f ms)\n",
                took.size(), p50, p95, slowest, kTargetP95);
    return p95 <= kTargetP95 ? 0 : 1;
}
