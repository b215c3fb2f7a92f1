// The kit's layout pieces: a row with content on the left and a control on
// the right (SideBySide), rounded cards around a stack (Card), a small
// bordered box (BorderedBox), an accent capsule label (Badge), a word with a
// remove mark (Chip), and a container that wraps its children in rows like
// words in a line (FlowView). Colours come from Brand at every paint.
#pragma once

#include "presentation/kit/Buttons.h"
#include "presentation/kit/KitStack.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <vector>

class BrandLabel;
class QHBoxLayout;

// The right view keeps its own width, the left one takes the rest; both are
// centred vertically inside the insets (so unequal top and bottom insets move
// the centre by half their difference). The row is as tall as its content.
class SideBySide : public QWidget {
public:
    SideBySide(QWidget* left, QWidget* right, const QMargins& insets, int spacing, QWidget* parent = nullptr);

    QWidget* left() const { return left_; }
    QWidget* right() const { return right_; }

private:
    QWidget* left_;
    QWidget* right_;
};

class Card : public QWidget {
public:
    // padded: 15 around the content and the caller's spacing between rows;
    // list: rows edge to edge, 1 apart, with the line colour between them.
    enum class Style { padded, list };

    explicit Card(Style style, int spacing = 0, QWidget* parent = nullptr);

    // Appends a row spanning the content width; returns the card.
    Card* add(QWidget* view);
    Style style() const { return style_; }
    KitStack* stack() const { return stack_; }
    // The card's own fill: line for a list card (the hairlines between rows),
    // panel for a padded one.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    KitStack* stack_;
    Style style_;
    QWidget* rim_; // the rounded corners and border, drawn over the rows
};

// A rounded box (radius 10) in the panel colour with a line border; the owner
// gives it its content.
class BorderedBox : public QWidget {
public:
    explicit BorderedBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A short accent label in a capsule ("Recommended").
class Badge : public QWidget {
public:
    explicit Badge(const QString& text, QWidget* parent = nullptr);

    BrandLabel* label() const { return label_; }
    // A capsule at any height: half the height.
    static qreal radiusFor(qreal height) { return height / 2; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BrandLabel* label_;
};

// A word in a 26-point capsule with a remove mark; the mark calls onRemove.
class Chip : public QWidget {
public:
    Chip(const QString& word, std::function<void()> onRemove, QWidget* parent = nullptr);

    const QString& word() const { return word_; }
    TextButton* removeMark() const { return mark_; }
    std::function<void()> onRemove;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString word_;
    TextButton* mark_;
};

// Children are laid out in their creation order in rows that wrap at the
// view's width, 7 apart each way, top-aligned; the view is as tall as the
// rows. Add children by giving them the view as parent (or addView).
class FlowView : public QWidget {
public:
    explicit FlowView(QWidget* parent = nullptr);

    void addView(QWidget* view);

    struct Flow {
        std::vector<QRect> frames;
        int height = 0;
    };
    // The flow of items of these sizes in a width: a new row starts when an
    // item would pass the right edge, except for the first item of a row,
    // which stays even when it alone is wider.
    static Flow flow(const std::vector<QSize>& sizes, int width, int hGap = 7, int vGap = 7);

    static constexpr int hGap = 7;
    static constexpr int vGap = 7;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<QWidget*> items() const;
    void relayout();
    int lastHeight_ = 0;
};
