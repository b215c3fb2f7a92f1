#include "stats/BadgeMoment.h"

#include "foundation/LocalFormat.h"
#include "stats/WordStats.h"
#include "foundation/UserDefaults.h"
#include "platform/FloatingWindow.h"
#include "presentation/Brand.h"
#include "presentation/Motion.h"
#include "presentation/Screens.h"
#include "presentation/kit/Kit.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

double clamp01(double x)
{
    return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Draws a picture upright, centred on c, side × side, turned by degrees
// (counter-clockwise, as in the y-up view).
void drawPicture(QPainter& p, const QImage& picture, QPointF c, double side, double degrees, double opacity)
{
    if (picture.isNull() || side <= 0 || opacity <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(c);
    p.rotate(degrees);
    p.scale(1, -1);
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(QRectF(-side / 2, -side / 2, side, side), picture);
    p.restore();
}

void radialGlow(QPainter& p, QPointF c, double radius, const QColor& colour, double alpha)
{
    if (radius <= 0 || alpha <= 0)
        return;
    QRadialGradient g(c, radius);
    g.setColorAt(0, withAlpha(colour, alpha));
    g.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

} // namespace

namespace BadgeMoment {

std::function<void()> onOpen;
std::function<void(const Badges::Level&)> showForTesting;

QPointer<MomentPanel>& panel()
{
    static QPointer<MomentPanel> current;
    return current;
}

// ---- the stage -----------------------------------------------------------

Stage::Stage(const Badges::Level& level, bool calm)
    : tier{level}
    , calm(calm)
{
    if (level.number > 1)
        previous = Badges::level(std::min(level.number - 1, 10));
}

double Stage::end() const
{
    return 5.5 + 0.25 * tier.level.number;
}

double Stage::hash(double x)
{
    const double v = std::sin(x) * 43758.5453;
    return v - std::floor(v);
}

double Stage::ease(double x)
{
    const double c = 1 - clamp01(x);
    return 1 - c * c * c;
}

Stage::Frame Stage::frame(double t) const
{
    Frame f;
    const double E = end();
    const double a = std::pow(1 - std::min(t / 0.32, 1.0), 3);
    const double w = t < E - 0.45 ? 1 : std::pow(1 - std::min((t - (E - 0.45)) / 0.45, 1.0), 3);
    f.opacity = (1 - a) * w;
    f.shift = 14 * a + 10 * (1 - w);

    const double u = t - 0.85;
    const double kk = k();
    if (calm) {
        const double x = clamp01(2 * (t - 0.2));
        f.oldShown = bool(previous);
        f.oldSize = 1;
        f.oldOpacity = 1 - x;
        f.newShown = true;
        f.newSize = 1;
        f.newOpacity = x;
        const double g = std::min(std::max((t - 0.4) / 0.4, 0.0), 1.0);
        f.text = {g, g, g};
        return f;
    }
    if (u < 0.22) {
        const double m = clamp01((t - 0.22) / 0.63);
        f.oldAngle = t < 0.22 ? 0 : std::sin(2 * M_PI * 7.5 * (t - 0.22)) * (5 + 7 * kk) * m;
        double s = 1 + 0.06 * m;
        double o = 1;
        if (u > 0) {
            const double j = std::min(u / 0.18, 1.0);
            o = 1 - j;
            s *= 1 - 0.5 * j;
        }
        f.oldShown = o > 0 && s > 0.01;
        f.oldSize = s;
        f.oldOpacity = o;
        f.oldGlow = m > 0.5 ? (m - 0.5) * 2 * o * 0.35 : 0;
    }
    if (u > 0) {
        if (u < 0.6) {
            const double p = 1 - u / 0.6;
            f.ringRadius = (0.45 + 0.75 * (1 - p * p * p)) * badgeSize;
            f.ringAlpha = p;
        }
        const double g = 1 - 0.82 * std::exp(-5.5 * u) * std::cos(12.5 * u);
        f.newShown = g > 0.01;
        f.newSize = g;
        f.newOpacity = std::min(u / 0.08, 1.0);
        f.newAngle = -10 * std::exp(-5 * u) * std::cos(9 * u);
        const double progress = (u - 0.45) / 0.55;
        if (tier.level.number >= 3 && progress > 0 && progress < 1)
            f.shine = progress;
    }
    const double starts[3] = {0.95, 1.05, 1.15};
    for (int i = 0; i < 3; ++i)
        f.text[size_t(i)] = t < starts[i] ? 0 : ease((t - starts[i]) / 0.35);
    return f;
}

int Stage::particleCount() const
{
    const int n = tier.level.number;
    const int dots = 5 * n + 10;
    const int leaves = n >= 5 ? 2 * n - 6 : 0;
    const int stars = n >= 9 ? 10 : 0;
    return dots + leaves + stars;
}

std::optional<Stage::Particle> Stage::particle(int i, double u) const
{
    const int n = tier.level.number;
    const double kk = k();
    const double life = 1.25 + 0.5 * kk;
    const int dots = 5 * n + 10;
    const int leaves = n >= 5 ? 2 * n - 6 : 0;
    if (u >= life + 0.4 || i < 0 || i >= particleCount())
        return std::nullopt;
    const double h = 311.0 * n + 127.0 * i;
    const double m = u - 0.12 * hash(h + 74);
    if (!(m > 0 && m < life))
        return std::nullopt;
    Particle out;
    out.opacity = 1 - m / life;
    const double angle = 2.39996 * i + n;
    const double d = 27.6 + m * (70 + 160 * hash(h + 148) * (0.8 + 0.5 * kk)) * std::exp(-1.6 * m);
    out.at = QPointF(disc.x() + d * std::cos(angle), disc.y() + d * std::sin(angle) - 34 * m * m);
    if (i < dots) {
        out.kind = Particle::Kind::dot;
        out.size = 1.6 + 2.2 * hash(h + 222);
        const QColor colours[3] = {BadgeArt::gold, Brand::accent(), QColor::fromRgbF(0.98f, 0.95f, 0.86f)};
        out.colour = colours[i % 3];
    } else if (i < dots + leaves) {
        out.kind = Particle::Kind::leaf;
        out.turn = angle + m * (2 + 3 * hash(h + 222));
        out.colour = i % 2 == 0 ? BadgeArt::mark : BadgeArt::gold;
    } else {
        out.kind = Particle::Kind::star;
        out.size = (4 + 4 * hash(h + 222)) * (0.6 + 0.4 * std::abs(std::sin(9 * m + i)));
        out.colour = Qt::white;
    }
    return out;
}

void Stage::drawCard(QPainter& p) const
{
    const QPainterPath path = Kit::roundedRect(card, cardRadius);
    // The shadow: a few soft rings of black under the card.
    p.save();
    p.setPen(Qt::NoPen);
    // Stacked soft rings stand in for a blurred shadow.
    for (int i = 10; i >= 1; --i) {
        const double grow = i * 2.2;
        p.setBrush(QColor(0, 0, 0, int(0.32 * 255 / 22)));
        p.drawPath(Kit::roundedRect(card.translated(0, -6).adjusted(-grow, -grow, grow, grow), cardRadius + grow));
    }
    p.setBrush(Brand::panel());
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Brand::line(), 1));
    p.drawPath(path);
    p.setClipPath(path);
    const double c = 0.10 + 0.16 * k();
    QRadialGradient wash(disc, 240);
    wash.setColorAt(0, withAlpha(Brand::accent(), c));
    wash.setColorAt(0.45, withAlpha(Brand::accent(), 0.4 * c));
    wash.setColorAt(1, withAlpha(Brand::accent(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRect(card);
    p.restore();
}

void Stage::drawRays(QPainter& p, double u) const
{
    const int n = tier.level.number;
    if (u <= 0 || n < 8)
        return;
    const int count = n == 10 ? 16 : 12;
    const double reach = n >= 9 ? 96.6 : 80.96;
    const double alpha = (n >= 9 ? 0.32 : 0.18) * clamp01(u / 0.7);
    p.save();
    p.translate(disc);
    p.rotate(0.35 * u * 180 / M_PI);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(BadgeArt::gold, alpha));
    for (int i = 0; i < count; ++i) {
        const double theta = 2 * M_PI * i / count;
        QPainterPath ray;
        ray.moveTo(38.64 * std::cos(theta - 0.09), 38.64 * std::sin(theta - 0.09));
        ray.lineTo(reach * std::cos(theta), reach * std::sin(theta));
        ray.lineTo(38.64 * std::cos(theta + 0.09), 38.64 * std::sin(theta + 0.09));
        ray.closeSubpath();
        p.drawPath(ray);
    }
    p.restore();
}

void Stage::drawGlow(QPainter& p, double u) const
{
    if (u <= 0 || tier.level.number < 4)
        return;
    const double kk = k();
    const double alpha = (0.85 + 0.15 * std::sin(2.4 * u)) * std::min(2 * u, 1.0) * (0.22 + 0.28 * kk);
    radialGlow(p, disc, (0.85 + 0.35 * kk) * badgeSize, BadgeArt::gold, alpha);
}

void Stage::drawOld(QPainter& p, const Frame& f) const
{
    if (f.oldOpacity <= 0)
        return;
    if (previous) {
        if (f.oldShown)
            drawPicture(p, Badges::image(*previous, true), disc, badgeSize * f.oldSize, f.oldAngle, f.oldOpacity);
    } else {
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(Brand::accent(), 0.35 * f.oldOpacity), 2));
        const double r = 73.6 * f.oldSize / 2;
        p.drawEllipse(disc, r, r);
        p.restore();
    }
    radialGlow(p, disc, 64.4, Qt::white, f.oldGlow);
}

void Stage::drawRing(QPainter& p, const Frame& f) const
{
    if (f.ringRadius <= 0)
        return;
    const double pp = f.ringAlpha;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(BadgeArt::gold, 0.8 * pp), 0.5 + 3 * pp));
    p.drawEllipse(disc, f.ringRadius, f.ringRadius);
    p.restore();
    radialGlow(p, disc, f.ringRadius, Qt::white, 0.28 * pp);
}

