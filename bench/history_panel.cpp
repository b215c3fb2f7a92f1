// Opens the settings window's History panel over a full history (100,000
// entries spread over three years). Target: under 150 ms from switching to
// the panel to its first paint. Opening the window starts reading the
// history on a queue of its own; the benchmarks wait for that first, as a
// user switching panels does.
#include "commands/History.h"
#include "foundation/Meter.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "settings_window/HistoryCache.h"
#include "settings_window/SettingsWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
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

// Switching to the panel; afterDictation: right after a dictation was added,
// so its sittings are made again on the main thread (the entries stay read).
void BM_HistoryPanelFirstPaint(benchmark::State& state, bool afterDictation)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    dictate(0);  // the file as this program writes it from here on
    Meter::resetForTesting();
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    window.showWindow();
    HistoryCache::current();
    QApplication::processEvents();
    int i = 1;
    for (auto _ : state) {
        state.PauseTiming();
        window.show(SettingsWindow::Panel::help);
        if (afterDictation)
            dictate(i++);
        QApplication::processEvents();
        state.ResumeTiming();
        window.show(SettingsWindow::Panel::history);
        // The first paint: layout and render the whole window once.
        benchmark::DoNotOptimize(window.grab());
    }
    Paths::setSupportForTesting({});
}
BENCHMARK_CAPTURE(BM_HistoryPanelFirstPaint, warm, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_HistoryPanelFirstPaint, afterDictation, true)->Unit(benchmark::kMillisecond)->Iterations(10);

// A keystroke in the search field: the sittings kept are filtered again.
void BM_HistorySearchKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    window.showWindow();
    HistoryCache::current();
    window.show(SettingsWindow::Panel::history);
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        window.history.query = QStringLiteral("line %1").arg(i++ % 7);
        window.refreshHistoryList();
        benchmark::DoNotOptimize(window.grab());
    }
    Paths::setSupportForTesting({});
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
