// The application object's interfaces to other programs and to the user's
// checks: the local HTTP server, the automation actions on the session bus,
// the command reference and the self-test.
#include "session/App.h"

#include "foundation/DockPresence.h"

#include "foundation/OwnerControls.h"
#include "session/ReferenceContents.h"
#include "session/ShortcutBridge.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

// Reads an audio file another program names, within the upload limit.
std::variant<QByteArray, ShortcutBridge::Failure> readAudio(const QString& path)
{
    if (QFileInfo(path).isRelative())
        return ShortcutBridge::Failure::engine(QStringLiteral("Pass the audio file’s full path."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ShortcutBridge::Failure::engine(QStringLiteral("That file could not be read. ") + file.errorString());
    if (file.size() > LocalAPI::maxBody)
        return ShortcutBridge::Failure::engine(QStringLiteral("That file is larger than 300 MB."));
    return file.read(LocalAPI::maxBody + 1);
}

} // namespace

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
    api().onFailure = [weak](const QString& sentence) {
        with(weak, [&](App& app) {
            app.settings.api.enabled = false;
            app.settings.save();
            app.settingsChanged();
            app.apiPort_ = 0;
            app.presentAlert({QStringLiteral("The local API stopped"), sentence, {QStringLiteral("OK")}, {}});
        });
    };
    // An error starting here leaves the server off; the settings say so next time.
    if (settings.api.enabled && localApiAllowed() && !api().start() && api().isRunning())
        apiPort_ = settings.api.port;

    automation_ = options_.automation ? std::move(options_.automation) : platform::AutomationService::make();
    platform::QueuePtr files = scheduler_.makeQueue(QStringLiteral("pellix.automation"));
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
    handlers.startDictating = [guarded](platform::AutomationService::Call call) {
        guarded(call, [call](App& app) {
            if (const std::optional<QString> refusal = app.toggle())
                fail(call, ShortcutBridge::Failure::noModel(*refusal));
            else
                call.ok(app.recorder.isRecording());
        });
    };
    handlers.listenAndReturnText = [guarded](platform::AutomationService::Call call) {
        guarded(call, [call](App& app) {
            app.listenAndReturn([call](const std::variant<QString, ListenError>& result) {
                if (const QString* text = std::get_if<QString>(&result))
                    call.ok(*text);
                else
                    fail(call, ShortcutBridge::Failure::ofListen(std::get<ListenError>(result)));
            });
        });
    };
    handlers.transcribeAudio = [guarded, files, transcribe](const QString& path, platform::AutomationService::Call call) {
        guarded(call, [=](App& app) {
            const Settings current = app.settings;
            files->async([=] {
                const auto audio = readAudio(path);
                if (const auto* failure = std::get_if<ShortcutBridge::Failure>(&audio)) {
                    fail(call, *failure);
                    return;
                }
                const auto result = ShortcutBridge::transcribe(std::get<QByteArray>(audio), QFileInfo(path).fileName(),
                                                               current, transcribe);
                if (const auto* failure = std::get_if<ShortcutBridge::Failure>(&result))
                    fail(call, *failure);
                else
                    call.ok(std::get<QString>(result));
            });
        });
    };
    // Reading the last line needs only the history, not the application object.
    handlers.lastDictation = [files](platform::AutomationService::Call call) {
        if (!localApiAllowed()) {
            fail(call, ShortcutBridge::Failure::of(ShortcutBridge::Failure::Kind::unavailable));
            return;
        }
        files->async([call] {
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

void App::applyLocalAPI()
{
    const bool wanted = settings.api.enabled && localApiAllowed();
    const bool running = api().isRunning();
    if (running && (!wanted || settings.api.port != apiPort_)) {
        api_->stop();
        apiPort_ = 0;
    }
    if (!wanted || api_->isRunning())
        return;
    if (const auto error = api_->start()) {
        settings.api.enabled = false;
        settings.save();
        settingsChanged();
        presentAlert({QStringLiteral("Could not start the local API"), error->description(), {QStringLiteral("OK")}, {}});
        return;
    }
    apiPort_ = settings.api.port;
}

void App::showCommandReference()
{
    const bool actionsAllowed = OwnerControls::allows(OwnerControls::Feature::voiceActions, OwnerControls::current(),
                                                      OwnerControls::appVersion());
    const Weak weak = self_;
    CommandsPanel::show(ReferenceContents::build(settings, actionsAllowed),
                        [weak] { with(weak, [](App& app) { app.openSettings(); }); });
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
