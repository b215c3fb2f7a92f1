// Delivery speed: from a session segment's file being handed over to its
// words landing in another program's text field, through the application
// object's own road: App::transcribeSegment queues the transcriber (model
// kept loaded, over the scripted engine, so only our own work is timed) on
// "pellix.transcribe"; back on the main thread the segment result adds the
// line to the history and the meter, the transcript handler reads it and
// delivery hands it to the router, which types it through the command
// runner into our text-field program on a real X server and accessibility
// bus. The field program stamps the moment its text changed
// (CLOCK_MONOTONIC), so the wait for its answer is not counted.
//
// With --gtk the words go into mousepad, a GTK 3 editor, instead: it cannot
// stamp, so the moment is when its "text inserted" announcement reaches a
// listener of ours on the accessibility bus (one hop later than the change).
//
//   build/bench/delivery [--gtk] [segments]      (default 200, after 10 untimed)
//
// Runs itself on a desktop of its own (tests/desktop/run-under-xvfb.sh).
// Prints p50, p95 and the slowest; exits with status 1 when p95 is over 50 ms.
#include "audio/WavWriter.h"
#include "foundation/Paths.h"
#include "foundation/Platform.h"
#include "platform/Crypto.h"
#include "platform/FakeAudioInput.h"
#include "platform/Scheduler.h"
#include "session/App.h"
#include "GtkEditor.h"
#include "TextFields.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTargetP95 = 50.0; // milliseconds
constexpr int kWarmUp = 10;
// Between two segments: a session's segments are at least a pause apart.
constexpr int kGapMs = 250;

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Starts this program again inside run-under-xvfb.sh, unless it runs there.
void runOnOwnDesktop(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("PELLIX_BENCH_DESKTOP"))
        return;
    qputenv("PELLIX_BENCH_DESKTOP", "1");
    static QByteArray script = PELLIX_SOURCE_DIR "/tests/desktop/run-under-xvfb.sh";
    std::vector<char*> args{script.data()};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(script.constData(), args.data());
    std::perror("run-under-xvfb.sh");
    std::exit(2);
}

// Listens on the accessibility bus for text inserted anywhere and stamps the
// moment each insertion is announced, on a thread and connection of its own.
class InsertionWatch {
public:
    bool start()
    {
        QProcess address;
        address.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                                                    QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus.GetAddress")});
        if (!address.waitForFinished(5000))
            return false;
        const QByteArray bus = address.readAllStandardOutput().trimmed();
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(bus.constData(), &error);
        if (!connection_ || !dbus_bus_register(connection_, &error)) {
            dbus_error_free(&error);
            return false;
        }
        dbus_bus_add_match(connection_,
                           "type='signal',interface='org.a11y.atspi.Event.Object',member='TextChanged',arg0='insert'",
                           nullptr);
        DBusMessage* call = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                         "org.a11y.atspi.Registry", "RegisterEvent");
        const char* event = "object:text-changed:insert";
        const char* any = "";
        DBusMessageIter it;
        DBusMessageIter none;
        dbus_message_iter_init_append(call, &it);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &event);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &none);
        dbus_message_iter_close_container(&it, &none);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &any);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, 2000, &error);
        dbus_message_unref(call);
        if (reply)
            dbus_message_unref(reply);
        dbus_error_free(&error);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~InsertionWatch()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    // When an insertion holding words was announced, waiting for it in an
    // event loop: the main thread keeps answering the editor (which asks the
    // clipboard's owner, us, for the pasted text) with no sleep of ours in
    // the way. 0 when none came in time.
    qint64 awaitInsertion(const QString& words, int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        {
            std::lock_guard lock(mutex_);
            wanted_ = words;
            wake_ = [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); };
            if (landedAt() != 0)
                wake_();
        }
        loop.exec();
        std::lock_guard lock(mutex_);
        wake_ = nullptr;
        const qint64 at = landedAt();
        seen_.clear();
        return at;
    }

