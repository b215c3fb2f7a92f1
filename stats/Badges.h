// Badges: the ladder of ten badges for lifetime words, and their pictures.
//
// A level is earned once the lifetime word count reaches its threshold; the
// held level is the highest earned one, the next level the first one above
// the count. The pictures are drawn at build time by pellix-artgen into
// "badges/badge-N.png" among the resources; a badge not yet earned is shown
// grey at 32 per cent opacity. Pictures are cached for the life of the
// process (main thread only; the ladder rules are pure and thread-free).
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <optional>

namespace Badges {

struct Level {
    int number = 0;
    qint64 words = 0;
    QString name;
    QString line;
    bool operator==(const Level&) const = default;
};

const std::array<Level, 10>& ladder();

// The highest level whose threshold the count has reached; none below 1,000.
std::optional<Level> held(qint64 words);
// The first level whose threshold lies above the count; none from 5,000,000 on.
std::optional<Level> next(qint64 words);
// The level of a rung 1...10 (clamped); used for the rung below another.
Level level(int number);

// The folder of the pictures ("badges" in the resources).
QString folder();
// The level's picture, in colour when earned and grey and faded otherwise;
// a null image when the file cannot be read (nothing is cached then).
QImage image(const Level& level, bool earned);
// A picture greyed the way an unearned badge is: no saturation, brightness
// lowered by 0.05, at 32 per cent opacity.
QImage greyed(const QImage& picture);
// Forgets the cached pictures (tests).
void clearCacheForTesting();

} // namespace Badges

namespace BadgeArt {

// The two colours of the celebration's gold and leaves.
inline const QColor gold = QColor(0xE8, 0xB0, 0x3A);
inline const QColor mark = QColor(0x3F, 0x98, 0x6E);

} // namespace BadgeArt
