// Finding what a settings panel shows: visible views by kind, a label by its
// text, a button by its title, a switch by its accessible name, a menu
// button by the value it shows.
#pragma once

#include "presentation/kit/MenuButton.h"
#include "presentation/kit/Switches.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QWidget>

namespace window_probe {

// Kit views carry no meta-object of their own: ask C++ what they are.
template <typename T>
QList<T*> shown(const QWidget* window)
{
    QList<T*> out;
    for (QWidget* child : window->findChildren<QWidget*>())
        if (T* view = dynamic_cast<T*>(child); view && view->isVisibleTo(window))
            out.push_back(view);
    return out;
}

inline bool says(const QWidget* window, const QString& text)
{
    for (QLabel* label : shown<QLabel>(window))
        if (label->text() == text)
            return true;
    return false;
}

inline QList<QAbstractButton*> buttons(const QWidget* window, const QString& title)
{
    QList<QAbstractButton*> out;
    for (QAbstractButton* candidate : shown<QAbstractButton>(window))
        if (candidate->text() == title)
            out.push_back(candidate);
    return out;
}

inline QAbstractButton* button(const QWidget* window, const QString& title)
{
    return buttons(window, title).value(0);
}

inline BrandSwitch* switchNamed(const QWidget* window, const QString& name)
{
    for (BrandSwitch* toggle : shown<BrandSwitch>(window))
        if (toggle->accessibleName() == name)
            return toggle;
    return nullptr;
}

inline MenuButton* menuShowing(const QWidget* window, const QString& value)
{
    for (MenuButton* menu : shown<MenuButton>(window))
        if (menu->current() == value)
            return menu;
    return nullptr;
}

} // namespace window_probe
