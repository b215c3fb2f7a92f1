// FakeLanguageModel: a scripted on-device model for tests.
//
// Each request takes the next scripted step: answer with text or fields,
// fail with an error, or hang until the test releases it (release() answers
// late, as a slow model would). Every request is recorded with what it was
// asked and whether it was cancelled. With an empty script a request fails.
// Thread-safe; replies are given on the thread that makes the request
// (answer, fail) or that calls release() (hang).
#pragma once

#include "platform/LanguageModel.h"

#include <deque>
#include <mutex>
#include <vector>

namespace platform {

class FakeLanguageModel final : public LanguageModel {
public:
    struct Asked {
        Session session;
        QString prompt;
        Options options;
        QList<Field> schema; // empty for free text
        bool cancelled = false;
    };

    void setAvailability(Availability a);
    void answer(const QString& text);
    void answerFields(const QJsonObject& fields);
    void fail(const QString& error = QStringLiteral("generation failed"));
    void hang();
    // Replies to the oldest hung request with text (or fields, for a guided one).
    void release(const QString& text);
    void releaseFields(const QJsonObject& fields);

    std::vector<Asked> asked() const;
    int prewarmed() const;
    // The sessions pre-warmed, in order (prompt empty).
    std::vector<Asked> prewarms() const;

    Availability availability() const override;
    RequestPtr respond(const Session& session, const QString& prompt, const Options& options, Done done) override;
    RequestPtr generate(const Session& session, const QString& prompt, const QList<Field>& schema,
                        const Options& options, Done done) override;
    void prewarm(const Session& session, const QList<Field>& schema = {}) override;
    std::optional<double> lineSeconds() const override;
    void setLineSeconds(std::optional<double> seconds);

private:
    struct Step {
        enum class Kind { text, fields, fail, hang } kind;
        QString text;
        QJsonObject fields;
    };
    struct Pending;
    RequestPtr take(Asked asked, Done done);
    void releaseWith(const Reply& reply);

    mutable std::mutex lock_;
    Availability availability_ = Availability::available;
    std::deque<Step> script_;
    std::vector<Asked> asked_;
    std::deque<std::pair<std::shared_ptr<Pending>, Done>> hung_;
    int prewarmed_ = 0;
    std::vector<Asked> prewarms_;
    std::optional<double> lineSeconds_;
};

} // namespace platform
