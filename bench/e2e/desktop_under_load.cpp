// The real program on a desktop whose processor other programs keep busy:
// the time from the press that ends a take to its words in mousepad, with
// the machine quiet and with half its cores taken by processes spinning at
// normal priority. jfk.wav, its pauses shortened so that it stays one
// segment of about 10 s, is spoken into the program's private microphone;
// the model is a random-weight tiny.en (nonsense words at the real model's
// cost). Each round starts a fresh program and editor;
// quiet and busy rounds alternate, and the figure is each side's median.
//
//   tests/desktop/run-under-xvfb.sh build/bench/desktop_under_load [ROUNDS] [BUSY]
//
// ROUNDS defaults to 5 (at least 5 are taken), BUSY (the spinning processes) to half the cores.
// Goal: busy within 1.5x of quiet. Exits 1 when it is missed, 2 when
// something needed is missing. A benchmark: the figures depend on the machine.
#include "../BusyLoad.h"
#include "GtkEditor.h"
#include "InstalledPellix.h"
#include "audio/WavWriter.h"
#include "platform/FakeAudioInput.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using testing_desktop::GtkEditor;
using testing_e2e::InstalledPellix;

namespace {

constexpr double kGoal = 1.5;
constexpr int kRate = 16000;

// jfk.wav with every quiet stretch cut to 0.3 s, well under the pause that
// ends a segment: the whole speech is transcribed after the ending press.
bool writeOneSegment(const QString& path)
{
    const auto jfk = platform::FakeAudioInput::readWav(testing_support::fixture(QStringLiteral("jfk.wav")));
    if (!jfk)
        return false;
    constexpr std::size_t kFrame = kRate / 50;
    constexpr int kQuietKept = 15;  // frames
    std::vector<float> kept;
    int quietRun = 0;
    for (std::size_t at = 0; at + kFrame <= jfk->samples.size(); at += kFrame) {
        double energy = 0;
        for (std::size_t i = at; i < at + kFrame; ++i)
            energy += double(jfk->samples[i]) * jfk->samples[i];
        quietRun = std::sqrt(energy / kFrame) < 0.02 ? quietRun + 1 : 0;
        if (quietRun <= kQuietKept)
            kept.insert(kept.end(), jfk->samples.begin() + long(at), jfk->samples.begin() + long(at + kFrame));
    }
    WavWriter writer;
    const bool written = writer.open(path) && writer.write(kept.data(), kept.size());
    return writer.close() && written;
}

QString titleOf(const QString& window)
{
    return testing_e2e::xdotool({QStringLiteral("getwindowname"), window});
}

struct Take {
    double seconds = 0; // from the ending press to the words
    double engine = 0;  // the engine's own time for the last segment, 0 when not logged
};

// The engine's own time for its last run, from the program's log.
double lastEngineRun(InstalledPellix& pellix)
{
    static const QRegularExpression run(QStringLiteral("engine: \\d+ms of audio in (\\d+)ms"));
    double seconds = 0;
    for (auto it = run.globalMatch(QString::fromStdString(pellix.diagnostics())); it.hasNext();)
        seconds = it.next().captured(1).toDouble() / 1000.0;
    return seconds;
}

// One take into a fresh editor: seconds from the ending press to the
// editor's document changing, or nothing when the words never came.
std::optional<Take> oneTake(const QString& model, const QString& speech, int busy)
{
    testing_support::PulseServer pulse(true);
    if (!testing_e2e::withQuietOutput(pulse))
        return std::nullopt;
    GtkEditor editor;
    if (!editor.ready() || !editor.activate())
        return std::nullopt;
    const QString before = titleOf(editor.window());

    InstalledPellix pellix = InstalledPellix::withRealEngine(model);
    if (!pellix.ready() || !testing_e2e::startDictating(pellix, pulse)) {
        std::fprintf(stderr, "the program did not start a take:\n%s\n", pellix.diagnostics().c_str());
        return std::nullopt;
    }
    // The load starts with the speech, as a build or a call would be running.
    BusyLoad load(busy);
    QProcess player;
    pulse.play(speech, player);
    if (!player.waitForFinished(30000))
        return std::nullopt;
    QTest::qWait(300);  // the trailing silence the recorder hears before the press
    if (titleOf(editor.window()) != before) {
        std::fprintf(stderr, "the speech was cut before the press; the figure would not be the press's\n");
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    if (!testing_e2e::pressFreeShortcut())
        return std::nullopt;
    // mousepad marks its title once the document changed.
    const bool landed = QTest::qWaitFor([&] { return titleOf(editor.window()) != before; }, 600000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!landed) {
        std::fprintf(stderr, "no words reached the editor:\n%s\n", pellix.diagnostics().c_str());
        return std::nullopt;
    }
    const QStringList stalls = pellix.stalls();
    if (!stalls.isEmpty())
        std::fprintf(stderr, "main-thread stalls:\n%s\n", qPrintable(stalls.join(u'\n')));
    return Take{seconds, lastEngineRun(pellix)};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    // Offline, as the tests run: the model server is a closed local port,
    // so the random model in place is taken at its own digest.
    if (qEnvironmentVariableIsEmpty("PELLIX_MODEL_SERVER_URL"))
        qputenv("PELLIX_MODEL_SERVER_URL", "http://127.0.0.1:9/");
    QCoreApplication app(argc, argv);
    const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
    const int busy = argc > 2 ? std::atoi(argv[2]) : std::max(1, QThread::idealThreadCount() / 2);

    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("random-tiny.en.bin"));
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral(PELLIX_RANDOM_MODEL), {QStringLiteral("tiny.en"), model});
    if (!make.waitForFinished(600000) || make.exitCode() != 0) {
        std::fprintf(stderr, "make-random-model failed (it needs python3-numpy)\n");
        return 2;
    }

    const QString speech = models.filePath(QStringLiteral("speech.wav"));
    if (!writeOneSegment(speech))
        return 2;
    std::vector<double> quiet, loaded, quietOver, loadedOver;
    for (int round = 0; round < rounds; ++round) {
        for (const int load : {0, busy}) {
            const std::optional<Take> took = oneTake(model, speech, load);
            if (!took)
                return 2;
            (load == 0 ? quiet : loaded).push_back(took->seconds);
            if (took->engine > 0)
                (load == 0 ? quietOver : loadedOver).push_back(took->seconds - took->engine);
            std::printf("round %d, %d busy: %.2f s (engine %.2f s)\n", round + 1, load, took->seconds, took->engine);
            std::fflush(stdout);
        }
    }
    const double ratio = median(loaded) / median(quiet);
    std::printf("press to words in mousepad, median of %d: quiet %.2f s, %d of %d cores busy %.2f s (%.2fx, goal %.1fx)\n",
                rounds, median(quiet), busy, QThread::idealThreadCount(), median(loaded), ratio, kGoal);
    if (!quietOver.empty() && !loadedOver.empty())
        std::printf("beyond the engine's run of the last segment, median: quiet %.0f ms, busy %.0f ms\n",
                    1000 * median(quietOver), 1000 * median(loadedOver));
    return ratio <= kGoal ? 0 : 1;
}
