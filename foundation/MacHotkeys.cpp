#include "foundation/MacHotkeys.h"

#include "foundation/KeyCodes.h"
#include "foundation/Permissions.h"
#include "platform/Desktop.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, int>, 42> kKeyCodes{{
    {"A", 0}, {"B", 11}, {"C", 8}, {"D", 2}, {"E", 14}, {"F", 3}, {"G", 5}, {"H", 4},
    {"I", 34}, {"J", 38}, {"K", 40}, {"L", 37}, {"M", 46}, {"N", 45}, {"O", 31}, {"P", 35},
    {"Q", 12}, {"R", 15}, {"S", 1}, {"T", 17}, {"U", 32}, {"V", 9}, {"W", 13}, {"X", 7},
    {"Y", 16}, {"Z", 6}, {"SPACE", 49}, {"TAB", 48}, {"RETURN", 36}, {"ESCAPE", 53},
    {"F1", 122}, {"F2", 120}, {"F3", 99}, {"F4", 118}, {"F5", 96}, {"F6", 97},
    {"F7", 98}, {"F8", 100}, {"F9", 101}, {"F10", 109}, {"F11", 103}, {"F12", 111},
}};

constexpr double kRetrySeconds = 3.0;
constexpr double kWatchSeconds = 10.0;

} // namespace

MacHotkeys::MacHotkeys() : MacHotkeys(*platform::Desktop::shared().globalKeys, platform::Scheduler::shared()) {}

MacHotkeys::MacHotkeys(platform::GlobalKeys& keys, platform::Scheduler& scheduler)
    : keys_(&keys), scheduler_(&scheduler), self_(std::make_shared<MacHotkeys*>(this))
{
}

MacHotkeys::~MacHotkeys()
{
    *self_ = nullptr;
    if (tapRetry_)
        tapRetry_->cancel();
    if (tapWatch_)
        tapWatch_->cancel();
    if (tap_)
        keys_->closeTap();
    unregisterAll();
    if (installed_)
        keys_->setGrabHandler(nullptr);
}

std::optional<int> MacHotkeys::keyCode(const QString& name)
{
    for (const auto& [n, code] : kKeyCodes)
        if (name == QLatin1String(n))
            return code;
    return std::nullopt;
}

std::optional<QString> MacHotkeys::keyName(int code)
{
    for (const auto& [n, c] : kKeyCodes)
        if (c == code)
            return QString::fromLatin1(n);
    return std::nullopt;
}

bool MacHotkeys::registerHotkey(const HotkeyBinding& binding, quint32 id, std::function<void()> handler)
{
    if (!installed_) {
        installed_ = true;
        std::weak_ptr<MacHotkeys*> weak = self_;
        keys_->setGrabHandler([weak](const platform::KeyEvent& press) {
            if (auto self = weak.lock(); self && *self)
                (*self)->onGrab(press);
        });
    }
    const auto code = keyCode(binding.key.toUpper());
    const auto sym = code ? KeyCodes::keysym(*code) : std::nullopt;
    if (!sym)
        return false;
    handlers_[id] = std::move(handler);
    const unsigned mods = KeyCodes::shortcutModifiers(binding.control, binding.option, binding.command, binding.shift);
    tapBindings_.push_back({*sym, mods, id});
    installTap();
    const bool granted = keys_->grab(*sym, mods);
    refs_.push_back(Grab{*sym, mods, id, granted});
    const QString name = labelOf(binding);
    if (granted)
        Permissions::log(QStringLiteral("hotkeys: grabbed ") + name + QStringLiteral(" — the focused app does not get it"));
    else
        Permissions::log(QStringLiteral("hotkeys: the grab of ") + name
                         + QStringLiteral(" was refused — another program holds it; the press is heard through the "
                                          "raw-key watch and that program acts on it as well"));
    return granted;
}

void MacHotkeys::unregisterAll()
{
    for (const auto& ref : refs_)
        if (ref.granted)
            keys_->ungrab(ref.keysym, ref.modifiers);
    refs_.clear();
    handlers_.clear();
    tapBindings_.clear();
}

QString MacHotkeys::label(const HotkeyBinding& binding) const
{
    return labelOf(binding);
}

