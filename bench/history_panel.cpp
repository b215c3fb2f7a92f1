// The settings window's History panel over a full history (100,000 entries
// spread over three years): switching to it, a dictation landing while it
// shows, and a keystroke in its search field, each timed until the result is
// shown and painted. Target: no turn of the main thread over 50 ms, reported
// as longest_turn_ms (every event the main thread handles is timed, whatever
// posted it). Opening the window starts reading the history on a queue of
// its own; the benchmarks wait for that first, as a user switching panels
// does. The median of the iterations' longest turns is reported too.
#include "commands/History.h"
#include "foundation/Meter.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "settings_window/HistoryCache.h"
#include "settings_window/SettingsWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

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
        const double took = timer.nsecsElapsed() / 1e6;
        if (took > longest_ && qEnvironmentVariableIsSet("PELLIX_BENCH_TURNS"))
            qWarning("turn %.1f ms: event %d to %s", took, int(event->type()), receiver->metaObject()->className());
        longest_ = std::max(longest_, took);
        --depth_;
        return handled;
    }
    double takeLongest() { return std::exchange(longest_, 0.0); }

private:
    int depth_ = 0;
    double longest_ = 0;
};

// The longest turn of every iteration: the worst one, and the median, which
// a busy machine's stray preemption moves less.
struct Turns {
    std::vector<double> each;
    void add(double ms) { each.push_back(ms); }
    void report(benchmark::State& state)
    {
        std::vector<double> sorted = each;
        std::sort(sorted.begin(), sorted.end());
        state.counters["longest_turn_ms"] = sorted.empty() ? 0 : sorted.back();
        state.counters["median_turn_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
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

// Runs the action as an event of the main thread, then the loop until the
// work it started is shown and painted.
void asEvent(const std::function<void()>& action)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        action();
        ran = true;
    });
    runUntil([&] { return ran && HistoryCache::pending() == 0; });
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Switching to the panel over a full history.
void BM_HistoryPanelSwitch(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    dictate(0);  // the file as this program writes it from here on
    Meter::resetForTesting();
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    openOnHistory(window);
    Turns turns;
    for (auto _ : state) {
        state.PauseTiming();
        asEvent([&] { window.show(SettingsWindow::Panel::help); });
        app().takeLongest();
        state.ResumeTiming();
        asEvent([&] { window.show(SettingsWindow::Panel::history); });
        turns.add(app().takeLongest());
    }
    turns.report(state);
    Paths::setSupportForTesting({});
}
BENCHMARK(BM_HistoryPanelSwitch)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    Turns turns;
    int i = 1;
    for (auto _ : state) {
        const quint64 generation = window.historyMade->generation;
        state.PauseTiming();
        dictate(i++);  // the add itself is bench/history_add's
        state.ResumeTiming();
        runUntil([&] { return window.historyMade->generation != generation && HistoryCache::pending() == 0; });
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        turns.add(app().takeLongest());
    }
    turns.report(state);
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
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("historySearch"));
    app().takeLongest();
    Turns turns;
    int i = 0;
    for (auto _ : state) {
        asEvent([&] { search->setText(QStringLiteral("line %1").arg(i++ % 7)); });
        turns.add(app().takeLongest());
    }
    turns.report(state);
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