void Stage::drawShine(QPainter& p, double progress) const
{
    if (progress <= 0 || progress >= 1)
        return;
    const double r = 40.48;
    p.save();
    QPainterPath circle;
    circle.addEllipse(disc, r, r);
    p.setClipPath(circle, Qt::IntersectClip);
    p.translate(disc);
    p.rotate(-36);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.28 * std::sin(M_PI * progress)));
    p.drawRect(QRectF(3.2 * r * progress - 64.768, -60.72, 12.9536, 121.44));
    p.restore();
}

void Stage::drawSparks(QPainter& p, double u) const
{
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < particleCount(); ++i) {
        const std::optional<Particle> part = particle(i, u);
        if (!part)
            continue;
        p.setBrush(withAlpha(part->colour, part->opacity));
        if (part->kind == Particle::Kind::dot) {
            p.drawEllipse(part->at, part->size, part->size);
            continue;
        }
        p.save();
        p.translate(part->at);
        QPainterPath shape;
        if (part->kind == Particle::Kind::leaf) {
            p.rotate(part->turn * 180 / M_PI);
            shape.moveTo(-7, 0);
            shape.quadTo(0, 4.5, 7, 0);
            shape.quadTo(0, -4.5, -7, 0);
        } else {
            const double z = part->size;
            shape.moveTo(0, z);
            shape.quadTo(0, 0, z, 0);
            shape.quadTo(0, 0, 0, -z);
            shape.quadTo(0, 0, -z, 0);
            shape.quadTo(0, 0, 0, z);
        }
        shape.closeSubpath();
        p.drawPath(shape);
        p.restore();
    }
    p.restore();
}

