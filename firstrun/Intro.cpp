#include "firstrun/Intro.h"

#include "presentation/BirdArt.h"
#include "presentation/Brand.h"
#include "presentation/FloatingBird.h"
#include "presentation/kit/Kit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace Intro {

namespace {

double clamp01(double x)
{
    return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
}

double bezier(double a, double b, double t)
{
    // One coordinate of a cubic from 0 to 1 with inner control values a, b.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// A piece that rises `delay` seconds in over `duration`.
double rising(double t, double delay, double duration)
{
    return rise(clamp01((t - delay) / duration));
}

constexpr double kTalkFrom = 0.35;

// What the veil says, in two lines.
const char* const kHello = "Hello.";
const char* const kLine = "Say it, and Pellix types it, wherever your cursor is.";
constexpr double kTalkFor = 1.6;

} // namespace

double cubic(double x1, double y1, double x2, double y2, double x)
{
    x = clamp01(x);
    // Bisection on the parameter: x(t) rises monotonically for control x in 0...1.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bezier(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

double rise(double x) { return cubic(0.2, 0.8, 0.2, 1.0, x); }
double easeIn(double x) { return cubic(0.42, 0, 1, 1, x); }
double easeOut(double x) { return cubic(0, 0, 0.58, 1, x); }

double level(double t)
{
    return std::min(4 * t, 1.0) * std::min((1.6 - t) / 0.35, 1.0) * (0.5 + 0.35 * std::sin(9 * t) * std::sin(3.1 * t));
}

Frame at(double t, std::optional<Ending> ended)
{
    Frame f;
    const double b = rising(t, 0.1, 0.5), h = rising(t, 0.7, 0.55), l = rising(t, 1.15, 0.55);
    f.bird = b, f.hello = h, f.line = l;
    f.birdLift = 8 * (1 - b), f.helloLift = 8 * (1 - h), f.lineLift = 8 * (1 - l);

    double veilGoneAt = INFINITY;
    if (ended) {
        const double first = ended->fast ? 0.12 : 0.35, second = ended->fast ? 0.15 : 0.45;
        const double out = 1 - easeIn(clamp01((t - ended->at) / first));
        f.bird *= out, f.hello *= out, f.line *= out;
        f.veil = 1 - easeOut(clamp01((t - ended->at - first) / second));
        veilGoneAt = ended->at + first + second;
        f.gone = t >= veilGoneAt;
    }
    // The bird talks only when the intro was still up at 0.35 s, and stops
    // once the veil has left the window or after 1.6 s of talking.
    const bool started = !ended || ended->at >= kTalkFrom;
    const double talked = t - kTalkFrom;
    if (started && talked >= 0 && talked <= kTalkFor && t < veilGoneAt) {
        f.listening = true;
        f.level = level(talked);
    }
    return f;
}

} // namespace Intro

IntroVeil::IntroVeil(QWidget* parent) : QWidget(parent), start_(platform::Scheduler::shared().uptime())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // It holds the keyboard while it plays: a screen reader says what it shows.
    setAccessibleName(QString::fromLatin1(Intro::kHello) + QLatin1Char(' ') + QString::fromLatin1(Intro::kLine));
    QPointer<IntroVeil> self(this);
    frames_ = platform::Scheduler::shared().every(1.0 / 30, [self] {
        if (self)
            self->tick();
    });
    endTimer_ = platform::Scheduler::shared().after(3, [self] {
        if (self)
            self->onTimeUp();
    });
}

IntroVeil::~IntroVeil()
{
    frames_->cancel();
    endTimer_->cancel();
}

double IntroVeil::elapsed() const
{
    return platform::Scheduler::shared().uptime() - start_;
}

void IntroVeil::end(bool fast)
{
    if (ending_)
        return;
    ending_ = Intro::Ending{elapsed(), fast};
    endTimer_->cancel();
}

void IntroVeil::tick()
{
    if (frame().gone) {
        frames_->cancel();
        onGone();
        hide();
        deleteLater();
        return;
    }
    update();
}

bool IntroVeil::event(QEvent* e)
{
    // Takes the keyboard as soon as it is in a shown window.
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate)
        setFocus(Qt::OtherFocusReason);
    return QWidget::event(e);
}

void IntroVeil::mousePressEvent(QMouseEvent*)
{
    onSkip();
}

void IntroVeil::keyPressEvent(QKeyEvent*)
{
    onSkip();
}

void IntroVeil::paintEvent(QPaintEvent*)
{
    const Intro::Frame f = frame();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor bg = Brand::bg();
    bg.setAlphaF(f.veil);
    painter.fillRect(rect(), bg);

    // A column centred across, its middle 10 above the veil's middle: the
    // bird drawn at 2.6 times its size, 22 below it "Hello.", 14 below that the line.
    const QSizeF birdBox(BirdView::boundsWidth * 2.6, BirdView::boundsHeight * 2.6);
    const QFont helloFont = Kit::systemFont(44, QFont::Bold);
    const QFont lineFont = Kit::systemFont(17);
    const double helloH = QFontMetricsF(helloFont).height(), lineH = QFontMetricsF(lineFont).height();
    const double total = birdBox.height() + 22 + helloH + 14 + lineH;
    double top = height() / 2.0 - 10 - total / 2;

    if (const BirdArt* art = BirdArt::shared(); art && f.bird > 0) {
        painter.save();
        painter.setOpacity(f.bird);
        const QRectF box((width() - birdBox.width()) / 2, top + f.birdLift, birdBox.width(), birdBox.height());
        // The art draws y-up inside the box.
        painter.translate(box.left(), box.bottom());
        painter.scale(2.6, -2.6);
        BirdArt::Pose pose;
        pose.mouth = f.listening ? std::min(1.0, f.level * 1.4) : 0;
        art->draw(BirdView::artRect(), pose, painter);
        painter.restore();
    }
    top += birdBox.height() + 22;
    const auto text = [&](const QString& s, const QFont& font, const QColor& colour, double opacity, double lift, double h) {
        if (opacity <= 0)
            return;
        painter.setOpacity(opacity);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(0, top + lift, width(), h), Qt::AlignHCenter | Qt::AlignTop, s);
    };
    text(QString::fromLatin1(Intro::kHello), helloFont, Brand::ink(), f.hello, f.helloLift, helloH);
    top += helloH + 14;
    text(QString::fromLatin1(Intro::kLine), lineFont, Brand::mute(), f.line,
         f.lineLift, lineH);
}
