// Grants from the desktop, watched rather than asked: one PulseAudio
// connection, on its own thread, subscribed to source events counts the
// inputs; a thread of ours follows the accessibility bus launcher's property
// changes on the session bus. Both keep their latest answer, so reading a
// grant never waits on a peer, and an idle program wakes only when something
// changed.
#include "platform/Grants.h"

#include "AtspiAccessibility.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QThread>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

constexpr int kCallTimeoutMs = 400;
// The first answers are waited for this long, once, when the watch starts.
constexpr int kFirstAnswerMs = 500;
// A connection that is not ready by then is dropped and tried again later.
constexpr pa_usec_t kConnectBoundUs = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t kRetryUs = 2 * PA_USEC_PER_SEC;

// Somebody waits for the first answer of a watch.
class FirstAnswer {
public:
    void give()
    {
        {
            std::lock_guard lock(mutex_);
            given_ = true;
        }
        cv_.notify_all();
    }
    void wait(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock lock(mutex_);
        cv_.wait_until(lock, until, [this] { return given_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool given_ = false;
};

// The audio server's inputs: a real source, not the monitor of an output.
// Everything but hasInput() runs on the threaded main loop's own thread.
class SourceWatch {
public:
    SourceWatch()
    {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) {
            first.give();
            return;
        }
        pa_threaded_mainloop_set_name(loop_, "pellix.pulse");
        api_ = pa_threaded_mainloop_get_api(loop_);
        pa_threaded_mainloop_lock(loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_unlock(loop_);
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            first.give();
            return;
        }
        connect();
        pa_threaded_mainloop_unlock(loop_);
    }
    ~SourceWatch()
    {
        if (!loop_)
            return;
        pa_threaded_mainloop_lock(loop_);
        drop();
        if (timer_)
            api_->time_free(timer_);
        timer_ = nullptr;
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;

    bool hasInput() const { return hasInput_.load(); }
    FirstAnswer first;

private:
    void connect()
    {
        context_ = pa_context_new(api_, "Pellix");
        if (!context_) {
            lost();
            return;
        }
        pa_context_set_state_callback(context_, onState, this);
        pa_context_set_subscribe_callback(context_, onEvent, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            lost();
            return;
        }
        // A server that takes the connection and never answers.
        arm(kConnectBoundUs, [](SourceWatch* self) {
            if (self->context_ && pa_context_get_state(self->context_) != PA_CONTEXT_READY)
                self->lost();
        });
    }

    void drop()
    {
        if (!context_)
            return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
        listing_ = false;
        relist_ = false;
    }

    // No server, or it went away: no microphone, and a new try later.
    void lost()
    {
        drop();
        hasInput_ = false;
        first.give();
        arm(kRetryUs, [](SourceWatch* self) {
            if (!self->context_)
                self->connect();
        });
    }

    void arm(pa_usec_t after, void (*then)(SourceWatch*))
    {
        if (timer_)
            api_->time_free(timer_);
        timeval when;
        pa_timeval_add(pa_gettimeofday(&when), after);
        then_ = then;
        timer_ = api_->time_new(api_, &when, onTimer, this);
    }

    static void onTimer(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata)
    {
        auto* self = static_cast<SourceWatch*>(userdata);
        api->time_free(event);
        self->timer_ = nullptr;
        if (auto then = std::exchange(self->then_, nullptr))
            then(self);
    }

    static void onState(pa_context* context, void* userdata)
    {
        auto* self = static_cast<SourceWatch*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (self->timer_) {
                self->api_->time_free(self->timer_);
                self->timer_ = nullptr;
            }
            if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
                pa_operation_unref(op);
            self->list();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->lost();
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE)
            static_cast<SourceWatch*>(userdata)->list();
    }

    // Counts the inputs anew; events during a count ask for one more.
    void list()
    {
        if (listing_) {
            relist_ = true;
            return;
        }
        inputs_ = 0;
        if (pa_operation* op = pa_context_get_source_info_list(context_, onSource, this)) {
            listing_ = true;
            pa_operation_unref(op);
        }
    }

    static void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<SourceWatch*>(userdata);
        if (!eol) {
            if (info && info->monitor_of_sink == PA_INVALID_INDEX)
                ++self->inputs_;
            return;
        }
        self->listing_ = false;
        if (eol > 0)
            self->hasInput_ = self->inputs_ > 0;
        self->first.give();
        if (std::exchange(self->relist_, false))
            self->list();
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* timer_ = nullptr;
    void (*then_)(SourceWatch*) = nullptr;
    bool listing_ = false;
    bool relist_ = false;
    int inputs_ = 0;
    std::atomic<bool> hasInput_{false};
};

QDBusMessage callA11yBus(const QString& interface, const QString& method, const QVariantList& args, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
}

// Reads the bus launcher's state on the watch's thread whenever it may have
// changed: a property change, or the launcher (re)starting or going away.
class BusListener : public QObject {
    Q_OBJECT
public:
    explicit BusListener(std::function<void()> reread) : reread_(std::move(reread)) {}

public slots:
    void onPropertiesChanged(const QString&, const QVariantMap&, const QStringList&) { reread_(); }

private:
    std::function<void()> reread_;
};

// The accessibility bus: reachable and switched on.
class BusWatch {
public:
    BusWatch()
    {
        if (!QCoreApplication::instance() || !QDBusConnection::sessionBus().isConnected()) {
            first.give();
            return;
        }
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("pellix.a11y"));
        thread_->start();
        QObject* context = new QObject;
        context->moveToThread(thread_);
        QMetaObject::invokeMethod(context, [this, context] {
            auto* listener = new BusListener([this] { read(); });
            listener->setParent(context);
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.connect(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                        listener, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
            auto* owner = new QDBusServiceWatcher(QStringLiteral("org.a11y.Bus"), bus,
                                                  QDBusServiceWatcher::WatchForOwnerChange, context);
            QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, context, [this] { read(); });
            read();
        });
    }
    // The thread and the bus stay for the life of the process.
    ~BusWatch() = default;
    BusWatch(const BusWatch&) = delete;
    BusWatch& operator=(const BusWatch&) = delete;

    bool enabled() const { return enabled_.load(); }
    FirstAnswer first;

private:
    void read()
    {
        enabled_ = accessibilityBusEnabled(kCallTimeoutMs);
        first.give();
    }

    QThread* thread_ = nullptr;
    std::atomic<bool> enabled_{false};
};

struct Watches {
    Watches()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstAnswerMs);
        sources.first.wait(until);
        bus.first.wait(until);
    }
    SourceWatch sources;
    BusWatch bus;
};

