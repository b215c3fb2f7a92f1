#include "X11Selection.h"

#include "X11Display.h"

#include <QElapsedTimer>
#include <QSet>

#include <X11/Xatom.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>

namespace platform {

namespace {

// Larger contents are not kept: putting them back is not worth holding them.
constexpr qsizetype kMostBytes = 64 * 1024 * 1024;

struct Reader {
    Display* dpy = nullptr;
    Window window = None;
    Atom clipboard = None;
    Atom property = None;
    Atom incr = None;
    Time time = CurrentTime;
    QElapsedTimer clock;
    qint64 boundMs = 0;

    ~Reader()
    {
        if (!dpy)
            return;
        if (window != None)
            XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }

    Atom atom(const char* name) const { return XInternAtom(dpy, name, False); }

    // The next event matching test, or false when the bound ran out.
    template <typename Test>
    bool waitFor(XEvent& event, Test test)
    {
        for (;;) {
            while (XPending(dpy) > 0) {
                XNextEvent(dpy, &event);
                if (test(event))
                    return true;
            }
            const qint64 left = boundMs - clock.elapsed();
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            if (poll(&fd, 1, int(left)) < 0 && errno != EINTR)
                return false;
        }
    }

    // The property's whole value, deleted as it is read.
    std::optional<std::pair<Atom, QByteArray>> takeProperty()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return std::nullopt;
        QByteArray bytes;
        if (data) {
            // Xlib hands 32-bit items back as longs.
            const qsizetype unit = format == 32 ? qsizetype(sizeof(long)) : format / 8;
            bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * unit);
            XFree(data);
        }
        return std::pair{type, bytes};
    }

    // One target's bytes; an empty type when the owner refused it; nothing
    // when it did not answer in time.
    std::optional<std::pair<Atom, QByteArray>> fetch(Atom target)
    {
        XConvertSelection(dpy, clipboard, target, property, window, time);
        XFlush(dpy);
        XEvent event;
        const bool answered = waitFor(event, [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.selection == clipboard && e.xselection.target == target;
        });
        if (!answered)
            return std::nullopt;
        if (event.xselection.property == None)
            return std::pair{Atom(None), QByteArray()};
        auto value = takeProperty();
        if (!value || value->first != incr)
            return value;
        // Sent in pieces: each new value of the property is the next one,
        // an empty one the end.
        QByteArray whole;
        Atom type = None;
        for (;;) {
            const bool more = waitFor(event, [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            });
            if (!more)
                return std::nullopt;
            auto piece = takeProperty();
            if (!piece)
                return std::nullopt;
            if (piece->second.isEmpty())
                return std::pair{type, whole};
            type = piece->first;
            whole += piece->second;
            if (whole.size() > kMostBytes)
                return std::nullopt;
        }
    }

    QString name(Atom a) const
    {
        char* text = XGetAtomName(dpy, a);
        if (!text)
            return {};
        const QString out = QString::fromLatin1(text);
        XFree(text);
        return out;
    }
};

} // namespace

std::optional<ClipboardContents> x11ReadClipboard(qint64 boundMs)
{
    Reader r;
    r.clock.start();
    r.boundMs = boundMs;
    r.dpy = x11Open();
    if (!r.dpy)
        return std::nullopt;
    r.clipboard = r.atom("CLIPBOARD");
    r.property = r.atom("PELLIX_CLIPBOARD_COPY");
    r.incr = r.atom("INCR");
    if (XGetSelectionOwner(r.dpy, r.clipboard) == None)
        return ClipboardContents();
    r.window = XCreateSimpleWindow(r.dpy, DefaultRootWindow(r.dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(r.dpy, r.window, PropertyChangeMask);
    // Every request carries the server's time of now: an owner that takes
    // the clipboard later (this program pasting) refuses them, so a read
    // never takes our own words for the user's, nor for their paste.
    XChangeProperty(r.dpy, r.window, r.property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(r.dpy);
    XEvent stamp;
    if (!r.waitFor(stamp, [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.atom == r.property; }))
        return std::nullopt;
    r.time = stamp.xproperty.time;
    XDeleteProperty(r.dpy, r.window, r.property);

    const auto targets = r.fetch(r.atom("TARGETS"));
    if (!targets)
        return std::nullopt;
    if (targets->first != XA_ATOM && targets->first != r.atom("TARGETS"))
        return ClipboardContents();
    const auto* atoms = reinterpret_cast<const long*>(targets->second.constData());
    const qsizetype n = targets->second.size() / qsizetype(sizeof(long));

    // The X text targets all carry the same text: UTF8_STRING is read, and
    // kept as text/plain, under which Qt offers every one of them again.
    ClipboardContents out;
    QSet<QString> seen;
    QByteArray utf8;
    qsizetype total = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Atom target = Atom(atoms[i]);
        const QString name = r.name(target);
        const bool mime = name.contains(QLatin1Char('/'));
        if ((!mime && name != QLatin1String("UTF8_STRING")) || seen.contains(name))
            continue;
        seen.insert(name);
        const auto value = r.fetch(target);
        if (!value)
            return std::nullopt;
        if (value->first == None)
            continue;
        total += value->second.size();
        if (total > kMostBytes)
            return std::nullopt;
        if (mime)
            out.append({name, value->second});
        else
            utf8 = value->second;
    }
    const bool hasPlain = std::any_of(out.cbegin(), out.cend(),
                                      [](const auto& item) { return item.first == QLatin1String("text/plain"); });
    if (!utf8.isNull() && !hasPlain)
        out.prepend({QStringLiteral("text/plain"), utf8});
    return out;
}

} // namespace platform
