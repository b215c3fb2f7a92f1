// Other programs at the X clipboard, written with bare Xlib as any toolkit
// would: an owner that offers formats with types of their own and sends the
// ones asked of it in pieces (INCR), and a reader that takes one target's
// reply, pieces and all. Each runs on a connection of its own; the owner
// answers on a thread of its own.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <climits>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>

// Xlib's macros last, after every C++ header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_desktop {

struct Offered {
    QByteArray target;
    QByteArray type;
    QByteArray bytes;
    bool inPieces = false; // sent with INCR, whatever its size
    int delayMs = 0; // how long the owner takes before it answers (busy: nothing else is answered meanwhile)
};

class SelectionOwner {
public:
    explicit SelectionOwner(std::vector<Offered> offered, int pieceBytes = 1000)
        : offered_(std::move(offered)), piece_(pieceBytes)
    {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_)
            return;
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy_, window_, PropertyChangeMask);
        // The server's time, from a property change.
        const Atom stamp = XInternAtom(dpy_, "PEER_TIME", False);
        XChangeProperty(dpy_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(dpy_, window_, PropertyChangeMask, &event);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        XSetSelectionOwner(dpy_, clipboard_, window_, event.xproperty.time);
        owns_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
        thread_ = std::thread([this] { serve(); });
    }
    ~SelectionOwner()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool owns() const { return owns_; }
    // Requests answered so far.
    int answered() const { return answered_; }

