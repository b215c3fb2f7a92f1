#include "settings_window/SettingsPickers.h"

#include "presentation/kit/Kit.h"
#include "settings_window/SettingsWindow.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

void ring(QPainter& painter, const QRectF& bounds, bool hovering)
{
    painter.setPen(QPen(hovering ? Brand::ink() : Brand::line(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(bounds.adjusted(1.5, 1.5, -1.5, -1.5));
}

} // namespace

ThemePicker::ThemePicker(Brand::Theme theme, std::function<void(Brand::Theme)> pick, QWidget* parent)
    : QAbstractButton(parent), current(theme), onPick(std::move(pick))
{
    setFixedSize(26, 26);
    setAttribute(Qt::WA_Hover);
    Kit::followKeyboardAccess(this);
    Kit::pointWhileEnabled(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPick)
            onPick(other(current));
    });
    label();
}

QString ThemePicker::name(Brand::Theme theme)
{
    return theme == Brand::Theme::vorp ? QStringLiteral("Amber") : QStringLiteral("Green");
}

Brand::Theme ThemePicker::other(Brand::Theme theme)
{
    return theme == Brand::Theme::vorp ? Brand::Theme::moss : Brand::Theme::vorp;
}

void ThemePicker::label()
{
    setToolTip(QStringLiteral("Switch to the ") + name(other(current)).toLower() + QStringLiteral(" theme"));
    setAccessibleName(QStringLiteral("Theme: ") + name(current) + QStringLiteral(". Switch to ")
                      + name(other(current)));
}

void ThemePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::resolve(Brand::Role::accent, current, Brand::isNight(), Brand::increaseContrast()));
    painter.drawEllipse(QRectF(rect()).adjusted(6, 6, -6, -6));
    ring(painter, rect(), underMouse());
}

ModePicker::ModePicker(std::function<void()> flip, QWidget* parent) : QAbstractButton(parent), onFlip(std::move(flip))
{
    setFixedSize(26, 26);
    setAttribute(Qt::WA_Hover);
    Kit::followKeyboardAccess(this);
    Kit::pointWhileEnabled(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onFlip)
            onFlip();
    });
    label();
}

void ModePicker::label()
{
    const bool night = Brand::isNight();
    setToolTip(night ? QStringLiteral("Night. Click for day") : QStringLiteral("Day. Click for night"));
    setAccessibleName(night ? QStringLiteral("Night mode. Switch to day") : QStringLiteral("Day mode. Switch to night"));
}

void ModePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage glyph = Kit::tintedSymbol(Brand::isNight() ? QStringLiteral("moon.fill") : QStringLiteral("sun.max.fill"),
                                           12, underMouse() ? Brand::ink() : Brand::mute());
    if (!glyph.isNull())
        painter.drawImage(QRectF((width() - 12) / 2.0, (height() - 12) / 2.0, 12, 12), glyph);
    ring(painter, rect(), underMouse());
}

// ---- The window's side ------------------------------------------------------

void SettingsWindow::applyTheme(Brand::Theme theme)
{
    if (theme == Brand::theme)
        return;
    Brand::theme = theme;
    settings.theme = Brand::themeSetting(theme);
    commit();
    repaintEverything();
    if (themePicker) {
        themePicker->current = theme;
        themePicker->label();
        themePicker->update();
    }
}

void SettingsWindow::flipMode()
{
    const bool night = Brand::isNight();
    Brand::apply(night ? Brand::Mode::light : Brand::Mode::dark);
    settings.mode = night ? QStringLiteral("day") : QStringLiteral("night");
    commit();
    repaintEverything();
    if (modePicker) {
        modePicker->label();
        modePicker->update();
    }
}

void SettingsWindow::repaintEverything()
{
    const int at = scroll->verticalScrollBar()->value();
    // The window's background is a palette colour: taken again for the new look.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::bg());
    setPalette(palette);
    show(current);
    content->parentWidget()->adjustSize();
    scroll->verticalScrollBar()->setValue(at);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->update();
        for (QWidget* child : window->findChildren<QWidget*>())
            child->update();
    }
}
