#include "audio/Engine.h"

#include "audio/FreeCores.h"
#include "audio/ModelFiles.h"
#include "audio/Speed.h"
#include "foundation/Paths.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {

std::function<void(const QString&)> log = [](const QString&) {};

namespace {

using LoadFn = void* (*)(const char*);
using FreeFn = void (*)(void*);
using RunFn = int (*)(void*, const float*, int, const char*, int, char*, int);

struct Library {
    LoadFn load;
    FreeFn free;
    RunFn run;
};

constexpr int kOutputCapacity = 65536;
constexpr double kIdleSeconds = 120.0;

// All of it guarded by g_lock.
std::mutex g_lock;
bool g_triedLibrary = false;
std::optional<Library> g_library;
void* g_context = nullptr;
std::optional<QString> g_loadedPath;
// Refused model files, each with the version of the file that was refused:
// a file put in its place (downloaded again) is tried afresh.
std::map<QString, QString> g_refused;
std::set<QString> g_exitGuards;
qint64 g_generation = 0;
bool g_exitGuardEnabled = false;
// Transcriptions that want the lock or hold it (read without the lock).
std::atomic<int> g_transcribing{0};

// The queue has its own lock: pre-warming queues work without g_lock.
std::mutex g_queueLock;
platform::QueuePtr g_timerQueue;

platform::QueuePtr timerQueue()
{
    std::lock_guard lock(g_queueLock);
    if (!g_timerQueue)
        g_timerQueue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.engine.idle"));
    return g_timerQueue;
}

// Every call into the library runs on this one thread, whoever asks. OpenMP
// keeps a pool of worker threads for each thread that calls into it; once
// pools of several callers (the warm-up, sessions, takes, the local
// interface) are alive it holds more threads than there are cores and stops
// letting them spin between steps, which made runs up to twice as slow.
struct LibraryJobs {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;  // guarded by lock
};

// Made once and never destroyed: the thread waits on it until _exit.
LibraryJobs& libraryJobs()
{
    static LibraryJobs* jobs = [] {
        auto* made = new LibraryJobs;
        std::thread([made] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(made->lock);
                    made->ready.wait(lock, [made] { return !made->jobs.empty(); });
                    job = std::move(made->jobs.front());
                    made->jobs.pop_front();
                }
                job();
            }
        }).detach();
        return made;
    }();
    return *jobs;
}

// Runs `work` on the library's thread and waits for it.
template <class Work>
auto onLibraryThread(Work work) -> decltype(work())
{
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    LibraryJobs& jobs = libraryJobs();
    {
        std::lock_guard lock(jobs.lock);
        jobs.jobs.push_back([task] { (*task)(); });
    }
    jobs.ready.notify_one();
    return result.get();
}

qint64 millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

QString version(const QString& path)
{
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2.%3:%4")
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec)
        .arg(info.st_ino);
}

// Called with g_lock held.
bool refused(const QString& path)
{
    const auto it = g_refused.find(path);
    return it != g_refused.end() && it->second == version(path);
}

// Called with g_lock held.
void refuse(const QString& path) { g_refused[path] = version(path); }

// A damaged file never reaches the library: refused, with its reason logged.
// Called without g_lock: the first check of a large file reads all of it.
bool damaged(const QString& path)
{
    const auto problem = ModelFiles::problem(path);
    if (!problem)
        return false;
    std::lock_guard lock(g_lock);
    if (!refused(path)) {
        refuse(path);
        log(QStringLiteral("engine: %1 is damaged (%2); not loading it").arg(fileName(path), *problem));
    }
    return true;
}

// Called with g_lock held.
std::optional<Library> open()
{
    if (g_triedLibrary)
        return g_library;
    g_triedLibrary = true;
    const QString path = Paths::engineDir() + QStringLiteral("/libpellix-engine.so");
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::nullopt;
    auto load = reinterpret_cast<LoadFn>(dlsym(handle, "pellix_engine_load"));
    auto free = reinterpret_cast<FreeFn>(dlsym(handle, "pellix_engine_free"));
    auto run = reinterpret_cast<RunFn>(dlsym(handle, "pellix_engine_run"));
    if (load == nullptr || free == nullptr || run == nullptr)
        return std::nullopt;  // the library stays open; it is never closed
    g_library = Library{load, free, run};
    return g_library;
}

// Exit with the status the program asked for, right after flushing, so that
// no exit handler or static destructor tears down the library's threads
// under a running exit.
void exitNow(int status, void*)
{
    std::fflush(nullptr);
    _exit(status);
}

// Called with g_lock held.
void guardExit(const char* mark)
{
    if (!g_exitGuardEnabled || !g_exitGuards.insert(QString::fromLatin1(mark)).second)
        return;
    on_exit(exitNow, nullptr);
}

