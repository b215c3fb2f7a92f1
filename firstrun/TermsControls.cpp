#include "firstrun/TermsControls.h"

#include "presentation/Brand.h"

#include <QFontDatabase>
#include <QPainter>

namespace TermsControls {

namespace {

// A label whose colour is asked of a function; one line cut off at the end,
// or wrapping at words.
class Label : public QLabel {
public:
    Label(const QString& text, const QFont& font, std::function<QColor()> colour, bool wraps)
        : QLabel(text), colour_(std::move(colour)), wraps_(wraps)
    {
        setFont(font);
        setWordWrap(wraps);
        setTextFormat(Qt::PlainText);
        if (!wraps)
            setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        if (wraps_)
            return QLabel::sizeHint();
        const QFontMetrics m(font());
        return {m.horizontalAdvance(text()) + 1, m.height()};
    }
    QSize minimumSizeHint() const override { return wraps_ ? QLabel::minimumSizeHint() : QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (wraps_) {
            QPalette p = palette();
            if (p.color(QPalette::WindowText) != colour_()) {
                p.setColor(QPalette::WindowText, colour_());
                setPalette(p);
            }
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(colour_());
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    std::function<QColor()> colour_;
    bool wraps_;
};

class TextButton : public QAbstractButton {
public:
    TextButton(const QString& title, std::function<QColor()> tint, std::function<void()> action)
        : tint_(std::move(tint))
    {
        setText(title);
        setFont(systemFont(12.5));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { if (action) action(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(text()) + 4, m.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor c = tint_();
        if (!isEnabled())
            c.setAlphaF(0.4);
        p.setPen(isDown() ? c.darker(130) : c);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    std::function<QColor()> tint_;
};

class FilledButton : public QAbstractButton {
public:
    FilledButton(const QString& title, std::function<void()> action)
    {
        setText(title);
        setFont(systemFont(12.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { if (action) action(); });
    }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 30, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fillColour = Brand::accent();
        if (!isEnabled())
            fillColour.setAlphaF(0.4);
        else if (isDown())
            fillColour = fillColour.darker(115);
        p.fillPath(roundedRect(QRectF(rect()), 12), fillColour);
        p.setPen(Brand::accentInk());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class Fill : public QWidget {
public:
    explicit Fill(std::function<QColor()> colour) : colour_(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_()); }

private:
    std::function<QColor()> colour_;
};

} // namespace

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(weight);
    return f;
}

QLabel* title(const QString& text)
{
    return new Label(text, Brand::display(21, QFont::DemiBold), Brand::ink, false);
}

QLabel* help(const QString& text)
{
    return new Label(text, systemFont(12.5), Brand::mute, true);
}

QLabel* micro(const QString& text)
{
    return new Label(text, systemFont(11.5), Brand::mute, true);
}

QLabel* line(const QString& text, const QFont& font, std::function<QColor()> colour)
{
    return new Label(text, font, std::move(colour), false);
}

QAbstractButton* link(const QString& title, std::function<void()> action)
{
    return new TextButton(title, Brand::accent, std::move(action));
}

QAbstractButton* quiet(const QString& title, std::function<void()> action)
{
    return new TextButton(title, Brand::mute, std::move(action));
}

QAbstractButton* primary(const QString& title, std::function<void()> action)
{
    return new FilledButton(title, std::move(action));
}

QWidget* fill(std::function<QColor()> colour)
{
    return new Fill(std::move(colour));
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace TermsControls
