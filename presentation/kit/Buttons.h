// The kit's buttons.
//
// FilledButton: a window's primary action, a rounded button in the accent
// colour. OutlineButton: a secondary action, a panel-coloured button with a
// line border. TextButton: a borderless text button for links and quiet
// actions (its makers choose font and tint, ViewFactories.h). IconChip: a
// small capsule with one glyph (edit, delete, try), with a hover look and a
// switched-on look.
//
// All four are QAbstractButtons: a click ends inside them, Space on the
// focused button, or the accessibility press emits clicked() and runs the
// action given at construction. A click acts at once even in a window that
// is not active. The pointing hand shows over an enabled text, outline or
// filled button and over every icon chip. They take keyboard focus by Tab
// only while Kit::fullKeyboardAccess() is on. Colours come from Brand at
// every paint.
#pragma once

#include "presentation/Brand.h"

#include <QAbstractButton>

#include <functional>

// What the text, outline and filled buttons share: title, action, keyboard
// focus rule and the pointing hand while enabled.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    KitButton(const QString& title, std::function<void()> action, QWidget* parent);

protected:
    // The title's own width: its text and a little air.
    int ownWidth() const;
    void changeEvent(QEvent*) override;
};

class TextButton : public KitButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& title, std::function<void()> action = {}, QWidget* parent = nullptr);

    // The colour of the title.
    void setTint(Brand::Role role);
    Brand::Role tint() const { return tint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Brand::Role tint_ = Brand::Role::ink;
};

class OutlineButton : public KitButton {
    Q_OBJECT
public:
    explicit OutlineButton(const QString& title, std::function<void()> action = {}, QWidget* parent = nullptr);

    // The size asked for when the title alone needs `ownWidth`: 22 wider, 28 high.
    static QSize hintFor(int ownWidth);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

class FilledButton : public KitButton {
    Q_OBJECT
public:
    explicit FilledButton(const QString& title, std::function<void()> action = {}, QWidget* parent = nullptr);

    // The size asked for when the title alone needs `ownWidth`: 30 wider, 32 high.
    static QSize hintFor(int ownWidth);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The fill: the accent colour, at 40 % when disabled.
    static QColor fillFor(bool enabled);

protected:
    void paintEvent(QPaintEvent*) override;
};

class IconChip : public QAbstractButton {
    Q_OBJECT
public:
    // A 30 by 22 chip showing `symbol` (Kit::symbol) at `size` points; `label`
    // is its tooltip and accessible name.
    IconChip(const QString& symbol, const QString& label, std::function<void()> action = {},
             QFont::Weight weight = QFont::Normal, qreal size = 12, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    QFont::Weight weight() const { return weight_; }
    qreal pointSize() const { return pointSize_; }

    // The switched-on look; the owner sets it (it repaints).
    bool active() const { return active_; }
    void setActive(bool on);
    bool hovering() const { return hovering_; }

    // The colour of the capsule and the glyph in a state; whether the capsule
    // is filled (active) or stroked.
    static QColor glyphColour(bool active, bool hovering);

    QSize sizeHint() const override { return {30, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString symbol_;
    bool active_ = false;
    bool hovering_ = false;
    QFont::Weight weight_;
    qreal pointSize_;
};
