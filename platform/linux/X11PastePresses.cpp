#include "PastePresses.h"

#include <QCoreApplication>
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
        XISetMask(raw, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof raw), raw};
        if (opcode < 0 || !x11Checked(dpy, [&] { XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1); })) {
            XCloseDisplay(dpy);
            return false;
        }
        dpy_ = dpy;
        opcode_ = opcode;
        xtest_ = x11XtestDevices(dpy);
        pasteKeys_ = keycodesOf(dpy, {XK_v, XK_V, XK_Insert, XK_KP_Insert});
        // Read as the events come, so a press of ours is told while we
        // still know we sent it.
        notifier_ = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
            std::lock_guard guard(lock_);
            readLocked();
        });
        return true;
    }

    std::optional<bool> between(quint32 after, quint32 upTo)
    {
        std::lock_guard guard(lock_);
        if (!dpy_)
            return std::nullopt;
        // A round trip: every press the server made before the ask is read.
        XSync(dpy_, False);
        readLocked();
        for (const quint32 t : presses_)
            if (qint32(t - after) > 0 && qint32(upTo - t) >= 0)
                return true;
        return false;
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

    void readLocked()
    {
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type != GenericEvent || ev.xcookie.extension != opcode_ || !XGetEventData(dpy_, &ev.xcookie))
                continue;
            const auto* press = static_cast<const XIRawEvent*>(ev.xcookie.data);
            const bool key = ev.xcookie.evtype == XI_RawKeyPress;
            const unsigned code = unsigned(press->detail);
            const bool ours = key && xtest_.contains(press->sourceid) && sentkeys::sentRecently(code);
            // Scrolling is a button too, and starts no paste.
            const bool counts = key ? pasteKeys_.contains(code) : code >= 1 && code <= 3;
            if (counts && !ours) {
                presses_.push_back(quint32(press->time));
                if (presses_.size() > 64)
                    presses_.pop_front();
            }
            XFreeEventData(dpy_, &ev.xcookie);
        }
    }

    std::mutex lock_;
    Display* dpy_ = nullptr;
    int opcode_ = -1;
    QSet<int> xtest_;
    QSet<unsigned> pasteKeys_;
    QSocketNotifier* notifier_ = nullptr;
    std::deque<quint32> presses_;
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

std::optional<bool> between(quint32 after, quint32 upTo)
{
    return watch().between(after, upTo);
}

} // namespace platform::pastepresses
