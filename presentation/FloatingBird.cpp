#include "presentation/FloatingBird.h"

#include "presentation/kit/NoticeCard.h"

#include "platform/FloatingWindow.h"
#include "presentation/Motion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QScreen>
#include <QSvgRenderer>

#include <cmath>

namespace {

const QString kIdleLabel = QStringLiteral("Pellix. Click to dictate, double-click to open.");
const QString kListeningLabel = QStringLiteral("Pellix, listening. Click to stop.");

// Screen readers see the bird as a button whose press is a click.
class BirdAccessible final : public QAccessibleWidget {
public:
    explicit BirdAccessible(BirdView* view) : QAccessibleWidget(view, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            static_cast<BirdView*>(widget())->press();
    }
};

QAccessibleInterface* birdAccessible(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<BirdView*>(object))
        return new BirdAccessible(view);
    return nullptr;
}

// A y-up point of the screens from a Qt global point.
QPointF upward(QPointF qtPoint)
{
    return Screens::fromQt(QRectF(qtPoint, QSizeF(0, 0))).topLeft();
}

// The bird's soft shadow: its coverage blurred (three box passes, close to a
// Gaussian) and tinted black.
QImage shadowOf(const QImage& picture, int radius, double opacity)
{
    const int w = picture.width(), h = picture.height();
    std::vector<float> a(size_t(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = qAlpha(line[x]);
    }
    const auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            const auto at = [&](int i) -> float& {
                return horizontal ? a[size_t(o) * w + i] : a[size_t(i) * w + o];
            };
            float sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < inner) ? at(i) : 0;
            for (int i = 0; i < inner; ++i) {
                (horizontal ? b[size_t(o) * w + i] : b[size_t(i) * w + o]) = sum / float(2 * radius + 1);
                const int in = i + radius + 1, out = i - radius;
                sum += (in < inner ? at(in) : 0) - (out >= 0 ? at(out) : 0);
            }
        }
        std::swap(a, b);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(picture.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a[size_t(y) * w + x] * opacity)), 0, 255));
    }
    return out;
}

} // namespace

// ---- BirdView --------------------------------------------------------------

BirdView::BirdView(QWidget* parent) : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(birdAccessible), true);
    (void)accessible;
    random = [] { return QRandomGenerator::global()->generateDouble(); };
    resize(int(boundsWidth), int(boundsHeight));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(kIdleLabel);
    setToolTip(QStringLiteral("Click to dictate · double-click to open · drag to move"));
}

BirdView::~BirdView()
{
    sleep();
    if (pendingClick_)
        pendingClick_->cancel();
}

void BirdView::setState(BirdState state)
{
    if (state == state_)
        return;
    state_ = state;
    setAccessibleName(state == BirdState::listening ? kListeningLabel : kIdleLabel);
    if (state != BirdState::listening)
        level = 0;
    tick();
}

void BirdView::tick()
{
    if (animating())
        return;
    QPointer<BirdView> self(this);
    frameTimer_ = Motion::frames([self](double dt) {
        if (self)
            self->step(dt);
    });
}

BirdView::Look BirdView::look() const
{
    Look l{motion_.pose, motion_.hop, motion_.facing, motion_.voiceShown, {}, hovering_, dragging_};
    if (motion_.voiceShown > 0)
        l.waves = motion_.waveLevels();
    return l;
}

void BirdView::redraw()
{
    drawn_ = look();
    if (!isVisible()) {
        cached_ = false;
        update();
        if (onFrame)
            onFrame();
        return;
    }
    const double dpr = devicePixelRatioF();
    QImage before;
    if (cached_ && cache_.devicePixelRatio() == dpr && cache_.deviceIndependentSize() == QSizeF(size()))
        before = cache_;
    cached_ = false;
    const QImage& now = current(dpr);
    const QRect changed = before.isNull() ? rect() : changedArea(before, now);
    if (changed.isEmpty())
        return;
    update(changed);
    if (onFrame)
        onFrame();
}

QRect BirdView::changedArea(const QImage& before, const QImage& after)
{
    if (before.size() != after.size() || before.format() != after.format()
        || before.devicePixelRatio() != after.devicePixelRatio())
        return QRect(QPoint(0, 0), after.deviceIndependentSize().toSize());
    int left = after.width(), right = -1, top = after.height(), bottom = -1;
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < after.width(); ++x) {
            if (a[x] != b[x]) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return {};
    const double dpr = after.devicePixelRatio();
    return QRectF(left / dpr, top / dpr, (right - left + 1) / dpr, (bottom - top + 1) / dpr).toAlignedRect();
}

