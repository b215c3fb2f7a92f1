#include "presentation/LevelBar.h"

#include "presentation/Brand.h"

#include "platform/Scheduler.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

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

// The bar as work off the main thread may reach it: set and read on the main
// thread only, and cleared when the bar goes.
struct LevelBar::Link {
    LevelBar* bar = nullptr;
};

LevelBar::LevelBar(std::unique_ptr<platform::AudioInput> input, QWidget* parent)
    : QWidget(parent),
      input_(input ? std::move(input) : platform::makePulseInput()),
      link_(std::make_shared<Link>(Link{this}))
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
    link_->bar = nullptr;
    if (running_)
        input_->stop();
}

void LevelBar::listen()
{
    if (running_ || starting_)
        return;
    starting_ = true;
    platform::Scheduler& scheduler = platform::Scheduler::shared();
    // The job holds the last reference to its queue, which then ends with it.
    platform::QueuePtr queue = scheduler.makeQueue(QStringLiteral("pellix.level"));
    queue->async([queue, input = input_, link = link_, scheduler = &scheduler] {
        const platform::AudioInput::Format format = input->format();
        if (format.sampleRate <= 0) {
            scheduler->onMain([link] {
                if (link->bar)
                    link->bar->starting_ = false;
            });
            return;
        }
        const int channels = std::max(1, format.channels);
        // A start error is ignored: the bar stays at rest and counts as running.
        input->start([link, scheduler, channels](const float* samples, std::size_t frames, double) {
            const double r = rms(samples, frames, channels);
            scheduler->onMain([link, r] {
                if (link->bar)
                    link->bar->take(r);
            });
        });
        scheduler->onMain([link, input] {
            if (!link->bar) {
                input->stop(); // the bar went while its input started
                return;
            }
            link->bar->starting_ = false;
            link->bar->running_ = true;
        });
    });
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
