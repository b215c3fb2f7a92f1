// Tray: the program's item in the desktop's status area (the menu-bar item),
// with an icon, a tool tip, a click and a menu built afresh each time it opens.
//
// Real backend: QSystemTrayIcon with a QMenu. Under a desktop with a
// StatusNotifierWatcher on the session bus Qt registers a StatusNotifierItem
// and exports the menu as com.canonical.dbusmenu; otherwise it docks in an
// XEmbed system tray. A primary click (SNI Activate, XEmbed left click)
// calls the click handler. Hosts that open the exported menu by themselves
// (a secondary click) get the menu as the builder makes it at that moment.
// popUpMenu() builds the menu and pops it up under the pointer.
// Fake: FakeTray, which keeps what was set and builds the menu on request.
//
// Threading: main thread only; handlers and item actions run on the main thread.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

struct TrayItem {
    static TrayItem separator()
    {
        TrayItem item;
        item.isSeparator = true;
        return item;
    }

    QString title;
    bool enabled = true;
    bool checked = false; // shows a check mark
    bool isSeparator = false;
    // A key combination shown beside the title ("Ctrl+Q"); empty for none.
    QString shortcut;
    std::function<void()> action;
};

class Tray {
public:
    using Builder = std::function<QList<TrayItem>()>;
    virtual ~Tray() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setIcon(const QIcon& icon, const QString& toolTip) = 0;
    virtual void setOnClick(std::function<void()> onClick) = 0;
    virtual void setMenuBuilder(Builder build) = 0;
    // Builds the menu now and opens it under the pointer.
    virtual void popUpMenu() = 0;
    // Whether the desktop shows the item at all (a status area or tray is
    // there). Where it does not, the menu's Quit must be offered elsewhere.
    virtual bool shownByDesktop() const = 0;
};

std::unique_ptr<Tray> qtTray();

} // namespace platform
