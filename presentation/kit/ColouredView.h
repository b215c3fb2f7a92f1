// ColouredView: a plain fill whose colour is asked of a function at every
// paint, so it follows the appearance and the theme (the sidebar button's
// selection pill, the idle prompt's background, the bands of the windows).
// It handles no mouse event itself: the views inside it take their own
// presses and wheel turns, and one on the bare fill goes on to its parent.
// It takes no keyboard focus and says nothing to accessibility; its maker
// places it and may round its corners.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class ColouredView : public QWidget {
public:
    explicit ColouredView(std::function<QColor()> colour, QWidget* parent = nullptr);

    std::function<QColor()> colour;

    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal radius_ = 0;
};
