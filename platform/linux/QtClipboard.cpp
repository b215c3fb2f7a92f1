#include "QtClipboard.h"

#include "PastePresses.h"

#include "X11Selection.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace platform {

namespace {

std::atomic<bool> g_readingOurOwn{false};

// Who is asking while Qt answers a request for the selection. A paste comes
// from the program the paste chord went to (the one with the keyboard focus
// when the text was placed), or from the one with the focus as it asks; a
// clipboard manager, or any other program reading the clipboard in the
// background, has not pasted.
class SelectionRequests final : public QAbstractNativeEventFilter {
public:
    static SelectionRequests& shared()
    {
        static SelectionRequests* requests = [] {
            auto* made = new SelectionRequests;
            if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
                made->connection_ = x11->connection();
                qGuiApp->installNativeEventFilter(made);
            }
            return made;
        }();
        return *requests;
    }

    // Whether the data asked for now is a paste into `target` (a window of
    // the program that had the focus when the text was placed) or into the
    // program focused now; a read by this process itself (no request from
    // another program) counts too.
    bool pasting(xcb_window_t target) const
    {
        return !answering_ || sameClient(requestor_, target) || sameClient(requestor_, focused());
    }

    // The client asking now, while Qt answers a request of another program;
    // 0 when none.
    uint32_t askingClient() const
    {
        if (!answering_ || requestor_ == XCB_NONE)
            return 0;
        return clientOf(requestor_);
    }
    // The time of that request: when the paste it is for started.
    quint32 askingTime() const { return answering_ ? time_ : 0; }
    uint32_t askingWindow() const { return answering_ ? requestor_ : 0; }

    uint32_t clientOf(xcb_window_t window) const
    {
        if (!connection_ || window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
            return 0;
        return window & ~xcb_get_setup(connection_)->resource_id_mask;
    }

    xcb_window_t focused() const
    {
        if (!connection_)
            return XCB_NONE;
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t window = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return window;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !connection_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        requestor_ = request->requestor;
        time_ = request->time;
        // Qt answers the request right after this filter, in the same turn of the loop.
        if (!answering_) {
            answering_ = true;
            QTimer::singleShot(0, qApp, [this] { answering_ = false; });
        }
        return false;
    }

private:
    // Every window a client makes carries its connection's resource base.
    bool sameClient(xcb_window_t a, xcb_window_t b) const
    {
        if (a == XCB_NONE || b == XCB_NONE || b == XCB_INPUT_FOCUS_POINTER_ROOT || !connection_)
            return false;
        return clientOf(a) == clientOf(b);
    }

    xcb_connection_t* connection_ = nullptr;
    bool answering_ = false;
    xcb_window_t requestor_ = XCB_NONE;
    quint32 time_ = 0;
};

bool isText(const QString& type)
{
    return type.startsWith(QLatin1String("text/plain"));
}

// A kept text's answer for the client asking at `time`, its taken told on
// the main thread once the answer is on its way.
std::optional<std::optional<QString>> askKept(KeptTexts& kept, uint32_t client, uint32_t requestor, quint32 time,
                                             const QString& target)
{
    std::optional<KeptTexts::Answer> answer = kept.ask(client, requestor, time, target);
    if (!answer)
        return std::nullopt;
    if (answer->taken)
        QMetaObject::invokeMethod(qApp, std::move(answer->taken), Qt::QueuedConnection);
    return answer->text;
}

// What we put on the clipboard: a program a text is kept for gets that text
// (or nothing); any other gets the contents. fetched, when given, tells us
// when another program pastes them.
class ServedData final : public QMimeData {
public:
    explicit ServedData(std::shared_ptr<KeptTexts> kept, std::function<void()> fetched = {})
        : kept_(std::move(kept)), fetched_(std::move(fetched)), target_(SelectionRequests::shared().focused())
    {
    }

