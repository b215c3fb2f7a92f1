// The application object's interfaces to other programs and to the user's
// checks: the local HTTP server, the automation actions on the session bus,
// the command reference and the self-test.
#include "session/App.h"

#include "foundation/DockPresence.h"

#include "foundation/OwnerControls.h"
#include "session/ReferenceContents.h"
#include "session/ShortcutBridge.h"
#include "settings_window/SettingsWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <mutex>

namespace {

bool localApiAllowed()
{
    return OwnerControls::allows(OwnerControls::Feature::localApi, OwnerControls::current(),
                                 OwnerControls::appVersion());
}

void fail(const platform::AutomationService::Call& call, const ShortcutBridge::Failure& failure)
{
    call.fail(failure.name(), failure.errorDescription());
}

// What quitting answers to every caller still waiting.
const QString quittingReason = QStringLiteral("Pellix is quitting");

} // namespace

// Automation calls not answered yet. A call is answered once: by its work,
// or by quitting, whichever comes first.
struct App::OpenCalls {
    using Call = platform::AutomationService::Call;

    Call track(const Call& call)
    {
        quint64 id = 0;
        {
            std::lock_guard guard(lock);
            if (!closed) {
                id = ++next;
                calls.emplace(id, call);
            }
        }
        if (id == 0) {
            fail(call, ShortcutBridge::Failure::engine(quittingReason));
            return {[](const QVariant&) {}, [](const QString&, const QString&) {}};
        }
        const std::weak_ptr<OpenCalls> weak = self;
        const auto take = [weak, id]() -> std::optional<Call> {
            const auto open = weak.lock();
            if (!open)
                return std::nullopt;
            std::lock_guard guard(open->lock);
            const auto it = open->calls.find(id);
            if (it == open->calls.end())
                return std::nullopt;
            Call taken = std::move(it->second);
            open->calls.erase(it);
            return taken;
        };
        return {[take](const QVariant& value) {
                    if (const auto taken = take())
                        taken->ok(value);
                },
                [take](const QString& name, const QString& message) {
                    if (const auto taken = take())
                        taken->fail(name, message);
                }};
    }

    // Answers every open call with the failure; later calls fail at once.
    void closeAll(const ShortcutBridge::Failure& failure)
    {
        std::map<quint64, Call> left;
        {
            std::lock_guard guard(lock);
            closed = true;
            left.swap(calls);
        }
        for (const auto& [id, call] : left)
            fail(call, failure);
    }

    std::weak_ptr<OpenCalls> self;
    std::mutex lock;
    quint64 next = 0;
    bool closed = false;
    std::map<quint64, Call> calls;
};

LocalAPI& App::api()
{
    if (api_)
        return *api_;
    api_ = std::make_unique<LocalAPI>(scheduler_);
    const Weak weak = self_;
    api_->settings = [weak] {
        Settings copy = Settings::fallback();
        copy.api.token.clear();  // once the application object is gone, nothing is served
        with(weak, [&](App& app) { copy = app.settings; });
        return copy;
    };
    api_->onDictate = [weak] {
        std::variant<bool, QString> answer = false;
        with(weak, [&](App& app) {
            if (const std::optional<QString> refusal = app.toggle())
                answer = *refusal;
            else
                answer = app.recorder.isRecording();
        });
        return answer;
    };
    api_->onListen = [weak](std::function<void(const std::variant<QString, ListenError>&)> completion) {
        bool ran = false;
        with(weak, [&](App& app) {
            ran = true;
            app.listenAndReturn(completion);
        });
        if (!ran)
            completion(ListenError::busy());
    };
    api_->allowed = localApiAllowed;
    api_->transcribe = options_.transcribe;
    return *api_;
}

