#include "presentation/BirdArt.h"

#include "foundation/Paths.h"
#include "presentation/Brand.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <functional>

namespace {

constexpr double kDegree = M_PI / 180.0;

std::atomic<bool> sharedOverridden{false};
std::atomic<const BirdArt*> sharedOverride{nullptr};

QString id(const char* text)
{
    return QString::fromLatin1(text);
}

// Which warps move a point of a layer's subpath.
enum class Warp { none, mouthAndHead, wingAndHead, headOnly };

Warp warpOf(const QString& layer, qsizetype subpath)
{
    if (layer == QLatin1String("beak-shade"))
        return Warp::mouthAndHead;
    if (layer == QLatin1String("beak"))
        return subpath < 2 ? Warp::mouthAndHead : Warp::headOnly;
    if (layer == QLatin1String("swoosh"))
        return Warp::wingAndHead;
    if (layer == QLatin1String("hood") || layer == QLatin1String("eye-glint"))
        return Warp::headOnly;
    return Warp::none;
}

QPainterPath rawPath(const BirdArt::Subpath& subpath)
{
    QPainterPath path;
    for (const BirdArt::Seg& seg : subpath) {
        switch (seg.kind) {
        case BirdArt::Seg::Kind::move:
            path.moveTo(seg.p[0]);
            break;
        case BirdArt::Seg::Kind::line:
            path.lineTo(seg.p[0]);
            break;
        case BirdArt::Seg::Kind::curve:
            path.cubicTo(seg.p[0], seg.p[1], seg.p[2]);
            break;
        case BirdArt::Seg::Kind::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// Turns the painter (in art coordinates) so that the eye turns rigidly with the head.
void turnWithHead(QPainter& painter, double head)
{
    if (head == 0)
        return;
    painter.translate(BirdArt::neckPivot);
    painter.rotate(head);
    painter.translate(-BirdArt::neckPivot);
}

void clipTo(QPainter& painter, QPainterPath path)
{
    path.setFillRule(Qt::WindingFill);
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

} // namespace

// ---- Pure pieces -----------------------------------------------------------

double BirdArt::clamp01(double t)
{
    if (std::isnan(t))
        return 0;
    return std::clamp(t, 0.0, 1.0);
}

double BirdArt::smooth(double t)
{
    const double c = clamp01(t);
    return c * c * (3 - 2 * c);
}

QPointF BirdArt::rotate(QPointF p, QPointF c, double degrees)
{
    const double a = degrees * kDegree;
    const double dx = p.x() - c.x(), dy = p.y() - c.y();
    return {c.x() + dx * std::cos(a) - dy * std::sin(a), c.y() + dx * std::sin(a) + dy * std::cos(a)};
}

QList<BirdArt::Seg> BirdArt::split(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int n)
{
    QList<Seg> out;
    while (n >= 2) {
        const double t = 1.0 / n;
        const QPointF q0 = p0 + (p1 - p0) * t, q1 = p1 + (p2 - p1) * t, q2 = p2 + (p3 - p2) * t;
        const QPointF r0 = q0 + (q1 - q0) * t, r1 = q1 + (q2 - q1) * t;
        const QPointF m = r0 + (r1 - r0) * t;
        out.push_back({Seg::Kind::curve, {q0, r0, m}});
        p0 = m;
        p1 = r1;
        p2 = q2;
        --n;
    }
    out.push_back({Seg::Kind::curve, {p1, p2, p3}});
    return out;
}

QList<BirdArt::Subpath> BirdArt::parsePath(const QString& data)
{
    const QStringList tokens = data.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype n = tokens.size();
    const auto isCommand = [&](qsizetype i) { return tokens[i].at(0).isLetter(); };
    const auto number = [&](qsizetype i) {
        bool ok = false;
        const double value = tokens[i].toDouble(&ok);
        return ok ? value : 0.0;
    };

    QList<Subpath> subpaths;
    Subpath current;
    QChar command = QLatin1Char('M');
    QPointF point(0, 0);
    qsizetype i = 0;
    while (i < n) {
        if (isCommand(i)) {
            command = tokens[i].at(0);
            ++i;
            if (command == QLatin1Char('Z')) {
                current.push_back({Seg::Kind::close, {}});
                continue;
            }
            if (i >= n)
                break;
        }
        // The command reads its numbers from here, whatever the tokens are.
        if (command == QLatin1Char('M') || command == QLatin1Char('L')) {
            if (i + 2 > n)
                break; // runs past the end: dropped
            const QPointF to(number(i), number(i + 1));
            i += 2;
            if (command == QLatin1Char('M')) {
                if (!current.isEmpty())
                    subpaths.push_back(std::exchange(current, {}));
                current.push_back({Seg::Kind::move, {to}});
            } else {
                current.push_back({Seg::Kind::line, {to}});
            }
            point = to;
        } else if (command == QLatin1Char('C')) {
            if (i + 6 > n)
                break;
            const QPointF c1(number(i), number(i + 1)), c2(number(i + 2), number(i + 3)), to(number(i + 4), number(i + 5));
            i += 6;
            current.append(split(point, c1, c2, to, 4));
            point = to;
        } else {
            // Unsupported (relative, H, V, S, Q, A...) or numbers after Z:
            // skipped up to the next command letter.
            ++i;
            while (i < n && !isCommand(i))
                ++i;
        }
    }
    if (!current.isEmpty())
        subpaths.push_back(current);
    return subpaths;
}

std::optional<BirdArt> BirdArt::parse(const QString& svg)
{
    static const QRegularExpression layerPattern(
        QStringLiteral("id=\"([^\"]+)\">\\s*<path d=\"([^\"]+)\" fill=\"#([0-9A-Fa-f]{6})\""));
    if (!layerPattern.isValid())
        return std::nullopt;
    std::vector<Layer> layers;
    for (auto it = layerPattern.globalMatch(svg); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const uint rgb = match.captured(3).toUInt(nullptr, 16);
        layers.push_back({match.captured(1), QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)),
                          parsePath(match.captured(2))});
    }
    if (layers.empty())
        return std::nullopt;
    return BirdArt(std::move(layers));
}

std::optional<BirdArt> BirdArt::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError())
        return std::nullopt;
    return parse(text);
}