void BirdView::step(double dt)
{
    const bool listening = state_ == BirdState::listening;
    motion_.step(dt, listening, level);
    // A frame that looks like the last one is not drawn again.
    if (!drawn_ || look() != *drawn_)
        redraw();
    if (!motion_.moving(listening) && frameTimer_) {
        frameTimer_->cancel();
        frameTimer_.reset();
    }
}

void BirdView::scheduleGesture()
{
    if (nextGesture_)
        nextGesture_->cancel();
    QPointer<BirdView> self(this);
    nextGesture_ = platform::Scheduler::shared().after(5 + 5 * random(), [self] {
        if (!self)
            return;
        if (self->state_ == BirdState::idle && !self->motion_.gesture) {
            self->motion_.play(BirdMotion::pick(self->random(), Motion::reduced()));
            self->tick();
        }
        self->scheduleGesture();
    });
}

void BirdView::sleep()
{
    for (platform::TimerPtr* timer : {&nextGesture_, &frameTimer_}) {
        if (*timer)
            (*timer)->cancel();
        timer->reset();
    }
}

void BirdView::setHover(bool hover)
{
    if (hover)
        showCursor();
    if (hover == hovering_)
        return;
    hovering_ = hover;
    redraw();
    if (!hover && !dragging_)
        arrowCursor();
}

void BirdView::showCursor()
{
    setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::PointingHandCursor);
}

void BirdView::arrowCursor()
{
    setCursor(Qt::ArrowCursor);
}

bool BirdView::overBird(QPointF point) const
{
    const QPointF own(point.x() * boundsWidth / width(), boundsHeight - point.y() * boundsHeight / height());
    return artRect().adjusted(-4, -4, 4, 4).contains(own);
}

void BirdView::press()
{
    if (onClick)
        onClick();
}

// ---- Drawing ---------------------------------------------------------------

void BirdView::render(QPainter& painter) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(width() / boundsWidth, height() / boundsHeight);
    painter.translate(0, boundsHeight);
    painter.scale(1, -1); // y up from here

    // Nearly clear, not clear: the whole art rectangle takes the pointer.
    QPainterPath pad;
    pad.addRoundedRect(artRect().adjusted(-4, -4, 4, 4), 12, 12);
    QColor faint(Qt::black);
    faint.setAlphaF(0.01f);
    painter.fillPath(pad, faint);

    const double grow = hovering_ && !dragging_ ? 1.05 : 1;
    const QRectF moved = artRect().translated(0, motion_.hop);
    const QRectF g(moved.center().x() - moved.width() * grow / 2, moved.center().y() - moved.height() * grow / 2,
                   moved.width() * grow, moved.height() * grow);

    const double f = std::abs(motion_.facing);
    const double flip = (motion_.facing < 0 ? -1 : 1) * BirdArt::smooth(f);
    if (std::abs(flip) < 1e-3)
        return; // edge-on halfway through a turn
    painter.save();
    painter.translate(g.center().x(), 0);
    painter.scale(flip, 1);
    painter.translate(-g.center().x(), 0);

    if (motion_.voiceShown > 0) {
        QColor wave = BirdArt::themed(QColor(0x3F, 0x98, 0x6E), QStringLiteral("swoosh"));
        wave.setAlphaF(float(motion_.voiceShown));
        BirdArt::drawWaves(painter, g, motion_.pose.head, motion_.waveLevels(), wave);
    }

    // The bird on a layer of its own, so its shadow falls once under all of it.
    const QPaintDevice* device = painter.device();
    const double dpr = device->devicePixelRatioF();
    QImage bird(int(std::ceil(device->width() * dpr)), int(std::ceil(device->height() * dpr)),
                QImage::Format_ARGB32_Premultiplied);
    bird.setDevicePixelRatio(dpr);
    bird.fill(Qt::transparent);
    {
        QPainter layer(&bird);
        layer.setRenderHints(painter.renderHints());
        layer.setWorldTransform(painter.worldTransform());
        if (const BirdArt* art = BirdArt::shared()) {
            art->draw(g, motion_.pose, layer);
        } else if (QSvgRenderer* picture = Mascot::image()) {
            layer.translate(0, g.top() + g.bottom());
            layer.scale(1, -1);
            picture->render(&layer, g);
        }
    }
    const double scaleY = height() / boundsHeight;
    const QImage shadow = shadowOf(bird, std::max(1, int(std::lround(1.5 * scaleY * dpr))), 0.32);
    painter.restore();
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(0, 1.5 * scaleY), shadow);
    painter.drawImage(QPointF(0, 0), bird);
    painter.restore();
}

