// A person's hand on the mouse: the pointer moved to a control's place on the
// screen, and the buttons and the wheel pressed through the X server's own
// mouse device. A click sent this way meets the window manager and Qt's
// hit-testing as a real one does; a click sent to a widget (QTest) skips both.
// Include it after every other header: it brings Xlib's macros.
#pragma once

#include "Eventually.h"

#include <QCursor>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "OtherClient.h"

#include <X11/keysym.h>

namespace testing_desktop {

class Pointer {
public:
    bool ready() const { return hand_.ready(); }

    // Where a point of a view lies on the screen (Qt's global coordinates).
    static QPoint onScreen(const QWidget* view, QPoint local) { return view->mapToGlobal(local); }
    static QPoint centreOf(const QWidget* view) { return onScreen(view, view->rect().center()); }

    // Moves the pointer to a point of the view once its window is on screen,
    // and waits until the X server has the pointer over that window (not
    // over another window that covers it).
    ::testing::AssertionResult moveTo(const QWidget* view, QPoint local)
    {
        if (!view)
            return ::testing::AssertionFailure() << "no such view";
        const QWidget* window = view->window();
        if (!eventually([&] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); }))
            return ::testing::AssertionFailure() << name(view) << ": its window is not on screen";
        // Wait until the window manager's last move and any resize have reached Qt.
        // Qt's coordinates are scaled ones (QT_SCALE_FACTOR); the X server's are pixels.
        const auto pixels = [&] { return onScreen(view, local) * window->devicePixelRatio(); };
        QPoint at = pixels();
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(50);
            const QPoint again = pixels();
            if (again == at)
                break;
            at = again;
        }
        if (!insideEveryParent(view, local))
            return ::testing::AssertionFailure() << name(view) << ": the point is cut off by a parent (scrolled away?)";
        return moveTo(at, window->winId()) << " for " << name(view);
    }

    // Moves the pointer to a point of the screen and waits until the X
    // server has it over the X window `window` (a window of any program).
    ::testing::AssertionResult moveTo(QPoint at, unsigned long window)
    {
        // A hand arrives moving, even when the pointer already rests there.
        hand_.moveTo(at.x() - 1, at.y() - 1);
        hand_.moveTo(at.x(), at.y());
        if (!eventually([&] { return hand_.windowUnderPointer() == window; }))
            return ::testing::AssertionFailure() << "the pointer at (" << at.x() << ", " << at.y() << ") is over X window "
                                                 << hand_.windowUnderPointer() << ", not over window " << window;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult clickAt(QPoint at, unsigned long window)
    {
        ::testing::AssertionResult there = moveTo(at, window);
        if (there)
            hand_.button(1);
        return there;
    }
    // A click of that button at a point of the screen, over whatever window
    // lies there (a menu of another program, whose X id is not known).
    ::testing::AssertionResult clickOver(QPoint at, unsigned button = 1)
    {
        hand_.moveTo(at.x() - 1, at.y() - 1);
        hand_.moveTo(at.x(), at.y());
        if (!eventually([&] { return hand_.windowUnderPointer() != 0; }))
            return ::testing::AssertionFailure() << "no window at (" << at.x() << ", " << at.y() << ")";
        hand_.button(button);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult scrollAt(QPoint at, unsigned long window, int notches)
    {
        ::testing::AssertionResult there = moveTo(at, window);
        for (int i = 0; there && i < std::abs(notches); ++i) {
            hand_.wheel(notches > 0);
            QTest::qWait(10);
        }
        return there;
    }

    // A left click at the view's centre, or at a point of it.
    ::testing::AssertionResult click(const QWidget* view) { return clickAt(view, view ? view->rect().center() : QPoint()); }
    ::testing::AssertionResult clickAt(const QWidget* view, QPoint local)
    {
        ::testing::AssertionResult there = moveTo(view, local);
        if (there)
            hand_.button(1);
        return there;
    }

    // Lower-case letters typed on the server's own keyboard, a key each,
    // into whatever has the keyboard focus; a key by its symbol.
    void type(const char* letters)
    {
        for (const char* c = letters; *c; ++c)
            hand_.key(hand_.keycodeOf(XK_a + (*c - 'a')));
    }
    void press(unsigned long keysym) { hand_.key(hand_.keycodeOf(keysym)); }

    // Turns the wheel over the view's centre: notches > 0 toward the user
    // (what is below comes into view), < 0 away.
    ::testing::AssertionResult scroll(const QWidget* view, int notches)
    {
        ::testing::AssertionResult there = moveTo(view, view ? view->rect().center() : QPoint());
        return there ? scrollAt(QCursor::pos(), view->window()->winId(), notches) : there;
    }

private:
    static bool insideEveryParent(const QWidget* view, QPoint local)
    {
        for (const QWidget* at = view; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
            if (!at->rect().contains(local))
                return false;
            local = at->mapToParent(local);
        }
        return true;
    }
    static std::string name(const QWidget* view)
    {
        QString text = view->accessibleName();
        if (text.isEmpty())
            text = view->objectName();
        return (QString::fromLatin1(typeid(*view).name()) + " \"" + text + "\"").toStdString();
    }

    OtherClient hand_;
};

} // namespace testing_desktop
