// FakeTray: a tray item for tests. click() is the user's primary click;
// menu() builds the menu as the real item would when it opens; popUps
// counts popUpMenu() calls and lastMenu keeps what the last one built.
#pragma once

#include "platform/Tray.h"

namespace platform {

class FakeTray final : public Tray {
public:
    void show() override { shown = true; }
    void hide() override { shown = false; }
    void setIcon(const QIcon& newIcon, const QString& newToolTip) override
    {
        icon = newIcon;
        toolTip = newToolTip;
    }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void setMenuBuilder(Builder build) override { build_ = std::move(build); }
    void popUpMenu() override
    {
        ++popUps;
        lastMenu = menu();
    }

    bool shownByDesktop() const override { return onDesktop; }
    // Whether the desktop has a status area that shows the item.
    bool onDesktop = true;

    void click()
    {
        if (onClick_)
            onClick_();
    }
    QList<TrayItem> menu() const { return build_ ? build_() : QList<TrayItem>(); }

    bool shown = false;
    QIcon icon;
    QString toolTip;
    int popUps = 0;
    QList<TrayItem> lastMenu;

private:
    std::function<void()> onClick_;
    Builder build_;
};

} // namespace platform
