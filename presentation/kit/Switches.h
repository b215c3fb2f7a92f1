// The kit's on/off switch, the settings row built around it, and the thin
// scroller of the program's scroll views.
//
// BrandSwitch toggles at once on a press (no dragging), on Return, Space or
// the keypad's Enter without Control, Alt or Super, and on the accessibility
// press, and reports the new state through onChange. Setting the state from
// code reports nothing. A SwitchRow marked recommended asks before it lets
// its setting go off (RecommendedOff in ViewFactories.h).
#pragma once

#include "presentation/kit/Kit.h"

#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <optional>

class BrandSwitch : public QWidget, public Kit::Pressable {
public:
    BrandSwitch(bool on, std::function<void(bool)> onChange, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    // Shows a state without reporting it; call describe() for the value read
    // by accessibility tools.
    void setOn(bool on);
    void describe();
    std::function<void(bool)> onChange;

    static constexpr qreal trackW = 38;
    static constexpr qreal trackH = 22;
    static constexpr qreal inset = 3.5;
    // The knob's square in the switch's own y-down pixels.
    static QRectF knobRect(bool on);

    QSize sizeHint() const override { return {38, 22}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleValue() const override { return described_; }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void toggle();
    bool on_;
    QString described_;
};

class SwitchRow : public QWidget {
public:
    // `recommended`, when given, is the loss text of the question asked before
    // the setting goes off; `badgeOnly` shows the "Recommended" badge without
    // asking. A row without help shows its title line alone.
    SwitchRow(const QString& title, const std::optional<QString>& help, bool on,
              const std::optional<QString>& recommended, bool badgeOnly, std::function<void(bool)> onChange,
              QWidget* parent = nullptr);

    BrandSwitch* toggle() const { return toggle_; }
    QWidget* badge() const { return badge_; }
    std::function<void(bool)> onChange;

private:
    void changed(bool on);
    BrandSwitch* toggle_;
    QWidget* badge_ = nullptr;
    QString title_;
    std::optional<QString> recommended_;
    bool badgeOnly_;
};

// A scroller 11 pixels thick that draws only its knob: a capsule in the mute
// colour at 38 %, inset 3.5 across and 2 along, with no track behind it.
// Scroll views install it with setVerticalScrollBar(new BrandScroller).
class BrandScroller : public QScrollBar {
public:
    explicit BrandScroller(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

    static constexpr int thickness = 11;
    // The drawn capsule for the knob's rectangle, or none when nothing is left.
    static std::optional<QRectF> knobShape(const QRectF& knob, Qt::Orientation orientation);
    static QColor knobColour();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
