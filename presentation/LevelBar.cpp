#include "presentation/LevelBar.h"

#include "presentation/Brand.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Assistive technology sees a level indicator whose value is the level in percent.
class LevelBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelBarAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Microphone level");
        if (t == QAccessible::Value)
            return QString::number(bar()->percent());
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return bar()->percent(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    LevelBar* bar() const { return static_cast<LevelBar*>(widget()); }
};

QAccessibleInterface* levelBarAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("LevelBar") && object && object->isWidgetType())
        return new LevelBarAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

LevelBar::LevelBar(std::unique_ptr<platform::AudioInput> input, QWidget* parent)
    : QWidget(parent), input_(input ? std::move(input) : platform::makePulseInput())
{
    static const bool installed = [] {
        QAccessible::installFactory(levelBarAccessible);
        return true;
    }();
    (void)installed;
    setAccessibleName(QStringLiteral("Microphone level"));
    setFixedSize(sizeHint());
}

LevelBar::~LevelBar()
{
    if (running_)
        input_->stop();
}

void LevelBar::listen()
{
    if (running_)
        return;
    const platform::AudioInput::Format format = input_->format();
    if (format.sampleRate <= 0)
        return;
    const int channels = std::max(1, format.channels);
    QPointer<LevelBar> self(this);
    // A start error is ignored: the bar stays at rest and counts as running.
    input_->start([self, channels](const float* samples, std::size_t frames, double) {
        const double r = rms(samples, frames, channels);
        QMetaObject::invokeMethod(
            qApp, [self, r] {
                if (self)
                    self->take(r);
            },
            Qt::QueuedConnection);
    });
    running_ = true;
}

double LevelBar::rms(const float* samples, std::size_t frames, int channels)
{
    if (!samples || frames == 0 || channels < 1)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = samples[i * std::size_t(channels)];
        sum += s * s;
    }
    return std::sqrt(sum / double(frames));
}

double LevelBar::nextLevel(double level, double r) { return level + (std::min(r * 12, 1.0) - level) * 0.4; }

int LevelBar::percent(double level) { return int(std::round(level * 100)); }

QRectF LevelBar::bar(int i, double level, double phase, double h)
{
    const double height = std::max((std::sin(phase + i) * 0.15 + 0.85) * kWeights[std::size_t(i)] * h * level, 5.0);
    return {10.0 * i, (h - height) / 2, 5, height};
}

void LevelBar::take(double r)
{
    level_ = nextLevel(level_, r);
    phase_ += 0.6;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, percent());
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void LevelBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::accent());
    for (int i = 0; i < int(kWeights.size()); ++i)
        painter.drawRoundedRect(bar(i, level_, phase_, height()), 2.5, 2.5);
}
