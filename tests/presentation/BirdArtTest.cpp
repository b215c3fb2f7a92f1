// The mascot's art: the path tokenizer, the layer pattern, the committed
// file, the warps at fixed poses and what the drawn pixels show. Renders of
// every pose in both themes go to $PELLIX_REVIEW_DIR when it is set.
#include "presentation/BirdArt.h"
#include "presentation/Brand.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Seg = BirdArt::Seg;
using K = Seg::Kind;

Seg move(double x, double y) { return {K::move, {QPointF(x, y)}}; }
Seg line(double x, double y) { return {K::line, {QPointF(x, y)}}; }
Seg close() { return {K::close, {}}; }

QString committedArt()
{
    return QStringLiteral(PELLIX_SOURCE_DIR "/resources/mark.svg");
}

const BirdArt& art()
{
    static const std::optional<BirdArt> loaded = BirdArt::load(committedArt());
    return *loaded;
}

// Draws the art at scale 1 into a 564 × 679 image, so an art point (x, y)
// is the pixel (x − 425.6, y − 55.5).
QImage render(const BirdArt& bird, const BirdArt::Pose& pose, QSize size = {564, 679})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, size.height());
    painter.scale(1, -1);
    bird.draw(QRectF(QPointF(0, 0), QSizeF(size)), pose, painter);
    return image;
}

QColor at(const QImage& image, double x, double y)
{
    return image.pixelColor(int(std::lround(x - BirdArt::boxX)), int(std::lround(y - BirdArt::boxY)));
}

QColor fillOf(const QString& id)
{
    for (const BirdArt::Layer& layer : art().layers())
        if (layer.id == id)
            return layer.fill;
    return {};
}

QRect opaqueBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

class ThemeGuard {
public:
    explicit ThemeGuard(Brand::Theme theme) : saved_(Brand::theme) { Brand::theme = theme; }
    ~ThemeGuard() { Brand::theme = saved_; }

private:
    Brand::Theme saved_;
};

} // namespace

TEST(BirdArtPath, TokensCommandsAndRepeats)
{
    struct Case {
        const char* data;
        QList<QList<Seg>> want;
        const char* what;
    };
    const Case cases[] = {
        {"M 1 2 L 3 4 Z", {{move(1, 2), line(3, 4), close()}}, "one subpath"},
        {"M 1 2 5 6", {{move(1, 2)}, {move(5, 6)}}, "a bare pair after M is another move"},
        {"M 1 2 L 3 4 5 6", {{move(1, 2), line(3, 4), line(5, 6)}}, "a bare pair after L is another line"},
        {"  M  1   2 L 3 4  ", {{move(1, 2), line(3, 4)}}, "runs of spaces"},
        {"M 1 2 l 3 4 L 5 6", {{move(1, 2), line(5, 6)}}, "a relative command is skipped with its numbers"},
        {"M 1 2 H 9 V 3 L 5 6", {{move(1, 2), line(5, 6)}}, "H and V are skipped"},
        {"M 1 2 Z 7 8 L 3 4", {{move(1, 2), close(), line(3, 4)}}, "numbers after Z are skipped"},
        {"M 1 2 L 1e 4", {{move(1, 2), line(0, 4)}}, "a number that does not read counts as 0"},
        {"M 1,2 3 4", {{move(0, 3)}}, "commas do not separate"},
        {"M 1 2 L 3", {{move(1, 2)}}, "a command running past the end is dropped"},
        {"M 1 2 C 1 2 3", {{move(1, 2)}}, "a curve running past the end is dropped"},
        {"M 1 2 M 3 4 L 5 6", {{move(1, 2)}, {move(3, 4), line(5, 6)}}, "every move starts a subpath"},
        {"L 3 4", {{line(3, 4)}}, "a line without a move"},
        {"", {}, "nothing"},
        {"Z", {{close()}}, "a lone close"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BirdArt::parsePath(QString::fromUtf8(c.data)), c.want) << c.what << ": " << c.data;
}

TEST(BirdArtPath, CurvesAreCutIntoFourEqualPieces)
{
    const QList<BirdArt::Subpath> paths = BirdArt::parsePath(QStringLiteral("M 0 0 C 0 100 100 100 100 0"));
    ASSERT_EQ(paths.size(), 1);
    ASSERT_EQ(paths[0].size(), 5);
    const auto bezier = [](double t) {
        const double u = 1 - t;
        return QPointF(3 * u * t * t * 100 + t * t * t * 100, 3 * u * u * t * 100 + 3 * u * t * t * 100);
    };
    for (int i = 1; i <= 4; ++i) {
        const Seg& piece = paths[0][i];
        ASSERT_EQ(piece.kind, K::curve);
        const QPointF want = bezier(i / 4.0);
        EXPECT_NEAR(piece.p[2].x(), want.x(), 1e-9) << i;
        EXPECT_NEAR(piece.p[2].y(), want.y(), 1e-9) << i;
    }
    // Fewer than two pieces: the curve itself.
    const QList<Seg> one = BirdArt::split({0, 0}, {1, 2}, {3, 4}, {5, 6}, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], (Seg{K::curve, {QPointF(1, 2), QPointF(3, 4), QPointF(5, 6)}}));
}