// Called with g_lock held.
void freeContext()
{
    if (g_context != nullptr && g_library)
        onLibraryThread([context = g_context, free = g_library->free] { free(context); });
    g_context = nullptr;
    g_loadedPath.reset();
}

void releaseIfIdle(qint64 generation)
{
    std::lock_guard lock(g_lock);
    if (g_generation != generation || g_context == nullptr || !g_library)
        return;
    freeContext();
    log(QStringLiteral("engine: idle, model freed"));
}

// Called with g_lock held.
void scheduleRelease()
{
    const qint64 generation = ++g_generation;
    platform::QueuePtr queue = timerQueue();
    platform::Scheduler::shared().after(kIdleSeconds, [queue, generation] {
        queue->async([generation] { releaseIfIdle(generation); });
    });
}

// Called with g_lock held.
int runLibrary(const Library& library, const std::vector<float>& audio, const QByteArray& prompt, int threads,
               std::vector<char>& out)
{
    const FreeCores::Claim claim(threads);
    const int code = onLibraryThread([&] {
        return library.run(g_context, audio.data(), static_cast<int>(audio.size()), prompt.constData(), threads,
                           out.data(), static_cast<int>(out.size()));
    });
    guardExit("run");
    return code;
}

// Called without g_lock.
bool libraryOpens()
{
    std::lock_guard lock(g_lock);
    return open().has_value();
}

void warm(const QString& modelPath)
{
    if (!libraryOpens() || damaged(modelPath))
        return;
    std::lock_guard lock(g_lock);
    if (g_loadedPath == modelPath)
        return;
    const auto library = open();
    if (!library || refused(modelPath) || !QFileInfo::exists(modelPath))
        return;
    freeContext();
    const auto start = std::chrono::steady_clock::now();
    const QByteArray file = QFile::encodeName(modelPath);
    void* context = onLibraryThread([&] { return library->load(file.constData()); });
    if (context == nullptr) {
        refuse(modelPath);
        return;
    }
    g_context = context;
    g_loadedPath = modelPath;
    guardExit("load");
    log(QStringLiteral("engine: warmed %1 in %2ms").arg(fileName(modelPath)).arg(millisecondsSince(start)));
    scheduleRelease();
}

} // namespace

void prewarm(const QString& modelPath)
{
    timerQueue()->async([modelPath] { warm(modelPath); });
}

std::optional<QString> transcribe(const QString& wavPath, const QString& modelPath, const QString& prompt,
                                  int threads)
{
    const auto audio = samples(wavPath);
    if (!audio || audio->empty() || audio->size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;

    ++g_transcribing;
    const auto done = qScopeGuard([] { --g_transcribing; });
    if (!libraryOpens() || damaged(modelPath))
        return std::nullopt;
    std::lock_guard lock(g_lock);
    const auto library = open();
    if (!library || refused(modelPath))
        return std::nullopt;

    if (g_loadedPath != modelPath) {
        freeContext();
        const auto start = std::chrono::steady_clock::now();
        const QByteArray file = QFile::encodeName(modelPath);
        void* context = onLibraryThread([&] { return library->load(file.constData()); });
        if (context == nullptr) {
            refuse(modelPath);
            log(QStringLiteral("engine: %1 would not load; using whisper-cli").arg(fileName(modelPath)));
            return std::nullopt;
        }
        g_context = context;
        g_loadedPath = modelPath;
        guardExit("load");
        log(QStringLiteral("engine: loaded %1 in %2ms").arg(fileName(modelPath)).arg(millisecondsSince(start)));
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<char> out(kOutputCapacity, '\0');
    const QByteArray promptBytes = prompt.toUtf8();
    const int count = static_cast<int>(audio->size());
    const int code = runLibrary(*library, *audio, promptBytes, threads, out);
    scheduleRelease();

    QString line = QStringLiteral("engine: %1ms of audio in %2ms").arg(count / 16).arg(millisecondsSince(start));
    if (code < 0)
        line += QStringLiteral(" (failed %1)").arg(code);
    log(line);
    if (code < 0)
        return std::nullopt;
    Speed::record(fileName(modelPath), millisecondsSince(start));
    out.back() = '\0';
    return QString::fromUtf8(out.data());
}

void enableExitGuard()
{
    std::lock_guard lock(g_lock);
    g_exitGuardEnabled = true;
}

int transcriptionsWaitingForTesting() { return g_transcribing.load(); }

void resetForTesting()
{
    std::lock_guard lock(g_lock);
    freeContext();
    g_triedLibrary = false;
    g_library.reset();
    g_refused.clear();
    ModelFiles::resetForTesting();
    g_exitGuards.clear();
    g_exitGuardEnabled = false;
    ++g_generation;
    std::lock_guard queueLock(g_queueLock);
    g_timerQueue.reset();
}

} // namespace Engine