    QStringList formats() const override
    {
        QStringList out = QMimeData::formats();
        // A program a text waits for looks for one among the formats first.
        if (kept_->any() && !out.contains(QLatin1String("text/plain")))
            out << QStringLiteral("text/plain");
        return out;
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        auto& requests = SelectionRequests::shared();
        const uint32_t client = requests.askingClient();
        if (!g_readingOurOwn && kept_->keptFor(client)) {
            // Its chord's text, and nothing else: not the contents that
            // replaced it on the clipboard meanwhile. Every ask of one paste,
            // whatever its target, gets the same.
            if (const auto text = askKept(*kept_, client, requests.askingWindow(), requests.askingTime(), type)) {
                if (!isText(type) || !*text)
                    return {};
                if (preferred.id() == QMetaType::QString)
                    return **text;
                return (*text)->toUtf8();
            }
        }
        if (fetched_ && !g_readingOurOwn && requests.pasting(target_)) {
            // Reported after the data is on its way, on the next turn of the loop.
            QTimer::singleShot(0, qApp, fetched_);
        }
        return QMimeData::retrieveData(type, preferred);
    }

private:
    std::shared_ptr<KeptTexts> kept_;
    std::function<void()> fetched_;
    // Where the keyboard focus was as the text was placed: the paste chord
    // goes there right after.
    xcb_window_t target_;
};

QClipboard* board()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

QtClipboard::QtClipboard() : kept_(std::make_shared<KeptTexts>())
{
    // The user's own paste is told from a program's late one by the presses
    // that start it.
    // A press counts only for the program it went to.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && pastepresses::start()) {
        const SelectionRequests* requests = &SelectionRequests::shared();
        kept_->userPresses = [requests](uint32_t client, quint32 after,
                                        quint32 upTo) -> std::optional<std::vector<KeptTexts::Press>> {
            const auto presses = pastepresses::between(after, upTo);
            if (!presses)
                return std::nullopt;
            std::vector<KeptTexts::Press> out;
            for (const pastepresses::Press& p : *presses)
                if (p.window != 0 && requests->clientOf(p.window) == client)
                    out.push_back({p.time, p.paste});
            return out;
        };
    }
    if (auto* b = board())
        connection_ = QObject::connect(b, &QClipboard::changed, [this](QClipboard::Mode mode) {
            // Our own owner taking the clipboard over is a change we made.
            if (mode == QClipboard::Clipboard && !ours_ && !x11OwnerHoldsClipboard()) {
                ++count_;
                if (!readingAhead_.hasExpired())
                    readAhead();
            }
        });
}

void QtClipboard::prepare()
{
    readingAhead_ = QDeadlineTimer(kReadAheadMs);
    readAhead();
}

void QtClipboard::readAhead()
{
    auto* b = board();
    if (!b || b->ownsClipboard() || x11OwnedContents())
        return; // our own contents are read at once, without a peer
    if (ahead_) {
        std::lock_guard guard(ahead_->lock);
        if (ahead_->count == count_ && (!ahead_->done || ahead_->contents))
            return; // read, or being read, for these contents
    }
    auto ahead = std::make_shared<Ahead>();
    ahead->count = count_;
    ahead_ = ahead;
    std::thread([ahead] {
        QStringList missed;
        auto contents = x11ReadClipboard(QtClipboard::kFormatBoundMs, QtClipboard::kSnapshotBoundMs, &missed);
        std::lock_guard guard(ahead->lock);
        ahead->contents = std::move(contents);
        ahead->missed = std::move(missed);
        ahead->done = true;
    }).detach();
}

QtClipboard::~QtClipboard()
{
    QObject::disconnect(connection_);
}

int QtClipboard::changeCount()
{
    return count_;
}

std::optional<ClipboardContents> QtClipboard::contents()
{
    unread_.clear();
    ClipboardContents out;
    auto* b = board();
    if (!b)
        return out;
    // What our own owner hands out, as it was given.
    if (std::optional<ClipboardContents> given = x11OwnedContents())
        return given;
    // Another program's contents come only from a read ahead: asking their
    // owner here would hold the main thread for as long as it takes to
    // answer, up to Qt's own five seconds when it hangs.
    if (!b->ownsClipboard()) {
        std::optional<ClipboardContents> read;
        if (ahead_) {
            std::lock_guard guard(ahead_->lock);
            if (ahead_->count == count_ && ahead_->done) {
                read = ahead_->contents;
                unread_ = ahead_->missed;
            }
        }
        if (!read)
            readAhead(); // for the next time
        return read;
    }
    // Qt gives up on a silent owner after its own timeout and hands back no
    // bytes; a format it merely cannot convert comes back at once. A read that
    // waited that long for nothing means the owner is not answering: the
    // contents are unknown, and asking for the next format would only block
    // the loop again. An owner that answers every format, but slowly, is
    // given one bound for the whole snapshot: past it, the contents count as
    // unknown too, so a paste never waits format after format.
    constexpr qint64 kNoAnswerMs = 1000;
    bool answered = true;
    QElapsedTimer whole;
    whole.start();
    g_readingOurOwn = true;
    if (const QMimeData* data = b->mimeData(QClipboard::Clipboard)) {
        for (const QString& type : data->formats()) {
            if (whole.elapsed() >= kSnapshotBoundMs) {
                answered = false;
                break;
            }
            QElapsedTimer waited;
            waited.start();
            const QByteArray bytes = data->data(type);
            if (!bytes.isNull()) {
                out.append({type, bytes});
            } else if (waited.elapsed() >= kNoAnswerMs) {
                answered = false;
                break;
            }
        }
    }
    g_readingOurOwn = false;
    if (!answered)
        return std::nullopt;
    return out;
}

