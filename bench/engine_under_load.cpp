// The speech engine on a busy computer: one 11 s segment (jfk.wav) through
// random-weight tiny.en and base.en models while 0, 2, 4, 6 and 8 other
// processes spin at normal priority, unpinned. Two comparisons at each load:
//
// Thread choice, warm runs in one process (model load printed apart):
//   pellix       the program's own path (Transcriber::run, model kept
//                loaded), which picks its threads from the cores free now
//   1..8         the same binding with every static thread count
//
// Against whisper.cpp, the same work on both sides: five segments, each
// side's model loads counted, the same thread count T (the program's own
// median choice at that load, printed), both timed from outside as whole
// processes:
//   pellix x5    one process: the engine library opened, the model loaded
//                once, then five runs of Engine::transcribe at T threads
//   cli x5       five runs of whisper.cpp's own whisper-cli (its default
//                Release build of the same source) with the program's own
//                command line and decoding settings, each loading the model
// Both decode alike: beam search of 5, English, no timestamps, non-speech
// tokens suppressed, no-speech threshold 0.7, no temperature fall-back,
// flash attention as whisper.cpp defaults it (on); the bench prints both.
//
//   cmake --build build --target whisper_reference   (once: the yardstick)
//   build/bench/engine_under_load [--loads 0,2,4,6,8] [--models tiny.en,base.en]
//                                 [--rounds 2] [--runs 3] [--limit 60] [--cli WHISPER_CLI]
//
// Goals: at every load the program's own choice within 1.25x of the best
// static count, and its five segments no slower than whisper-cli's five
// (at most 1.0x: the library saves four model loads and process starts,
// nothing else). Exits 1 when a goal is missed, 2 when something needed is
// missing. A benchmark: the figures depend on the machine.
#include "BusyLoad.h"
#include "audio/Engine.h"
#include "audio/FreeCores.h"
#include "audio/Transcriber.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const QString kFixtures = QStringLiteral(PELLIX_FIXTURES);
const QString kMakeModel = QStringLiteral(PELLIX_RANDOM_MODEL);
QString g_reference = QStringLiteral(PELLIX_WHISPER_REFERENCE);
constexpr int kMaxThreads = 8;
constexpr double kStaticGoal = 1.25;
constexpr double kFiveGoal = 1.0;
constexpr int kSegments = 5;

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// --- one process's worth of runs ------------------------------------------

// build/bench/engine_under_load --child MODEL WAV THREADS|pellix RUNS
// Prints "first=S warm=S threads=N" in seconds: the first call (the model's
// load and its first run), the median of the RUNS after it, and the
// program's last choice of threads.
int child(const QStringList& args)
{
    const QString model = args.value(0);
    const QString wav = args.value(1);
    const bool own = args.value(2) == QLatin1String("pellix");
    const int threads = args.value(2).toInt();
    const int runs = std::max(2, args.value(3).toInt());
    QTemporaryDir scratch;
    Paths::setSupportForTesting(scratch.filePath(QStringLiteral("support")));
    Paths::setExecutableDirForTesting(QStringLiteral(PELLIX_BUILD_DIR "/bin"));

    // The first call loads the model too; it is printed apart ("first").
    std::vector<double> times;
    int chosen = threads;
    for (int i = 0; i <= runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        if (own)
            ok = Transcriber::run(wav, QString(), model, {}, true).ok();
        else
            ok = Engine::transcribe(wav, model, QString(), threads).has_value();
        if (!ok) {
            std::fprintf(stderr, "a run gave no result\n");
            return 2;
        }
        times.push_back(since(start));
        if (own) {
            // Asked outside the timed run, and long enough before the next
            // one that its own look at the cores needs no extra sample, as
            // between a session's segments.
            chosen = Transcriber::threadCount();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }
    std::printf("first=%.4f warm=%.4f threads=%d\n", times.front(),
                median(std::vector<double>(times.begin() + 1, times.end())), chosen);
    std::fflush(nullptr);
    _exit(0);  // as the program does once the library has run
}

// --- the coordinator -------------------------------------------------------

struct Figures {
    double first = 0;
    double warm = 0;
    int threads = 0;
};

// Runs a program for at most `limit` seconds; its standard output, or nothing
// when it failed or was killed.
std::optional<QByteArray> runFor(const QString& program, const QStringList& args, double limit,
                                 const QString& folder = QString())
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(int(limit * 1000))) {
        p.kill();
        p.waitForFinished(-1);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

std::optional<Figures> runChild(const QString& model, const QString& wav, const QString& threads, int runs,
                                double limit)
{
    const auto out = runFor(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--child"), model, wav, threads, QString::number(runs)}, limit);
    if (!out)
        return std::nullopt;
    static const QRegularExpression figures(QStringLiteral("first=([0-9.]+) warm=([0-9.]+) threads=(\\d+)"));
    const auto m = figures.match(QString::fromLatin1(*out));
    if (!m.hasMatch())
        return std::nullopt;
    return Figures{m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toInt()};
}

// The program's own command line for whisper-cli (Transcriber's), without
// a vocabulary: the same decoding settings as the engine library.
QStringList cliArguments(const QString& model, const QString& wav, int threads)
{
    return Transcriber::toolArguments(wav, model, QString(), threads);
}

// One whisper-cli process: seconds from its start to its exit.
std::optional<double> runCli(const QString& model, const QString& wav, int threads, double limit)
{
    const auto start = std::chrono::steady_clock::now();
    if (!runFor(g_reference, cliArguments(model, wav, threads), limit, QFileInfo(g_reference).absolutePath()))
        return std::nullopt;
    return since(start);
}

// Five segments in one process of this program through the engine library
// at `threads`: seconds from its start to its exit, model load included.
std::optional<double> runFive(const QString& model, const QString& wav, int threads, double limit)
{
    const auto start = std::chrono::steady_clock::now();
    if (!runFor(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), model, wav, QString::number(threads), QString::number(kSegments - 1)},
                limit))
        return std::nullopt;
    return since(start);
}

