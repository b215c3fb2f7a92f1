#include "actions/ChoiceView.h"

#include "presentation/Brand.h"
#include "presentation/HUD.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

#include <array>

namespace ChoiceColours {

namespace {
QColor pick(std::array<int, 3> moss, std::array<int, 3> vorp)
{
    const auto& c = Brand::theme == Brand::Theme::vorp ? vorp : moss;
    return QColor(c[0], c[1], c[2]);
}
} // namespace

QColor border() { return pick({36, 48, 41}, {38, 42, 46}); }
QColor strip() { return pick({95, 195, 140}, {242, 185, 51}); }
QColor darkInk() { return pick({13, 19, 16}, {20, 18, 14}); }
QColor lightText() { return pick({228, 235, 229}, {237, 234, 227}); }
QColor detail() { return pick({126, 143, 132}, {139, 142, 136}); }
QColor hover() { return pick({31, 41, 35}, {34, 38, 43}); }

} // namespace ChoiceColours

namespace {

QFont sized(int pixels, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A one-line label that cuts its text at the tail with an ellipsis.
class TailLabel final : public QLabel {
public:
    TailLabel(const QString& text, const QFont& f, const QColor& colour, QWidget* parent)
        : QLabel(text, parent)
    {
        setFont(f);
        setColour(this, QPalette::WindowText, colour);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

// ---- ChoiceField ----------------------------------------------------------

void ChoiceField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onEscape)
            onEscape();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ChoiceField::mousePressEvent(QMouseEvent* event)
{
    // The panel never takes the keyboard on its own; a click into its field
    // is the user asking to type.
    // The native window's hint changes in place, without hiding the panel.
    if (QWindow* handle = window()->windowHandle()) {
        if (handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
            handle->setFlags(handle->flags() & ~Qt::WindowDoesNotAcceptFocus);
        handle->requestActivate();
    }
    setFocus(Qt::MouseFocusReason);
    QLineEdit::mousePressEvent(event);
}

// ---- NumberBadge ----------------------------------------------------------

NumberBadge::NumberBadge(int n, QWidget* parent) : QWidget(parent), number(n)
{
    setFixedSize(22, 22);
}

void NumberBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ChoiceColours::strip());
    p.drawEllipse(rect());
    p.setPen(ChoiceColours::darkInk());
    p.setFont(sized(12, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, QString::number(number));
}

// ---- Hoverable ------------------------------------------------------------

Hoverable::Hoverable(std::function<void()> a, QWidget* parent) : QWidget(parent), action(std::move(a))
{
    setCursor(Qt::PointingHandCursor);
    Kit::installAccessibility();
}

bool Hoverable::accessiblePress()
{
    if (action)
        action();
    return true;
}

void Hoverable::enterEvent(QEnterEvent*)
{
    hovering = true;
    update();
}

void Hoverable::leaveEvent(QEvent*)
{
    hovering = false;
    update();
}

void Hoverable::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

// ---- HoverButton ----------------------------------------------------------

HoverButton::HoverButton(QColor t, std::function<void()> a, QWidget* parent)
    : Hoverable(std::move(a), parent), tint(t)
{
    setFixedSize(18, 18);
    setAccessibleName(QStringLiteral("Cancel"));
}

void HoverButton::paintEvent(QPaintEvent*)
{
    // The "xmark" symbol: two bold strokes, 10 points across, centred.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hovering ? ChoiceColours::lightText() : tint, 2.0, Qt::SolidLine, Qt::RoundCap));
    const QRectF box(QPointF(0, 0), QSizeF(7, 7));
    const QRectF mark = box.translated(rect().center() - box.center() + QPointF(0.5, 0.5));
    p.drawLine(mark.topLeft(), mark.bottomRight());
    p.drawLine(mark.topRight(), mark.bottomLeft());
}

void HoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()) && action)
        action();
}

// ---- ChoiceRow ------------------------------------------------------------

