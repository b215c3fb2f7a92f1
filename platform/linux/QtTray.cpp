// Tray over QSystemTrayIcon: a StatusNotifierItem with a dbusmenu where the
// desktop runs a watcher, an XEmbed tray icon otherwise.
#include "platform/Tray.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

namespace platform {
namespace {

void fill(QMenu& menu, const QList<TrayItem>& items)
{
    menu.clear();
    for (const TrayItem& item : items) {
        if (item.isSeparator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!item.shortcut.isEmpty()) {
            // Shown beside the title; the combination only works while the menu is open.
            action->setShortcut(QKeySequence(item.shortcut));
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setShortcutVisibleInContextMenu(true);
        }
        if (item.action)
            QObject::connect(action, &QAction::triggered, action, [run = item.action] { run(); });
    }
}

class QtTray final : public Tray {
public:
    QtTray()
    {
        // The menu the tray host opens by itself: filled as it opens.
        icon_.setContextMenu(&hostMenu_);
        QObject::connect(&hostMenu_, &QMenu::aboutToShow, &hostMenu_, [this] {
            if (build_)
                fill(hostMenu_, build_());
        });
        QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason why) {
            if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) && onClick_)
                onClick_();
        });
    }

    void show() override { icon_.show(); }
    void hide() override { icon_.hide(); }
    void setIcon(const QIcon& icon, const QString& toolTip) override
    {
        icon_.setIcon(icon);
        icon_.setToolTip(toolTip);
    }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void setMenuBuilder(Builder build) override
    {
        build_ = std::move(build);
        // The exported layout is read before a host asks for it afresh.
        fill(hostMenu_, build_ ? build_() : QList<TrayItem>());
    }
    bool shownByDesktop() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void popUpMenu() override
    {
        // A menu of our own, so a popup never goes through the exported one.
        popup_ = std::make_unique<QMenu>();
        fill(*popup_, build_ ? build_() : QList<TrayItem>());
        popup_->popup(QCursor::pos());
    }

private:
    QMenu hostMenu_;
    std::unique_ptr<QMenu> popup_;
    QSystemTrayIcon icon_;
    Builder build_;
    std::function<void()> onClick_;
};

} // namespace

std::unique_ptr<Tray> qtTray()
{
    return std::make_unique<QtTray>();
}

} // namespace platform