void App::startInterfaces()
{
    const Weak weak = self_;
    // A port held by someone else may be let go later: the setting stays on,
    // the user is told once, and the server tries again now and then.
    api().onFailure = [weak](const QString& sentence) {
        with(weak, [&](App& app) {
            app.apiPort_ = 0;
            if (!std::exchange(app.apiFailureTold_, true))
                app.presentAlert({QStringLiteral("The local API stopped"), sentence, {QStringLiteral("OK")}, {}});
            if (app.apiRetry_)
                app.apiRetry_->cancel();
            app.apiRetry_ = app.scheduler_.after(kApiRetrySeconds, [weak] { with(weak, [](App& later) { later.applyLocalAPI(); }); });
        });
    };
    // An error starting here leaves the server off; the settings say so next time.
    if (settings.api.enabled && localApiAllowed() && !api().start() && api().isRunning())
        apiPort_ = settings.api.port;

    automation_ = options_.automation ? std::move(options_.automation) : platform::AutomationService::make();
    openCalls_ = std::make_shared<OpenCalls>();
    openCalls_->self = openCalls_;
    const std::shared_ptr<OpenCalls> open = openCalls_;
    // File transcriptions wait for one another; reading the last line never
    // waits behind them.
    platform::QueuePtr files = scheduler_.makeQueue(QStringLiteral("pellix.automation"));
    platform::QueuePtr lines = scheduler_.makeQueue(QStringLiteral("pellix.automation.history"));
    const AudioUpload::Transcribe transcribe = options_.transcribe;
    platform::AutomationService::Handlers handlers;
    // Every action first asks whether the owner controls allow it; the
    // application object answers only while it exists.
    const auto guarded = [weak](platform::AutomationService::Call call, std::function<void(App&)> job) {
        if (!localApiAllowed()) {
            fail(call, ShortcutBridge::Failure::of(ShortcutBridge::Failure::Kind::unavailable));
            return;
        }
        bool ran = false;
        with(weak, [&](App& app) {
            ran = true;
            job(app);
        });
        if (!ran)
            fail(call, ShortcutBridge::Failure::of(ShortcutBridge::Failure::Kind::notRunning));
    };
    handlers.startDictating = [guarded, open](platform::AutomationService::Call given) {
        const auto call = open->track(given);
        guarded(call, [call](App& app) {
            if (const std::optional<QString> refusal = app.toggle())
                fail(call, ShortcutBridge::Failure::noModel(*refusal));
            else
                call.ok(app.recorder.isRecording());
        });
    };
    handlers.listenAndReturnText = [guarded, open](platform::AutomationService::Call given) {
        const auto call = open->track(given);
        guarded(call, [call](App& app) {
            app.listenAndReturn([call](const std::variant<QString, ListenError>& result) {
                if (const QString* text = std::get_if<QString>(&result))
                    call.ok(*text);
                else
                    fail(call, ShortcutBridge::Failure::ofListen(std::get<ListenError>(result)));
            });
        });
    };
    handlers.transcribeAudio = [guarded, open, files, transcribe](const QString& path,
                                                                  platform::AutomationService::Call given) {
        const auto call = open->track(given);
        guarded(call, [=](App& app) {
            const Settings current = app.settings;
            files->async([=] {
                const auto result = ShortcutBridge::transcribe(path, current, transcribe);
                if (const auto* failure = std::get_if<ShortcutBridge::Failure>(&result))
                    fail(call, *failure);
                else
                    call.ok(std::get<QString>(result));
            });
        });
    };
    // Reading the last line needs only the history, not the application object.
    handlers.lastDictation = [open, lines](platform::AutomationService::Call given) {
        const auto call = open->track(given);
        if (!localApiAllowed()) {
            fail(call, ShortcutBridge::Failure::of(ShortcutBridge::Failure::Kind::unavailable));
            return;
        }
        lines->async([call] {
            QString newest;
            {
                std::lock_guard guard(History::lock());
                const QList<History::Entry> entries = History::read();
                if (!entries.isEmpty())
                    newest = entries.first().text;
            }
            call.ok(newest);
        });
    };
    if (!automation_->start(handlers))
        Permissions::log(QStringLiteral("automation: the session bus name com.dravel.pellix is not available"));
}

void App::shutdown()
{
    if (std::exchange(shutDown_, true))
        return;
    // Nothing more is transcribed, and the command-line runs going now end.
    Transcriber::stopAll();
    // Nothing is kept at quit: a recording in progress ends unused.
    if (recorder.isRecording()) {
        clearRecorderHooks();
        if (const std::optional<QString> wav = recorder.stop())
            Recorder::release(*wav);
        mediaTakeEnded();
    }
    if (listenTimer)
        listenTimer->cancel();
    if (auto done = std::exchange(listenDone, nullptr))
        done(ListenError::failed(quittingReason));
    if (api_)
        api_->stop(quittingReason);
    if (openCalls_)
        openCalls_->closeAll(ShortcutBridge::Failure::engine(quittingReason));
    if (automation_)
        automation_->stop();
}

void App::applyLocalAPI()
{
    const bool wanted = settings.api.enabled && localApiAllowed();
    const bool running = api().isRunning();
    if (running && (!wanted || settings.api.port != apiPort_)) {
        api_->stop();
        apiPort_ = 0;
    }
    if (!wanted || api_->isRunning()) {
        if (apiRetry_)
            apiRetry_->cancel();
        apiRetry_.reset();
        apiFailureTold_ = false;
        return;
    }
    if (const auto error = api_->start()) {
        settings.api.enabled = false;
        settings.save();
        settingsChanged();
        presentAlert({QStringLiteral("Could not start the local API"), error->description(), {QStringLiteral("OK")}, {}});
        return;
    }
    if (!api_->isRunning())
        return; // onFailure tells the user and tries again
    apiPort_ = settings.api.port;
    apiFailureTold_ = false;
    if (apiRetry_)
        apiRetry_->cancel();
    apiRetry_.reset();
}

void App::showCommandReference()
{
    const bool actionsAllowed = OwnerControls::allows(OwnerControls::Feature::voiceActions, OwnerControls::current(),
                                                      OwnerControls::appVersion());
    const Weak weak = self_;
    CommandsPanel::show(ReferenceContents::build(settings, actionsAllowed), [weak] {
        with(weak, [](App& app) {
            app.openSettings();
            if (app.settingsWindow)
                app.settingsWindow->show(SettingsWindow::Panel::commands);
        });
    });
}

void App::runSelfTest()
{
    if (!selfTest)
        selfTest = std::make_unique<SelfTest>(scheduler_);
    selfTest->showWindow();
    DockPresence::follow(selfTest->window());
}

void App::startCheck()
{
    runSelfTest();
    SelfTest* test = selfTest.get();
    test->onFinished = [test](const QString& report) {
        const QByteArray text = "\n" + report.toUtf8() + "\n\n";
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        // A failed check is a failed run for whoever started the check.
        QCoreApplication::exit(test->failed() > 0 ? 1 : 0);
    };
    test->runAutomatically();
}
