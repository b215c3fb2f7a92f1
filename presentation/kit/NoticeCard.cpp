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
#include <QLineF>
#include <QPainter>
#include <QScreen>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

std::shared_ptr<NoticeCard> g_current;
quint64 g_cards = 0; // cards made so far
NoticeCard::MonitorMaker g_monitorMaker;
std::vector<std::weak_ptr<std::function<void()>>> g_watchers;
std::vector<std::weak_ptr<std::function<std::optional<QRectF>()>>> g_kept;

void tellWatchers()
{
    // A watcher may add or drop watches: go through a copy.
    const auto watchers = g_watchers;
    for (const auto& weak : watchers)
        if (const auto changed = weak.lock())
            (*changed)();
}

constexpr int kWidth = 320;

// One of this program's windows' controls (y up): its buttons where they are
// and the title bar the window manager drew.
QList<QRectF> controlsOf(const QWidget* window)
{
    QList<QRectF> controls;
    const QRect client = window->geometry(), frame = window->frameGeometry();
    if (client.top() > frame.top())
        controls << Screens::fromQt(QRectF(frame.left(), frame.top(), frame.width(), client.top() - frame.top()));
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible())
            controls << Screens::fromQt(QRectF(button->mapToGlobal(QPoint(0, 0)), QSizeF(button->size())));
    return controls;
}

// The controls of every window of this program on screen but the card's
// own (and one going away): a card never sits over them.
QList<QRectF> ownControls(const QWidget* card)
{
    QList<QRectF> controls;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != card && window->isVisible() && !window->isMinimized()
            && !window->testAttribute(Qt::WA_TransparentForMouseEvents))
            controls += controlsOf(window);
    return controls;
}

// Moves the card out of the way when one of this program's windows shows,
// moves or grows under it.
class OwnWindowsWatch : public QObject {
public:
    OwnWindowsWatch(QWidget* card, std::function<void()> replace) : QObject(card), card_(card), replace_(std::move(replace))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && watched != card_
            && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && !due_) {
            due_ = true;
            // Once the window has settled: its buttons laid out where they show.
            QTimer::singleShot(0, this, [this] {
                due_ = false;
                replace_();
            });
        }
        return false;
    }

private:
    QWidget* card_;
    std::function<void()> replace_;
    bool due_ = false;
};

} // namespace

// --- CardView ---------------------------------------------------------------

