#include "presentation/kit/NoticeCard.h"

#include "platform/FloatingWindow.h"
#include "presentation/Brand.h"
#include "presentation/Screens.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <vector>

namespace {

std::shared_ptr<NoticeCard> g_current;
NoticeCard::MonitorMaker g_monitorMaker;
std::vector<std::weak_ptr<std::function<void()>>> g_watchers;

void tellWatchers()
{
    // A watcher may add or drop watches: go through a copy.
    const auto watchers = g_watchers;
    for (const auto& weak : watchers)
        if (const auto changed = weak.lock())
            (*changed)();
}

constexpr int kWidth = 320;

BrandLabel* wrapping(const QString& text, Brand::Role role, const QFont& font)
{
    return new BrandLabel(text, role, font, BrandLabel::Lines::wrap);
}

} // namespace

// --- CardView ---------------------------------------------------------------

NoticeCard::CardView::CardView(const Content& content, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(kWidth);
    setAccessibleName(content.title);

    auto* stack = new KitStack(4, this);
    stack->setInsets(QMargins(18, 16, 40, 16));
    auto* title = wrapping(content.title, Brand::Role::ink, Kit::systemFont(14, QFont::DemiBold));
    auto* body = wrapping(content.body, Brand::Role::mute, Kit::systemFont(13));
    stack->add(title);
    stack->add(body);
    if (content.action) {
        stack->setSpacingAfter(body, 12);
        action_ = new FilledButton(*content.action, [this] {
            if (onAction)
                onAction();
        });
        stack->add(action_);
    }
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(stack);

    close_ = Buttons::quiet(QStringLiteral("\u2715"), [this] {
        if (onClose)
            onClose();
    });
    close_->setParent(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->resize(close_->sizeHint());
    close_->move(kWidth - 12 - close_->width(), 10);
    close_->raise();
}

void NoticeCard::CardView::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 14, Brand::panel());
}

// --- NoticeCard -------------------------------------------------------------

NoticeCard* NoticeCard::current()
{
    return g_current.get();
}

std::optional<QRectF> NoticeCard::currentFrame()
{
    if (!g_current || !g_current->panel_)
        return std::nullopt;
    return g_current->resting_;
}

std::shared_ptr<void> NoticeCard::watch(std::function<void()> changed)
{
    auto token = std::make_shared<std::function<void()>>(std::move(changed));
    std::erase_if(g_watchers, [](const auto& weak) { return weak.expired(); });
    g_watchers.push_back(token);
    return token;
}

void NoticeCard::setMonitorMaker(MonitorMaker maker)
{
    g_monitorMaker = std::move(maker);
}

QString NoticeCard::excerpt(const QString& words, int most)
{
    if (words.size() <= most)
        return words;
    int cut = most;
    if (words.at(cut - 1).isHighSurrogate())
        --cut;
    return words.left(cut).trimmed() + QStringLiteral("…");
}

QPointF NoticeCard::place(const QSizeF& size, const QRectF& visible, const std::optional<Focused>& focused)
{
    // y up: visible.y() is the lower edge.
    const double w = size.width(), h = size.height();
    const double right = visible.x() + visible.width() - w - 24, left = visible.x() + 24;
    const double low = visible.y() + 96, high = visible.y() + visible.height() - h - 24;
    const double middle = visible.y() + (visible.height() - h) / 2;
    const QPointF corner(right, low);
    if (!focused || visible.isEmpty())
        return corner;
    const QPointF places[] = {corner,           {right, high}, {left, low},   {left, high},
                              {right, middle}, {left, middle}};
    constexpr double gap = 8;
    const auto clearOf = [&](const QPointF& at, const QList<QRectF>& rects) {
        const QRectF card(at, size);
        if (!visible.contains(card))
            return false;
        for (const QRectF& r : rects)
            if (card.intersects(r.adjusted(-gap, -gap, gap, gap)))
                return false;
        return true;
    };
    for (const QList<QRectF>& keep : {QList<QRectF>{focused->frame}, focused->controls})
        for (const QPointF& at : places)
            if (clearOf(at, keep))
                return at;
    return corner;
}

namespace {

std::function<std::optional<NoticeCard::Focused>()> g_focusedForTesting;

} // namespace

void NoticeCard::setFocusedWindowForTesting(std::function<std::optional<Focused>()> focused)
{
    g_focusedForTesting = std::move(focused);
}

std::optional<NoticeCard::Focused> NoticeCard::focusedWindow()
{
    if (g_focusedForTesting)
        return g_focusedForTesting();
    if (QWidget* own = QApplication::activeWindow(); own && own->isVisible()) {
        // Its buttons where they are, and the title bar the window manager drew.
        Focused focused{Screens::fromQt(QRectF(own->frameGeometry())), {}};
        const QRect client = own->geometry(), frame = own->frameGeometry();
        if (client.top() > frame.top())
            focused.controls << Screens::fromQt(QRectF(frame.left(), frame.top(), frame.width(), client.top() - frame.top()));
        for (const QAbstractButton* button : own->findChildren<QAbstractButton*>())
            if (button->isVisible())
                focused.controls << Screens::fromQt(QRectF(button->mapToGlobal(QPoint(0, 0)), QSizeF(button->size())));
        return focused;
    }
    const std::optional<QRect> pixels = platform::focusedWindowFrame();
    if (!pixels)
        return std::nullopt;
    // The X server counts pixels; the screens here are in scaled points.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const QRectF frame(pixels->x() / scale, pixels->y() / scale, pixels->width() / scale, pixels->height() / scale);
    // A maximised window's foot band stays under a card in its usual place.
    const double top = std::min(frame.height(), 96.0), foot = std::min(frame.height(), 72.0);
    return Focused{Screens::fromQt(frame),
                   {Screens::fromQt(QRectF(frame.left(), frame.top(), frame.width(), top)),
                    Screens::fromQt(QRectF(frame.left(), frame.bottom() - foot, frame.width(), foot))}};
}

