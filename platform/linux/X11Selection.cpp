#include "X11Selection.h"

#include "X11Display.h"

#include <QElapsedTimer>
#include <QSet>

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <deque>
#include <climits>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Larger contents are not kept: putting them back is not worth holding them.
constexpr qsizetype kMostBytes = 64 * 1024 * 1024;

// The X text targets: each is read and handed back under its own name.
const QSet<QString>& textTargets()
{
    static const QSet<QString> names = {QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
                                        QStringLiteral("TEXT"), QStringLiteral("COMPOUND_TEXT")};
    return names;
}

// One format of a snapshot: its target, the type its bytes came with and
// the size of their items.
struct Format {
    QString target;
    QString type;
    int bits = 8;
};

QString nameOf(const Format& f)
{
    if (f.type == f.target && f.bits == 8)
        return f.target;
    return f.target + QLatin1Char('\n') + f.type + QLatin1Char('\n') + QString::number(f.bits);
}

Format formatOf(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('\n'));
    Format f{parts.value(0), parts.value(0), 8};
    if (parts.size() == 3) {
        f.type = parts[1];
        const int bits = parts[2].toInt();
        f.bits = bits == 16 || bits == 32 ? bits : 8;
    }
    return f;
}

// Bytes per item as Xlib holds them: 32-bit items are longs.
qsizetype unitOf(int bits)
{
    return bits == 32 ? qsizetype(sizeof(long)) : bits / 8;
}

struct Reader {
    Display* dpy = nullptr;
    Window window = None;
    Atom clipboard = None;
    Atom property = None;
    Atom incr = None;
    Time time = CurrentTime;
    QElapsedTimer clock;
    qint64 boundMs = 0; // the whole read
    qint64 quietMs = 0; // the longest the owner may keep silent (0: boundMs)
    qint64 until = 0; // when the wait for the owner's next word ends
    int gaveUp = 0; // formats given up on, each leaving its property behind

    ~Reader()
    {
        if (!dpy)
            return;
        if (window != None)
            XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }

    Atom atom(const char* name) const { return XInternAtom(dpy, name, False); }

    // The owner has said something: it has quietMs for its next word, within the whole bound.
    void heard() { until = quietMs > 0 ? std::min(boundMs, clock.elapsed() + quietMs) : boundMs; }

