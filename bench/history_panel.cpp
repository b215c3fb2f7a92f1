// Opens the settings window's History panel over a full history (100,000
// entries spread over three years). Target: under 150 ms from switching to
// the panel to its first paint.
#include "commands/History.h"
#include "foundation/Meter.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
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

void BM_HistoryPanelFirstPaint(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    Meter::resetForTesting();
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    window.showWindow();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        window.show(SettingsWindow::Panel::help);
        QApplication::processEvents();
        state.ResumeTiming();
        window.show(SettingsWindow::Panel::history);
        // The first paint: layout and render the whole window once.
        benchmark::DoNotOptimize(window.grab());
    }
    Paths::setSupportForTesting({});
}
BENCHMARK(BM_HistoryPanelFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// A keystroke in the search field: the whole history is read and grouped again.
void BM_HistorySearchKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + "/Pellix");
    fill(History::path());
    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    window.showWindow();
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