TEST(BirdArtFile, LayersFollowTheExactElementForm)
{
    const QString svg = QStringLiteral(
        "<svg>\n"
        "<g id=\"one\">\n  <path d=\"M 1 2 L 3 4 Z\" fill=\"#FF8000\"/></g>\n"
        "<g id=\"swapped\"><path fill=\"#00FF00\" d=\"M 1 2\"/></g>\n"     // fill before d: ignored
        "<g id=\"short\"><path d=\"M 1 2\" fill=\"#ABC\"/></g>\n"          // three digits: ignored
        "<g class=\"x\" id=\"two\"><path d=\"M 5 6\" fill=\"#0000ff\" opacity=\"1\"/></g>\n"
        "</svg>");
    const std::optional<BirdArt> parsed = BirdArt::parse(svg);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->layers().size(), 2u);
    EXPECT_EQ(parsed->layers()[0].id, "one");
    EXPECT_EQ(parsed->layers()[0].fill, QColor(255, 128, 0));
    EXPECT_EQ(parsed->layers()[1].id, "two");
    EXPECT_EQ(parsed->layers()[1].fill, QColor(0, 0, 255));
    EXPECT_EQ(parsed->layers()[1].subpaths, (QList<BirdArt::Subpath>{{move(5, 6)}}));
}

