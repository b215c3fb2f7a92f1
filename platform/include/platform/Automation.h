// Automation: the program's actions offered to other programs on the session
// bus, as the D-Bus service com.dravel.pellix at /com/dravel/pellix with the
// interface com.dravel.pellix.Automation:
//
//   StartDictating() -> b            toggles a single take; whether it now records
//   ListenAndReturnText() -> s       listens once and returns the words
//   TranscribeAudio(s file) -> s     transcribes an audio file
//   GetLastDictation() -> s          the newest history line, or ""
//
// Each call is answered when its work ends (a listen may take two minutes:
// callers give a long enough time-out, e.g. `gdbus call --timeout 150`);
// failures are D-Bus errors named com.dravel.pellix.Error.<Name>.
//
// Handlers run on the main thread; a Call may be finished from any thread,
// exactly once. The real service is QtDBus on the session bus.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace platform {

class AutomationService {
public:
    struct Call {
        std::function<void(const QVariant& value)> ok;
        // `name`: the last part of the error name ("Engine", "NotRunning" ...).
        std::function<void(const QString& name, const QString& message)> fail;
    };

    struct Handlers {
        std::function<void(Call)> startDictating;
        std::function<void(Call)> listenAndReturnText;
        std::function<void(const QString& file, Call)> transcribeAudio;
        std::function<void(Call)> lastDictation;
    };

    static constexpr const char* service = "com.dravel.pellix";
    static constexpr const char* path = "/com/dravel/pellix";
    static constexpr const char* interface = "com.dravel.pellix.Automation";
    static constexpr const char* errorPrefix = "com.dravel.pellix.Error.";

    virtual ~AutomationService() = default;
    // Claims the name and serves the actions; false when there is no session
    // bus or another program holds the name.
    virtual bool start(Handlers handlers) = 0;
    // Stops serving and waits a moment for the answers given so far to
    // leave (the process may end right after). Main thread.
    virtual void stop() = 0;

    static std::unique_ptr<AutomationService> make();
};

} // namespace platform
