#include "audio/Transcriber.h"

#include "audio/Engine.h"
#include "audio/FreeCores.h"
#include "audio/HeldAudio.h"
#include "audio/ModelFiles.h"
#include "audio/Spelling.h"
#include "audio/Text.h"
#include "audio/WavWriter.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <signal.h>
#include <unistd.h>


namespace Transcriber {

namespace {

constexpr int kMaxPrimingEntries = 150;
constexpr int kMaxThreads = 8;
constexpr double kKillGraceSeconds = 5.0;
std::atomic<double> g_watchdogSeconds{600.0};
std::atomic<bool> g_stopped{false};
// How often a running tool is checked for the watchdog and for quitting.
constexpr qint64 kPollMs = 100;

Failure err(const QString& message) { return Failure{QStringLiteral("Pellix"), 3, message}; }

Result failed(Failure failure) { return Result{QString(), std::move(failure)}; }

Result quitting() { return failed(err(QStringLiteral("Pellix is quitting"))); }

QString finish(const QString& raw, const QList<Spelling::Rule>& spelling)
{
    return Spelling::apply(deJunk(clean(raw)), Spelling::builtIn() + spelling);
}

// Folders kept in memory: the user's runtime folder, else /dev/shm.
QString memoryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || !QFileInfo(runtime).isDir() ? QStringLiteral("/dev/shm") : runtime;
}

// A WAV file of a recording held in memory, in a folder kept in memory:
// the disk has no room.
std::optional<QString> heldCopy(const QString& wavPath)
{
    const std::optional<std::vector<float>> samples = HeldAudio::samples(wavPath);
    if (!samples)
        return std::nullopt;
    const QString folder = memoryFolder();
    WavWriter out;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QStringLiteral("%1/pellix-held-%2-%3.wav")
                                 .arg(folder)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->generate());
        if (!out.open(path))
            continue;
        const bool written = out.write(samples->data(), samples->size());
        if (out.close() && written)
            return path;
        QFile::remove(path);
        return std::nullopt;
    }
    return std::nullopt;
}

// Runs the tool with exactly these arguments and our environment plus
// LD_LIBRARY_PATH, in the engine folder; no shell. Standard error is discarded.
Result runTool(const QString& tool, const QString& wavPath, const QString& modelPath, const QString& prompt,
               const QList<Spelling::Rule>& spelling)
{
    const QStringList arguments = toolArguments(wavPath, modelPath, prompt, threadCount());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(tool).absolutePath());

    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // whisper-cli also looks for ggml's CPU kernels in its working directory
    // and opens what it finds there; in its own folder it finds only ours.
    process.setWorkingDirectory(QFileInfo(tool).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    platform::processes::tieToParent(process);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return failed(Failure{QStringLiteral("QProcess"), static_cast<int>(process.error()), process.errorString()});

    // The output is gathered while waiting, so a long text cannot fill the
    // pipe and stall the tool. A hung tool is asked to stop at the limit, and
    // one that ignores the request is killed after a grace period, so the
    // caller's queue is never held for good.
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    const double limit = g_watchdogSeconds.load();
    const qint64 limitMs = static_cast<qint64>(limit * 1000.0);
    const qint64 killMs = limitMs + static_cast<qint64>(std::min(kKillGraceSeconds, limit) * 1000.0);
    bool stopped = false;
    bool killed = false;
    while (process.state() != QProcess::NotRunning) {
        if (g_stopped.load() && !killed) {
            process.kill();
            killed = true;
        }
        const qint64 elapsed = clock.elapsed();
        if (elapsed >= limitMs && !stopped) {
            process.terminate();
            stopped = true;
        }
        if (elapsed >= killMs && !killed) {
            process.kill();
            killed = true;
        }
        const qint64 next = killed ? kPollMs : (stopped ? killMs : limitMs) - elapsed;
        process.waitForFinished(static_cast<int>(std::clamp<qint64>(next, 1, kPollMs)));
        output += process.readAllStandardOutput();
    }
    output += process.readAllStandardOutput();
    if (g_stopped.load())
        return quitting();

    const int status = process.exitCode();
    if (status != 0)
        return failed(err(QStringLiteral("whisper-cli exited %1").arg(status)));

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(output);
    if (decoder.hasError())
        text.clear();
    return Result{finish(text, spelling), std::nullopt};
}

} // namespace