TEST(BirdArtFile, BrokenFilesGiveNoArt)
{
    EXPECT_FALSE(BirdArt::parse(QString()));
    EXPECT_FALSE(BirdArt::parse(QStringLiteral("<svg><path d=\"M 1 2\" fill=\"#000000\"/></svg>")));
    QTemporaryDir dir;
    EXPECT_FALSE(BirdArt::load(dir.filePath("missing.svg")));
    QFile bad(dir.filePath("bad.svg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<g id=\"beak\"><path d=\"M 1 2\" fill=\"#000000\"/></g> \xff\xfe");
    bad.close();
    EXPECT_FALSE(BirdArt::load(bad.fileName())) << "not UTF-8";
}

TEST(BirdArtFile, ArtWithoutBeakOrHoodDrawsWithoutLidsOrSmile)
{
    const std::optional<BirdArt> plain =
        BirdArt::parse(QStringLiteral("<g id=\"eye-glint\"><path d=\"M 600 300 L 700 300 L 700 400 Z\" fill=\"#102030\"/></g>"));
    ASSERT_TRUE(plain);
    const QImage image = render(*plain, {1, 0, 1, 10, 1});
    EXPECT_EQ(at(image, 690, 320).rgb(), QColor(0x10, 0x20, 0x30).rgb());
}

TEST(BirdArtFile, TheCommittedArtHasEveryLayerInsideItsZones)
{
    QFile file(committedArt());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(BirdArt::load(committedArt()));

    // Absolute M, L, C and Z only, single spaces between tokens.
    static const QRegularExpression data(QStringLiteral("<path d=\"([^\"]+)\""));
    for (auto it = data.globalMatch(text); it.hasNext();) {
        const QString d = it.next().captured(1);
        EXPECT_FALSE(d.contains(QStringLiteral("  "))) << d.toStdString();
        for (const QString& token : d.split(QLatin1Char(' '))) {
            bool number = false;
            token.toDouble(&number);
            EXPECT_TRUE(number || token == "M" || token == "L" || token == "C" || token == "Z") << token.toStdString();
        }
    }

    QStringList ids;
    for (const BirdArt::Layer& layer : art().layers()) {
        ids << layer.id;
        for (const BirdArt::Subpath& sub : layer.subpaths)
            for (const Seg& seg : sub)
                for (int i = 0; i < (seg.kind == K::curve ? 3 : seg.kind == K::close ? 0 : 1); ++i) {
                    const QPointF p = seg.p[size_t(i)];
                    EXPECT_TRUE(QRectF(BirdArt::boxX, BirdArt::boxY, BirdArt::boxWidth, BirdArt::boxHeight).contains(p))
                        << layer.id.toStdString() << " " << p.x() << "," << p.y();
                }
    }
    for (const char* id : {"beak", "beak-shade", "swoosh", "hood", "eye-glint", "legs", "legs-shade"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
    // The lids and smile are painted after the layers they cover.
    EXPECT_GT(ids.indexOf("eye-glint"), ids.indexOf("hood"));
    EXPECT_GT(ids.indexOf("eye-glint"), ids.indexOf("beak"));

    // Beak: two mandibles and the eye, all in the head's fully turning region.
    const BirdArt::Layer& beak = *std::find_if(art().layers().begin(), art().layers().end(),
                                               [](const BirdArt::Layer& l) { return l.id == "beak"; });
    ASSERT_EQ(beak.subpaths.size(), 3);
    for (const BirdArt::Subpath& sub : beak.subpaths)
        for (const Seg& seg : sub)
            if (seg.kind != K::close)
                EXPECT_EQ(BirdArt::head(seg.p[0], 10), BirdArt::rotate(seg.p[0], BirdArt::neckPivot, 10));
    // The wing's tip moves fully with the wing, its root not at all.
    const BirdArt::Layer& wing = *std::find_if(art().layers().begin(), art().layers().end(),
                                               [](const BirdArt::Layer& l) { return l.id == "swoosh"; });
    double least = 1e9, most = 0;
    for (const Seg& seg : wing.subpaths[0]) {
        if (seg.kind == K::close)
            continue;
        const QPointF p = seg.kind == K::curve ? seg.p[2] : seg.p[0];
        const QPointF q = BirdArt::wing(p, 10);
        const double moved = std::hypot(q.x() - p.x(), q.y() - p.y());
        least = std::min(least, moved);
        most = std::max(most, moved);
    }
    EXPECT_LT(least, 1.0);
    EXPECT_GT(most, 30.0);

    // Qt SVG reads the same file as a plain picture of the same box.
    QSvgRenderer picture(committedArt());
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.viewBoxF(), QRectF(BirdArt::boxX, BirdArt::boxY, BirdArt::boxWidth, BirdArt::boxHeight));
}

TEST(BirdArtWarps, MouthHeadAndWingAtFixedAngles)
{
    struct AngleCase {
        double n, closed;
    };
    for (const AngleCase& c : {AngleCase{-90, -90}, AngleCase{-66, -66}, AngleCase{-51, -35.75}, AngleCase{-36, -5.5},
                               AngleCase{0, -5.5 - 10 * 36.0 / 51}, AngleCase{15, -15.5}, AngleCase{38.5, 23.25},
                               AngleCase{62, 62}, AngleCase{120, 120}})
        EXPECT_NEAR(BirdArt::closedAngle(c.n), c.closed, 1e-9) << c.n;

    const QPointF tip(906, 206); // 60 in front of the hinge, angle 0
    EXPECT_EQ(BirdArt::mouth(tip, 0), tip);
    const QPointF shut = BirdArt::mouth(tip, 1);
    EXPECT_NEAR(std::atan2(shut.y() - 206, shut.x() - 846) * 180 / M_PI, BirdArt::closedAngle(0), 1e-9);

    const QPointF crown(800, 150), belly(600, 500), blend(651, 200);
    EXPECT_EQ(BirdArt::head(crown, 0), crown);
    EXPECT_EQ(BirdArt::head(belly, 20), belly);
    const QPointF turned = BirdArt::head(crown, 20);
    EXPECT_NEAR(turned.x(), BirdArt::rotate(crown, BirdArt::neckPivot, 20).x(), 1e-9);
    // Halfway across the blend band the point turns by half the angle.
    EXPECT_NEAR(BirdArt::head(blend, 20).x(), BirdArt::rotate(blend, BirdArt::neckPivot, 10).x(), 1e-9);

    const QPointF far(420, 300), root(650, 500), pivot(580, 494);
    EXPECT_EQ(BirdArt::wing(root, 7), root);
    EXPECT_EQ(BirdArt::wing(pivot, 7), pivot);
    EXPECT_NEAR(BirdArt::wing(far, 7).y(), BirdArt::rotate(far, BirdArt::wingPivot, -7).y(), 1e-9);

    EXPECT_EQ(BirdArt::clamp01(std::nan("")), 0);
    EXPECT_EQ(BirdArt::smooth(0.5), 0.5);
    EXPECT_EQ(BirdArt::smooth(2), 1);
}

TEST(BirdArtDrawing, BeakShadeLidsAndSmile)
{
    ThemeGuard moss(Brand::Theme::moss);
    const QColor beak = fillOf("beak"), shade = fillOf("beak-shade"), hood = fillOf("hood");
    // Inside the open mouth; the top and bottom of the eye's ring.
    const QPointF mouth(895, 200), ringTop(780, 150), ringBottom(780, 202);

    const QImage open = render(art(), {1, 0, 0, 0, 0});
    EXPECT_EQ(at(open, mouth.x(), mouth.y()).rgb(), shade.rgb());
    EXPECT_EQ(at(open, ringTop.x(), ringTop.y()).rgb(), beak.rgb());
    EXPECT_EQ(at(open, ringBottom.x(), ringBottom.y()).rgb(), beak.rgb());

    // Shut: the shade is gone (its opacity is 0 at or below 0.05).
    for (double m : {0.0, 0.05}) {
        const QImage shut = render(art(), {m, 0, 0, 0, 0});
        EXPECT_NE(at(shut, mouth.x(), mouth.y()).rgb(), shade.rgb()) << m;
    }

    const QImage halfLid = render(art(), {1, 0, 0.5, 0, 0});
    EXPECT_EQ(at(halfLid, ringTop.x(), ringTop.y()).rgb(), hood.rgb());
    EXPECT_EQ(at(halfLid, ringBottom.x(), ringBottom.y()).rgb(), beak.rgb());
    const QImage shutLid = render(art(), {1, 0, 1, 0, 0});
    EXPECT_EQ(at(shutLid, ringBottom.x(), ringBottom.y()).rgb(), hood.rgb());

    const QImage smiling = render(art(), {1, 0, 0, 0, 1});
    EXPECT_EQ(at(smiling, ringBottom.x(), ringBottom.y()).rgb(), hood.rgb());
    EXPECT_EQ(at(smiling, ringTop.x(), ringTop.y()).rgb(), beak.rgb());

    // A turned head carries the eye with it: the ring's top moves.
    const QImage turned = render(art(), {1, 0, 0, -20, 0});
    const QPointF moved = BirdArt::rotate(ringTop, BirdArt::neckPivot, -20);
    EXPECT_EQ(at(turned, moved.x(), moved.y()).rgb(), beak.rgb());
    // The legs never move.
    const QPointF foot(628, 715);
    EXPECT_EQ(at(turned, foot.x(), foot.y()).rgb(), at(open, foot.x(), foot.y()).rgb());
}

TEST(BirdArtDrawing, ThemesRecolourOnlyTheirLayers)
{
    const QPointF beakPoint(900, 160), glint(791, 168);
    {
        ThemeGuard vorp(Brand::Theme::vorp);
        const QImage image = render(art(), {1, 0, 0, 0, 0});
        EXPECT_EQ(at(image, beakPoint.x(), beakPoint.y()).rgb(), QColor(0xF2, 0xB9, 0x33).rgb());
        EXPECT_EQ(at(image, glint.x(), glint.y()).rgb(), fillOf("eye-glint").rgb());
        QColor half(10, 20, 30, 128);
        EXPECT_EQ(BirdArt::themed(half, "hood"), QColor(0x14, 0x16, 0x1A, 128));
        EXPECT_EQ(BirdArt::themed(half, "body"), half);
    }
    ThemeGuard moss(Brand::Theme::moss);
    const QImage image = render(art(), {1, 0, 0, 0, 0});
    EXPECT_EQ(at(image, beakPoint.x(), beakPoint.y()).rgb(), fillOf("beak").rgb());
}

TEST(BirdArtDrawing, FitsAndCentresInAnyRectangle)
{
    const QImage full = render(art(), {1, 0, 0, 0, 0}, {564, 679});
    const QRect natural = opaqueBounds(full);
    // Twice as wide: full height, centred horizontally.
    const QRect wide = opaqueBounds(render(art(), {1, 0, 0, 0, 0}, {1128, 679}));
    EXPECT_NEAR(wide.height(), natural.height(), 2);
    EXPECT_NEAR(wide.center().x(), natural.center().x() + 282, 2);
    // Twice as tall: full width, centred vertically.
    const QRect tall = opaqueBounds(render(art(), {1, 0, 0, 0, 0}, {564, 1358}));
    EXPECT_NEAR(tall.width(), natural.width(), 2);
    EXPECT_NEAR(tall.center().y(), natural.center().y() + 339.5, 2);
}

TEST(BirdArtDrawing, RendersEveryPoseInBothThemesForReview)
{
    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    struct Named {
        const char* name;
        BirdArt::Pose pose;
    };
    const Named poses[] = {
        {"drawn", {1, 0, 0, 0, 0}},       {"shut", {0, 0, 0, 0, 0}},      {"half-open", {0.5, 0, 0, 0, 0}},
        {"wing", {1, 7, 0, 0, 0}},        {"blink-half", {0, 0, 0.5, 0, 0}}, {"blink", {0, 0, 1, 0, 0}},
        {"head-up", {0.6, 2, 0, -21, 0}}, {"head-down", {0, 0, 0, 9, 0}}, {"smile", {0, 0, 0, -5, 1}},
    };
    for (Brand::Theme theme : {Brand::Theme::moss, Brand::Theme::vorp}) {
        ThemeGuard guard(theme);
        for (const Named& named : poses) {
            const QImage image = render(art(), named.pose, {282, 340});
            EXPECT_FALSE(opaqueBounds(image).isEmpty()) << named.name;
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                image.save(QStringLiteral("%1/art-%2-%3.png")
                               .arg(folder, Brand::themeSetting(theme), QLatin1String(named.name)));
            }
        }
    }
}

TEST(BirdArtShared, ReadFromTheResourcesWithTheFlatPictureBesideIt)
{
    const BirdArt* shared = BirdArt::shared();
    ASSERT_TRUE(shared) << "mark.svg among the resources";
    EXPECT_EQ(shared->layers().size(), art().layers().size());
    ASSERT_TRUE(Mascot::image());
    std::unique_ptr<QWidget> picture(Mascot::view(100));
    EXPECT_EQ(picture->size(), QSize(83, 100));
    EXPECT_EQ(picture->minimumSize(), picture->maximumSize());
}
