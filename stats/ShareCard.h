// ShareCard: the square words card (ShareArt's card, still and animated),
// its PNG and its five-second video.
//
// The card is 1080 by 1080 units drawn into a y-up painter (origin bottom
// left): the talking mascot in the top corner, the lifetime words counting
// up, six figure tiles and the maker's domain. The same drawing serves the
// still PNG, the video frames and the share sheet's live preview. Drawing is
// pure and may run on any thread once the palette was taken on the main one.
#pragma once

#include "presentation/Brand.h"
#include "presentation/ShareArt.h"
#include "stats/WordStats.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace ShareArt {

// The card's colours: always the dark look of the chosen theme, which also
// colours the mascot. Taken on the main thread, the palette is all a worker
// needs to draw the card.
struct Palette {
    QColor bg, ink, mute, accent, line;
    Brand::Theme theme = Brand::Theme::moss;
    static Palette current();
};

inline constexpr Talk cardTalk{0.3, 3.3};
inline const std::vector<double> cardBlinks{3.9};
inline constexpr double side = 1080;
inline constexpr int videoFrames = 150;
inline constexpr int videoFps = 30;

// The whole card at time t; still shows every animation's end.
void draw(QPainter& painter, const WordStats::Summary& summary, double t, bool still, const Palette& palette);
// The talking mascot in rect with its sound bars, in the theme's colours.
void drawBird(QPainter& painter, const QRectF& rect, double t, const Talk& talk, const std::vector<double>& blinks,
              const QColor& bars, Brand::Theme theme);
// PNG bytes of the still card; empty when it cannot be made.
QByteArray png(const WordStats::Summary& summary);
QByteArray png(const WordStats::Summary& summary, const Palette& palette);
// Writes the video on a worker thread; done(ok) runs on the main thread.
void video(const WordStats::Summary& summary, const QString& path, std::function<void(bool)> done);
// Writes the video here and now.
bool writeVideo(const WordStats::Summary& summary, const QString& path, const Palette& palette);

// ---- the pure pieces, for tests ----
// The count shown at t (the ease-out from 0.25 s to 2.15 s).
qint64 shownCount(qint64 words, double t, bool still);
// How far tile i has appeared at t, 0 to 1.
double tileAppearance(int index, double t, bool still);
// The size the big number is drawn at: the first of 170, 164 ... 86 at
// which the text fits 888 units, else 80.
double numberSize(const QString& text);
struct Tile {
    QString value;
    QString label;
    bool operator==(const Tile&) const = default;
};
std::vector<Tile> tiles(const WordStats::Summary& summary);
// "words spoken, not typed", singular for one word.
QString wordsLine(qint64 words);
// The maker's domain, without a scheme.
QString domain();

} // namespace ShareArt
