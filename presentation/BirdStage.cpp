#include "presentation/BirdStage.h"

#include "presentation/Brand.h"
#include "presentation/Motion.h"
#include "presentation/ShareArt.h"

#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>

#include <cmath>

namespace {

double smoothstep(double x)
{
    return x * x * (3 - 2 * x);
}

double artWidth(double artHeight)
{
    return std::round(artHeight * 564 / 679);
}

} // namespace

void BirdStage::Play::step(double dt, double artHeight, bool reducedMotion, const std::function<double()>& random)
{
    clock += dt;
    double p = (clock - actStart) / actLength;
    if (p >= 1) {
        if (pendingRest) {
            pendingRest = false;
            act = Act::rest;
            actStart = clock;
            actLength = 0.6 + 1.2 * random();
        } else {
            actStart = clock;
            if (reducedMotion) {
                if (random() < 0.5) {
                    act = Act::rest;
                    actLength = 3 + 3 * random();
                } else {
                    act = Act::blink;
                    actLength = 0.18;
                }
            } else {
                const double r = random();
                if (r < 0.26) {
                    act = Act::talk;
                    actLength = 1.8 + 1.2 * random();
                } else if (r < 0.44) {
                    act = Act::smile;
                    actLength = 1.2 + 0.8 * random();
                } else if (r < 0.56) {
                    act = Act::look;
                    actLength = 1.4;
                } else if (r < 0.72) {
                    act = Act::hop;
                    actLength = 0.45;
                } else if (r < 0.82) {
                    act = Act::doubleHop;
                    actLength = 0.9;
                } else {
                    act = Act::rest;
                    actLength = 0.8 + 1.2 * random();
                }
                if (act != Act::rest)
                    pendingRest = random() < 0.5;
            }
        }
        p = 0;
    }

    const double s1 = std::sin(M_PI * p);
    BirdArt::Pose next;
    double v = 0, fade = 0;
    lift = 0;
    switch (act) {
    case Act::rest:
        break;
    case Act::blink:
        next.blink = s1;
        break;
    case Act::smile: {
        const double e = std::min(5 * std::min(p, 1 - p), 1.0);
        next.smile = 0.9 * e;
        next.head = -5 * e;
        break;
    }
    case Act::look:
        next.head = 9 * s1 * std::sin(2 * M_PI * p);
        break;
    case Act::hop:
        next.wing = 7 * s1;
        lift = 0.16 * artHeight * s1;
        break;
    case Act::doubleHop: {
        const double d = std::abs(std::sin(2 * M_PI * p));
        next.wing = 6 * d;
        next.smile = 0.6 * s1;
        lift = 0.12 * artHeight * d;
        break;
    }
    case Act::talk: {
        const double a = actStart, b = clock, z = actStart + actLength;
        if (a < b && b < z)
            fade = smoothstep(std::clamp(std::min((z - b) / 0.3, std::min(4 * (b - a), 1.0)), 0.0, 1.0));
        v = ShareArt::voice(b, {a, z});
        next.wing = 2 * v + 2.5 * v * std::sin(14 * b);
        next.head = -(7 * v * v + 14) * fade;
        next.mouth = fade * (std::min(1.6 * v, 1.0) * 0.88 + 0.12);
        next.smile = p > 0.85 ? (p - 0.85) / 0.15 * 0.5 : 0;
        break;
    }
    }
    std::move_backward(trail.begin(), trail.end() - 1, trail.end());
    trail[0] = v;
    shown = act == Act::talk ? fade : 0;
    pose = next;
}

std::array<double, 5> BirdStage::Play::waveLevels() const
{
    std::array<double, 5> out{};
    for (size_t i = 0; i < 5; ++i)
        out[i] = trail[std::min<size_t>(2 * i, trail.size() - 1)];
    return out;
}

BirdStage::BirdStage(double width, double height, double artHeight, QWidget* parent)
    : QWidget(parent), artHeight_(artHeight), x_(artWidth(artHeight) * 0.5 + 6)
{
    random = [] { return QRandomGenerator::global()->generateDouble(); };
    setFixedSize(int(std::lround(width)), int(std::lround(height)));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The opening talk runs from -1 to 1.6 s: a new stage starts near its end.
    step(1.2);
}

BirdStage::~BirdStage()
{
    stop();
}

void BirdStage::step(double dt)
{
    play_.step(dt, artHeight_, Motion::reduced(), random);
    update();
}

void BirdStage::start()
{
    stop();
    QPointer<BirdStage> self(this);
    timer_ = Motion::frames([self](double dt) {
        if (self)
            self->step(dt);
    });
}

void BirdStage::stop()
{
    if (timer_)
        timer_->cancel();
    timer_.reset();
}

// Shown in a window: the stage plays; hidden or taken out, it stops where it is.
void BirdStage::showEvent(QShowEvent*)
{
    start();
}

void BirdStage::hideEvent(QHideEvent*)
{
    stop();
}

void BirdStage::render(QPainter& painter) const
{
    const BirdArt* art = BirdArt::shared();
    if (!art)
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(0, height());
    painter.scale(1, -1); // y up
    const double g = artWidth(artHeight_);
    const QRectF r(x_ - g / 2, play_.lift + 2, g, artHeight_);
    if (play_.shown > 0) {
        QColor wave = Brand::accent();
        wave.setAlphaF(float(play_.shown));
        BirdArt::drawWaves(painter, r, play_.pose.head, play_.waveLevels(), wave);
    }
    art->draw(r, play_.pose, painter);
}

void BirdStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    render(painter);
}
