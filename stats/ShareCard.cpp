#include "stats/ShareCard.h"

#include "foundation/LocalFormat.h"
#include "foundation/MakerSite.h"
#include "platform/Scheduler.h"
#include "presentation/BirdArt.h"
#include "presentation/Brand.h"
#include "presentation/kit/Kit.h"
#include "stats/ShareVideo.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <thread>

namespace ShareArt {

namespace {

double clamp01(double x)
{
    return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(clamp01(alpha)));
    return c;
}

// Big text is set a little tighter.
QFont kerned(QFont font, double size)
{
    if (size > 100)
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.02 * size);
    return font;
}

QFont bold(double size)
{
    return kerned(Brand::display(size, QFont::Bold), size);
}

double widthOf(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Text with its left edge (or right edge) at x and its baseline at y, in the
// y-up painter.
void text(QPainter& p, const QString& s, const QFont& font, const QColor& colour, double x, double baseline,
          bool rightEdge = false)
{
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.translate(rightEdge ? x - widthOf(s, font) : x, baseline);
    p.scale(1, -1);
    p.drawText(QPointF(0, 0), s);
    p.restore();
}

double fitted(const QString& s, double limit, std::initializer_list<double> sizes, double fallback,
              const std::function<QFont(double)>& font)
{
    for (const double size : sizes)
        if (widthOf(s, font(size)) <= limit)
            return size;
    return fallback;
}

} // namespace

Palette Palette::current()
{
    auto dark = [](Brand::Role role) { return Brand::resolve(role, Brand::theme, true, false); };
    return {dark(Brand::Role::bg), dark(Brand::Role::ink), dark(Brand::Role::mute), dark(Brand::Role::accent),
            dark(Brand::Role::line), Brand::theme};
}

qint64 shownCount(qint64 words, double t, bool still)
{
    const double c = still ? 1 : clamp01((t - 0.25) / 1.9);
    const double eased = 1 - std::pow(1 - c, 3);
    return qint64(std::llround(eased * double(words)));
}

double tileAppearance(int index, double t, bool still)
{
    return still ? 1 : clamp01((t - (1.7 + 0.12 * index)) / 0.35);
}

double numberSize(const QString& s)
{
    for (double size = 170; size >= 86; size -= 6)
        if (widthOf(s, bold(size)) <= 888)
            return size;
    return 80;
}

QString wordsLine(qint64 words)
{
    return words == 1 ? QStringLiteral("word spoken, not typed") : QStringLiteral("words spoken, not typed");
}

std::vector<Tile> tiles(const WordStats::Summary& s)
{
    const QString dash = QStringLiteral("–");
    const qint64 pages = WordStats::rounded(double(s.words) / 300);
    return {
        {WordStats::number(s.month), QStringLiteral("this month")},
        {s.savedMinutes < 1 ? dash : WordStats::shortTime(s.savedMinutes), QStringLiteral("saved vs typing")},
        {s.wordsPerMinute < 1 ? dash : WordStats::number(s.wordsPerMinute), QStringLiteral("words a minute")},
        {WordStats::number(s.streak), s.streak < s.bestStreak
                                          ? QStringLiteral("day streak · best ") + WordStats::number(s.bestStreak)
                                          : QStringLiteral("day streak")},
        {WordStats::number(s.dictations), s.dictations == 1 ? QStringLiteral("dictation") : QStringLiteral("dictations")},
        {WordStats::number(std::max<qint64>(pages, 1)), pages < 2 ? QStringLiteral("page of text")
                                                                 : QStringLiteral("pages of text")},
    };
}

QString domain()
{
    const QUrl site(MakerSite::address());
    return site.host().isEmpty() ? MakerSite::address() : site.host();
}

void drawBird(QPainter& p, const QRectF& rect, double t, const Talk& talk, const std::vector<double>& blinks,
              const QColor& bars, Brand::Theme theme)
{
    const BirdArt* art = BirdArt::shared();
    if (!art)
        return;
    BirdArt::Pose pose;
    double s = 0;
    double v = 0;
    if (talk.start < t && t < talk.end) {
        const double w = std::min({4 * (t - talk.start), 1.0, (talk.end - t) / 0.3});
        s = w * w * (3 - 2 * w);
    }
    if (s > 0) {
        v = voice(t, talk);
        pose.mouth = s * (0.12 + 0.88 * std::min(1.6 * v, 1.0));
        pose.wing = 2 * v + 2.5 * v * std::sin(14 * t);
        pose.head = -(14 + 7 * v * v) * s;
    }
    for (const double b : blinks)
        if (std::abs(t - b) < 0.09)
            pose.blink = std::sin(M_PI * (t - b + 0.09) / 0.18);
    if (s > 0) {
        std::array<double, 5> levels{};
        for (int i = 0; i < 5; ++i)
            levels[size_t(i)] = voice(t - 0.066 * i, talk);
        BirdArt::drawWaves(p, rect, pose.head, levels, withAlpha(bars, s));
    }
    art->draw(rect, pose, p, theme);
}