private:
    void run()
    {
        while (!stop_) {
            dbus_connection_read_write(connection_, 50);
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                const qint64 now = monotonicNanoseconds();
                DBusMessageIter it;
                if (dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "TextChanged")
                    && dbus_message_iter_init(message, &it)) {
                    // kind, start, length, then the inserted text as a variant
                    for (int i = 0; i < 3; ++i)
                        dbus_message_iter_next(&it);
                    DBusMessageIter variant;
                    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
                        dbus_message_iter_recurse(&it, &variant);
                        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
                            const char* text = nullptr;
                            dbus_message_iter_get_basic(&variant, &text);
                            std::lock_guard lock(mutex_);
                            seen_.emplace_back(now, QString::fromUtf8(text));
                            if (wake_ && seen_.back().second.contains(wanted_))
                                wake_();
                        }
                    }
                }
                dbus_message_unref(message);
            }
        }
    }

    DBusConnection* connection_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Called with mutex_ held.
    qint64 landedAt() const
    {
        for (const auto& [when, text] : seen_)
            if (text.contains(wanted_))
                return when;
        return 0;
    }

    std::mutex mutex_;
    std::vector<std::pair<qint64, QString>> seen_;  // guarded by mutex_
    QString wanted_;                                // guarded by mutex_
    std::function<void()> wake_;                    // guarded by mutex_
};

double percentile(std::vector<double> sorted, double p)
{
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// A private install layout: the scripted engine and the fake whisper-cli in
// the engine folder, a support folder, and the whisper test model.
struct Layout {
    QTemporaryDir root;
    QString model;
    QString script;

    bool make(int lines)
    {
        const QDir dir(root.path());
        dir.mkpath(QStringLiteral("bin"));
        dir.mkpath(QStringLiteral("lib/pellix/engine"));
        dir.mkpath(QStringLiteral("support/models"));
        const QString engine = root.filePath(QStringLiteral("lib/pellix/engine/"));
        const QString standIns = QStringLiteral(PELLIX_BUILD_DIR "/tests/engine/");
        // The everyday model's file, which the scripted engine loads.
        model = root.filePath(QStringLiteral("support/models/ggml-small.en.bin"));
        script = root.filePath(QStringLiteral("script"));
        if (!QFile::link(standIns + QStringLiteral("libpellix-engine.so"), engine + QStringLiteral("libpellix-engine.so"))
            || !QFile::link(standIns + QStringLiteral("whisper-cli"), engine + QStringLiteral("whisper-cli"))
            || !QFile::link(QStringLiteral(PELLIX_FIXTURES "/for-tests-ggml-tiny.en.bin"), model)
            || !dir.mkpath(QStringLiteral("share"))
            || !QFile::link(QStringLiteral(PELLIX_BUILD_DIR "/share/pellix"), root.filePath(QStringLiteral("share/pellix"))))
            return false;
        Paths::setExecutableDirForTesting(root.filePath(QStringLiteral("bin")));
        Paths::setSupportForTesting(root.filePath(QStringLiteral("support")));

        QByteArray text = "#each\n";
        for (int i = 0; i < lines; ++i)
            text += "Line " + QByteArray::number(i) + " is here.\n";
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        qputenv("PELLIX_ENGINE_SCRIPT", QFile::encodeName(script));
        // Offline, with the stand-in model taken at its own digest.
        qputenv("PELLIX_MODEL_SERVER_URL", "http://127.0.0.1:9/");
        if (const auto digest = platform::crypto::sha256FileHex(model))
            qputenv("PELLIX_TEST_MODEL_SHA256", ("ggml-small.en.bin=" + *digest).toUtf8());
        return true;
    }

    // A 1.5 s segment of speech, as the recorder writes them.
    QString segment(int i) const
    {
        static const auto jfk = platform::FakeAudioInput::readWav(QStringLiteral(PELLIX_FIXTURES "/jfk.wav"));
        const QString path = root.filePath(QStringLiteral("segment-%1.wav").arg(i));
        WavWriter writer;
        if (!jfk || !writer.open(path))
            return {};
        writer.write(jfk->samples.data() + 4000, 24000);
        writer.close();
        return path;
    }
};

} // namespace

