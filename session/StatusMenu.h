// StatusMenu: the menu-bar item (a tray item on this desktop) and its menu.
//
// The icon shows whether the program listens, works on a recording, is
// ready or misses a permission, and the same state is mirrored on the
// floating bird. A primary click on the item stops whatever records; when
// nothing records it opens the menu, built afresh for that moment from the
// facts the owner gives. Hosts that open the tray menu by themselves get the
// same freshly built menu.
//
// The pure pieces (iconState, birdState, statusText, items) are the rules;
// the object applies them to a platform Tray. The owner fills `hooks`.
// Main thread only.
#pragma once

#include "foundation/TextContext.h"
#include "platform/Tray.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class StatusMenu {
public:
    enum class IconState { listening, working, ready, needsAttention };
    // What the floating bird shows (its idle, listening and working poses).
    enum class BirdState { idle, listening, working };

    struct Permissions {
        bool microphone = true;
        bool accessibility = true;
    };

    // What the menu shows, read when it opens.
    struct Facts {
        Permissions permissions;
        bool sessionOn = false; // a hands-free session listens or is held
        bool hasFrontmost = false;
        bool frontmostIsSelf = false;
        QString frontmostName; // "" when it has none
        TextCapability capability = TextCapability::typingOnly; // of the focused element
        QString shortcutLabel; // the global shortcut's label, key upper-cased ("Super+E")
        bool birdVisible = false;
        bool belowMinimum = false; // the owner controls ask for an update
    };

    struct Hooks {
        std::function<Permissions()> permissions;
        std::function<bool()> sessionOn;
        std::function<bool()> recording; // a single take or listen-and-return records
        std::function<Facts()> facts;
        std::function<void(BirdState)> onBirdState;

        // What a click does when something records.
        std::function<void()> stopSession;
        std::function<void()> toggle; // ends the single take or listen-and-return

        // The menu's items.
        std::function<void()> toggleSession;
        std::function<void()> fixPermissions;
        std::function<void()> toggleBird;
        std::function<void()> showReference;
        std::function<void()> runSelfTest;
        std::function<void()> startTour;
        std::function<void()> openSettings;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
    };

    explicit StatusMenu(std::unique_ptr<platform::Tray> tray = platform::qtTray());
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    Hooks hooks;

    // Puts the item in the status area, at rest (setIcon(true, false)).
    void create();
    // Sets the icon, its description and tint, and the bird's state.
    void setIcon(bool idle, bool working);
    // The item's click.
    void statusClicked();
    // Builds the menu and opens it under the item.
    void showMenu();

    IconState state() const { return state_; }
    platform::Tray& tray() { return *tray_; }

    // ---- the rules ----
    static IconState iconState(bool idle, bool working, Permissions permissions);
    static BirdState birdState(IconState state, bool sessionOn);
    // "Pellix — listening", "Pellix — working", "Pellix", "Pellix — needs attention".
    static QString description(IconState state);
    // The disabled first line of the menu.
    static QString statusText(const Facts& facts);
    // The menu, in order, with each item's action taken from hooks.
    static QList<platform::TrayItem> items(const Facts& facts, const Hooks& hooks);
    // The icon for a state: the "menubar" picture, else a desktop icon; tinted
    // while listening.
    static QIcon icon(IconState state);

private:
    std::unique_ptr<platform::Tray> tray_;
    IconState state_ = IconState::ready;
};