Watches& watches()
{
    // Made on first use and kept: its threads serve the whole run.
    static Watches* made = new Watches;
    return *made;
}

class DesktopGrants final : public Grants {
public:
    bool microphoneAuthorised() override { return watches().sources.hasInput(); }
    bool accessibilityTrusted() override { return watches().bus.enabled(); }
    std::optional<QDateTime> grantsChangedAt() override { return std::nullopt; }
    bool requestAccessibility() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            return false;
        const QDBusMessage reply = callA11yBus(
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))},
            kCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

std::atomic<Grants*> g_installed{nullptr};

} // namespace

bool accessibilityBusEnabled(int timeoutMs)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    const QDBusMessage address =
        callA11yBus(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {}, timeoutMs);
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().value(0).toString().isEmpty())
        return false;
    const QDBusMessage enabled = callA11yBus(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                             {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")}, timeoutMs);
    if (enabled.type() != QDBusMessage::ReplyMessage || enabled.arguments().isEmpty())
        return false;
    return enabled.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool accessibilityBusWatched()
{
    return watches().bus.enabled();
}

Grants& Grants::shared()
{
    if (Grants* g = g_installed.load())
        return *g;
    static DesktopGrants real;
    return real;
}

Grants* Grants::install(Grants* grants)
{
    return g_installed.exchange(grants);
}

} // namespace platform

#include "DesktopGrants.moc"
