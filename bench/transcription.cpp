// Transcription speed with real compute: random-weight models of the real
// tiny.en and base.en shapes (made here by make-random-model; their decoder
// stops after 38 tokens per 30 s window, about what real speech gives), on
// 11 s (the fixture recording) and 60 s of audio, five segments in a row as
// a dictation session sends them. Both sides do the same work, at the same
// thread count T (the program's own choice when the round starts), with
// their model loads counted:
//   in process  the program's own path: the model pre-warmed (loaded and
//               warmed up) when the session starts, then Engine::transcribe
//               per segment at T threads; timed from the pre-warm on (the
//               program is already running, so no process start)
//   reference   whisper.cpp's own whisper-cli from its default Release build
//               of the same source, one process per segment (each loading
//               the model), with the program's own command line at -t T
// Both decode alike (beam search 5, English, no timestamps, non-speech
// tokens suppressed, no-speech threshold 0.7, no temperature fall-back); the
// bench prints what each side ran. Each round measures both, interleaved, so
// a busy machine slows both alike; the figures are medians over the rounds.
// Printed for reference: one 11 s segment warm and cold (a model load in the
// run), the program's whisper-cli fallback and the conversion of a 60 s
// 44.1 kHz stereo file.
//
//   cmake --build build --target whisper_reference   (once: the yardstick)
//   build/bench/transcription [rounds]                (default 3)
//
// Exits with status 1 when, for 11 s segments, the in-process path takes
// longer than the reference (above 1.0x: the library saves four model loads
// and process starts, nothing else), or when the binding's own work (WAV
// read, output buffer, text decode) reaches 2% of a run; with status 2 when
// something needed is missing.
#include "audio/AudioConvert.h"
#include "audio/Engine.h"
#include "audio/Transcriber.h"
#include "audio/WavWriter.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace {

const QString kFixtures = QStringLiteral(PELLIX_FIXTURES);
const QString kMakeModel = QStringLiteral(PELLIX_RANDOM_MODEL);
const QString kReference = QStringLiteral(PELLIX_WHISPER_REFERENCE);
constexpr int kSegments = 5;
constexpr double kTargetRatio = 1.0;
constexpr double kOwnWorkShare = 0.02;

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The engine's log lines, so the bench can wait for a pre-warm to finish.
class LogWatch {
public:
    LogWatch()
    {
        Engine::log = [this](const QString& line) {
            std::lock_guard lock(mutex_);
            lines_ << line;
            changed_.notify_all();
        };
    }
    ~LogWatch() { Engine::log = [](const QString&) {}; }

    bool waitFor(const QString& prefix)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(2), [&] {
            return std::any_of(lines_.begin(), lines_.end(), [&](const QString& l) { return l.startsWith(prefix); });
        });
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList lines_;
};

