#include "stats/Badges.h"

#include "foundation/Paths.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace Badges {

const std::array<Level, 10>& ladder()
{
    static const std::array<Level, 10> levels = {{
        {1, 1000, QStringLiteral("Hatchling"), QStringLiteral("Your first thousand words.")},
        {2, 5000, QStringLiteral("Sparrow"), QStringLiteral("Out of the shell and talking.")},
        {3, 10000, QStringLiteral("Songbird"), QStringLiteral("Ten thousand words, said not typed.")},
        {4, 25000, QStringLiteral("Mockingbird"), QStringLiteral("Talking is a habit now.")},
        {5, 50000, QStringLiteral("Parrot"), QStringLiteral("You talk more than you type.")},
        {6, 100000, QStringLiteral("Vorp"), QStringLiteral("The bird Pellix is named after.")},
        {7, 250000, QStringLiteral("Penguin"), QStringLiteral("Few people ever get here.")},
        {8, 500000, QStringLiteral("Owl"), QStringLiteral("Half a million words.")},
        {9, 1000000, QStringLiteral("Eagle"), QStringLiteral("A million words. This is where it's at.")},
        {10, 5000000, QStringLiteral("Phoenix"), QStringLiteral("Five million words. The top of the ladder.")},
    }};
    return levels;
}

std::optional<Level> held(qint64 words)
{
    std::optional<Level> found;
    for (const Level& level : ladder())
        if (words >= level.words)
            found = level;
    return found;
}

std::optional<Level> next(qint64 words)
{
    for (const Level& level : ladder())
        if (level.words > words)
            return level;
    return std::nullopt;
}

Level level(int number)
{
    return ladder()[size_t(std::clamp(number, 1, 10) - 1)];
}

QString folder()
{
    return Paths::resources() + QStringLiteral("/badges");
}

namespace {

QHash<QString, QImage>& cache()
{
    static QHash<QString, QImage> pictures;
    return pictures;
}

} // namespace

QImage greyed(const QImage& picture)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            // Rec. 709 luma, as a colour filter with no saturation gives it.
            const double luma = 0.2125 * qRed(p) + 0.7154 * qGreen(p) + 0.0721 * qBlue(p) - 0.05 * 255;
            const int grey = std::clamp(int(std::lround(luma)), 0, 255);
            row[x] = qRgba(grey, grey, grey, int(std::lround(qAlpha(p) * 0.32)));
        }
    }
    return out;
}

QImage image(const Level& level, bool earned)
{
    const QString key = QStringLiteral("%1-%2").arg(level.number).arg(earned ? u"true" : u"false");
    if (const auto found = cache().constFind(key); found != cache().constEnd())
        return *found;
    QImage loaded(QDir(folder()).filePath(QStringLiteral("badge-%1.png").arg(level.number)));
    if (loaded.isNull())
        return {};
    QImage result = earned ? loaded : greyed(loaded);
    cache().insert(key, result);
    return result;
}

void clearCacheForTesting()
{
    cache().clear();
}

} // namespace Badges