// Five whisper-cli processes one after another; nothing when one failed.
std::optional<double> runFiveCli(const QString& model, const QString& wav, int threads, double limit)
{
    double total = 0;
    for (int i = 0; i < kSegments; ++i) {
        const auto t = runCli(model, wav, threads, limit);
        if (!t)
            return std::nullopt;
        total += *t;
    }
    return total;
}

QString cell(const std::vector<double>& v)
{
    return v.empty() ? QStringLiteral("  hung") : QString::asprintf("%6.2f", median(v));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return child(args.mid(1));

    auto option = [&](const char* name, const QString& fallback) {
        const int at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    QList<int> loads;
    for (const QString& n : option("--loads", QStringLiteral("0,2,4,6,8")).split(u','))
        loads << n.toInt();
    const QStringList shapes = option("--models", QStringLiteral("tiny.en,base.en")).split(u',');
    const int rounds = std::max(1, option("--rounds", QStringLiteral("2")).toInt());
    const int runs = std::max(2, option("--runs", QStringLiteral("3")).toInt());
    const double limit = option("--limit", QStringLiteral("60")).toDouble();
    g_reference = option("--cli", g_reference);

    if (!QFileInfo(g_reference).isExecutable()) {
        std::fprintf(stderr, "whisper.cpp's own whisper-cli is missing at %s\n"
                             "build it once: cmake --build build --target whisper_reference\n",
                     qPrintable(g_reference));
        return 2;
    }
    const QString wav = kFixtures + QStringLiteral("/jfk.wav");
    QTemporaryDir scratch;
    std::map<QString, QString> models;
    for (const QString& shape : shapes) {
        const QString path = scratch.filePath(shape + QStringLiteral(".bin"));
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(kMakeModel, {shape, path});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "%s could not make the %s model\n", qPrintable(kMakeModel), qPrintable(shape));
            return 2;
        }
        models[shape] = path;
    }

    // (load, model, column) -> seconds of each round; column 0 is the
    // program's own choice, 1..8 the static counts (warm runs), then the
    // program's five segments and whisper-cli's five (whole processes).
    constexpr int kFive = kMaxThreads + 1;
    constexpr int kCliFive = kMaxThreads + 2;
    std::map<std::tuple<int, QString, int>, std::vector<double>> seen;
    std::map<std::pair<int, QString>, std::vector<double>> firsts;
    std::map<std::pair<int, QString>, std::vector<int>> chosen;
    std::map<int, std::vector<double>> freeSeen;
    std::map<int, std::vector<int>> fiveThreads;
    for (const int load : loads) {
        const BusyLoad busy(load);
        for (int r = 0; r < rounds; ++r) {
            freeSeen[load].push_back(FreeCores::now());
            // Both sides of the five-segment comparison run at the count the
            // program would choose now.
            const int threads = Transcriber::threadCount();
            fiveThreads[load].push_back(threads);
            for (const QString& shape : shapes) {
                std::vector<int> columns;
                for (int c = 0; c <= kCliFive; ++c)
                    columns.push_back(c);
                // Rotate the order each round, so no column always meets a cooler machine.
                std::rotate(columns.begin(), columns.begin() + (r * 3) % columns.size(), columns.end());
                for (const int c : columns) {
                    const auto key = std::make_tuple(load, shape, c);
                    if (c == kFive || c == kCliFive) {
                        const auto t = c == kFive ? runFive(models[shape], wav, threads, limit * kSegments)
                                                  : runFiveCli(models[shape], wav, threads, limit);
                        if (t)
                            seen[key].push_back(*t);
                        continue;
                    }
                    const QString count = c == 0 ? QStringLiteral("pellix") : QString::number(c);
                    if (const auto f = runChild(models[shape], wav, count, runs, limit)) {
                        seen[key].push_back(f->warm);
                        if (c == 0) {
                            firsts[{load, shape}].push_back(f->first);
                            chosen[{load, shape}].push_back(f->threads);
                        }
                    }
                }
            }
            std::fprintf(stderr, "load %d: round %d of %d done\n", load, r + 1, rounds);
        }
    }

    std::printf("one 11 s segment (jfk.wav), random-weight models, seconds, median of %d rounds\n"
                "busy: processes spinning at normal priority, unpinned; free: the cores the program saw free\n\n",
                rounds);
    std::printf("what each side ran (T: the program's thread choice at that load, the same on both sides):\n"
                "  pellix x%d  one process: the engine library in process, one model load, then %d runs of\n"
                "             whisper_full: beam search 5, English, no timestamps, non-speech tokens suppressed,\n"
                "             no-speech threshold 0.7, temperature 0 with no fall-back, flash attention on,\n"
                "             T threads, no prompt\n"
                "  cli x%d     %d processes: %s %s\n"
                "             (whisper-cli's own defaults otherwise: flash attention on)\n\n",
                kSegments, kSegments, kSegments, kSegments, qPrintable(g_reference),
                qPrintable(cliArguments(QStringLiteral("MODEL"), QStringLiteral("jfk.wav"), 0)
                               .join(u' ')
                               .replace(QStringLiteral("--prompt  "), QStringLiteral("--prompt '' "))
                               .replace(QStringLiteral("-t 0"), QStringLiteral("-t T"))));

    std::printf("thread choice: warm runs (median of %d per round), model load apart\n", runs);
    std::printf("%4s %5s %-8s %7s %5s %6s |", "busy", "free", "model", "pellix", "thr", "first");
    for (int t = 1; t <= kMaxThreads; ++t)
        std::printf("  %4d ", t);
    std::printf("| %6s %6s\n", "/best", "goal");
    bool met = true;
    bool complete = true;
    for (const int load : loads) {
        for (const QString& shape : shapes) {
            const auto& own = seen[{load, shape, 0}];
            std::vector<int> picks = chosen[{load, shape}];
            std::sort(picks.begin(), picks.end());
            std::printf("%4d %5.1f %-8s %s %5s %s |", load, median(freeSeen[load]), qPrintable(shape),
                        qPrintable(cell(own)),
                        picks.empty() ? "-" : qPrintable(QString::asprintf("%d-%d", picks.front(), picks.back())),
                        qPrintable(cell(firsts[{load, shape}])));
            double best = 0;
            for (int t = 1; t <= kMaxThreads; ++t) {
                const auto& v = seen[{load, shape, t}];
                std::printf(" %s", qPrintable(cell(v)));
                if (!v.empty())
                    best = best == 0 ? median(v) : std::min(best, median(v));
            }
            if (own.empty() || best == 0) {
                complete = false;
                std::printf(" | incomplete\n");
                continue;
            }
            const double toBest = median(own) / best;
            const bool ok = toBest <= kStaticGoal;
            met &= ok;
            std::printf(" | %5.2fx  %s\n", toBest, ok ? "met" : "MISSED");
        }
    }

    std::printf("\nthe same work: %d segments, loads counted, whole processes timed from outside\n", kSegments);
    std::printf("%4s %-8s %5s | %9s %9s | %6s %6s\n", "busy", "model", "T", "pellix x5", "cli x5", "ratio", "goal");
    for (const int load : loads) {
        std::vector<int> ts = fiveThreads[load];
        std::sort(ts.begin(), ts.end());
        const QString tCell = ts.empty() ? QStringLiteral("-")
                              : ts.front() == ts.back() ? QString::number(ts.front())
                                                        : QString::asprintf("%d-%d", ts.front(), ts.back());
        for (const QString& shape : shapes) {
            const auto& own = seen[{load, shape, kFive}];
            const auto& cli = seen[{load, shape, kCliFive}];
            std::printf("%4d %-8s %5s |    %s    %s |", load, qPrintable(shape), qPrintable(tCell),
                        qPrintable(cell(own)), qPrintable(cell(cli)));
            if (own.empty()) {
                complete = false;
                std::printf(" incomplete\n");
                continue;
            }
            // whisper-cli killed at the limit took longer than it, so the
            // ratio is at most what the limit gives.
            const double ratio = median(own) / (cli.empty() ? limit * kSegments : median(cli));
            const bool ok = ratio <= kFiveGoal;
            met &= ok;
            std::printf(" %s%4.2fx  %s\n", cli.empty() ? "<" : " ", ratio, ok ? "met" : "MISSED");
        }
    }
    std::printf("%s\n", !complete ? "INCOMPLETE: a run failed or was killed" : met ? "within goals" : "OUTSIDE GOALS");
    return complete && met ? 0 : 1;
}