ChoiceRow::ChoiceRow(int number, const QString& title, const QString& detail, QWidget* accessory,
                     std::function<void()> a, QWidget* parent)
    : Hoverable(std::move(a), parent), title_(title)
{
    setAccessibleName(QStringLiteral("%1. %2").arg(number).arg(title));
    setMouseTracking(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(new NumberBadge(number, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* titleLabel = new TailLabel(title, sized(13, QFont::DemiBold), ChoiceColours::lightText(), this);
    column->addWidget(titleLabel);
    if (accessory) {
        column->addSpacing(2); // 5 points in all after the title
        accessory->setParent(this);
        accessory->setFixedHeight(28);
        column->addWidget(accessory);
        column->addSpacing(2);
    }
    column->addWidget(new TailLabel(detail, sized(12, QFont::Normal), ChoiceColours::detail(), this));
    row->addLayout(column, 1);
}

QString ChoiceRow::title() const
{
    return title_;
}

void ChoiceRow::paintEvent(QPaintEvent*)
{
    if (!hovering)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ChoiceColours::hover());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ChoiceRow::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at))
        return;
    // A click on the field, or on the box around it, belongs to the field.
    if (QWidget* hit = childAt(at)) {
        if (qobject_cast<QLineEdit*>(hit))
            return;
        for (QObject* child : hit->children())
            if (qobject_cast<QLineEdit*>(child))
                return;
    }
    if (action)
        action();
}

// ---- ChoiceView -----------------------------------------------------------

namespace {

// The header strip and the field's box: a rounded fill of one colour.
class Fill final : public QWidget {
public:
    Fill(std::function<QColor()> colour, double radius, QWidget* parent)
        : QWidget(parent), colour_(std::move(colour)), radius_(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_());
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    std::function<QColor()> colour_;
    double radius_;
};

QString withoutFullStop(const QString& label)
{
    return label.endsWith(QLatin1Char('.')) ? label.chopped(1) : label;
}

} // namespace

ChoiceView::ChoiceView(const QList<Suggest::Choice>& choices, const QString& words, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(380);
    setAccessibleName(QStringLiteral("Did you mean"));
    setAttribute(Qt::WA_TranslucentBackground);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 10);
    stack->setSpacing(2);

    auto* header = new Fill([] { return ChoiceColours::strip(); }, 20, this);
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 0, 12, 0);
    headerRow->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Did you mean…"), header);
    title->setFont(sized(13, QFont::DemiBold));
    setColour(title, QPalette::WindowText, ChoiceColours::darkInk());
    QColor hintInk = ChoiceColours::darkInk();
    hintInk.setAlphaF(0.72);
    auto* hint = new QLabel(QStringLiteral("Say a number"), header);
    hint->setFont(sized(12, QFont::Medium));
    setColour(hint, QPalette::WindowText, hintInk);
    hint->setFixedWidth(hint->sizeHint().width() + 4);
    closeButton = new HoverButton(ChoiceColours::darkInk(), [this] { if (onCancel) onCancel(); }, header);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(hint);
    headerRow->addSpacing(10 - headerRow->spacing());
    headerRow->addWidget(closeButton);
    stack->addWidget(header);
    stack->addSpacing(10);

    auto addRow = [&](ChoiceRow* row) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(10, 0, 10, 0);
        line->addWidget(row);
        stack->addLayout(line);
        rows << row;
    };
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const int index = static_cast<int>(i);
        addRow(new ChoiceRow(index + 1, withoutFullStop(choices[i].label), choices[i].detail, nullptr,
                             [this, index] { if (onPick) onPick(index); }, this));
    }

    auto* box = new Fill([] { return ChoiceColours::hover(); }, 8, this);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 0, 8, 0);
    field = new ChoiceField(words, box);
    field->setFont(sized(13, QFont::Normal));
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = field->palette();
    fieldPalette.setColor(QPalette::Text, ChoiceColours::lightText());
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(fieldPalette);
    field->setCursorPosition(0);
    boxRow->addWidget(field);
    addRow(new ChoiceRow(static_cast<int>(choices.size()) + 1, QStringLiteral("Type my words instead"),
                         QStringLiteral("Click to change them, then press Return"), box,
                         [this] { if (onTypeIt) onTypeIt(); }, this));
}

void ChoiceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ChoiceColours::border(), 1));
    p.setBrush(HUD::Palette::panel());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
