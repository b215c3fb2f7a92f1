// LanguageModel: the on-device language model.
//
// A session is made for every request from its instructions and example
// exchanges (said, answered); the model then answers one prompt, either as
// free text or as a record of named text fields (guided generation, with a
// description and optional list of allowed values per field).
//
// Until a model is installed the process has UnavailableLanguageModel, which
// reports notEligible and answers every request with an error, so callers
// take their rule-based paths. The program installs its own model at start
// (LocalLanguageModel in actions/, over the language-model library); tests
// install FakeLanguageModel, which answers, fails or hangs as scripted.
//
// Threading: every call may be made from any thread; replies arrive on any
// thread, exactly once per request unless the request was cancelled first
// (a cancelled request may still reply; callers drop late replies).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class LanguageModel {
public:
    enum class Availability {
        available,
        notEligible, // this computer cannot run the model at all
        notEnabled,  // the model is switched off in the system
        notReady,    // still being prepared, or any other reason
    };

    struct Exchange {
        QString prompt;
        QString response;
    };
    struct Session {
        QString instructions;
        QList<Exchange> examples; // given before the prompt, in order
    };
    struct Options {
        bool greedy = true;
        double temperature = 0;
        int maxTokens = 0; // 0: no limit
    };
    // One property of a guided answer.
    struct Field {
        QString name;
        QString description;
        QStringList anyOf; // empty: any text
    };

    // What a request gives: text (free form) or fields (guided), or an error.
    struct Reply {
        std::optional<QString> text;
        std::optional<QJsonObject> fields;
        QString error; // empty on success
        bool ok() const { return error.isEmpty(); }
    };
    using Done = std::function<void(const Reply&)>;

    class Request {
    public:
        virtual ~Request() = default;
        virtual void cancel() = 0;
    };
    using RequestPtr = std::shared_ptr<Request>;

    virtual ~LanguageModel() = default;

    virtual Availability availability() const = 0;
    virtual RequestPtr respond(const Session& session, const QString& prompt, const Options& options, Done done) = 0;
    virtual RequestPtr generate(const Session& session, const QString& prompt, const QList<Field>& schema,
                                const Options& options, Done done) = 0;
    // Asks the system to load what the session needs, ahead of a request;
    // with the schema of the guided requests to come, when they are guided.
    virtual void prewarm(const Session& session, const QList<Field>& schema = {}) = 0;
    // The seconds an answer to a 30-word dictated line took this model here,
    // once a pre-warm measured it; none before, or where it is not measured.
    virtual std::optional<double> lineSeconds() const { return std::nullopt; }

    // The process-wide model; the unavailable one unless one was installed.
    static LanguageModel& shared();
    // Installs a model for the process (tests); nullptr restores the default.
    // Returns the one it replaces, for the caller to put back.
    static LanguageModel* install(LanguageModel* model);
};

// The model of this computer: none. Reports notEligible and fails every request.
class UnavailableLanguageModel final : public LanguageModel {
public:
    Availability availability() const override;
    RequestPtr respond(const Session&, const QString&, const Options&, Done done) override;
    RequestPtr generate(const Session&, const QString&, const QList<Field>&, const Options&, Done done) override;
    void prewarm(const Session&, const QList<Field>& = {}) override {}
};

} // namespace platform
