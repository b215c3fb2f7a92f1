// MacHotkeys: the global shortcut, an X11 key grab plus an XInput2 raw-key tap.
//
// The global shortcut that starts and stops dictation from any application.
//
// Two paths at once, as the desktop allows:
// - a key grab on the root window, which needs no permission and is refused
//   when another program already holds the combination;
// - the tap, which watches every key press once the accessibility bus is on,
//   runs the handler for the combination even when someone else grabbed it,
//   and ignores synthetic presses (ours carry the XTEST device).
// Without accessibility the tap is retried every 3 seconds; once up, a
// 10-second watchdog asks the X server whether the tap still gets key
// presses and rebuilds it if not. A press seen by both the tap and
// the grab runs its handler once.
#pragma once

#include "platform/Accessibility.h"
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
};

class MacHotkeys final : public HotkeyRegistering {
public:
    // On the process's desktop and scheduler.
    MacHotkeys();
    MacHotkeys(platform::GlobalKeys& keys, platform::Accessibility& accessibility, platform::Scheduler& scheduler);
    ~MacHotkeys() override;
    MacHotkeys(const MacHotkeys&) = delete;
    MacHotkeys& operator=(const MacHotkeys&) = delete;

    bool registerHotkey(const HotkeyBinding& binding, quint32 id, std::function<void()> handler) override;
    void unregisterAll() override;
    QString label(const HotkeyBinding& binding) const override;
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
    platform::Accessibility* accessibility_;
    platform::Scheduler* scheduler_;
    std::vector<std::optional<Grab>> refs_;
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
