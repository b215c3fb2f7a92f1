// The two small round buttons at the foot of the settings sidebar: the
// theme (Green or Amber) and day or night.
#pragma once

#include "presentation/Brand.h"

#include <QAbstractButton>

#include <functional>

class ThemePicker : public QAbstractButton {
public:
    ThemePicker(Brand::Theme current, std::function<void(Brand::Theme)> onPick, QWidget* parent = nullptr);
    // The picker's name of a theme: "Green" for moss, "Amber" for vorp.
    static QString name(Brand::Theme theme);
    static Brand::Theme other(Brand::Theme theme);
    // Tooltip and accessibility label for the theme in force.
    void label();

    Brand::Theme current;
    std::function<void(Brand::Theme)> onPick;

protected:
    void paintEvent(QPaintEvent*) override;
};

class ModePicker : public QAbstractButton {
public:
    explicit ModePicker(std::function<void()> onFlip, QWidget* parent = nullptr);
    void label();
    std::function<void()> onFlip;

protected:
    void paintEvent(QPaintEvent*) override;
};
