#include "PastePresses.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>

#include "SentKeys.h"
#include "X11Display.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace platform::pastepresses {
namespace {

class Watch {
public:
    bool start()
    {
        std::lock_guard guard(lock_);
        if (dpy_)
            return true;
        Display* dpy = x11Open();
        if (!dpy)
            return false;
        const int opcode = x11XInputOpcode(dpy);
        unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw, XI_RawKeyPress);
        XISetMask(raw, XI_RawKeyRelease);
        XISetMask(raw, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof raw), raw};
        if (opcode < 0 || !x11Checked(dpy, [&] { XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1); })) {
            XCloseDisplay(dpy);
            return false;
        }
        dpy_ = dpy;
        opcode_ = opcode;
        xtest_ = x11XtestDevices(dpy);
        vKeys_ = keycodesOf(dpy, {XK_v, XK_V});
        insertKeys_ = keycodesOf(dpy, {XK_Insert, XK_KP_Insert});
        controlKeys_ = keycodesOf(dpy, {XK_Control_L, XK_Control_R});
        shiftKeys_ = keycodesOf(dpy, {XK_Shift_L, XK_Shift_R});
        modifierKeys_ = modifierKeycodes(dpy);
        lockMasks_ = LockMask | x11ModifierMasks(dpy).numLock;
        // Read as the events come, so a press of ours is told while we
        // still know we sent it.
        notifier_ = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
            std::lock_guard guard(lock_);
            readLocked();
        });
        return true;
    }

    std::optional<std::vector<Press>> between(quint32 after, quint32 upTo)
    {
        std::lock_guard guard(lock_);
        if (!dpy_)
            return std::nullopt;
        // A round trip: every press the server made before the ask is read.
        XSync(dpy_, False);
        readLocked();
        std::vector<Press> out;
        for (const Press& p : presses_)
            if (qint32(p.time - after) > 0 && qint32(upTo - p.time) >= 0)
                out.push_back(p);
        return out;
    }

    void grabbed(unsigned keycode, unsigned modifiers, bool on)
    {
        std::lock_guard guard(lock_);
        const auto grab = std::make_pair(keycode, modifiers);
        if (on)
            grabs_.push_back(grab);
        else if (const auto it = std::find(grabs_.begin(), grabs_.end(), grab); it != grabs_.end())
            grabs_.erase(it);
    }

private:
    static QSet<unsigned> keycodesOf(Display* dpy, std::initializer_list<KeySym> syms)
    {
        QSet<unsigned> out;
        int lo = 0, hi = 0;
        XDisplayKeycodes(dpy, &lo, &hi);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(dpy, KeyCode(lo), hi - lo + 1, &per);
        if (!map)
            return out;
        for (int code = lo; code <= hi; ++code)
            for (int i = 0; i < per; ++i)
                if (std::find(syms.begin(), syms.end(), map[(code - lo) * per + i]) != syms.end())
                    out.insert(unsigned(code));
        XFree(map);
        return out;
    }

    // Every key the server counts as a modifier (Shift, Control, Alt, Super,
    // the locks), with its mask: pressed alone, none starts a paste or
    // anything else.
    static QHash<unsigned, unsigned> modifierKeycodes(Display* dpy)
    {
        QHash<unsigned, unsigned> out;
        XModifierKeymap* map = XGetModifierMapping(dpy);
        if (!map)
            return out;
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (const KeyCode code = map->modifiermap[i])
                out.insert(unsigned(code), 1u << (i / map->max_keypermod));
        XFreeModifiermap(map);
        return out;
    }

    // The key, pressed with the modifiers held now, is our shortcut: our
    // grab takes it, the window in front never sees it.
    bool ourShortcut(unsigned code) const
    {
        unsigned held = 0;
        for (unsigned k : held_)
            held |= modifierKeys_.value(k);
        held &= ~lockMasks_;
        return std::find(grabs_.begin(), grabs_.end(), std::make_pair(code, held)) != grabs_.end();
    }

    // The window a key goes to: the one with the keyboard focus.
    quint32 focusWindow()
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        return focus == None || focus == PointerRoot ? pointerWindow() : quint32(focus);
    }

    // The innermost window under the pointer, where a button goes.
    quint32 pointerWindow()
    {
        Window at = DefaultRootWindow(dpy_), root = None, child = None;
        int rx = 0, ry = 0, x = 0, y = 0;
        unsigned mask = 0;
        for (int depth = 0; depth < 32; ++depth) {
            if (!XQueryPointer(dpy_, at, &root, &child, &rx, &ry, &x, &y, &mask) || child == None)
                break;
            at = child;
        }
        return at == DefaultRootWindow(dpy_) ? 0 : quint32(at);
    }

    void readLocked()
    {
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type != GenericEvent || ev.xcookie.extension != opcode_ || !XGetEventData(dpy_, &ev.xcookie))
                continue;
            const auto* press = static_cast<const XIRawEvent*>(ev.xcookie.data);
            const unsigned code = unsigned(press->detail);
            if (ev.xcookie.evtype == XI_RawKeyRelease) {
                held_.remove(code);
                XFreeEventData(dpy_, &ev.xcookie);
                continue;
            }
            const bool key = ev.xcookie.evtype == XI_RawKeyPress;
            // Any key may start a paste (a menu's Paste chosen by its letter
            // or Enter) but a modifier, which only goes with the key that
            // does, and our shortcut, which goes to us: pressed in the
            // millisecond a chord of ours goes out, either would pass for the
            // start of the user's own paste. Scrolling is a button too, and
            // starts none.
            const bool counts =
                (key && !modifierKeys_.contains(code) && !ourShortcut(code)) || (!key && code >= 1 && code <= 3);
            if (key)
                held_.insert(code);
            const bool control = held_.intersects(controlKeys_);
            const bool shift = held_.intersects(shiftKeys_);
            const bool chord = key && ((vKeys_.contains(code) && control) || (insertKeys_.contains(code) && shift));
            // Each key we sent is ours once: a press of the user's through
            // XTEST right after it is theirs.
            const bool ours = key && xtest_.contains(press->sourceid) && sentkeys::claim(code);
            if (counts && !ours) {
                presses_.push_back({quint32(press->time), key ? focusWindow() : pointerWindow(), chord});
                if (presses_.size() > 512) // keys typed while a program is stopped, and more
                    presses_.pop_front();
            }
            XFreeEventData(dpy_, &ev.xcookie);
        }
    }

    std::mutex lock_;
    Display* dpy_ = nullptr;
    int opcode_ = -1;
    QSet<int> xtest_;
    QSet<unsigned> vKeys_, insertKeys_, controlKeys_, shiftKeys_;
    QHash<unsigned, unsigned> modifierKeys_; // key code: its modifier mask
    unsigned lockMasks_ = 0; // Caps Lock's and Num Lock's, which a grab leaves aside
    std::vector<std::pair<unsigned, unsigned>> grabs_; // key code, modifiers
    QSet<unsigned> held_; // keys down now
    QSocketNotifier* notifier_ = nullptr;
    std::deque<Press> presses_;
};

Watch& watch()
{
    static Watch* w = new Watch; // lives as long as the process's connection
    return *w;
}

} // namespace

bool start()
{
    return watch().start();
}

std::optional<std::vector<Press>> between(quint32 after, quint32 upTo)
{
    return watch().between(after, upTo);
}

void grabbed(unsigned keycode, unsigned modifiers, bool on)
{
    watch().grabbed(keycode, modifiers, on);
}

} // namespace platform::pastepresses
