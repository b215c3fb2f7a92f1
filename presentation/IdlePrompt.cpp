#include "presentation/IdlePrompt.h"

#include "platform/FloatingWindow.h"
#include "presentation/Brand.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

IdlePrompt* g_current = nullptr;

QFont systemFont(qreal size)
{
    QFont f;
    f.setPixelSize(int(std::lround(size)));
    return f;
}

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The kit's outline and filled buttons, as style sheets over push buttons.
// They never take the focus, so the window underneath keeps it.
QPushButton* button(const QString& title, bool filled, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(systemFont(12.5));
    const QString look = filled ? QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:7px;"
                                                 "padding:5px 12px;font-weight:600;}")
                                      .arg(rgba(Brand::accent()), rgba(Brand::accentInk()))
                                : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                                 "border-radius:7px;padding:4px 12px;}")
                                      .arg(rgba(Brand::ink()), rgba(Brand::line()));
    b->setStyleSheet(look);
    return b;
}

} // namespace

IdlePrompt* IdlePrompt::current()
{
    return g_current;
}

QString IdlePrompt::countdownText(double secondsLeft)
{
    const double whole = std::max(0.0, std::ceil(secondsLeft));
    return QStringLiteral("Stopping in %1s").arg(qint64(whole));
}

std::optional<QPointF> IdlePrompt::place(const QSizeF& size, const std::vector<Screens::Area>& screens,
                                         const QPointF& pointer)
{
    if (screens.empty())
        return std::nullopt;
    const Screens::Area* screen = &screens.front();
    for (const Screens::Area& s : screens) {
        if (s.frame.contains(pointer)) {
            screen = &s;
            break;
        }
    }
    const QRectF& v = screen->visible;
    return QPointF(v.center().x() - size.width() / 2, v.top() + 28); // y up: top() is the lower edge
}

IdlePrompt* IdlePrompt::show(double seconds, std::function<void()> keep, std::function<void()> stop)
{
    if (g_current)
        g_current->dismiss();
    auto* prompt = new IdlePrompt(seconds, std::move(keep), std::move(stop));
    g_current = prompt;
    prompt->fadeIn();
    return prompt;
}

IdlePrompt::IdlePrompt(double seconds, std::function<void()> keep, std::function<void()> stop)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , onKeep_(std::move(keep))
    , onStop_(std::move(stop))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Still there?"));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 18, 22, 16);
    stack->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Still there?"), this);
    title->setFont(Brand::display(16.5, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(Brand::ink())));
    stack->addWidget(title);

    auto* body = new QLabel(QStringLiteral("Pellix is still listening. Keep talking, or stop for now."), this);
    body->setFont(systemFont(12.5));
    body->setWordWrap(true);
    body->setMaximumWidth(336);
    body->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(Brand::mute())));
    stack->addWidget(body);
    stack->addSpacing(8); // 16 after the body text

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    countdown_ = new QLabel(this);
    countdown_->setFont(Brand::figures(12.5, QFont::Normal));
    countdown_->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(Brand::mute())));
    row->addWidget(countdown_);
    row->addStretch(1);
    stop_ = button(QStringLiteral("Stop"), false, this);
    keep_ = button(QStringLiteral("Keep listening"), true, this);
    row->addWidget(stop_);
    row->addWidget(keep_);
    stack->addLayout(row);

    connect(keep_, &QPushButton::clicked, this, [this] {
        auto run = onKeep_;
        dismiss();
        if (run)
            run();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        auto run = onStop_;
        dismiss();
        if (run)
            run();
    });

    auto& clock = platform::Scheduler::shared();
    deadline_ = clock.uptime() + seconds;
    setFixedWidth(380);
    adjustSize();
    platform::floatOnEveryWorkspace(this);
    // Without a compositor the clear corners would show black: cut the window to the card.
    if (!platform::desktopComposites()) {
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 16, 16);
        setMask(QRegion(card.toFillPolygon().toPolygon()));
    }

    const QSizeF size = this->size();
    const QPointF pointer = Screens::fromQt(QRectF(QCursor::pos(), QSizeF(0, 0))).topLeft();
    if (const auto origin = place(size, Screens::all(), pointer))
        move(Screens::toQt(*origin, size));

    refresh();
    timer_ = clock.every(0.5, [this] { refresh(); });
}

IdlePrompt::~IdlePrompt()
{
    if (timer_)
        timer_->cancel();
    if (g_current == this)
        g_current = nullptr;
}

void IdlePrompt::refresh()
{
    countdown_->setText(countdownText(deadline_ - platform::Scheduler::shared().uptime()));
}

void IdlePrompt::fadeIn()
{
    setWindowOpacity(0);
    QWidget::show();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void IdlePrompt::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (timer_)
        timer_->cancel();
    timer_.reset();
    if (g_current == this)
        g_current = nullptr;
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(150);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void IdlePrompt::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, Brand::panel());
    p.setPen(QPen(Brand::line(), 1));
    p.drawPath(card);
}
