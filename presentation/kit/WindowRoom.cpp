#include "presentation/kit/WindowRoom.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WindowRoom {

namespace {

// A usual title bar and border, until a window manager shows its own.
const QMargins kUsualFrame(2, 30, 2, 2);

QMargins shownFrame(const QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

bool framed(const QWidget* window)
{
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint) && window->windowType() != Qt::Popup
           && window->windowType() != Qt::ToolTip;
}

QScreen* screenOf(const QWidget* window)
{
    if (window && window->isVisible())
        if (QScreen* screen = window->screen())
            return screen;
    return screenForNew();
}

// Puts a shown, framed window back inside its screen's free area.
void pullInside(QWidget* window, const std::function<void(const QSize&)>& refit)
{
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QMargins frame = shownFrame(window);
    const QRect space = room(screen->availableGeometry(), frame);
    QRect content = window->geometry();
    if (space.contains(content))
        return;
    const QSize fits = fit(content.size(), space);
    if (fits != content.size()) {
        if (refit) {
            refit(fits);
            content.setSize(window->size());
        } else if (window->minimumSize() != window->maximumSize()) {
            content.setSize(fits.expandedTo(window->minimumSize()));
        }
    }
    window->setGeometry(inside(content, space));
}

class Keeper : public QObject {
public:
    Keeper(QWidget* window, std::function<void(const QSize&)> refit)
        : QObject(window), window_(window), refit_(std::move(refit))
    {
        window->installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            if (event->type() == QEvent::Show) {
                pending_ = true;
                watchHandle();
            } else if (event->type() == QEvent::Hide) {
                pending_ = false;
            } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
                check();
            }
        } else if (event->type() == QEvent::Expose) {
            check();
        }
        return false;
    }

private:
    // Once per showing, as soon as the window is on screen in its frame.
    void check()
    {
        if (!pending_ || !window_ || !window_->isVisible() || !window_->windowHandle()
            || !window_->windowHandle()->isExposed())
            return;
        if (shownFrame(window_).isNull())
            return; // not framed yet: the move into the frame comes next
        pending_ = false;
        // After the event is handled, not inside it.
        QPointer<QWidget> window(window_);
        auto refit = refit_;
        QTimer::singleShot(0, window_, [window, refit] {
            if (window && window->isVisible())
                pullInside(window, refit);
        });
    }

    void watchHandle()
    {
        QWindow* handle = window_ ? window_->windowHandle() : nullptr;
        if (handle && handle != watchedHandle_) {
            handle->installEventFilter(this);
            watchedHandle_ = handle;
        }
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> watchedHandle_;
    std::function<void(const QSize&)> refit_;
    bool pending_ = false;
};

} // namespace

QMargins frameOf(const QWidget* window)
{
    if (window && !framed(window))
        return {};
    if (const QMargins own = shownFrame(window); !own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && framed(other))
            if (const QMargins theirs = shownFrame(other); !theirs.isNull())
                return theirs;
    }
    return kUsualFrame;
}

QScreen* screenForNew()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QRect room(const QRect& available, const QMargins& frame)
{
    return available.marginsRemoved(frame);
}

QSize fit(const QSize& wanted, const QRect& room)
{
    return wanted.boundedTo(room.size()).expandedTo(QSize(1, 1));
}

QRect inside(QRect content, const QRect& room)
{
    content.moveRight(std::min(content.right(), room.right()));
    content.moveBottom(std::min(content.bottom(), room.bottom()));
    content.moveLeft(std::max(content.left(), room.left()));
    content.moveTop(std::max(content.top(), room.top()));
    return content;
}

QRect centred(const QSize& size, const QRect& room)
{
    QRect content(QPoint(0, 0), size);
    content.moveCenter(room.center());
    return inside(content, room);
}

QSize fitted(const QWidget* window, const QSize& wanted)
{
    const QScreen* screen = screenOf(window);
    if (!screen)
        return wanted;
    return fit(wanted, room(screen->availableGeometry(), frameOf(window)));
}

void openCentred(QWidget* window, const QSize& wanted)
{
    const QScreen* screen = screenOf(window);
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect space = room(screen->availableGeometry(), frameOf(window));
    window->setGeometry(centred(fit(wanted, space).expandedTo(window->minimumSize()), space));
}

void centre(QWidget* window)
{
    if (const QScreen* screen = screenOf(window))
        window->setGeometry(centred(window->size(), room(screen->availableGeometry(), frameOf(window))));
}

void keepOnScreen(QWidget* window, std::function<void(const QSize&)> refit)
{
    new Keeper(window, std::move(refit));
}

} // namespace WindowRoom
