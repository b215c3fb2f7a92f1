#include "firstrun/AgreementPane.h"

#include "presentation/Brand.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

const QString kAgreeText = QStringLiteral("I am 18 or older and I agree to the Terms of Use");

// The row's label area: every click inside it flips the box.
class Tap : public QWidget {
public:
    Tap(QWidget* label, std::function<void()> action, QWidget* parent)
        : QWidget(parent), action(std::move(action))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> action;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            action();
        event->accept();
    }
};

// The box as a check box for accessibility tools, with its press action.
class BoxAccessible : public QAccessibleWidget {
public:
    explicit BoxAccessible(AgreeBox* box) : QAccessibleWidget(box, QAccessible::CheckBox, kAgreeText) {}
    AgreeBox* box() const { return static_cast<AgreeBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return kAgreeText;
        if (t == QAccessible::Value)
            return box()->owner && box()->owner->isOn() ? QStringLiteral("1") : QStringLiteral("0");
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = box()->owner && box()->owner->isOn();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // The press always succeeds; it does nothing once the row is gone.
        if (name == pressAction() && box()->owner)
            box()->owner->flip();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* boxFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("AgreeBox") && object && object->isWidgetType())
        return new BoxAccessible(static_cast<AgreeBox*>(object));
    return nullptr;
}

} // namespace

// ---- AgreeBox ---------------------------------------------------------------

AgreeBox::AgreeBox(AgreeRow* row)
    : QWidget(row), owner(row)
{
    static const bool installed = [] {
        QAccessible::installFactory(boxFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedSize(18, 18);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(kAgreeText);
}

void AgreeBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Kit::roundedRect(r, 5);
    if (owner && owner->isOn()) {
        p.fillPath(shape, Brand::accent());
        // The tick, from y-up points of the design.
        const qreal h = height();
        const auto up = [h](qreal x, qreal y) { return QPointF(x, h - y); };
        QPainterPath tick;
        tick.moveTo(up(r.left() + 4.5, h / 2 + 0.5));
        tick.lineTo(up(r.left() + 7.6, 0.5 + 4.6));
        tick.lineTo(up(r.right() - 4, h - 0.5 - 4.5));
        p.setPen(QPen(Brand::bg(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else {
        p.fillPath(shape, Brand::panel());
        QColor edge = Brand::mute();
        edge.setAlphaF(0.8);
        p.setPen(QPen(edge, 1.2));
        p.drawPath(shape);
    }
    if (hasFocus()) {
        QColor ring = Brand::accent();
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Kit::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }
}

void AgreeBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && owner)
        owner->flip();
    event->accept();
}

void AgreeBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && owner) {
        owner->flip();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- AgreeRow ---------------------------------------------------------------

AgreeRow::AgreeRow(bool on, QWidget* parent)
    : QWidget(parent), box(new AgreeBox(this)), isOn_(on)
{
    auto* label = new BrandLabel(kAgreeText, Brand::Role::ink, Kit::systemFont(14, QFont::Medium), BrandLabel::Lines::one);
    QPointer<AgreeRow> self(this);
    tap = new Tap(label, [self] { if (self) self->flip(); }, this);
    tap->setAccessibleName(QString());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(box, 0, Qt::AlignVCenter);
    layout->addWidget(tap, 1, Qt::AlignVCenter);
}

void AgreeRow::setOn(bool on)
{
    if (on == isOn_)
        return;
    isOn_ = on;
    box->update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(box, changed);
    QAccessible::updateAccessibility(&event);
    onChange(on);
}

// ---- AgreementPane ----------------------------------------------------------

AgreementPane::AgreementPane(const QString& title, const QString& line, bool agreed, int viewerHeight,
                             QWidget* parent)
    : QWidget(parent)
    , viewer(new LegalViewer)
    , agree(new AgreeRow(agreed))
    , hint(Label::micro(QStringLiteral("Scroll to the end of the Terms to continue.")))
    , privacyLine(new QWidget)
    , privacyLayout_(new QHBoxLayout(privacyLine))
{
    auto* header = new QWidget;
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    headerLayout->addWidget(Label::title(title));
    headerLayout->addWidget(Label::help(line));

    privacyLayout_->setContentsMargins(0, 0, 0, 0);
    privacyLayout_->setSpacing(4);

    viewer->setFixedHeight(viewerHeight);
    viewer->setAccessibleName(QStringLiteral("Terms of Use. Scroll to the end to agree."));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addSpacing(16);
    column->addWidget(viewer);
    column->addSpacing(12);
    column->addWidget(privacyLine);
    column->addSpacing(16);
    column->addWidget(agree);
    column->addSpacing(6);
    column->addWidget(hint);

    QPointer<AgreementPane> self(this);
    viewer->onShow = [self](Agreement::Kind) { if (self) self->redrawPrivacy(); };
    viewer->onReachedEnd = [self] { if (self) self->refresh(); };
    agree->onChange = [self](bool) { if (self) self->refresh(); };

    // An earlier agreement needs no new scrolling.
    if (agreed && !viewer->reachedEnd) {
        viewer->reachedEnd = true;
        viewer->onReachedEnd();
    }
    redrawPrivacy();
    hint->setVisible(!viewer->reachedEnd);
    onChange(mayAgree());
}

void AgreementPane::refresh()
{
    hint->setVisible(!viewer->reachedEnd);
    onChange(mayAgree());
}

void AgreementPane::redrawPrivacy()
{
    while (QLayoutItem* item = privacyLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from the line at once, deleted once its click has returned
            w->deleteLater();
        }
        delete item;
    }
    const bool terms = viewer->showing == Agreement::Kind::terms;
    auto* words = new BrandLabel(terms ? QStringLiteral("How Pellix handles information is in the")
                                       : QStringLiteral("You are reading the Privacy Policy."),
                                 Brand::Role::mute, Kit::systemFont(12.5), BrandLabel::Lines::one);
    QPointer<AgreementPane> self(this);
    QAbstractButton* link =
        terms ? Buttons::link(QStringLiteral("Privacy Policy"), [self] { if (self) self->showPrivacy(); })
              : Buttons::link(QStringLiteral("Back to the Terms of Use"), [self] { if (self) self->showTerms(); });
    link->setFont(Kit::systemFont(12.5, QFont::DemiBold));
    link->setAccessibleName(terms ? QStringLiteral("Open the Privacy Policy") : QStringLiteral("Back to the Terms of Use"));
    words->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    privacyLayout_->addWidget(words, 0, Qt::AlignBaseline);
    privacyLayout_->addWidget(link, 0, Qt::AlignBaseline);
    privacyLayout_->addStretch(1);
}
