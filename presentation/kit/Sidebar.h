// Small views of the kit: a sidebar entry on a selection pill
// (SidebarButton), a chevron that turns over when its row opens
// (ChevronGlyph), a soft accent glow behind large figures (GlowView) and a
// thin rounded progress bar (ProgressLine).
#pragma once

#include "presentation/kit/ColouredView.h"
#include "presentation/kit/Kit.h"

#include <QWidget>

#include <functional>

class BrandLabel;
class QVariantAnimation;

// One entry of a window's sidebar. Unlike the kit's buttons it does not act
// on the click that activates its window. Tab reaches it only with full
// keyboard access; the activation keys and the accessibility press run its
// action.
class SidebarButton : public QWidget, public Kit::Pressable {
public:
    SidebarButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    BrandLabel* label() const { return label_; }
    ColouredView* pill() const { return pill_; }
    std::function<void()> action;

    bool selected() const { return selected_; }
    void setSelected(bool on);

    // The focus ring's shape: the pill's own (8 in at the sides, 1 at top and bottom, radius 7).
    static QRectF pillRect(const QRectF& bounds);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleValue() const override { return selected_ ? QStringLiteral("selected") : QString(); }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void refresh();
    BrandLabel* label_;
    ColouredView* pill_;
    bool selected_ = false;
    // The ring shows for focus the keyboard moved here, not for the focus a
    // window hands its first entry when it opens.
    bool ringShown_ = false;
};

// A 12 by 12 chevron pointing down when closed and up when open, in the
// accent colour when open and mute when closed, turning over in 0.2 s.
class ChevronGlyph : public QWidget {
public:
    explicit ChevronGlyph(QWidget* parent = nullptr);

    bool open() const { return open_; }
    void setOpen(bool open, bool animated);
    // The turn drawn now, 0 (closed) to π (open).
    qreal angle() const { return angle_; }
    bool turning() const;
    QColor tint() const;

    // The V in the glyph's own y-up 12 by 12 square.
    static QPolygonF path();

    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool open_ = false;
    qreal angle_ = 0;
    QVariantAnimation* turn_ = nullptr;
};

// A radial accent glow (alpha 0.2 fading to 0 over 320) centred 120 right of
// the left edge and 70 above the top edge; its owner places it behind a card.
class GlowView : public QWidget {
public:
    explicit GlowView(QWidget* parent = nullptr);
    static QPointF centre() { return {120, -70}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A 6-high rounded track with an accent bar for a fraction from 0 to 1; a
// small positive fraction shows at least a round dot as wide as the bar is high.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(qreal fraction, QWidget* parent = nullptr);

    qreal fraction() const { return fraction_; }
    // The accent bar's width in a track `width` by `height`; 0 for none.
    static qreal barWidth(qreal fraction, qreal width, qreal height);

    QSize sizeHint() const override { return {100, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal fraction_;
};