void draw(QPainter& p, const WordStats::Summary& summary, double t, bool still, const Palette& palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(0, 0, side, side), palette.bg);

    QRadialGradient glow(QPointF(220, 860), 520);
    glow.setColorAt(0, withAlpha(palette.accent, 0.18));
    glow.setColorAt(1, withAlpha(palette.accent, 0));
    p.fillRect(QRectF(0, 0, side, side), glow);

    drawBird(p, QRectF(96, 780, 183, 220), still ? 1.42 : t, cardTalk, still ? std::vector<double>{} : cardBlinks,
             palette.accent, palette.theme);

    if (summary.since)
        text(p, QStringLiteral("Since ") + LocalFormat::current().date(*summary.since, QStringLiteral("MMMyyyy")),
             Kit::systemFont(28, QFont::Medium), palette.mute, 984, 955, true);

    const double size = numberSize(WordStats::number(summary.words));
    text(p, WordStats::number(shownCount(summary.words, t, still)), bold(size), palette.accent, 96, 600);
    text(p, wordsLine(summary.words), Brand::display(44, QFont::DemiBold), palette.ink, 96, 505);

    const std::vector<Tile> all = tiles(summary);
    for (int i = 0; i < int(all.size()); ++i) {
        const double a = tileAppearance(i, t, still);
        if (a <= 0)
            continue;
        const double x = 96 + 302.667 * (i % 3);
        const double y = 300 - 170 * (i / 3) - 16 * (1 - a);
        const QRectF box(x, y, 282.667, 150);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.ink.isValid() ? withAlpha(palette.ink, 0.05 * a) : palette.line);
        p.drawPath(Kit::roundedRect(box, 24));
        const Tile& tile = all[size_t(i)];
        const double valueSize =
            fitted(tile.value, 234.667, {54, 50, 46, 42, 38, 34}, 30, [](double s) { return bold(s); });
        text(p, tile.value, bold(valueSize), withAlpha(palette.ink, a * palette.ink.alphaF()), x + 26, y + 66);
        const double labelSize = fitted(tile.label, 234.667, {25, 24, 23, 22, 21, 20, 19, 18, 17}, 16,
                                        [](double s) { return Kit::systemFont(s, QFont::Medium); });
        text(p, tile.label, Kit::systemFont(labelSize, QFont::Medium), withAlpha(palette.mute, a), x + 26, y + 28);
    }

    text(p, domain(), Kit::systemFont(26, QFont::Medium), palette.mute, 984, 58, true);
    p.restore();
}

QByteArray png(const WordStats::Summary& summary)
{
    return png(summary, Palette::current());
}

QByteArray png(const WordStats::Summary& summary, const Palette& palette)
{
    const int px = int(side);
    QImage image(px, px, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.translate(0, side);
        p.scale(1, -1);
        draw(p, summary, 5, true, palette);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

bool writeVideo(const WordStats::Summary& summary, const QString& path, const Palette& palette)
{
    ShareVideo::Format format;
    format.width = format.height = int(side);
    format.frames = videoFrames;
    format.fps = videoFps;
    format.bitRate = 6000000;
    return ShareVideo::write(path, format, [&](QImage& frame, int i) {
        QPainter p(&frame);
        p.translate(0, side);
        p.scale(1, -1);
        draw(p, summary, double(i) / videoFps, false, palette);
    });
}

void video(const WordStats::Summary& summary, const QString& path, std::function<void(bool)> done)
{
    // The palette reads the application's look: take it here, on the main thread.
    const Palette palette = Palette::current();
    std::thread([summary, path, palette, done = std::move(done)]() mutable {
        const bool ok = writeVideo(summary, path, palette);
        platform::Scheduler::shared().onMain([ok, done = std::move(done)] {
            if (done)
                done(ok);
        });
    }).detach();
}

} // namespace ShareArt