private:
    struct Transfer {
        Window requestor;
        Atom property;
        const Offered* what;
        int sent;
    };

    void serve()
    {
        while (!stop_) {
            while (XPending(dpy_) > 0) {
                XEvent event;
                XNextEvent(dpy_, &event);
                if (event.type == SelectionClear)
                    owns_ = false;
                else if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    next(event.xproperty.window, event.xproperty.atom);
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    Atom atom(const QByteArray& name) { return XInternAtom(dpy_, name.constData(), False); }

    void answer(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property;
        if (request.target == atom("TARGETS")) {
            std::vector<long> list = {long(atom("TARGETS")), long(atom("TIMESTAMP"))};
            for (const Offered& o : offered_)
                list.push_back(long(atom(o.target)));
            XChangeProperty(dpy_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        } else {
            const Offered* what = nullptr;
            for (const Offered& o : offered_)
                if (atom(o.target) == request.target)
                    what = &o;
            if (what && what->delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(what->delayMs));
            if (!what) {
                reply.property = None;
            } else if (what->inPieces) {
                XSelectInput(dpy_, request.requestor, PropertyChangeMask);
                const long size = what->bytes.size();
                XChangeProperty(dpy_, request.requestor, request.property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                transfers_.push_back({request.requestor, request.property, what, 0});
            } else {
                XChangeProperty(dpy_, request.requestor, request.property, atom(what->type), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(what->bytes.constData()), int(what->bytes.size()));
            }
        }
        XSendEvent(dpy_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(dpy_);
        ++answered_;
    }

    void next(Window requestor, Atom property)
    {
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            const int take = std::min<int>(piece_, int(it->what->bytes.size()) - it->sent);
            XChangeProperty(dpy_, requestor, property, atom(it->what->type), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->what->bytes.constData() + it->sent), take);
            XFlush(dpy_);
            it->sent += take;
            if (take == 0)
                transfers_.erase(it);
            return;
        }
    }

    std::vector<Offered> offered_;
    int piece_;
    Display* dpy_ = nullptr;
    Window window_ = None;
    Atom clipboard_ = None;
    std::atomic<bool> owns_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::vector<Transfer> transfers_;
    std::thread thread_;
};

// What another program gets when it asks the clipboard for one target: the
// type of the reply and its bytes (pieces joined); nothing when refused or
// not answered within five seconds.
struct Received {
    QByteArray type;
    QByteArray bytes;
    bool inPieces = false;
};

// A reader with one window and one property for all its reads, as a
// program that keeps its window open reads again and again.
class SelectionReader {
public:
    SelectionReader()
    {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_)
            return;
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy_, window_, PropertyChangeMask);
        property_ = XInternAtom(dpy_, "PEER_READ", False);
    }
    ~SelectionReader()
    {
        if (!dpy_)
            return;
        XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
    }
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // The whole reply to one target, asked for a paste started at `time`
    // (the key event's, as GTK and Qt ask).
    std::optional<Received> read(const QByteArray& target, Time time = CurrentTime)
    {
        return ask(target, false, time);
    }
    Window window() const { return window_; }

    // Shows its window and takes the keyboard focus, as a program the user
    // types into; true once it has it.
    bool takeFocus()
    {
        XSelectInput(dpy_, window_, PropertyChangeMask | KeyPressMask | StructureNotifyMask);
        XResizeWindow(dpy_, window_, 200, 100);
        XMapRaised(dpy_, window_);
        XEvent event;
        QElapsedTimer clock;
        clock.start();
        if (!next(MapNotify, event, clock))
            return false;
        for (int i = 0; i < 100; ++i) {
            XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
            XSync(dpy_, False);
            Window focus = None;
            int revert = 0;
            XGetInputFocus(dpy_, &focus, &revert);
            if (focus == window_)
                return true;
            poll(nullptr, 0, 20);
        }
        return false;
    }
    // The time of the next key press into its window, as a program pasting
    // for it asks with.
    std::optional<Time> keyPressed()
    {
        XEvent event;
        QElapsedTimer clock;
        clock.start();
        while (next(KeyPress, event, clock))
            if (!IsModifierKey(XLookupKeysym(&event.xkey, 0)))
                return event.xkey.time;
        return std::nullopt;
    }

    // Asks for a target sent in pieces, waits for the first piece and
    // leaves it there, as a reader that gives up; true once it came.
    bool giveUpAfterFirstPiece(const QByteArray& target) { return bool(ask(target, true)); }

private:
    bool next(int type, XEvent& event, QElapsedTimer& clock)
    {
        while (clock.elapsed() < 5000) {
            if (XCheckTypedWindowEvent(dpy_, window_, type, &event)
                && (type != PropertyNotify
                    || (event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue)))
                return true;
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        return false;
    }

    QByteArray take(Received& into)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        if (type != None) {
            char* name = XGetAtomName(dpy_, type);
            into.type = name;
            XFree(name);
        }
        const QByteArray piece(reinterpret_cast<const char*>(data),
                               data ? int(count) * (format == 32 ? int(sizeof(long)) : format / 8) : 0);
        if (data)
            XFree(data);
        return piece;
    }

    std::optional<Received> ask(const QByteArray& target, bool giveUp, Time time = CurrentTime)
    {
        if (!dpy_)
            return std::nullopt;
        XConvertSelection(dpy_, XInternAtom(dpy_, "CLIPBOARD", False), XInternAtom(dpy_, target.constData(), False),
                          property_, window_, time);
        XFlush(dpy_);
        QElapsedTimer clock;
        clock.start();
        XEvent event;
        if (!next(SelectionNotify, event, clock) || event.xselection.property == None)
            return std::nullopt;
        // The property's own change came before the answer: only later
        // ones are pieces.
        XSync(dpy_, False);
        while (XCheckTypedWindowEvent(dpy_, window_, PropertyNotify, &event)) {
        }
        Received got;
        const QByteArray first = take(got);
        if (got.type != "INCR") {
            got.bytes = first;
            return giveUp ? std::nullopt : std::optional<Received>(got);
        }
        got.inPieces = true;
        got.type.clear();
        for (;;) {
            if (!next(PropertyNotify, event, clock))
                return std::nullopt;
            if (giveUp)
                return got;
            Received piece;
            const QByteArray bytes = take(piece);
            if (!piece.type.isEmpty())
                got.type = piece.type;
            if (bytes.isEmpty())
                return got;
            got.bytes += bytes;
        }
    }

    Display* dpy_ = nullptr;
    Window window_ = None;
    Atom property_ = None;
};

// One read from a window made for it.
inline std::optional<Received> receive(const QByteArray& target)
{
    return SelectionReader().read(target);
}

} // namespace testing_desktop