void Stage::drawText(QPainter& p, const Frame& f) const
{
    const QString lines[3] = {
        QStringLiteral("New badge"),
        tier.level.name,
        WordStats::number(tier.level.words) + QStringLiteral(" words. ") + tier.level.line,
    };
    const QFont fonts[3] = {Kit::systemFont(11.5, QFont::DemiBold), Brand::display(22, QFont::Bold),
                            Kit::systemFont(12.5)};
    const QColor colours[3] = {Brand::accent(), Brand::ink(), Brand::mute()};
    double heights[3];
    double block = 6;
    for (int i = 0; i < 3; ++i) {
        heights[i] = QFontMetricsF(fonts[i])
                         .boundingRect(QRectF(0, 0, textWidth, 200), Qt::TextWordWrap, lines[i])
                         .height();
        block += heights[i];
    }
    double top = card.center().y() + block / 2; // y up
    const double gaps[3] = {2, 4, 0};
    for (int i = 0; i < 3; ++i) {
        const double g = f.text[size_t(i)];
        if (g > 0) {
            p.save();
            p.translate(textX + 10 * (1 - g), top);
            p.scale(1, -1);
            p.setFont(fonts[i]);
            p.setPen(withAlpha(colours[i], g * colours[i].alphaF()));
            p.drawText(QRectF(0, 0, textWidth, heights[i]), Qt::TextWordWrap, lines[i]);
            p.restore();
        }
        top -= heights[i] + gaps[i];
    }
}