NoticeCard::CardView::CardView(const Content& content, QWidget* parent, bool compact)
    : QWidget(parent), compact_(compact)
{
    setFixedWidth(kWidth);
    setAccessibleName(content.title);
    setAccessibleDescription(content.body);

    auto* stack = new KitStack(4, this);
    stack->setInsets(QMargins(18, compact ? 10 : 16, 40, compact ? 10 : 16));
    // The title says what to do (where the words are, which keys paste
    // them): it is never cut. A compact card keeps the body, the words it
    // quotes, to one line.
    auto* title = new BrandLabel(content.title, Brand::Role::ink, Kit::systemFont(14, QFont::DemiBold),
                                 BrandLabel::Lines::wrap);
    auto* body = new BrandLabel(content.body, Brand::Role::mute, Kit::systemFont(13),
                                compact ? BrandLabel::Lines::one : BrandLabel::Lines::wrap);
    stack->add(title);
    stack->add(body);
    if (content.action) {
        stack->setSpacingAfter(body, compact ? 8 : 12);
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

std::shared_ptr<void> NoticeCard::keepClearOf(std::function<std::optional<QRectF>()> area)
{
    auto token = std::make_shared<std::function<std::optional<QRectF>()>>(std::move(area));
    std::erase_if(g_kept, [](const auto& weak) { return weak.expired(); });
    g_kept.push_back(token);
    return token;
}

QList<QRectF> NoticeCard::keptClear()
{
    QList<QRectF> areas;
    const auto kept = g_kept;
    for (const auto& weak : kept)
        if (const auto area = weak.lock())
            if (const std::optional<QRectF> rect = (*area)(); rect && !rect->isEmpty())
                areas << *rect;
    return areas;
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

NoticeCard::Placement NoticeCard::placement(const QSizeF& size, const QRectF& visible,
                                            const std::optional<Focused>& focused, const QList<QRectF>& kept)
{
    // y up: visible.y() is the lower edge.
    const double w = size.width(), h = size.height();
    const double right = visible.x() + visible.width() - w - 24, left = visible.x() + 24;
    const double low = visible.y() + 96, high = visible.y() + visible.height() - h - 24;
    const double middle = visible.y() + (visible.height() - h) / 2;
    const QPointF corner(right, low);
    if (visible.isEmpty())
        return {corner, true};
    constexpr double gap = 8;
    // How much of the rectangles (each grown by the gap) a card at `at`
    // covers; below zero when the card is not whole on the screen.
    const auto covered = [&](const QPointF& at, const QList<QRectF>& rects) {
        const QRectF card(at, size);
        if (!visible.contains(card))
            return -1.0;
        double area = 0;
        for (const QRectF& r : rects) {
            const QRectF over = card.intersected(r.adjusted(-gap, -gap, gap, gap));
            area += over.width() * over.height();
        }
        return area;
    };
    const QPointF places[] = {corner, {right, high}, {left, low}, {left, high}, {right, middle}, {left, middle}};
    // Every place on a grid of the screen, fine enough for a gap between two
    // buttons; `visit` answers false to stop.
    constexpr double step = 2;
    const auto everyPlace = [&](const std::function<bool(const QPointF&)>& visit) {
        for (double x = visible.left() + gap; x <= visible.right() - w - gap; x += step)
            for (double y = visible.top() + gap; y <= visible.bottom() - h - gap; y += step)
                if (!visit(QPointF(x, y)))
                    return;
    };
    const auto distance = [&](const QPointF& p) { return QLineF(p, corner).length(); };

    QList<QList<QRectF>> avoid;
    if (focused)
        avoid << (QList<QRectF>{focused->frame} + kept) << (focused->controls + kept);
    else
        avoid << kept;
    // A named place, else the place nearest the corner: clear of the whole
    // window first, then of its controls.
    for (const QList<QRectF>& rects : std::as_const(avoid)) {
        for (const QPointF& at : places)
            if (covered(at, rects) == 0)
                return {at, true};
        std::optional<QPointF> nearest;
        everyPlace([&](const QPointF& at) {
            if ((!nearest || distance(at) < distance(*nearest)) && covered(at, rects) == 0)
                nearest = at;
            return true;
        });
        if (nearest)
            return {*nearest, true};
    }
    // No place is clear: the one that covers the least, the corner on a tie.
    const QList<QRectF>& rects = avoid.last();
    QPointF best = corner;
    double least = covered(corner, rects) < 0 ? std::numeric_limits<double>::max() : covered(corner, rects);
    everyPlace([&](const QPointF& at) {
        const double area = covered(at, rects);
        if (area >= 0 && area < least) {
            least = area;
            best = at;
        }
        return true;
    });
    return {best, false};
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
    if (QWidget* own = QApplication::activeWindow(); own && own->isVisible())
        return Focused{Screens::fromQt(QRectF(own->frameGeometry())), controlsOf(own)};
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

NoticeCard::NoticeCard(const Content& content, double stayFor)
    : content_(content), number_(++g_cards), stayFor_(stayFor)
{
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(content.title);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    panel_ = panel;
    build(false);

    run_ = content.run;
}

void NoticeCard::build(bool compact)
{
    delete view_;
    view_ = new CardView(content_, panel_, compact);
    panel_->layout()->addWidget(view_);
    panel_->setFixedSize(kWidth, view_->heightForWidth(kWidth) > 0 ? view_->heightForWidth(kWidth)
                                                                   : view_->sizeHint().height());
}

void NoticeCard::showUp()
{
    const auto screens = Screens::all();
    const QRectF visible = screens.empty() ? QRectF() : screens.front().visible;
    const std::optional<Focused> focused = focusedWindow();
    const QList<QRectF> kept = keptClear() + ownControls(panel_);
    Placement resting = placement(QSizeF(panel_->size()), visible, focused, kept);
    // Where no place clears the buttons, a smaller card may fit between them.
    if (!resting.clear) {
        build(true);
        resting = placement(QSizeF(panel_->size()), visible, focused, kept);
    }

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
    const QSizeF size(panel->size());
    resting_ = QRectF(resting.origin, size);
    const bool still = Kit::reduceMotion();
    const QPoint end = Screens::toQt(resting.origin, size);
    const QPoint start = still ? end : Screens::toQt(resting.origin - QPointF(0, 16), size);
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
    new OwnWindowsWatch(panel, [weak] {
        if (auto card = weak.lock())
            card->keepOffOwnWindows();
    });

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

void NoticeCard::keepOffOwnWindows()
{
    QWidget* panel = panel_;
    if (!panel)
        return;
    const QList<QRectF> own = ownControls(panel);
    constexpr double gap = 8;
    if (std::none_of(own.cbegin(), own.cend(), [&](const QRectF& r) {
            return resting_.intersects(r.adjusted(-gap, -gap, gap, gap));
        }))
        return;
    const auto screens = Screens::all();
    const QRectF visible = screens.empty() ? QRectF() : screens.front().visible;
    const Placement moved = placement(resting_.size(), visible, focusedWindow(), keptClear() + own);
    if (moved.origin == resting_.topLeft())
        return;
    // Where it slides in from no longer matters: it goes straight there.
    for (auto* animation : panel->findChildren<QParallelAnimationGroup*>())
        animation->stop();
    panel->setWindowOpacity(1);
    resting_.moveTopLeft(moved.origin);
    panel->move(Screens::toQt(moved.origin, resting_.size()));
    tellWatchers();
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
