// Opens the settings window's History panel over a full history (100,000
// entries spread over three years). Targets: under 150 ms from switching to
// the panel to its first paint, and no turn of the main thread over 50 ms
// while the panel follows a dictation (reported as longest_turn_ms: every
// event the main thread handles is timed, whatever posted it). Opening the
// window starts reading the history on a queue of its own; the benchmarks
// wait for that first, as a user switching panels does.
#include "commands/History.h"
#include "foundation/Meter.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "settings_window/HistoryCache.h"
#include "settings_window/SettingsWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

void fill(const QString& file)
{
    QJsonArray entries;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    static const char* apps[] = {"Slack", "Mail", "Notes", "Firefox", "Code"};
    for (int i = 0; i < History::cap; ++i) {
        // Newest first; a sitting of five lines every hour and a quarter or so.
        const int sitting = i / 5;
        const QDateTime at = now.addSecs(-qint64(sitting) * 950 - (i % 5) * 20);
        QJsonObject entry{{"at", platform::files::isoSeconds(at)},
                          {"text", QStringLiteral("Dictated line %1: we should move the meeting to Thursday "
                                                  "afternoon and send the notes round before then.")
                                       .arg(i)},
                          {"app", apps[sitting % 5]},
                          {"seconds", 3.5},
                          {"source", sitting % 3 == 0 ? "take" : "session"}};
        if (sitting % 3 != 0)
            entry.insert("session", QStringLiteral("session-%1").arg(sitting));
        entries.append(entry);
    }
    platform::files::writeAtomically(file, QJsonDocument(entries).toJson(QJsonDocument::Indented));
}

void dictate(int i)
{
    History::add({QDateTime::currentDateTimeUtc(), QStringLiteral("One more line %1.").arg(i), {},
                  QStringLiteral("Mail"), 2.0, History::Source::take});
}

// Times every event the main thread handles, outermost only.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longest_ = std::max(longest_, timer.nsecsElapsed() / 1e6);
        --depth_;
        return handled;
    }
    double takeLongest() { return std::exchange(longest_, 0.0); }

private:
    int depth_ = 0;
    double longest_ = 0;
};

TimedApplication& app()
{
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Runs the main thread's event loop until the condition holds.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The panel ready over the full history, as a user finds it.
void openOnHistory(SettingsWindow& window)
{
    window.showWindow();
    window.show(SettingsWindow::Panel::history);
    runUntil([] { return HistoryCache::pending() == 0; });
    QCoreApplication::processEvents();
}

// Switching to the panel: layout and render the whole window once.
void BM_HistoryPanelFirstPaint(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    dictate(0);  // the file as this program writes it from here on
    Meter::resetForTesting();
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    openOnHistory(window);
    for (auto _ : state) {
        state.PauseTiming();
        window.show(SettingsWindow::Panel::help);
        runUntil([] { return HistoryCache::pending() == 0; });
        state.ResumeTiming();
        window.show(SettingsWindow::Panel::history);
        benchmark::DoNotOptimize(window.grab());
    }
    runUntil([] { return HistoryCache::pending() == 0; });
    Paths::setSupportForTesting({});
}
BENCHMARK(BM_HistoryPanelFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// A dictation lands while the panel shows: the time until the list shows
// it, and the longest main-thread turn on the way.
void BM_HistoryPanelFollowsDictation(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    dictate(0);
    Meter::resetForTesting();
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    openOnHistory(window);
    app().takeLongest();
    double longest = 0;
    int i = 1;
    for (auto _ : state) {
        const qsizetype before = window.historyMade->entries;
        const quint64 generation = window.historyMade->generation;
        state.PauseTiming();
        dictate(i++);  // the add itself is bench/history_add's
        state.ResumeTiming();
        runUntil([&] {
            return window.historyMade->generation != generation && window.historyMade->entries >= before
                   && window.grab().width() > 0;
        });
        longest = std::max(longest, app().takeLongest());
    }
    runUntil([] { return HistoryCache::pending() == 0; });
    longest = std::max(longest, app().takeLongest());
    state.counters["longest_turn_ms"] = longest;
    Paths::setSupportForTesting({});
}
BENCHMARK(BM_HistoryPanelFollowsDictation)->Unit(benchmark::kMillisecond)->Iterations(10);

// A keystroke in the search field: the sittings kept are filtered again.
void BM_HistorySearchKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    openOnHistory(window);
    int i = 0;
    for (auto _ : state) {
        window.history.query = QStringLiteral("line %1").arg(i++ % 7);
        window.refreshHistoryList();
        benchmark::DoNotOptimize(window.grab());
    }
    runUntil([] { return HistoryCache::pending() == 0; });
    Paths::setSupportForTesting({});
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