QImage BirdView::frame(double devicePixelRatio) const
{
    QImage image(int(std::ceil(width() * devicePixelRatio)), int(std::ceil(height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(painter);
    return image;
}

const QImage& BirdView::current(double devicePixelRatio) const
{
    if (!cached_ || cache_.devicePixelRatio() != devicePixelRatio
        || cache_.deviceIndependentSize() != QSizeF(size()))
        cache_ = frame(devicePixelRatio);
    cached_ = true;
    return cache_;
}

void BirdView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), current(devicePixelRatioF()));
}

// ---- Mouse -----------------------------------------------------------------

QPointF BirdView::screenPoint(QMouseEvent* event) const
{
    return upward(event->globalPosition());
}

QPointF BirdView::windowOrigin() const
{
    return Screens::fromQt(QRectF(window()->geometry())).topLeft();
}

void BirdView::down(QMouseEvent* event, int clicks)
{
    pressedAt_ = screenPoint(event);
    originAtPress_ = windowOrigin();
    dragging_ = false;
    clicks_ = clicks;
}

void BirdView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (onMenu)
            onMenu(event);
        return;
    }
    if (event->button() == Qt::LeftButton)
        down(event, 1);
}

void BirdView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (onMenu)
            onMenu(event);
        return;
    }
    if (event->button() == Qt::LeftButton)
        down(event, 2);
}

void BirdView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_) {
        setHover(overBird(event->position()));
        return;
    }
    const QPointF p = screenPoint(event);
    if (!dragging_) {
        const QPointF d = p - *pressedAt_;
        if (std::hypot(d.x(), d.y()) < 4)
            return;
        dragging_ = true;
        redraw();
    }
    setCursor(Qt::ClosedHandCursor);
    if (onDrag)
        onDrag(originAtPress_ + (p - *pressedAt_));
}

void BirdView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (pressedAt_) {
        if (dragging_) {
            if (onDrop)
                onDrop();
        } else {
            if (pendingClick_)
                pendingClick_->cancel();
            pendingClick_.reset();
            if (clicks_ < 2) {
                const double wait = std::min(QApplication::doubleClickInterval() / 1000.0, 0.28);
                QPointer<BirdView> self(this);
                pendingClick_ = platform::Scheduler::shared().after(wait, [self] {
                    if (self && self->onClick)
                        self->onClick();
                });
            } else if (onDoubleClick) {
                onDoubleClick();
            }
        }
    }
    pressedAt_.reset();
    dragging_ = false;
    redraw();
    if (hovering_)
        showCursor();
}

void BirdView::enterEvent(QEnterEvent* event)
{
    setHover(overBird(event->position()));
}

void BirdView::leaveEvent(QEvent*)
{
    if (!hovering_)
        return;
    hovering_ = false;
    redraw();
    if (!dragging_)
        arrowCursor();
}

// ---- FloatingBird ------------------------------------------------------------

FloatingBird::FloatingBird()
    : onClick([] {})
    , onMoved([](QPointF) {})
    , onHide([] {})
    , onSettings([] {})
    , onOpen([] {})
    , looseView_(std::make_unique<BirdView>())
    , self_(std::make_shared<FloatingBird*>(this))
{
    view_ = looseView_.get();
    // On a desktop without a tray the bird is where the menu is: cards rest
    // clear of it.
    cardRoom_ = NoticeCard::keepClearOf([this] {
        return isVisible() ? std::optional<QRectF>(artFrame()) : std::nullopt;
    });
}

FloatingBird::~FloatingBird()
{
    *self_ = nullptr;
    slide_.reset();
    menu_.reset();
    screenWatch_.reset();
}

