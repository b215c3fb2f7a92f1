// MacHotkeys: the global shortcut, an X11 key grab plus an XInput2 raw-key watch.
//
// The global shortcut that starts and stops dictation from any application.
//
// Two paths at once:
// - a passive key grab on the root window: the press comes to us and not to
//   the focused program. The X server refuses it when another program holds
//   the combination already (window managers and desktops often bind
//   Super+E themselves: openbox, KDE Plasma, Cinnamon).
// - the tap, a raw-key watch: every key press on the desktop, which the X
//   server sends whatever other programs grab and which needs no permission.
//   It hears the shortcut when the grab was refused, but cannot take the
//   press away from the program that holds it: both act on it. Synthetic
//   presses (the XTEST device: ours and other programs') it takes only in
//   place of a refused grab, which would have heard them too.
// The watch opens with the first registration and is retried every 3 seconds
// while the server refuses it; once up, a 10-second watchdog asks the server
// whether it still gets key presses and rebuilds it if not. A press that the
// grab and the watch both report runs its handler once.
#pragma once

#include "platform/GlobalKeys.h"
#include "platform/Scheduler.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct HotkeyBinding {
    QString key;
    bool control = false;
    bool option = false;
    bool command = false;
    bool shift = false;
};

class HotkeyRegistering {
public:
    virtual ~HotkeyRegistering() = default;
    // True when the grab succeeded; false for a key outside the key table
    // (nothing stored) or a grab held by another program (the tap binding
    // and the handler stay in force).
    virtual bool registerHotkey(const HotkeyBinding& binding, quint32 id, std::function<void()> handler) = 0;
    virtual void unregisterAll() = 0;
    virtual QString label(const HotkeyBinding& binding) const = 0;
    // Registration `id` was refused because another program holds its
    // combination: the press is heard through the tap alone, and the other
    // program acts on it as well.
    virtual bool sharedWithOthers(quint32 id) const = 0;
};

class MacHotkeys final : public HotkeyRegistering {
public:
    // On the process's desktop and scheduler.
    MacHotkeys();
    MacHotkeys(platform::GlobalKeys& keys, platform::Scheduler& scheduler);
    ~MacHotkeys() override;
    MacHotkeys(const MacHotkeys&) = delete;
    MacHotkeys& operator=(const MacHotkeys&) = delete;

    bool registerHotkey(const HotkeyBinding& binding, quint32 id, std::function<void()> handler) override;
    void unregisterAll() override;
    QString label(const HotkeyBinding& binding) const override;
    bool sharedWithOthers(quint32 id) const override;
    // "Ctrl+Alt+Shift+Super+E": the modifiers that are set, then the key upper-cased.
    static QString labelOf(const HotkeyBinding& binding);

    // The key table: upper-case names to virtual key codes and back.
    static std::optional<int> keyCode(const QString& name);
    static std::optional<QString> keyName(int code);

    bool tapUp() const { return tap_; }

private:
    struct Grab {
        quint32 keysym;
        unsigned modifiers;
        quint32 id;
        bool granted; // false: another program holds the combination
    };
    struct TapBinding {
        quint32 keysym;
        unsigned modifiers;
        quint32 id;
    };

    void installTap();
    void watch();
    void onTap(const platform::KeyEvent& press);
    void onGrab(const platform::KeyEvent& press);
    bool ranAlready(const platform::KeyEvent& press, bool fromTap);

    platform::GlobalKeys* keys_;
    platform::Scheduler* scheduler_;
    std::vector<Grab> refs_;
    std::map<quint32, std::function<void()>> handlers_;
    bool installed_ = false;
    std::vector<TapBinding> tapBindings_;
    bool tap_ = false;
    platform::TimerPtr tapRetry_;
    platform::TimerPtr tapWatch_;
    platform::KeyEvent lastRun_;
    bool lastRunFromTap_ = false;
    bool lastRunOpen_ = false;
    std::shared_ptr<MacHotkeys*> self_;
};