void Stage::draw(QPainter& p, double t) const
{
    const Frame f = frame(t);
    if (f.opacity <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(f.opacity);
    p.translate(0, f.shift);
    drawCard(p);
    const double u = t - 0.85;
    if (calm) {
        if (previous)
            drawPicture(p, Badges::image(*previous, true), disc, badgeSize, 0, f.oldOpacity);
        drawPicture(p, Badges::image(tier.level, true), disc, badgeSize, 0, f.newOpacity);
    } else {
        drawRays(p, u);
        drawGlow(p, u);
        if (u < 0.22)
            drawOld(p, f);
        if (u > 0) {
            drawRing(p, f);
            if (f.newShown)
                drawPicture(p, Badges::image(tier.level, true), disc, badgeSize * f.newSize, f.newAngle,
                            f.newOpacity);
            drawShine(p, f.shine);
            drawSparks(p, u);
        }
    }
    drawText(p, f);
    p.restore();
}

// ---- deciding ------------------------------------------------------------

namespace {

// Guards the read-compare-write of the celebrated level: counts may arrive
// on several threads at once.
std::mutex g_decide;

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void counted(qint64 before, qint64 after)
{
    if (after < 1000)
        return;
    const std::optional<Badges::Level> reached = Badges::held(after);
    if (!reached)
        return;
    bool celebrate = false;
    {
        std::lock_guard guard(g_decide);
        std::optional<QString> stored = UserDefaults::string(celebratedKey);
        if (!stored) {
            // Badges held before this key existed are not shown again.
            const std::optional<Badges::Level> old = Badges::held(before);
            stored = QString::number(old ? old->number : 0);
            UserDefaults::set(celebratedKey, *stored);
        }
        if (stored->toInt() < reached->number) {
            UserDefaults::set(celebratedKey, QString::number(reached->number));
            UserDefaults::set(unseenKey, QString::number(reached->number));
            celebrate = true;
        }
    }
    if (!celebrate)
        return;
    const Badges::Level level = *reached;
    if (onMainThread())
        show(level);
    else
        platform::Scheduler::shared().onMain([level] { show(level); });
}

void show(const Badges::Level& level)
{
    if (showForTesting) {
        showForTesting(level);
        return;
    }
    if (MomentPanel* open = panel()) {
        open->close();
        open->deleteLater();
    }
    auto* made = new MomentPanel(level);
    panel() = made;
    QPointer<MomentPanel> weak(made);
    made->play([weak] {
        if (panel() == weak)
            panel() = nullptr;
        if (weak)
            weak->deleteLater();
    });
}

} // namespace BadgeMoment

// ---- the view ------------------------------------------------------------

MomentView::MomentView(const BadgeMoment::Stage& stage, QWidget* parent)
    : QWidget(parent)
    , stage(stage)
{
    setFixedSize(480, 260);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool MomentView::onCard(const QPointF& local) const
{
    // The card in the widget's y-down pixels.
    return Kit::flipY(BadgeMoment::Stage::card, height()).contains(local);
}

void MomentView::start(std::function<void()> done)
{
    finished = std::move(done);
    auto& clock = platform::Scheduler::shared();
    began = clock.uptime();
    QPointer<MomentView> weak(this);
    timer = clock.every(1.0 / 60, [weak] {
        if (weak)
            weak->tick(platform::Scheduler::shared().uptime());
    });
}

void MomentView::stop()
{
    if (timer)
        timer->cancel();
    timer.reset();
}

void MomentView::tick(double now)
{
    double t = now - began;
    if (held && t > 2.45) {
        t = std::max(*held, 2.45);
        began = now - t;
    }
    time = t;
    update();
    if (t >= stage.end()) {
        stop();
        if (auto done = std::exchange(finished, nullptr))
            done();
    }
}

void MomentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.translate(0, height());
    p.scale(1, -1);
    stage.draw(p, time);
}

void MomentView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void MomentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (onCard(event->position()) && onPress)
        onPress();
}

