#include "firstrun/Keycaps.h"

#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "presentation/Motion.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {
const QString kGlyphs = QStringLiteral("⌃⌥⇧⌘");
}

QStringList Keycaps::caps(const QString& label)
{
    QStringList out;
    if (!label.isEmpty() && kGlyphs.contains(label.front())) {
        int i = 0;
        while (i < label.size() && kGlyphs.contains(label[i]))
            out << QString(label[i++]);
        if (i < label.size())
            out << label.mid(i);
        return out;
    }
    // "Super+E", and "Ctrl++" where the key itself is the plus sign.
    QString rest = label;
    while (true) {
        const int plus = int(rest.indexOf(QLatin1Char('+'), 1));
        if (plus < 0)
            break;
        out << rest.left(plus);
        rest = rest.mid(plus + 1);
    }
    if (!rest.isEmpty())
        out << rest;
    return out;
}

int Keycaps::capWidth(const QString& text)
{
    return std::max(13 * int(text.size()) + 24, 44);
}

Keycaps::Keycaps(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const QString& text : caps(label))
        row->addWidget(new Cap(text));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Your key: ") + label);
}

Keycaps::Cap::Cap(const QString& t, QWidget* parent) : QWidget(parent), text(t)
{
    setFixedSize(capWidth(t), 44);
}

void Keycaps::Cap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // y-down: the key's lower edge shows 2.5 below its face.
    const QRectF key = QRectF(rect()).adjusted(1, 2, -1, -2);
    painter.fillPath(Kit::roundedRect(key, 9), Brand::line());
    const QRectF face = key.adjusted(0, 0, 0, -2.5);
    const QPainterPath facePath = Kit::roundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 9);
    painter.fillPath(facePath, Brand::panel());
    painter.setPen(QPen(Brand::line(), 1));
    painter.drawPath(facePath);
    painter.setFont(Kit::systemFont(19, QFont::DemiBold));
    painter.setPen(Brand::ink());
    const QFontMetricsF metrics(painter.font());
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    // Centred, one point above the middle (the face sits above the lower edge).
    const double top = height() - ((height() - h) * 0.5 + 1) - h;
    painter.drawText(QRectF((width() - w) * 0.5, top, w, h), Qt::AlignCenter, text);
}

Waiting::Waiting(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* dot = new ColouredView(Brand::accent);
    dot->setFixedSize(8, 8);
    dot->setCornerRadius(4);
    dot_ = dot;
    auto* label = new BrandLabel(text, Brand::Role::mute, Kit::systemFont(13.5), BrandLabel::Lines::one);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addWidget(label, 1, Qt::AlignVCenter);
    if (Motion::reduced())
        return;
    auto* effect = new QGraphicsOpacityEffect(dot);
    dot->setGraphicsEffect(effect);
    platform::Scheduler& clock = platform::Scheduler::shared();
    const double start = clock.uptime();
    QPointer<QGraphicsOpacityEffect> weak(effect);
    timer_ = clock.every(1.0 / 30, [weak, start] {
        if (weak)
            weak->setOpacity(pulse(platform::Scheduler::shared().uptime() - start));
    });
}

Waiting::~Waiting()
{
    if (timer_)
        timer_->cancel();
}

bool Waiting::pulsing() const
{
    return timer_ && timer_->active();
}

double Waiting::pulse(double t)
{
    const double phase = std::fmod(std::max(t, 0.0), 1.4);
    const double u = phase <= 0.7 ? phase / 0.7 : (1.4 - phase) / 0.7;
    return 1 - 0.75 * u;
}