const BirdArt* BirdArt::shared()
{
    if (sharedOverridden.load())
        return sharedOverride.load();
    static const std::optional<BirdArt> art = load(Paths::resources() + QStringLiteral("/mark.svg"));
    return art ? &*art : nullptr;
}

void BirdArt::setSharedForTesting(std::optional<const BirdArt*> art)
{
    sharedOverride = art.value_or(nullptr);
    sharedOverridden = art.has_value();
}

double BirdArt::closedAngle(double n)
{
    if (n <= -66 || n >= 62)
        return n;
    if (n < -36)
        return n + 30.5 * smooth((n + 66) / 30);
    if (n <= 15)
        return -5.5 - 10 * (n + 36) / 51;
    return n - 30.5 * smooth((62 - n) / 47);
}

QPointF BirdArt::mouth(QPointF p, double u)
{
    const double n = std::atan2(p.y() - beakHinge.y(), p.x() - beakHinge.x()) / kDegree;
    return rotate(p, beakHinge, u * (closedAngle(n) - n));
}

QPointF BirdArt::wing(QPointF p, double degrees)
{
    const double dx = p.x() - wingPivot.x(), dy = p.y() - wingPivot.y();
    const double r = std::sqrt(dx * dx + dy * dy);
    const double w = smooth((618 - p.x()) / 100) * smooth((552 - p.y()) / 120) * smooth((r - 10) / 160);
    return rotate(p, wingPivot, -(degrees * w));
}

QPointF BirdArt::head(QPointF p, double degrees)
{
    if (degrees == 0)
        return p;
    const double w = smooth((p.x() - 612) / 78) * smooth((372 - p.y()) / 110);
    return rotate(p, neckPivot, degrees * w);
}