void FloatingBird::build()
{
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                    | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setFocusPolicy(Qt::NoFocus);
    panel_->setWindowTitle(QStringLiteral("Pellix"));
    panel_->resize(int(panelWidth), int(panelHeight));
    looseView_.release()->setParent(panel_.get());
    view_->setGeometry(0, 0, int(panelWidth), int(panelHeight));
    view_->show();
    platform::floatOnEveryWorkspace(panel_.get());
    // Pointer input only over the art rectangle grown by 4 (Qt's y-down coordinates).
    const QRectF art = BirdView::artRect().adjusted(-4, -4, 4, 4);
    platform::setInputRegion(panel_.get(), QRegion(QRectF(art.x(), panelHeight - art.bottom(), art.width(), art.height())
                                                       .toAlignedRect()));

    const std::weak_ptr<FloatingBird*> weak = self_;
    const auto with = [weak](auto job) {
        return [weak, job](auto&&... args) {
            if (auto anchor = weak.lock(); anchor && *anchor)
                job(**anchor, args...);
        };
    };
    view_->onClick = with([](FloatingBird& bird) { bird.onClick(); });
    view_->onDoubleClick = with([](FloatingBird& bird) { bird.onOpen(); });
    view_->onDrag = with([](FloatingBird& bird, QPointF origin) {
        const QSizeF size = bird.panel_->size();
        bird.place(origin + QPointF(size.width() / 2, size.height() / 2), false);
    });
    view_->onDrop = with([](FloatingBird& bird) { bird.onMoved(bird.panel_ ? bird.frame().center() : QPointF()); });
    view_->onMenu = with([](FloatingBird& bird, QMouseEvent* event) { bird.popUpMenu(event->globalPosition()); });
    view_->onFrame = with([](FloatingBird& bird) { bird.cutShape(); });

    screenWatch_ = std::make_unique<QObject>();
    const auto changed = [weak] {
        if (auto anchor = weak.lock(); anchor && *anchor)
            (*anchor)->screensChanged();
    };
    const auto watchScreen = [this, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, screenWatch_.get(), changed);
        QObject::connect(screen, &QScreen::availableGeometryChanged, screenWatch_.get(), changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, screenWatch_.get(), [watchScreen, changed](QScreen* s) {
        watchScreen(s);
        changed();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, screenWatch_.get(), changed);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, screenWatch_.get(), changed);
}

void FloatingBird::show(std::optional<QPointF> centre)
{
    if (!panel_)
        build();
    const std::vector<Screens::Area> screens = Screens::all();
    bool onScreen = false;
    if (centre)
        for (const Screens::Area& s : screens)
            onScreen = onScreen || s.frame.contains(*centre);
    place(onScreen ? *centre : defaultCentre(screens), false);
    cutToShape_ = !platform::desktopComposites();
    if (!cutToShape_ && !cut_.isEmpty()) {
        platform::reshape(panel_.get(), cut_, QRegion());
        panel_->clearMask();
    }
    cut_ = QRegion();
    cutShape();
    panel_->show();
    panel_->raise();
    view_->scheduleGesture();
}

void FloatingBird::hide()
{
    if (panel_)
        panel_->hide();
    view_->sleep();
}

bool FloatingBird::isVisible() const
{
    return panel_ && panel_->isVisible();
}

QRectF FloatingBird::frame() const
{
    return panel_ ? Screens::fromQt(QRectF(panel_->geometry())) : QRectF();
}

QRectF FloatingBird::artFrame() const
{
    return panel_ ? BirdView::artRect().translated(frame().topLeft()) : QRectF();
}

void FloatingBird::place(QPointF centre, bool animated)
{
    if (!panel_)
        return;
    const QSizeF size = panel_->size();
    const std::optional<Placement> placed = placement(centre, size, Screens::all());
    if (!placed)
        return;
    const QPoint target = Screens::toQt(placed->origin, size);
    if (slide_)
        slide_->stop();
    if (!animated || Motion::reduced()) {
        panel_->move(target);
    } else {
        slide_ = std::make_unique<QPropertyAnimation>(panel_.get(), "pos");
        slide_->setDuration(200);
        slide_->setEndValue(target);
        slide_->start();
    }
    if (placed->facing != view_->facingTarget()) {
        view_->setFacingTarget(placed->facing);
        view_->tick();
    }
}

void FloatingBird::screensChanged()
{
    if (!isVisible())
        return;
    const std::vector<Screens::Area> screens = Screens::all();
    QPointF centre = frame().center();
    bool onScreen = false;
    for (const Screens::Area& s : screens)
        onScreen = onScreen || s.frame.contains(centre);
    if (!onScreen)
        centre = defaultCentre(screens);
    place(centre, true);
    // Where the panel ends up, also while it is still sliding there.
    const QSizeF size = panel_->size();
    if (const std::optional<Placement> placed = placement(centre, size, screens))
        onMoved(placed->origin + QPointF(size.width() / 2, size.height() / 2));
}

