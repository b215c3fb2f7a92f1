#include "presentation/kit/MenuButton.h"

#include "platform/FloatingWindow.h"
#include "presentation/Brand.h"
#include "presentation/Screens.h"
#include "presentation/kit/ViewFactories.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

namespace {

DropdownList* g_current = nullptr;

// A downward chevron across the whole of its 8 by 5 bounds.
class ChevronView : public QWidget {
public:
    explicit ChevronView(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(8, 5);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Brand::mute(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal w = width(), h = height();
        p.drawPolyline(QPolygonF({QPointF(0, 0), QPointF(w / 2, h), QPointF(w, 0)}));
    }
};

// One option of a list; hover highlights it, a release inside picks it.
class Row : public QWidget, public Kit::Pressable {
public:
    Row(const QString& label, bool chosen, std::function<void()> hover, std::function<void()> click, QWidget* parent)
        : QWidget(parent)
        , onHover(std::move(hover))
        , onClick(std::move(click))
        , label(label)
        , chosen(chosen)
    {
        Kit::installAccessibility();
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

    std::function<void()> onHover;
    std::function<void()> onClick;
    bool hovered = false;
    QString label;
    bool chosen;

    QAccessible::Role accessibleRole() const override { return QAccessible::MenuItem; }
    bool accessiblePress() override
    {
        if (onClick)
            onClick();
        return true;
    }

protected:
    void enterEvent(QEnterEvent*) override
    {
        if (onHover)
            onHover();
    }
    void mouseMoveEvent(QMouseEvent*) override
    {
        if (!hovered && onHover)
            onHover();
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered)
            p.fillPath(Kit::roundedRect(QRectF(rect()), 6), Brand::accentWash());
        p.setFont(Kit::systemFont(14, chosen ? QFont::Medium : QFont::Normal));
        p.setPen(chosen ? Brand::accent() : Brand::ink());
        p.drawText(QRectF(8, 0, width() - 8 - 24, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(label, Qt::ElideRight, width() - 8 - 24));
        if (chosen) {
            const qreal x = width() - 16, m = height() / 2.0;
            p.setPen(QPen(Brand::accent(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(x - 4.5, m), QPointF(x - 1.5, m + 3), QPointF(x + 4.5, m - 3.5)}));
        }
    }
};

void fade(QWidget* w, double to, int ms, QEasingCurve::Type curve, std::function<void()> done = {})
{
    auto* a = new QPropertyAnimation(w, "windowOpacity", w);
    a->setDuration(ms);
    a->setStartValue(w->windowOpacity());
    a->setEndValue(to);
    a->setEasingCurve(curve);
    if (done)
        QObject::connect(a, &QPropertyAnimation::finished, w, std::move(done));
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// --- MenuButton -------------------------------------------------------------

MenuButton::MenuButton(std::vector<Option> options, const QString& selected, int width,
                       const std::optional<QString>& placeholder, std::function<void(const QString&)> pick,
                       QWidget* parent)
    : QWidget(parent)
    , onPick(std::move(pick))
    , title_(new BrandLabel(QString(), Brand::Role::ink, Kit::systemFont(14), BrandLabel::Lines::one, this))
    , chevron_(new ChevronView(this))
    , options_(std::move(options))
    , current_(selected)
    , placeholder_(placeholder)
    , fixedWidth_(width)
{
    Kit::installAccessibility();
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(32);
    if (width > 0)
        setFixedWidth(width);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    showCurrent();
}

QString MenuButton::shownText() const
{
    return title_->text();
}

Brand::Role MenuButton::shownRole() const
{
    return title_->role();
}

QString MenuButton::accessibleValue() const
{
    return title_->text();
}

void MenuButton::showCurrent()
{
    const auto it = std::find_if(options_.begin(), options_.end(), [&](const Option& o) { return o.value == current_; });
    if (it != options_.end()) {
        title_->setText(it->label);
        title_->setRole(Brand::Role::ink);
    } else if (placeholder_) {
        title_->setText(*placeholder_);
        title_->setRole(Brand::Role::mute);
    } else {
        title_->setText(current_);
        title_->setRole(Brand::Role::ink);
    }
    setAccessibleName(title_->text());
    updateGeometry();
    update();
}

QSize MenuButton::sizeHint() const
{
    if (fixedWidth_ > 0)
        return {fixedWidth_, 32};
    return {11 + title_->sizeHint().width() + 8 + 8 + 11, 32};
}

void MenuButton::resizeEvent(QResizeEvent*)
{
    const int chevronX = width() - 11 - 8;
    chevron_->move(chevronX, (height() - 5) / 2);
    const int titleH = title_->sizeHint().height();
    title_->setGeometry(11, (height() - titleH) / 2, std::max(0, chevronX - 8 - 11), titleH);
}

void MenuButton::paintEvent(QPaintEvent*)
{
    if (hasFocus())
        Kit::paintSurface(this, 10, Brand::panel(), Brand::accent(), 2);
    else
        Kit::paintSurface(this, 10, Brand::panel());
}

bool MenuButton::listOpen() const
{
    DropdownList* list = DropdownList::current();
    return list && list->owner() == this;
}

void MenuButton::toggleList()
{
    if (listOpen())
        DropdownList::current()->dismiss();
    else
        open();
}

bool MenuButton::accessiblePress()
{
    toggleList();
    return true;
}

void MenuButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    toggleList();
}

void MenuButton::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Space || k == Qt::Key_Down) {
        open();
        return;
    }
    e->ignore(); // to the next responder
}

void MenuButton::open()
{
    QStringList labels;
    std::optional<int> chosen;
    for (size_t i = 0; i < options_.size(); ++i) {
        labels << options_[i].label;
        if (!chosen && options_[i].value == current_)
            chosen = int(i);
    }
    QPointer<MenuButton> self = this;
    DropdownList::show(this, labels, chosen, width(), [self](int index) {
        if (self)
            self->picked(index);
    });
}

void MenuButton::picked(int index)
{
    if (index < 0 || size_t(index) >= options_.size())
        return;
    current_ = options_[size_t(index)].value;
    showCurrent();
    if (onPick)
        onPick(current_);
}

// --- DropdownList -----------------------------------------------------------

DropdownList* DropdownList::current()
{
    return g_current;
}

QPointF DropdownList::place(const QRectF& anchor, const QSizeF& list, const std::optional<QRectF>& visible)
{
    const qreal x = anchor.right() - list.width();
    qreal y = anchor.y() - 4 - list.height(); // y up: anchor.y() is its bottom edge
    if (visible && y < visible->y())
        y = anchor.y() + anchor.height() + 4;
    return {x, y};
}

DropdownList* DropdownList::show(QWidget* anchor, const QStringList& labels, std::optional<int> selected,
                                 std::optional<int> width, std::function<void(int)> onPick)
{
    if (g_current)
        g_current->dismiss();
    if (!anchor || !anchor->window() || !anchor->window()->isVisible())
        return nullptr;
    const int w = width.value_or(anchor->width());
    auto* list = new DropdownList(anchor, labels, selected, w, std::move(onPick));

    const QRectF anchorUp = Screens::fromQt(QRectF(anchor->mapToGlobal(QPoint(0, 0)), QSizeF(anchor->size())));
    std::optional<QRectF> visible;
    if (QScreen* screen = anchor->window()->screen())
        visible = Screens::fromQt(QRectF(screen->availableGeometry()));
    const QSizeF size(list->size());
    list->move(Screens::toQt(place(anchorUp, size, visible), size));

    list->setWindowOpacity(0);
    list->QWidget::show();
    list->raise();
    qApp->installEventFilter(list);
    g_current = list;
    fade(list, 1.0, 130, QEasingCurve::OutCubic);
    return list;
}

DropdownList::DropdownList(QWidget* owner, const QStringList& labels, std::optional<int> selected, int width,
                           std::function<void(int)> onPick)
    : QWidget(owner->window(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::WindowDoesNotAcceptFocus)
    , owner_(owner)
    , parentWindow_(owner->window())
    , onPick_(std::move(onPick))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    const int h = heightFor(int(labels.size()));
    setFixedSize(width, h);
    for (int i = 0; i < labels.size(); ++i) {
        QPointer<DropdownList> self = this;
        auto* row = new Row(labels[i], selected && *selected == i, [self, i] { if (self) self->highlight(i); },
                            [self, i] { if (self) self->pick(i); }, this);
        row->setGeometry(5, 5 + 30 * i, width - 10, 30);
        rows_.push_back(row);
    }
    if (selected && *selected >= 0 && *selected < rowCount())
        highlight(*selected);
    if (!platform::desktopComposites()) {
        const QPainterPath shape = Kit::roundedRect(QRectF(rect()), 10);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

DropdownList::~DropdownList()
{
    if (g_current == this)
        g_current = nullptr;
    if (qApp)
        qApp->removeEventFilter(this);
}

void DropdownList::highlight(int index)
{
    highlighted_ = index;
    for (size_t i = 0; i < rows_.size(); ++i) {
        static_cast<Row*>(rows_[i])->hovered = int(i) == index;
        rows_[i]->update();
    }
}

void DropdownList::pick(int index)
{
    auto pickFn = onPick_;
    dismiss();
    if (pickFn)
        pickFn(index);
}

void DropdownList::dismiss()
{
    qApp->removeEventFilter(this);
    if (g_current == this)
        g_current = nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (closed_)
        return;
    closed_ = true;
    fade(this, 0.0, 90, QEasingCurve::InCubic, [this] {
        hide();
        deleteLater();
    });
}

void DropdownList::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 10, Brand::panel());
}

bool DropdownList::handleKey(QKeyEvent* e)
{
    const int n = rowCount();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (highlighted_)
            pick(*highlighted_);
        else
            dismiss();
        return true;
    case Qt::Key_Escape:
        dismiss();
        return true;
    case Qt::Key_Down:
        if (n > 0)
            highlight(highlighted_ ? (*highlighted_ + 1) % n : 0);
        return true;
    case Qt::Key_Up:
        if (n > 0)
            highlight(highlighted_ ? (*highlighted_ - 1 + n) % n : n - 1);
        return true;
    default:
        dismiss();
        return false; // the key still reaches the focused control
    }
}

bool DropdownList::eventFilter(QObject* watched, QEvent* event)
{
    if (closed_)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange && qApp->applicationState() != Qt::ApplicationActive) {
        dismiss(); // a click or a switch to another program
        return false;
    }
    if (watched == parentWindow_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Close ||
                                     type == QEvent::Hide || type == QEvent::WindowDeactivate)) {
        dismiss();
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (type) {
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent*>(event));
    case QEvent::Wheel:
        if (widget->window() != this)
            dismiss();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (widget->window() == this)
            return false;
        const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
        const bool onOwner = owner_ && widget->window() == owner_->window() &&
                             owner_->rect().contains(owner_->mapFromGlobal(global).toPoint());
        dismiss();
        return onOwner; // a click on the owner only closes: it does not reopen
    }
    default:
        return false;
    }
}
