// PaddedField: the kit's one-line text input, 32 high, a rounded panel whose
// border turns to the accent colour while the user types in it. Text and
// placeholder sit 9 in from both sides and centred vertically; a prefix word
// (shown, not part of the value) can stand at the left edge, and typed text
// then starts after it.
#pragma once

#include <QLineEdit>
#include <QRectF>

class BrandLabel;

// Where a field draws, edits and selects its text inside a rectangle.
struct PaddedCell {
    // Extra room before the text on top of the fixed inset (after a prefix).
    qreal leading = 0;
    static constexpr qreal inset = 9;

    // The rectangle inset by 9 left and right, moved right by `leading`, and
    // as high as the text, centred (rounded to whole points); unchanged when
    // it is not finite or too narrow (width ≤ leading + 19) or empty.
    QRectF adjust(const QRectF& rect, qreal textHeight) const;
};

class PaddedField : public QLineEdit {
public:
    explicit PaddedField(const QString& placeholder, QWidget* parent = nullptr);

    // A prefix word 11 from the leading edge; typed text starts 4 after it.
    void setPrefix(const QString& text);
    BrandLabel* prefix() const { return prefix_; }
    const PaddedCell& cell() const { return cell_; }

    // Whether the user is typing in it (the border shows the accent).
    bool editing() const { return hasFocus(); }
    QColor borderColour() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void place();
    PaddedCell cell_;
    BrandLabel* prefix_ = nullptr;
};