bool QtClipboard::own(const ClipboardContents& contents, std::function<void()> fetched)
{
    // Every write goes through an owner of ours, never through Qt's: the
    // two claim the clipboard with different times, and the server refuses
    // a claim older than the last one. Ours hands a snapshot of X targets
    // back exactly (Qt serves every X text target from one text/plain), and
    // gives a program a text is kept for that text.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // Asked on the owner's thread; the requests' connection is made here.
    const SelectionRequests* requests = &SelectionRequests::shared();
    X11KeptAsks asks;
    asks.keptFor = [kept = kept_, requests](quint32 requestor) {
        return kept->keptFor(requests->clientOf(requestor));
    };
    asks.ask = [kept = kept_, requests](quint32 requestor, quint32 time, const QString& target) {
        return askKept(*kept, requests->clientOf(requestor), requestor, time, target);
    };
    asks.saw = [kept = kept_, requests](quint32 requestor, quint32 time) {
        kept->saw(requests->clientOf(requestor), time);
    };
    asks.lost = [kept = kept_] { kept->lost(); };
    if (fetched) {
        // A paste: the program the chord goes to (focused as the text is
        // placed) or the one focused as it asks; a clipboard manager reading
        // in the background has not pasted.
        const uint32_t target = requests->clientOf(requests->focused());
        asks.served = [requests, target, fetched = std::move(fetched)](quint32 requestor) {
            const uint32_t client = requests->clientOf(requestor);
            if (client != 0 && (client == target || client == requests->clientOf(requests->focused())))
                QMetaObject::invokeMethod(qApp, fetched, Qt::QueuedConnection);
        };
    }
    return x11OwnClipboard(contents, std::move(asks));
}

void QtClipboard::write(const ClipboardContents& contents)
{
    auto* b = board();
    if (!b)
        return;
    if (own(contents, {})) {
        ++count_;
        return;
    }
    auto* data = new ServedData(kept_);
    for (const auto& [type, bytes] : contents)
        data->setData(type, bytes);
    ours_ = true;
    b->setMimeData(data, QClipboard::Clipboard);
    ours_ = false;
    ++count_;
}

void QtClipboard::setText(const QString& text, std::function<void()> fetched)
{
    auto* b = board();
    if (!b)
        return;
    if (own({{QStringLiteral("text/plain"), text.toUtf8()}}, fetched)) {
        ++count_;
        return;
    }
    auto* data = new ServedData(kept_, std::move(fetched));
    data->setText(text);
    ours_ = true;
    b->setMimeData(data, QClipboard::Clipboard);
    ours_ = false;
    ++count_;
}

void QtClipboard::clear()
{
    auto* b = board();
    if (!b)
        return;
    ours_ = true;
    if (kept_->any()) {
        // Still ours, holding nothing, so the texts kept go on being given.
        if (!own({}, {}))
            b->setMimeData(new ServedData(kept_), QClipboard::Clipboard);
    } else if (x11OwnerHoldsClipboard()) {
        x11ReleaseClipboard();
        kept_->lost();
    } else if (b->ownsClipboard()) {
        b->clear(QClipboard::Clipboard);
        kept_->lost();
    }
    ours_ = false;
    ++count_;
}

void QtClipboard::setPrimaryText(const QString& text, std::function<void()> fetched)
{
    auto* b = board();
    if (!b || !b->supportsSelection())
        return;
    // Nothing is kept for a program on the primary selection.
    auto* data = new ServedData(std::make_shared<KeptTexts>(), std::move(fetched));
    data->setText(text);
    b->setMimeData(data, QClipboard::Selection);
}

void QtClipboard::clearPrimary()
{
    auto* b = board();
    if (b && b->supportsSelection() && b->ownsSelection())
        b->clear(QClipboard::Selection);
}

int QtClipboard::reserve(quint64 window, const QString& text, std::function<void()> taken)
{
    auto& requests = SelectionRequests::shared();
    const uint32_t client = requests.clientOf(window != 0 ? xcb_window_t(window) : requests.focused());
    // Taken before the chord goes out: the program's asks for that chord
    // carry its key event's time, at or after this.
    const quint32 since = QGuiApplication::platformName() == QLatin1String("xcb") ? x11ServerTime() : 0;
    return kept_->reserve(client, since, text, std::move(taken));
}

void QtClipboard::empty(int number, bool passed)
{
    kept_->empty(number, passed);
}

void QtClipboard::sent(int number)
{
    // Its chord's key events were taken by the server before this time.
    kept_->sent(number, QGuiApplication::platformName() == QLatin1String("xcb") ? x11ServerTime() : 0);
}

void QtClipboard::release(int number)
{
    kept_->release(number);
}

void QtClipboard::forgetKeptWords()
{
    kept_->forgetWords();
}

} // namespace platform