bool makeModel(const QString& shape, const QString& path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(kMakeModel, {shape, path});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool writeWav(const QString& path, const std::vector<float>& samples)
{
    WavWriter writer;
    return writer.open(path) && writer.write(samples.data(), samples.size()) && writer.close();
}

// One segment through a whisper-cli, as its own process, in its own folder.
bool runCli(const QString& tool, const QString& wav, const QString& model, int threads)
{
    QProcess p;
    p.setWorkingDirectory(QFileInfo(tool).absolutePath());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(tool, Transcriber::toolArguments(wav, model, QString(), threads));
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 60 s of 44.1 kHz stereo 16-bit PCM made from the fixture, repeated.
QByteArray longStereoWav(const std::vector<float>& voice)
{
    const int rate = 44100;
    const qint64 frames = qint64(rate) * 60;
    QByteArray data(frames * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(data.data());
    for (qint64 i = 0; i < frames; ++i) {
        const double at = double(i) * 16000.0 / rate;
        const float s = voice[size_t(at) % voice.size()];
        out[2 * i] = out[2 * i + 1] = int16_t(std::lround(s * 32767.0f));
    }
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    return "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(rate)
           + u32(rate * 4) + u16(4) + u16(16) + "data" + u32(quint32(data.size())) + data;
}

struct Case {
    QString model;   // "tiny.en"
    QString audio;   // "11 s"
    QString modelPath;
    QString wav;
    std::vector<double> inProcess, reference;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir scratch;
    Paths::setSupportForTesting(scratch.filePath("support"));
    Paths::setExecutableDirForTesting(QStringLiteral(PELLIX_BUILD_DIR "/bin"));

    if (!QFileInfo(kReference).isExecutable()) {
        std::fprintf(stderr, "whisper.cpp's own whisper-cli is missing at %s\n"
                             "build it once: cmake --build build --target whisper_reference\n",
                     qPrintable(kReference));
        return 2;
    }
    const auto voice = Engine::samples(kFixtures + "/jfk.wav");
    if (!voice) {
        std::fprintf(stderr, "cannot read %s/jfk.wav\n", qPrintable(kFixtures));
        return 2;
    }
    std::vector<float> minute;
    minute.reserve(60 * 16000);
    while (minute.size() < 60 * 16000)
        minute.push_back((*voice)[minute.size() % voice->size()]);
    const QString shortWav = kFixtures + "/jfk.wav";
    const QString longWav = scratch.filePath("minute.wav");

    std::vector<Case> cases;
    for (const QString shape : {QStringLiteral("tiny.en"), QStringLiteral("base.en")}) {
        const QString path = scratch.filePath(shape + ".bin");
        if (!makeModel(shape, path)) {
            std::fprintf(stderr, "%s could not make the %s model (needs python3-numpy)\n", qPrintable(kMakeModel),
                         qPrintable(shape));
            return 2;
        }
        cases.push_back({shape, QStringLiteral("11 s"), path, shortWav, {}, {}});
        cases.push_back({shape, QStringLiteral("60 s"), path, longWav, {}, {}});
    }
    if (!writeWav(longWav, minute)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(longWav));
        return 2;
    }

    int threads = Transcriber::threadCount();
    std::vector<int> roundThreads;
    LogWatch watch;
    bool allRan = true;

    // The session's own path: a pre-warm when it starts, then the segments.
    auto sessionOfFive = [&](const Case& c) {
        Engine::resetForTesting();
        watch.clear();
        return seconds([&] {
            Engine::prewarm(c.modelPath);
            if (!watch.waitFor(QStringLiteral("engine: warmed"))) {
                allRan = false;
                return;
            }
            for (int i = 0; i < kSegments; ++i)
                allRan &= Engine::transcribe(c.wav, c.modelPath, QString(), threads).has_value();
        });
    };
    auto referenceFive = [&](const Case& c) {
        return seconds([&] {
            for (int i = 0; i < kSegments; ++i)
                allRan &= runCli(kReference, c.wav, c.modelPath, threads);
        });
    };

    for (int r = 0; r < rounds; ++r) {
        // Both sides run at the count the program would choose now.
        threads = Transcriber::threadCount();
        roundThreads.push_back(threads);
        for (Case& c : cases) {
            // Alternate which goes first, so neither always meets a cooler machine.
            if (r % 2) {
                c.reference.push_back(referenceFive(c));
                c.inProcess.push_back(sessionOfFive(c));
            } else {
                c.inProcess.push_back(sessionOfFive(c));
                c.reference.push_back(referenceFive(c));
            }
        }
    }

    // Reference figures for one 11 s segment per model: the cold path (load
    // and run) and the program's own whisper-cli fallback.
    std::vector<std::vector<double>> cold(cases.size()), fallback(cases.size()), warm(cases.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            if (c.wav != shortWav)
                continue;
            Engine::resetForTesting();
            cold[i].push_back(seconds([&] { allRan &= Engine::transcribe(c.wav, c.modelPath, QString(), threads).has_value(); }));
            warm[i].push_back(seconds([&] { allRan &= Engine::transcribe(c.wav, c.modelPath, QString(), threads).has_value(); }));
            fallback[i].push_back(seconds([&] { allRan &= Transcriber::run(c.wav, QString(), c.modelPath, {}, false).ok(); }));
        }
    }

    // The binding's own work in a run: the WAV read, the output buffer and the text.
    std::vector<double> own;
    for (int i = 0; i < 50; ++i) {
        own.push_back(seconds([&] {
            const auto s = Engine::samples(shortWav);
            std::vector<char> out(65536, '\0');
            const QString text = QString::fromUtf8(out.data());
            if (!s || s->empty() || !text.isEmpty())
                allRan = false;
        }));
    }

    const QString stereo = scratch.filePath("stereo.wav");
    QFile f(stereo);
    f.open(QIODevice::WriteOnly);
    f.write(longStereoWav(*voice));
    f.close();
    std::vector<double> convert;
    for (int i = 0; i < 3; ++i)
        convert.push_back(seconds([&] { allRan &= AudioConvert::toEngineWAV(stereo, scratch.filePath("converted.wav")).ok(); }));
    Engine::resetForTesting();

    std::sort(roundThreads.begin(), roundThreads.end());
    const QString tCell = roundThreads.front() == roundThreads.back()
                              ? QString::number(roundThreads.front())
                              : QString::asprintf("%d-%d", roundThreads.front(), roundThreads.back());
    std::printf("transcription, random-weight models, T = %s threads, %d segments a session, medians of %d rounds\n",
                qPrintable(tCell), kSegments, rounds);
    std::printf("what each side ran (the same T on both sides in a round):\n"
                "  in process   one model load and warm-up (Engine::prewarm), then %d runs of whisper_full through\n"
                "               the engine library: beam search 5, English, no timestamps, non-speech tokens\n"
                "               suppressed, no-speech threshold 0.7, temperature 0 with no fall-back, T threads\n"
                "  whisper-cli  %d processes, each loading the model: %s %s\n",
                kSegments, kSegments, qPrintable(kReference),
                qPrintable(Transcriber::toolArguments(QStringLiteral("WAV"), QStringLiteral("MODEL"), QString(), 0)
                               .join(u' ')
                               .replace(QStringLiteral("--prompt  "), QStringLiteral("--prompt '' "))
                               .replace(QStringLiteral("-t 0"), QStringLiteral("-t T"))));
    std::printf("  %-8s %-5s %12s %12s %8s\n", "model", "audio", "in process", "whisper-cli", "ratio");
    bool fast = true;
    double fastestWarm = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const double in = median(c.inProcess), ref = median(c.reference), ratio = in / ref;
        const bool target = c.wav == shortWav;
        if (target)
            fast &= ratio <= kTargetRatio;
        std::printf("  %-8s %-5s %10.0fms %10.0fms %7.2fx%s\n", qPrintable(c.model), qPrintable(c.audio), in * 1e3,
                    ref * 1e3, ratio, target ? (ratio <= kTargetRatio ? "  (target 1.0x: met)" : "  (target 1.0x: MISSED)") : "");
    }
    std::printf("one 11 s segment\n");
    for (size_t i = 0; i < cases.size(); ++i) {
        if (warm[i].empty())
            continue;
        const double w = median(warm[i]);
        fastestWarm = fastestWarm == 0 ? w : std::min(fastestWarm, w);
        std::printf("  %-8s warm %7.0fms   cold (load and run) %7.0fms   whisper-cli fallback %7.0fms\n",
                    qPrintable(cases[i].model), w * 1e3, median(cold[i]) * 1e3, median(fallback[i]) * 1e3);
    }
    const double ownWork = median(own);
    const bool lean = ownWork < kOwnWorkShare * fastestWarm;
    std::printf("binding's own work %8.3f ms   %.3f%% of the quickest warm run (target under 2%%)\n", ownWork * 1e3,
                100.0 * ownWork / fastestWarm);
    const double conv = median(convert);
    std::printf("conversion of 60 s 44.1 kHz stereo WAV  %8.1f ms   (%.0fx real time)\n", conv * 1e3, 60.0 / conv);

    const bool ok = allRan && fast && lean;
    std::printf("%s\n", !allRan ? "FAILED: a run gave no result" : ok ? "within targets" : "OUTSIDE TARGETS");
    std::fflush(stdout);
    return ok ? 0 : 1;
}