NoticeCard* NoticeCard::show(const Content& content, double stayFor)
{
    if (g_current)
        g_current->dismiss(false);
    std::shared_ptr<NoticeCard> card(new NoticeCard(content, stayFor));
    card->self_ = card;
    g_current = card;
    card->showUp();
    return card.get();
}

NoticeCard::NoticeCard(const Content& content, double stayFor) : stayFor_(stayFor)
{
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(content.title);
    view_ = new CardView(content, panel);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view_);
    panel->setFixedSize(kWidth, view_->heightForWidth(kWidth) > 0 ? view_->heightForWidth(kWidth)
                                                                  : view_->sizeHint().height());
    panel_ = panel;

    run_ = content.run;
}

void NoticeCard::showUp()
{
    // Every closure holds the card weakly: once it is gone they do nothing.
    std::weak_ptr<NoticeCard> weak = self_;
    view_->onClose = [weak] {
        if (auto card = weak.lock()) {
            auto closed = card->onClosed;
            card->dismiss(true);
            if (closed)
                closed();
        }
    };
    view_->onAction = [weak] {
        if (auto card = weak.lock()) {
            auto run = card->run_;
            auto closed = card->onClosed;
            card->dismiss(true); // first off screen, then the action
            if (run)
                run();
            if (closed)
                closed();
        }
    };

    QWidget* panel = panel_;
    platform::floatOnEveryWorkspace(panel);
    if (!platform::desktopComposites()) {
        const QPainterPath shape = Kit::roundedRect(QRectF(panel->rect()), 14);
        panel->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    const auto screens = Screens::all();
    const QRectF visible = screens.empty() ? QRectF() : screens.front().visible;
    const QSizeF size(panel->size());
    const QPointF resting = place(size, visible, focusedWindow());
    resting_ = QRectF(resting, size);
    const bool still = Kit::reduceMotion();
    const QPoint end = Screens::toQt(resting, size);
    const QPoint start = still ? end : Screens::toQt(resting - QPointF(0, 16), size);
    panel->move(start);
    panel->setWindowOpacity(0);
    panel->show();
    panel->raise();

    auto* group = new QParallelAnimationGroup(panel);
    auto* fade = new QPropertyAnimation(panel, "windowOpacity");
    fade->setDuration(still ? 120 : 220);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(fade);
    if (!still) {
        auto* slide = new QPropertyAnimation(panel, "pos");
        slide->setDuration(220);
        slide->setStartValue(start);
        slide->setEndValue(end);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(slide);
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
    tellWatchers();

    if (stayFor_ <= kUntilClosed)
        return;
    monitor_ = g_monitorMaker ? g_monitorMaker() : platform::xinputMonitor(platform::WatchedKeys::escapeOnly);
    if (monitor_ && !monitor_->start([weak](platform::InputPress press) {
            if (press != platform::InputPress::leftMouseDown && press != platform::InputPress::escapeDown)
                return;
            if (auto card = weak.lock())
                card->dismiss(true);
        }))
        monitor_.reset();
    timer_ = platform::Scheduler::shared().after(stayFor_, [weak] {
        if (auto card = weak.lock())
            card->dismiss(true);
    });
}

void NoticeCard::dismiss(bool animated)
{
    if (timer_)
        timer_->cancel();
    timer_.reset();
    if (monitor_) {
        // A click elsewhere dismisses from inside the monitor's own handler,
        // and the monitor reads its connection again once that returns: it
        // is stopped now and freed on a later turn of the main loop.
        monitor_->stop();
        std::shared_ptr<platform::InputMonitor> stopped(std::move(monitor_));
        platform::Scheduler::shared().onMain([stopped] {});
    }
    QPointer<QWidget> panel = panel_;
    panel_ = nullptr;
    if (panel) {
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!animated) {
            panel->hide();
            panel->deleteLater();
        } else {
            auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
            fade->setDuration(160);
            fade->setStartValue(panel->windowOpacity());
            fade->setEndValue(0.0);
            QObject::connect(fade, &QPropertyAnimation::finished, panel, [panel] {
                panel->hide();
                panel->deleteLater();
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    if (g_current.get() == this) {
        g_current.reset(); // may free this card: nothing but statics after this line
        tellWatchers();
    }
}

NoticeCard::~NoticeCard()
{
    if (timer_)
        timer_->cancel();
    if (panel_)
        panel_->deleteLater();
}