bool MacHotkeys::sharedWithOthers(quint32 id) const
{
    for (const auto& ref : refs_)
        if (ref.id == id && !ref.granted)
            return true;
    return false;
}

QString MacHotkeys::labelOf(const HotkeyBinding& binding)
{
    QString out;
    if (binding.control)
        out += QStringLiteral("Ctrl+");
    if (binding.option)
        out += QStringLiteral("Alt+");
    if (binding.shift)
        out += QStringLiteral("Shift+");
    if (binding.command)
        out += QStringLiteral("Super+");
    return out + binding.key.toUpper();
}

void MacHotkeys::installTap()
{
    // Raw key events need no permission: the watch does not wait for the
    // accessibility bus.
    if (tap_)
        return;
    std::weak_ptr<MacHotkeys*> weak = self_;
    const bool opened = keys_->openTap([weak](const platform::KeyEvent& press) {
        if (auto self = weak.lock(); self && *self)
            (*self)->onTap(press);
    });
    if (!opened) {
        if (tapRetry_ && tapRetry_->active())
            return;
        Permissions::log(QStringLiteral("hotkeys: raw-key watch refused by the X server — the shortcut works only "
                                        "through a grab of our own; retrying every 3 seconds"));
        tapRetry_ = scheduler_->every(kRetrySeconds, [weak] {
            if (auto self = weak.lock(); self && *self)
                (*self)->installTap();
        });
        return;
    }
    if (tapRetry_) {
        tapRetry_->cancel();
        tapRetry_.reset();
    }
    tap_ = true;
    if (!tapWatch_) {
        tapWatch_ = scheduler_->every(kWatchSeconds, [weak] {
            if (auto self = weak.lock(); self && *self)
                (*self)->watch();
        });
    }
    Permissions::log(QStringLiteral("hotkeys: raw-key watch up — the shortcut is heard even when another program "
                                    "grabs it"));
}

void MacHotkeys::watch()
{
    if (!tap_ || keys_->tapAlive())
        return;
    Permissions::log(QStringLiteral("hotkeys: raw-key watch is dead; rebuilding it"));
    keys_->closeTap();
    tap_ = false;
    installTap();
}

void MacHotkeys::onTap(const platform::KeyEvent& press)
{
    // Holding the shortcut does not repeat it.
    if (press.repeat)
        return;
    for (const auto& binding : tapBindings_) {
        if (binding.keysym != press.keysym || binding.modifiers != press.modifiers)
            continue;
        // Synthetic presses (XTest: ours, a remote desktop's, xdotool's)
        // reach a grab of ours by themselves; the watch takes them only in
        // its place, while another program holds the grab.
        if (press.synthetic && !sharedWithOthers(binding.id))
            return;
        const auto it = handlers_.find(binding.id);
        if (it == handlers_.end())
            return;
        if (ranAlready(press, true))
            return;
        auto handler = it->second;
        scheduler_->onMain(std::move(handler));
        return;
    }
}

bool MacHotkeys::ranAlready(const platform::KeyEvent& press, bool fromTap)
{
    // The tap and the grab both report one real press, with the same server
    // time in milliseconds: the second report of a pair is dropped, once.
    constexpr unsigned long kSamePress = 50;
    const unsigned long gap = press.time >= lastRun_.time ? press.time - lastRun_.time : lastRun_.time - press.time;
    if (lastRunOpen_ && lastRunFromTap_ != fromTap && lastRun_.keysym == press.keysym
        && lastRun_.modifiers == press.modifiers && gap < kSamePress) {
        lastRunOpen_ = false;
        return true;
    }
    lastRun_ = press;
    lastRunFromTap_ = fromTap;
    lastRunOpen_ = true;
    return false;
}

void MacHotkeys::onGrab(const platform::KeyEvent& press)
{
    if (press.repeat)
        return;
    for (const auto& ref : refs_) {
        if (!ref.granted || ref.keysym != press.keysym || ref.modifiers != press.modifiers)
            continue;
        // The tap may already have run this very press.
        if (ranAlready(press, false))
            return;
        if (const auto it = handlers_.find(ref.id); it != handlers_.end()) {
            auto handler = it->second; // the handler may unregister everything
            handler();
        }
        return;
    }
}