void MomentView::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = onCard(event->position());
    if (inside && !held)
        held = time;
    else if (!inside)
        held.reset();
    setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MomentView::leaveEvent(QEvent*)
{
    held.reset();
}

// ---- the panel -----------------------------------------------------------

MomentPanel::MomentPanel(const Badges::Level& level)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Pellix"));
    setFixedSize(480, 260);
    view = new MomentView(BadgeMoment::Stage(level, Motion::reduced() || Kit::reduceMotion()), this);
    view->move(0, 0);
    QPointer<MomentPanel> weak(this);
    view->onPress = [weak] {
        if (weak)
            weak->close();
        if (BadgeMoment::onOpen)
            BadgeMoment::onOpen();
    };
    setAccessibleName(QStringLiteral("New badge: ") + level.name);
    platform::floatOnEveryWorkspace(this);

    const QRect card = Kit::flipY(BadgeMoment::Stage::card, 260).toAlignedRect();
    // Only the card takes the pointer; around it clicks reach what lies below.
    platform::setInputRegion(this, QRegion(card));
    if (!platform::desktopComposites())
        setMask(QRegion(Kit::roundedRect(Kit::flipY(BadgeMoment::Stage::card, 260), BadgeMoment::Stage::cardRadius)
                            .toFillPolygon()
                            .toPolygon()));

    // The screen under the pointer, else the main one.
    const std::vector<Screens::Area> screens = Screens::all();
    if (!screens.empty()) {
        const QPointF pointer = Screens::fromQt(QRectF(QCursor::pos(), QSizeF(0, 0))).topLeft();
        Screens::Area area = screens.front();
        for (const Screens::Area& s : screens)
            if (s.frame.contains(pointer))
                area = s;
        move(Screens::toQt(origin(area.visible), QSizeF(480, 260)));
    }
}

MomentPanel::~MomentPanel()
{
    view->stop();
}

QPointF MomentPanel::origin(const QRectF& visible)
{
    return {visible.x() + (visible.width() - 480) / 2, visible.y() + visible.height() - 260 + 52};
}

void MomentPanel::play(std::function<void()> done)
{
    QWidget::show();
    QPointer<MomentPanel> weak(this);
    view->start([weak, done = std::move(done)] {
        if (weak)
            weak->close();
        if (done)
            done();
    });
    // Qt 6.4 has no announcement event; an alert on the named panel is what
    // screen readers on this desktop speak at once.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MomentPanel::close()
{
    view->stop();
    hide();
}