QColor BirdArt::themed(const QColor& colour, const QString& layer)
{
    return themed(colour, layer, Brand::theme);
}

QColor BirdArt::themed(const QColor& colour, const QString& layer, Brand::Theme theme)
{
    if (theme != Brand::Theme::vorp)
        return colour;
    QColor out;
    if (layer == QLatin1String("swoosh") || layer == QLatin1String("beak-shade") || layer == QLatin1String("legs-shade"))
        out = QColor(0xA9, 0x76, 0x1A);
    else if (layer == QLatin1String("beak") || layer == QLatin1String("legs"))
        out = QColor(0xF2, 0xB9, 0x33);
    else if (layer == QLatin1String("hood"))
        out = QColor(0x14, 0x16, 0x1A);
    else
        return colour;
    out.setAlphaF(colour.alphaF());
    return out;
}

// ---- Drawing -----------------------------------------------------------------

const BirdArt::Layer* BirdArt::first(const QString& layer) const
{
    for (const Layer& l : layers_)
        if (l.id == layer)
            return &l;
    return nullptr;
}

void BirdArt::draw(const QRectF& rect, const Pose& pose, QPainter& painter) const
{
    draw(rect, pose, painter, Brand::theme);
}

void BirdArt::draw(const QRectF& rect, const Pose& pose, QPainter& painter, Brand::Theme theme) const
{
    painter.save();
    const double k = std::min(rect.height() / boxHeight, rect.width() / boxWidth);
    painter.translate(rect.center());
    painter.scale(k, -k);
    painter.translate(-centreX, -centreY);

    const double open = clamp01(pose.mouth);
    const double u = 1 - open;
    const double shadeAlpha = smooth((open - 0.05) / 0.4);

    for (const Layer& layer : layers_) {
        const QColor colour = themed(layer.fill, layer.id, theme);
        const bool beak = layer.id == QLatin1String("beak");
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (qsizetype i = 0; i < layer.subpaths.size(); ++i) {
            if (beak && (i == 1 || i == 2) && !path.isEmpty()) {
                painter.fillPath(path, colour);
                path = QPainterPath();
                path.setFillRule(Qt::OddEvenFill);
            }
            const Warp warp = warpOf(layer.id, i);
            const auto moved = [&](QPointF p) {
                switch (warp) {
                case Warp::none:
                    return p;
                case Warp::mouthAndHead:
                    return head(u > 0 ? mouth(p, u) : p, pose.head);
                case Warp::wingAndHead:
                    return head(pose.wing != 0 ? wing(p, pose.wing) : p, pose.head);
                case Warp::headOnly:
                    return head(p, pose.head);
                }
                return p;
            };
            for (const Seg& seg : layer.subpaths[i]) {
                switch (seg.kind) {
                case Seg::Kind::move:
                    path.moveTo(moved(seg.p[0]));
                    break;
                case Seg::Kind::line:
                    path.lineTo(moved(seg.p[0]));
                    break;
                case Seg::Kind::curve:
                    path.cubicTo(moved(seg.p[0]), moved(seg.p[1]), moved(seg.p[2]));
                    break;
                case Seg::Kind::close:
                    path.closeSubpath();
                    break;
                }
            }
        }
        if (layer.id == QLatin1String("beak-shade")) {
            if (shadeAlpha > 0 && !path.isEmpty()) {
                QColor faded = colour;
                faded.setAlphaF(float(shadeAlpha));
                painter.fillPath(path, faded);
            }
        } else if (!path.isEmpty()) {
            painter.fillPath(path, colour);
        }
        if (layer.id == QLatin1String("eye-glint")) {
            if (pose.blink > 0)
                drawLid(painter, pose.head, pose.blink, theme);
            if (pose.smile > 0)
                drawSmile(painter, pose.head, pose.smile, theme);
        }
    }
    painter.restore();
}

