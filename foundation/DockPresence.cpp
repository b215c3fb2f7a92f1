#include "foundation/DockPresence.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <vector>

namespace DockPresence {

namespace {

struct Followed {
    QPointer<QWidget> window;
    QObject* watcher = nullptr;
};

std::vector<Followed> g_windows;
bool g_pinned = false;
Policy g_policy = Policy::accessory;
std::function<void(Policy)> g_onChange;

void apply();

void unfollow(QObject* watcher)
{
    for (auto it = g_windows.begin(); it != g_windows.end(); ++it) {
        if (it->watcher == watcher) {
            g_windows.erase(it);
            watcher->deleteLater();
            apply();
            return;
        }
    }
}

// Ends the following when the window closes (or goes without closing).
class CloseWatcher final : public QObject {
public:
    explicit CloseWatcher(QWidget* window) : window_(window)
    {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] { unfollow(this); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The window may still refuse to close: look once the close was handled.
        if (event->type() == QEvent::Close)
            QMetaObject::invokeMethod(this, [this] {
                if (!window_ || !window_->isVisible())
                    unfollow(this);
            }, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> window_;
};

// The menu's key equivalents, on the window itself.
void addKeys(QWidget* window)
{
    if (window->property("pellix.presenceKeys").toBool())
        return;
    window->setProperty("pellix.presenceKeys", true);
    const auto add = [window](const QKeySequence& keys, std::function<void()> job) {
        auto* action = new QAction(window);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, window, [job = std::move(job)] { job(); });
        window->addAction(action);
    };
    QPointer<QWidget> guard(window);
    add(QKeySequence(QStringLiteral("Ctrl+,")), [] {
        if (menuActions().openSettings)
            menuActions().openSettings();
    });
    add(QKeySequence(QStringLiteral("Ctrl+Q")), [] {
        if (menuActions().quit)
            menuActions().quit();
        else
            QApplication::quit();
    });
    add(QKeySequence(QStringLiteral("Ctrl+H")), [guard] {
        for (const Followed& f : g_windows)
            if (f.window)
                f.window->hide();
    });
    add(QKeySequence(QStringLiteral("Ctrl+W")), [guard] {
        if (guard)
            guard->close();
    });
    add(QKeySequence(QStringLiteral("Ctrl+M")), [guard] {
        if (guard)
            guard->showMinimized();
    });
}

void apply()
{
    if (g_pinned)
        return;
    const Policy wanted = g_windows.empty() ? Policy::accessory : Policy::ordinary;
    if (wanted == g_policy)
        return;
    g_policy = wanted;
    if (g_onChange)
        g_onChange(wanted);
    if (wanted == Policy::accessory)
        return;
    // Come to the front, with the window that made the program ordinary.
    if (QWidget* window = g_windows.back().window) {
        window->raise();
        window->activateWindow();
    }
}

} // namespace

void follow(QWidget* window)
{
    if (!window || g_pinned)
        return;
    window = window->window();
    for (const Followed& f : g_windows)
        if (f.window == window)
            return;
    // A normal top-level window, so the taskbar lists it.
    if (window->windowType() == Qt::Tool || window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
        const bool visible = window->isVisible();
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask & ~Qt::X11BypassWindowManagerHint)
                               | Qt::Window);
        if (visible)
            window->show();
    }
    addKeys(window);
    g_windows.push_back({window, new CloseWatcher(window)});
    apply();
}

Policy policy() { return g_policy; }
int followed() { return int(g_windows.size()); }

void pin(Policy policy)
{
    g_policy = policy;
    g_pinned = true;
}

bool pinned() { return g_pinned; }

MenuActions& menuActions()
{
    static MenuActions actions;
    return actions;
}

void setOnChange(std::function<void(Policy)> observer) { g_onChange = std::move(observer); }

void resetForTesting()
{
    for (const Followed& f : g_windows) {
        if (f.window)
            f.window->removeEventFilter(f.watcher);
        delete f.watcher;
    }
    g_windows.clear();
    g_pinned = false;
    g_policy = Policy::accessory;
    g_onChange = nullptr;
}

} // namespace DockPresence

namespace FocusClearing {

namespace {

// A text view, or a field editor: where a caret lives.
bool isTextObject(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

bool isEditableField(const QWidget* widget)
{
    const auto* field = qobject_cast<const QLineEdit*>(widget);
    return field && !field->isReadOnly();
}

class ClickWatch final : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !target->isWidgetType())
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        auto* widget = static_cast<QWidget*>(target);
        QWidget* window = widget->window();
        const QPoint point = widget->mapTo(window, mouse->position().toPoint());
        if (shouldClear(window, point))
            if (QWidget* focus = window->focusWidget())
                focus->clearFocus();
        return false; // the click goes on unchanged
    }
};

} // namespace

void install()
{
    static ClickWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new ClickWatch;
    qApp->installEventFilter(watch);
}

bool shouldClear(QWidget* window, QPoint point)
{
    if (!window)
        return false;
    QWidget* focus = window->focusWidget();
    if (!focus || !focus->hasFocus())
        return false;
    // A spin box's or a combo box's inner field counts as the text object too.
    bool inText = false;
    for (QWidget* w = focus; w && !inText; w = w->parentWidget() == window ? nullptr : w->parentWidget())
        inText = isTextObject(w);
    if (!inText)
        return false;
    QWidget* hit = window->childAt(point);
    for (QWidget* w = hit; w; w = w == window ? nullptr : w->parentWidget()) {
        if (isTextObject(w) || isEditableField(w))
            return false;
    }
    return true;
}

} // namespace FocusClearing