void FloatingBird::popUpMenu(QPointF globalQtPoint)
{
    menu_ = std::make_unique<QMenu>();
    const std::weak_ptr<FloatingBird*> weak = self_;
    const auto call = [weak](std::function<void()> FloatingBird::*hook) {
        return [weak, hook] {
            if (auto anchor = weak.lock(); anchor && *anchor)
                ((**anchor).*hook)();
        };
    };
    QObject::connect(menu_->addAction(QStringLiteral("Open Pellix")), &QAction::triggered, menu_.get(),
                     call(&FloatingBird::onOpen));
    QObject::connect(menu_->addAction(QStringLiteral("Settings")), &QAction::triggered, menu_.get(),
                     call(&FloatingBird::onSettings));
    menu_->addSeparator();
    QObject::connect(menu_->addAction(QStringLiteral("Hide Floating Bird")), &QAction::triggered, menu_.get(),
                     call(&FloatingBird::onHide));
    if (offersQuit && offersQuit()) {
        menu_->addSeparator();
        QObject::connect(menu_->addAction(QStringLiteral("Quit Pellix")), &QAction::triggered, menu_.get(),
                         call(&FloatingBird::onQuit));
    }
    menu_->popup(globalQtPoint.toPoint());
}

void FloatingBird::cutShape()
{
    if (!cutToShape_ || !panel_)
        return;
    // Cut in the screen's own pixels, from the frame drawn at that scale: a
    // shape made in points and scaled to a fractional ratio would lose rows
    // to rounding.
    const double dpr = panel_->devicePixelRatioF();
    const QImage& picture = view_->current(dpr);
    const QRegion shape(QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither)));
    if (shape.isEmpty() || shape == cut_)
        return;
    if (!platform::reshape(panel_.get(), cut_, shape))
        panel_->setMask(platform::scaledOut(shape, 1 / dpr));
    cut_ = shape;
}

// ---- Placement rules -----------------------------------------------------------

QPointF FloatingBird::defaultCentre(const std::vector<Screens::Area>& screens)
{
    const QRectF f = screens.empty() ? QRectF(0, 0, 1440, 900) : screens.front().visible;
    return {f.right() - 40, f.top() + 0.33 * f.height()};
}

QPointF FloatingBird::defaultCentre()
{
    return defaultCentre(Screens::all());
}

namespace {

const Screens::Area* screenAt(QPointF point, const std::vector<Screens::Area>& screens)
{
    for (const Screens::Area& s : screens)
        if (s.frame.contains(point))
            return &s;
    return screens.empty() ? nullptr : &screens.front();
}

// The origin of a w × h panel centred at c, its art kept inside bounds.
QPointF clampedOrigin(QPointF c, QSizeF size, const QRectF& bounds)
{
    const QRectF a = BirdView::artRect();
    double x = c.x() - size.width() / 2;
    x = std::max(x, bounds.left() - a.left());
    x = std::min(x, bounds.right() - a.right());
    double y = c.y() - size.height() / 2;
    y = std::max(y, bounds.top() - a.top()); // y up: top() is the lower edge
    y = std::min(y, bounds.bottom() - a.bottom());
    return {x, y};
}

} // namespace

std::optional<FloatingBird::Placement> FloatingBird::placement(QPointF centre, QSizeF size,
                                                               const std::vector<Screens::Area>& screens)
{
    const Screens::Area* screen = screenAt(centre, screens);
    if (!screen)
        return std::nullopt;
    const QPointF origin = clampedOrigin(centre, size, screen->visible.adjusted(8, 8, -8, -8));
    const double facing = screen->frame.center().x() < origin.x() + size.width() / 2 ? -1 : 1;
    return Placement{origin, facing};
}

FloatingBird::Resting FloatingBird::restingPlace(std::optional<QPointF> centre, const std::vector<Screens::Area>& screens)
{
    bool onScreen = false;
    if (centre)
        for (const Screens::Area& s : screens)
            onScreen = onScreen || s.frame.contains(*centre);
    const QPointF c = onScreen ? *centre : defaultCentre(screens);
    const Screens::Area* screen = screenAt(c, screens);
    const QRectF bounds = (screen ? screen->visible : QRectF(0, 0, 1440, 900)).adjusted(8, 8, -8, -8);
    const QPointF origin = clampedOrigin(c, QSizeF(panelWidth, panelHeight), bounds);
    const double middle = screen ? screen->frame.center().x() : 0;
    return {BirdView::artRect().translated(origin), middle < origin.x() + panelWidth / 2};
}

FloatingBird::Resting FloatingBird::restingPlace(std::optional<QPointF> centre)
{
    return restingPlace(centre, Screens::all());
}