std::optional<BirdArt::Eye> BirdArt::eye(Brand::Theme theme) const
{
    const Layer* beak = first(id("beak"));
    const Layer* hood = first(id("hood"));
    if (!beak || !hood || beak->subpaths.size() < 3)
        return std::nullopt;
    Eye out{rawPath(beak->subpaths[2]), {}, themed(hood->fill, hood->id, theme)};
    out.bounds = out.outline.boundingRect();
    return out;
}

void BirdArt::drawLid(QPainter& painter, double head, double amount, Brand::Theme theme) const
{
    const std::optional<Eye> e = eye(theme);
    if (!e)
        return;
    const QRectF& b = e->bounds;
    painter.save();
    turnWithHead(painter, head);
    painter.save();
    clipTo(painter, e->outline);
    painter.fillRect(QRectF(b.left() - 2, b.top() - 2, b.width() + 4, std::min(amount, 1.0) * (b.height() + 4)), e->lid);
    painter.restore();
    const double a = smooth((amount - 0.5) * 2);
    if (a > 0) {
        QColor outline = e->lid;
        outline.setAlphaF(float(a));
        painter.strokePath(e->outline, QPen(outline, 5));
    }
    painter.restore();
}

void BirdArt::drawSmile(QPainter& painter, double head, double amount, Brand::Theme theme) const
{
    const std::optional<Eye> e = eye(theme);
    if (!e)
        return;
    const QRectF& b = e->bounds;
    const double ry = (0.6 + 0.45 * clamp01(amount)) * b.height();
    painter.save();
    turnWithHead(painter, head);
    clipTo(painter, e->outline);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(b.center().x() - 0.8 * b.width(), b.bottom() + 0.6 * b.height() - ry, 1.6 * b.width(), 2 * ry));
    painter.fillPath(ellipse, e->lid);
    painter.restore();
}

void BirdArt::drawWaves(QPainter& painter, const QRectF& g, double head, const std::array<double, 5>& levels,
                        const QColor& colour)
{
    const double k = std::min(g.height() / boxHeight, g.width() / boxWidth);
    double ax = 962, ay = 186;
    if (head != 0) {
        const double h = head * kDegree;
        ax = 712 + 250 * std::cos(h) + 166 * std::sin(h);
        ay = 352 + 250 * std::sin(h) - 166 * std::cos(h);
    }
    const QPointF o(g.center().x() + k * (ax - centreX), g.center().y() - k * (ay - centreY));
    const double theta = (16 - head) * kDegree;
    const double s = 1.35 * k;
    static constexpr std::array<double, 5> bases{41, 92, 148, 92, 41};
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int i = 0; i < 5; ++i) {
        const double l = levels[size_t(i)];
        const double h = s * std::max(bases[size_t(i)] * (std::min(1.7 * l, 1.0) * 0.78 + 0.32), 24.3);
        const double w = 24.3 * s;
        const double d = s * (93 + 38.4 * i);
        const QPointF c = o + d * QPointF(std::cos(theta), std::sin(theta));
        painter.drawRoundedRect(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), w / 2, w / 2);
    }
    painter.restore();
}

// ---- Mascot --------------------------------------------------------------------

namespace Mascot {

namespace {

class MascotView final : public QWidget {
public:
    MascotView(double height, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(int(std::lround(height * 564 / 679)), int(std::lround(height)));
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (QSvgRenderer* picture = image()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            picture->render(&painter, QRectF(rect()));
        }
    }
};

} // namespace

QSvgRenderer* image()
{
    static QSvgRenderer* const picture = [] {
        auto* renderer = new QSvgRenderer(Paths::resources() + QStringLiteral("/mark.svg"));
        if (!renderer->isValid()) {
            delete renderer;
            return static_cast<QSvgRenderer*>(nullptr);
        }
        renderer->setAspectRatioMode(Qt::KeepAspectRatio);
        return renderer;
    }();
    return picture;
}

QWidget* view(double height, QWidget* parent)
{
    return new MascotView(height, parent);
}

} // namespace Mascot