int main(int argc, char** argv)
{
    runOnOwnDesktop(argc, argv);
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    const bool gtk = arguments.removeAll(QStringLiteral("--gtk")) > 0;
    const int segments = arguments.isEmpty() ? 200 : std::max(1, arguments.first().toInt());

    Layout layout;
    if (!layout.make(kWarmUp + segments)) {
        std::fprintf(stderr, "delivery: could not lay out the engine folder\n");
        return 2;
    }

    std::unique_ptr<testing_desktop::TextFields> fields;
    std::unique_ptr<testing_desktop::GtkEditor> editor;
    InsertionWatch insertions;
    if (gtk) {
        editor = std::make_unique<testing_desktop::GtkEditor>();
        if (!editor->ready() || !editor->activate() || !insertions.start()) {
            std::fprintf(stderr, "delivery: mousepad did not come up with the focus\n");
            return 2;
        }
    } else {
        fields = std::make_unique<testing_desktop::TextFields>();
        fields->set("area", QString());
        if (!testing_desktop::focus(*fields, "area", "AXTextArea")) {
            std::fprintf(stderr, "delivery: the text field never got the focus\n");
            return 2;
        }
    }

    // The application object over the real desktop, with a microphone that
    // stays silent: the segments are handed over by hand.
    App::Options options;
    options.microphone = std::make_unique<platform::FakeAudioInput>();
    App app(Platform::make(), platform::Scheduler::shared(), std::move(options));
    // The shipped terms, agreed to already.
    QFile terms(QStringLiteral(PELLIX_BUILD_DIR "/share/pellix/legal/terms.json"));
    if (terms.open(QIODevice::ReadOnly))
        app.settings.privacy.termsVersion =
            QJsonDocument::fromJson(terms.readAll()).object().value(QStringLiteral("version")).toString();
    app.settings.voice.speech = QStringLiteral("off");
    app.settings.sounds = {};
    app.applyVoiceSettings();
    app.feedback.soundsOn = false;
    app.startSession();
    if (app.session.isOff()) {
        std::fprintf(stderr, "delivery: the session did not start\n");
        return 2;
    }

    std::vector<double> took;
    for (int i = 0; i < kWarmUp + segments; ++i) {
        const QString file = layout.segment(i);
        app.speechStartedAt = app.places.current(); // taken when the speech began
        const qint64 handedOver = monotonicNanoseconds();
        app.transcribeSegment(file, 0.0);
        const QString words = QStringLiteral("Line %1 is here.").arg(i);
        qint64 landed = 0;
        if (gtk) {
            // The main thread must turn for the words to go out.
            landed = insertions.awaitInsertion(words, testing_desktop::kWait);
        } else {
            landed = fields->ask(QStringLiteral("await area ") + QString::fromLatin1(words.toUtf8().toPercentEncoding()))
                         .toLongLong();
        }
        if (landed == 0) {
            std::fprintf(stderr, "delivery: \"%s\" never reached the field\n", qPrintable(words));
            return 2;
        }
        if (i >= kWarmUp)
            took.push_back(double(landed - handedOver) / 1e6);
        (void)QTest::qWaitFor([&] { return !app.commands().busy(); }, testing_desktop::kWait);
        QTest::qWait(kGapMs);
    }
    app.stopSession();

    const double p50 = percentile(took, 0.50);
    const double p95 = percentile(took, 0.95);
    const double slowest = *std::max_element(took.begin(), took.end());
    std::printf("delivery into %s: %zu segments, handed over to landed in the field: p50 %.1f ms, p95 %.1f ms, slowest %.1f ms "
                "(target p95 <= %.0f ms)\n",
                gtk ? "mousepad (GTK)" : "our Qt field", took.size(), p50, p95, slowest, kTargetP95);
    return p95 <= kTargetP95 ? 0 : 1;
}