QString primingPrompt(const QString& vocabulary)
{
    static const QRegularExpression separators(QStringLiteral("[,\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList entries;
    for (const QString& piece : vocabulary.split(separators, Qt::SkipEmptyParts)) {
        const QString entry = AudioText::trimBlanks(piece);
        if (entry.isEmpty())
            continue;
        entries << entry;
        if (entries.size() == kMaxPrimingEntries)
            break;
    }
    return entries.join(QStringLiteral(", "));
}

QString whisperPrompt(const QString& vocabulary)
{
    const QString entries = primingPrompt(vocabulary);
    if (entries.isEmpty())
        return {};
    return QStringLiteral("Hello, welcome. ") + entries + QLatin1Char('.');
}

QStringList toolArguments(const QString& wavPath, const QString& modelPath, const QString& prompt, int threads)
{
    return {QStringLiteral("-m"),  modelPath,          QStringLiteral("-f"),   wavPath,
            QStringLiteral("-l"),  QStringLiteral("en"), QStringLiteral("-nt"), QStringLiteral("-np"),
            QStringLiteral("--prompt"), prompt,        QStringLiteral("-sns"), QStringLiteral("-nth"),
            QStringLiteral("0.7"), QStringLiteral("-nf"), QStringLiteral("-t"),  QString::number(threads)};
}

int usableCores()
{
    // The CPUs this process may run on (taskset, cgroups' cpusets), not the
    // machine's: more threads than those only wait for each other.
    return static_cast<int>(FreeCores::usableCpus().size());
}

int threadsFor(int usable, double free)
{
    // ggml's threads wait for each other at every step of the graph, so one
    // of them losing its core to another program stalls them all: a thread
    // more than the free cores costs far more than the core it adds.
    // Past four, one free core is left to the rest of the desktop and this
    // program's own threads: on eight idle cores seven threads run a segment
    // in two thirds of the time eight take.
    const int most = std::min(usable, kMaxThreads);
    int threads = static_cast<int>(std::lround(free));
    if (threads > 4)
        --threads;
    return std::clamp(threads, 1, std::max(most, 1));
}

int threadCount()
{
    return threadsFor(usableCores(), FreeCores::now());
}

Result run(const QString& wavPath, const QString& vocabulary, const QString& modelPath,
           const QList<Spelling::Rule>& spelling, bool keepLoaded)
{
    if (g_stopped.load())
        return quitting();
    const QString tool = Paths::engineDir() + QStringLiteral("/whisper-cli");
    const QFileInfo toolInfo(tool);
    if (!toolInfo.isFile() || !toolInfo.isExecutable())
        return failed(err(QStringLiteral("whisper-cli missing at ") + tool));
    if (!QFileInfo::exists(modelPath))
        return failed(err(QStringLiteral("model missing at ") + modelPath));
    // Neither the library nor the tool reads a file known to be damaged.
    if (const auto problem = ModelFiles::problem(modelPath))
        return failed(err(QStringLiteral("model damaged at %1: %2").arg(modelPath, *problem)));

    // The vocabulary never goes on the tool's command line, which every
    // local user can read (/proc/<pid>/cmdline), and the tool has no other
    // way to take it: the tool runs without it.
    const QString prompt = whisperPrompt(vocabulary);
    // A recording the disk had no room for is in memory, where the library
    // reads it whatever the setting; the tool gets a copy in memory too.
    const bool held = HeldAudio::holds(wavPath);
    if (keepLoaded || held) {
        if (const auto text = Engine::transcribe(wavPath, modelPath, prompt, threadCount()))
            return Result{finish(*text, spelling), std::nullopt};
    }
    if (g_stopped.load())
        return quitting();
    if (!held)
        return runTool(tool, wavPath, modelPath, QString(), spelling);
    const std::optional<QString> copy = heldCopy(wavPath);
    if (!copy)
        return failed(err(QStringLiteral("no room for a copy of the recording held in memory")));
    Result result = runTool(tool, *copy, modelPath, QString(), spelling);
    QFile::remove(*copy);
    return result;
}

void sweepHeldCopies()
{
    static const QRegularExpression copy(QStringLiteral("^pellix-held-([0-9]+)-[0-9]+\\.wav$"));
    QStringList folders{memoryFolder(), QStringLiteral("/dev/shm")};
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
            const QRegularExpressionMatch match = copy.match(name);
            if (!match.hasMatch())
                continue;
            // A copy another running Pellix hands its engine now stays.
            const pid_t pid = pid_t(match.captured(1).toLongLong());
            if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) == 0)
                continue;
            platform::files::removeOwnFile(dir.filePath(name));
        }
    }
}

void stopAll() { g_stopped = true; }

void resumeForTesting() { g_stopped = false; }

void setWatchdogSecondsForTesting(double seconds) { g_watchdogSeconds = seconds; }

} // namespace Transcriber