    // A format given up on may still arrive late, on its own property: the
    // next ones are asked onto another.
    void giveUp()
    {
        ++gaveUp;
        property = atom(("PELLIX_CLIPBOARD_COPY_" + std::to_string(gaveUp)).c_str());
    }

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
            const qint64 left = until - clock.elapsed();
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            if (poll(&fd, 1, int(left)) < 0 && errno != EINTR)
                return false;
        }
    }

    struct Value {
        Atom type = None; // None: the owner refused the target
        int bits = 8;
        QByteArray bytes;
    };

    // The property's whole value, deleted as it is read.
    std::optional<Value> takeProperty()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return std::nullopt;
        Value value{type, format == 16 || format == 32 ? format : 8, QByteArray("")};
        if (data) {
            value.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * unitOf(value.bits));
            XFree(data);
        }
        return value;
    }

    // One target's bytes, type and item size; a type of None when the owner
    // refused it; nothing when it did not answer in time.
    std::optional<Value> fetch(Atom target)
    {
        XConvertSelection(dpy, clipboard, target, property, window, time);
        XFlush(dpy);
        heard();
        XEvent event;
        const bool answered = waitFor(event, [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.selection == clipboard && e.xselection.target == target;
        });
        if (!answered)
            return std::nullopt;
        if (event.xselection.property == None)
            return Value{};
        auto value = takeProperty();
        if (!value || value->type != incr)
            return value;
        // Sent in pieces: each new value of the property is the next one,
        // an empty one the end. The pieces, the last one too, carry the
        // type, so an empty format sent this way keeps its own.
        Value whole{None, 8, QByteArray("")};
        for (;;) {
            const bool more = waitFor(event, [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            });
            if (!more)
                return std::nullopt;
            auto piece = takeProperty();
            if (!piece)
                return std::nullopt;
            heard();
            if (piece->type != None && whole.type == None) {
                whole.type = piece->type;
                whole.bits = piece->bits;
            }
            if (piece->bytes.isEmpty()) {
                if (whole.type == None)
                    whole.type = target;
                return whole;
            }
            whole.bytes += piece->bytes;
            if (whole.bytes.size() > kMostBytes)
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

// ---- The owner ----------------------------------------------------------------

// The window of the owner made last, on any thread.
std::atomic<Window> g_newestWindow{None};

// Hands out one set of formats on a connection and a thread of its own
// until another program takes the clipboard or it is stopped.
class Owner {
public:
    Owner(ClipboardContents given, X11KeptAsks kept) : given_(std::move(given)), kept_(std::move(kept)) {}
    ~Owner() { stop(); }

    // Starts the thread and waits until it owns the clipboard or gave up.
    bool start()
    {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        std::promise<bool> took;
        std::future<bool> answer = took.get_future();
        thread_ = std::thread([this, took = std::move(took)]() mutable { run(took); });
        return answer.wait_for(std::chrono::seconds(2)) == std::future_status::ready && answer.get();
    }

    void stop()
    {
        if (thread_.joinable()) {
            const char byte = 0;
            (void)!::write(wake_[1], &byte, 1);
            thread_.join();
        }
        for (int& fd : wake_) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }

    bool owns() const { return owns_.load(); }
    Window window() const { return window_.load(); }
    const ClipboardContents& given() const { return given_; }

private:
    struct Target {
        Atom target = None;
        Atom type = None;
        int bits = 8;
        QByteArray bytes;
    };
    // A format going out in pieces: the next one when the requestor has
    // taken the last (deleted the property).
    struct Transfer {
        Window requestor = None;
        Atom property = None;
        const Target* target = nullptr;
        qsizetype sent = 0;
        QElapsedTimer since;
    };

    // A requestor that stops taking pieces is given up after this long.
    static constexpr qint64 kPieceWaitMs = 5000;

    void run(std::promise<bool>& took)
    {
        dpy_ = x11Open();
        if (!dpy_) {
            took.set_value(false);
            return;
        }
        const bool owning = take();
        took.set_value(owning);
        if (owning)
            serve();
        owns_ = false;
        if (window_ != None)
            XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }

    Atom atom(const char* name) const { return XInternAtom(dpy_, name, False); }

    // Makes the window, learns the server's time from a property change on
    // it and asks for the clipboard with that time.
    bool take()
    {
        clipboard_ = atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        timestamp_ = atom("TIMESTAMP");
        multiple_ = atom("MULTIPLE");
        incr_ = atom("INCR");
        atomPair_ = atom("ATOM_PAIR");
        const Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        window_ = w;
        g_newestWindow = w;
        XSelectInput(dpy_, w, PropertyChangeMask);
        const Atom stamp = atom("PELLIX_CLIPBOARD_TIME");
        XChangeProperty(dpy_, w, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XFlush(dpy_);
        QElapsedTimer waited;
        waited.start();
        XEvent event;
        for (;;) {
            if (XCheckTypedWindowEvent(dpy_, w, PropertyNotify, &event) && event.xproperty.atom == stamp)
                break;
            if (waited.elapsed() > 1000)
                return false;
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            (void)poll(&fd, 1, 50);
        }
        since_ = event.xproperty.time;
        XDeleteProperty(dpy_, w, stamp);

        bool text = false;
        const Target* plain = nullptr;
        for (const auto& [name, bytes] : given_) {
            const Format f = formatOf(name);
            if (f.target.isEmpty())
                continue;
            text = text || textTargets().contains(f.target);
            formats_.push_back({atom(f.target.toLatin1().constData()), atom(f.type.toLatin1().constData()), f.bits,
                                bytes});
        }
        for (const Target& t : formats_)
            if (t.target == atom("text/plain") && t.bits == 8)
                plain = &t;
        if (!text && plain) {
            // Named as Qt names text: it answers for the X text targets too.
            const QByteArray utf8 = plain->bytes;
            const QByteArray latin1 = QString::fromUtf8(utf8).toLatin1();
            const Atom utf8String = atom("UTF8_STRING");
            formats_.push_back({utf8String, utf8String, 8, utf8});
            formats_.push_back({XA_STRING, XA_STRING, 8, latin1});
            formats_.push_back({atom("TEXT"), utf8String, 8, utf8});
        }

        XSetSelectionOwner(dpy_, clipboard_, w, since_);
        owns_ = XGetSelectionOwner(dpy_, clipboard_) == w;
        return owns_;
    }

    void serve()
    {
        // Whole values up to a quarter of the largest request (counted in
        // 4-byte units), at most 256 KiB; larger ones go in pieces that size.
        const long most = std::max<long>(XExtendedMaxRequestSize(dpy_), XMaxRequestSize(dpy_));
        pieceBytes_ = std::clamp<qsizetype>(qsizetype(most), 4096, 256 * 1024);
        for (;;) {
            while (XPending(dpy_) > 0) {
                XEvent event;
                XNextEvent(dpy_, &event);
                handle(event);
                if (!owns_)
                    return;
            }
            std::erase_if(transfers_, [](const Transfer& t) { return t.since.elapsed() > kPieceWaitMs; });
            pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            const int wait = transfers_.empty() ? -1 : 500;
            if (poll(fds, 2, wait) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
        }
    }

    void handle(XEvent& event)
    {
        if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) {
            owns_ = false;
            // Our next owner taking over is no loss.
            if (kept_.lost && XGetSelectionOwner(dpy_, clipboard_) != g_newestWindow.load())
                kept_.lost();
            return;
        }
        if (event.type == SelectionRequest) {
            answer(event.xselectionrequest);
            return;
        }
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
                if (it->requestor == event.xproperty.window && it->property == event.xproperty.atom) {
                    if (!nextPiece(*it))
                        transfers_.erase(it);
                    break;
                }
            }
        }
    }

    QString nameOf(Atom a)
    {
        if (const auto it = names_.find(a); it != names_.end())
            return it->second;
        char* text = XGetAtomName(dpy_, a);
        QString out = text ? QString::fromLatin1(text) : QString();
        if (text)
            XFree(text);
        return names_[a] = out;
    }

    const Target* find(Atom target) const
    {
        for (const Target& t : formats_)
            if (t.target == target)
                return &t;
        return nullptr;
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = dpy_;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        const Atom property = request.property == None ? request.target : request.property;
        // A program a text is kept for asks for a chord sent before we took
        // the clipboard again: the text kept for it answers that paste.
        const bool current = request.time == CurrentTime || request.time >= since_
            || (kept_.keptFor && kept_.keptFor(quint32(request.requestor)));
        servedContents_ = false;
        if (request.selection == clipboard_ && current
            && put(request.requestor, request.target, property, quint32(request.time), true))
            reply.property = property;
        XSendEvent(dpy_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(dpy_);
        if (servedContents_ && kept_.served)
            kept_.served(quint32(request.requestor));
    }

    // A text kept for the requestor's program, as the target asks for it;
    // none when the target is not a text one.
    std::optional<Target> keptAs(Atom target, const QString& text)
    {
        const Atom utf8String = atom("UTF8_STRING");
        if (target == XA_STRING)
            return Target{target, XA_STRING, 8, text.toLatin1()};
        if (target == utf8String || target == atom("TEXT"))
            return Target{target, utf8String, 8, text.toUtf8()};
        if (target == atom("text/plain") || target == atom("text/plain;charset=utf-8"))
            return Target{target, target, 8, text.toUtf8()};
        return std::nullopt;
    }

    // Puts one target's value on the requestor's property; false when it is
    // not one of ours. time: the request's, naming the paste it is for.
    bool put(Window requestor, Atom target, Atom property, quint32 time, bool pieces)
    {
        // A new answer on a property ends any transfer still going there: its
        // reader gave up, or its window is gone and the id came back as the
        // window of another reader.
        std::erase_if(transfers_,
                      [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        if (target == targets_) {
            if (kept_.saw)
                kept_.saw(quint32(requestor), time);
            std::vector<long> list = {long(targets_), long(timestamp_), long(multiple_)};
            for (const Target& t : formats_)
                list.push_back(long(t.target));
            // A program a text is kept for looks for a text target first.
            if (kept_.keptFor && kept_.keptFor(quint32(requestor)))
                for (const char* name : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"})
                    if (std::find(list.begin(), list.end(), long(atom(name))) == list.end())
                        list.push_back(long(atom(name)));
            XChangeProperty(dpy_, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            return true;
        }
        if (target == timestamp_) {
            const long time = long(since_);
            XChangeProperty(dpy_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        if (target == multiple_ && pieces)
            return putMany(requestor, property, time);
        const Target* t = find(target);
        if (kept_.ask) {
            if (const auto answer = kept_.ask(quint32(requestor), time, nameOf(target))) {
                // Its chord's text, and nothing else: not the contents.
                const auto as = *answer ? keptAs(target, **answer) : std::nullopt;
                if (!as)
                    return false;
                answers_.push_back(*as);
                t = &answers_.back();
            }
        }
        if (!t)
            return false;
        if (t == find(target))
            servedContents_ = true;
        const qsizetype unit = unitOf(t->bits);
        if (t->bytes.size() <= pieceBytes_) {
            XChangeProperty(dpy_, requestor, property, t->type, t->bits, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(t->bytes.constData()), int(t->bytes.size() / unit));
            return true;
        }
        if (!pieces)
            return false;
        // In pieces: the size first, then a piece each time the requestor
        // deletes the property, an empty one last.
        XSelectInput(dpy_, requestor, PropertyChangeMask);
        const long size = long(t->bytes.size());
        XChangeProperty(dpy_, requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        Transfer transfer{requestor, property, t, 0, {}};
        transfer.since.start();
        transfers_.push_back(transfer);
        return true;
    }

    // MULTIPLE: a list of target and property pairs on the requestor's
    // property; a pair that cannot be answered gets None as its property.
    bool putMany(Window requestor, Atom property, quint32 time)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, requestor, property, 0, LONG_MAX / 4, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success || !data || format != 32) {
            if (data)
                XFree(data);
            return false;
        }
        std::vector<long> pairs(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            if (!put(requestor, Atom(pairs[i]), Atom(pairs[i + 1]), time, false))
                pairs[i + 1] = long(None);
        }
        XChangeProperty(dpy_, requestor, property, atomPair_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
        return true;
    }

    // Sends the next piece; false once the empty last one went.
    bool nextPiece(Transfer& transfer)
    {
        const Target& t = *transfer.target;
        const qsizetype unit = unitOf(t.bits);
        const qsizetype left = t.bytes.size() - transfer.sent;
        const qsizetype take = std::min(left, pieceBytes_ / unit * unit);
        XChangeProperty(dpy_, transfer.requestor, transfer.property, t.type, t.bits, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.bytes.constData() + transfer.sent), int(take / unit));
        XFlush(dpy_);
        transfer.sent += take;
        transfer.since.restart();
        if (take > 0)
            return true;
        // Done: the requestor's window is not watched any longer unless
        // another transfer goes there.
        const bool more = std::any_of(transfers_.cbegin(), transfers_.cend(), [&](const Transfer& other) {
            return &other != &transfer && other.requestor == transfer.requestor;
        });
        if (!more)
            XSelectInput(dpy_, transfer.requestor, NoEventMask);
        return false;
    }

    const ClipboardContents given_;
    const X11KeptAsks kept_;
    std::vector<Target> formats_;
    std::deque<Target> answers_; // kept texts handed out, as long as a transfer may read them
    std::vector<Transfer> transfers_;
    std::thread thread_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> owns_{false};
    std::atomic<Window> window_{None};
    Display* dpy_ = nullptr;
    Atom clipboard_ = None, targets_ = None, timestamp_ = None, multiple_ = None, incr_ = None, atomPair_ = None;
    Time since_ = CurrentTime;
    bool servedContents_ = false; // the request being answered got the contents
    std::map<Atom, QString> names_;
    qsizetype pieceBytes_ = 64 * 1024;
};

std::unique_ptr<Owner> g_owner; // main thread only

} // namespace

std::optional<ClipboardContents> x11ReadClipboard(qint64 formatMs, qint64 boundMs, QStringList* missed)
{
    if (missed)
        missed->clear();
    Reader r;
    r.clock.start();
    r.boundMs = boundMs;
    r.quietMs = formatMs;
    r.until = boundMs;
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

    // An owner that does not even list its formats in time is not answering.
    const auto targets = r.fetch(r.atom("TARGETS"));
    if (!targets)
        return std::nullopt;
    if (targets->type != XA_ATOM && targets->type != r.atom("TARGETS"))
        return ClipboardContents();
    const auto* atoms = reinterpret_cast<const long*>(targets->bytes.constData());
    const qsizetype n = targets->bytes.size() / qsizetype(sizeof(long));

    // The formats that hold data (MIME types and the X text targets), in
    // the owner's order; the text ones are asked first, so an owner slow
    // with its picture still gives its words back.
    struct Wanted {
        Atom target = None;
        QString name;
        std::optional<QPair<QString, QByteArray>> got;
    };
    std::vector<Wanted> wanted;
    QSet<QString> seen;
    for (qsizetype i = 0; i < n; ++i) {
        const Atom target = Atom(atoms[i]);
        const QString name = r.name(target);
        if ((!name.contains(QLatin1Char('/')) && !textTargets().contains(name)) || seen.contains(name))
            continue;
        seen.insert(name);
        wanted.push_back({target, name, std::nullopt});
    }
    const auto isText = [](const Wanted& w) {
        return textTargets().contains(w.name) || w.name.startsWith(QLatin1String("text/plain"));
    };
    std::vector<Wanted*> order;
    for (Wanted& w : wanted)
        if (isText(w))
            order.push_back(&w);
    for (Wanted& w : wanted)
        if (!isText(w))
            order.push_back(&w);

    // Each as its owner gives it, empty ones too; what the owner refuses
    // cannot be put back and is left out, and so is what it did not hand
    // over in time, named as missed.
    QStringList late;
    qsizetype total = 0;
    for (Wanted* w : order) {
        if (r.clock.elapsed() >= boundMs) {
            late << w->name;
            continue;
        }
        const auto value = r.fetch(w->target);
        if (!value) {
            late << w->name;
            r.giveUp();
            continue;
        }
        if (value->type == None)
            continue;
        total += value->bytes.size();
        if (total > kMostBytes)
            return std::nullopt;
        w->got = QPair<QString, QByteArray>{nameOf({w->name, r.name(value->type), value->bits}), value->bytes};
    }
    ClipboardContents out;
    for (const Wanted& w : wanted)
        if (w.got)
            out.append(*w.got);
    if (missed)
        *missed = late;
    // Nothing handed over at all: the contents are not known (what was too
    // slow to come is named all the same).
    if (out.isEmpty() && !late.isEmpty())
        return std::nullopt;
    return out;
}

bool x11NeedsOwnOwner(const ClipboardContents& contents)
{
    return std::any_of(contents.cbegin(), contents.cend(), [](const auto& item) {
        return !item.first.contains(QLatin1Char('/')) || item.first.contains(QLatin1Char('\n'));
    });
}

bool x11OwnClipboard(const ClipboardContents& contents, X11KeptAsks kept)
{
    auto owner = std::make_unique<Owner>(contents, std::move(kept));
    if (!owner->start())
        return false;
    // The one before has lost the clipboard to this one by now.
    std::swap(g_owner, owner);
    owner.reset();
    return true;
}

std::optional<ClipboardContents> x11OwnedContents()
{
    if (!g_owner || !g_owner->owns())
        return std::nullopt;
    return g_owner->given();
}

bool x11OwnerHoldsClipboard()
{
    if (!g_owner || !g_owner->owns())
        return false;
    Display* dpy = x11Display();
    return dpy && XGetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False)) == g_owner->window();
}

void x11ReleaseClipboard()
{
    g_owner.reset();
}

} // namespace platform

namespace platform {

quint32 x11ServerTime()
{
    // A connection of its own, so no other reader takes the event.
    static Display* dpy = x11Open();
    static Window window = None;
    static Atom stamp = None;
    if (!dpy)
        return 0;
    if (window == None) {
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy, window, PropertyChangeMask);
        stamp = XInternAtom(dpy, "PELLIX_SERVER_TIME", False);
    }
    XChangeProperty(dpy, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(dpy);
    QElapsedTimer waited;
    waited.start();
    XEvent event;
    while (waited.elapsed() < 1000) {
        while (XCheckTypedWindowEvent(dpy, window, PropertyNotify, &event))
            if (event.xproperty.atom == stamp)
                return quint32(event.xproperty.time);
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        (void)poll(&fd, 1, 50);
    }
    return 0;
}

} // namespace platform
