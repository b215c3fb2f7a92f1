// Writes the 5-second share video (150 frames of the words card, H.264,
// 1080 by 1080). Target: under 3 s on 4 cores (run it under
// `taskset -c 0-3`).
#include "stats/ShareCard.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

void BM_ShareVideo(benchmark::State& state)
{
    WordStats::Summary summary;
    summary.words = 123456;
    summary.month = 4321;
    summary.dictations = 987;
    summary.savedMinutes = 150;
    summary.wordsPerMinute = 142;
    summary.streak = 3;
    summary.bestStreak = 9;
    summary.since = QDateTime(QDate(2025, 3, 4), QTime(10, 0), QTimeZone::utc());
    const ShareArt::Palette palette = ShareArt::Palette::current();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("words.mp4"));
    for (auto _ : state)
        if (!ShareArt::writeVideo(summary, path, palette))
            state.SkipWithError("the video was not written");
}
BENCHMARK(BM_ShareVideo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Text on the card needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
