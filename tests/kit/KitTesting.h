// Helpers shared by the kit's tests: a known look, renders onto a known
// background and sampled pixels.
#pragma once

#include "presentation/Brand.h"
#include "presentation/kit/FakeDialogs.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kittest {

struct Look {
    Brand::Theme theme;
    Brand::Mode mode;
};

inline void use(Look look)
{
    Brand::theme = look.theme;
    Brand::apply(look.mode);
}

inline const Look kLooks[] = {
    {Brand::Theme::moss, Brand::Mode::light},
    {Brand::Theme::moss, Brand::Mode::dark},
    {Brand::Theme::vorp, Brand::Mode::light},
    {Brand::Theme::vorp, Brand::Mode::dark},
};

// Every kit test starts in the moss theme, light.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override { use({Brand::Theme::moss, Brand::Mode::light}); }
    void TearDown() override { use({Brand::Theme::moss, Brand::Mode::system}); }
};

// A kit test whose questions a test answers (Kit::FakeAlerts).
class AlertsTest : public KitTest {
protected:
    Kit::FakeAlerts alerts;
    testing_support::Installed<Kit::Alerts> withAlerts{alerts};
};

// The widget drawn at its current size over a plain background.
inline QImage render(QWidget* w, const QColor& background = Qt::white)
{
    if (w->size().isEmpty())
        w->resize(w->sizeHint());
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(background);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Colours equal within a small tolerance per channel (antialiasing, rounding).
inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A colour with alpha laid over an opaque background.
inline QColor over(const QColor& top, const QColor& background)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + background.redF() * (1 - a)),
                            float(top.greenF() * a + background.greenF() * (1 - a)),
                            float(top.blueF() * a + background.blueF() * (1 - a)));
}

inline ::testing::AssertionResult pixelIs(const QImage& image, QPoint at, const QColor& want, int tolerance = 3)
{
    const QColor got = image.pixelColor(at);
    if (near(got, want, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel at " << at.x() << "," << at.y() << " is " << got.name().toStdString()
                                         << ", want " << want.name().toStdString();
}

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool eventually(Condition condition, int ms = testing_support::kHangMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace kittest
