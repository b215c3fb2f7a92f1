#include "platform/FakeLanguageModel.h"

namespace platform {

struct FakeLanguageModel::Pending final : LanguageModel::Request {
    FakeLanguageModel* owner = nullptr;
    size_t index = 0;
    void cancel() override
    {
        std::lock_guard guard(owner->lock_);
        owner->asked_[index].cancelled = true;
    }
};

void FakeLanguageModel::setAvailability(Availability a)
{
    std::lock_guard guard(lock_);
    availability_ = a;
}

void FakeLanguageModel::answer(const QString& text)
{
    std::lock_guard guard(lock_);
    script_.push_back({Step::Kind::text, text, {}});
}

void FakeLanguageModel::answerFields(const QJsonObject& fields)
{
    std::lock_guard guard(lock_);
    script_.push_back({Step::Kind::fields, {}, fields});
}

void FakeLanguageModel::fail(const QString& error)
{
    std::lock_guard guard(lock_);
    script_.push_back({Step::Kind::fail, error, {}});
}

void FakeLanguageModel::hang()
{
    std::lock_guard guard(lock_);
    script_.push_back({Step::Kind::hang, {}, {}});
}

void FakeLanguageModel::release(const QString& text)
{
    Reply r;
    r.text = text;
    releaseWith(r);
}

void FakeLanguageModel::releaseFields(const QJsonObject& fields)
{
    Reply r;
    r.fields = fields;
    releaseWith(r);
}

void FakeLanguageModel::releaseWith(const Reply& reply)
{
    Done done;
    {
        std::lock_guard guard(lock_);
        if (hung_.empty())
            return;
        done = std::move(hung_.front().second);
        hung_.pop_front();
    }
    if (done)
        done(reply);
}

std::vector<FakeLanguageModel::Asked> FakeLanguageModel::asked() const
{
    std::lock_guard guard(lock_);
    return asked_;
}

int FakeLanguageModel::prewarmed() const
{
    std::lock_guard guard(lock_);
    return prewarmed_;
}

LanguageModel::Availability FakeLanguageModel::availability() const
{
    std::lock_guard guard(lock_);
    return availability_;
}

LanguageModel::RequestPtr FakeLanguageModel::respond(const Session& session, const QString& prompt,
                                                     const Options& options, Done done)
{
    return take(Asked{session, prompt, options, {}, false}, std::move(done));
}

LanguageModel::RequestPtr FakeLanguageModel::generate(const Session& session, const QString& prompt,
                                                      const QList<Field>& schema, const Options& options, Done done)
{
    return take(Asked{session, prompt, options, schema, false}, std::move(done));
}

void FakeLanguageModel::prewarm(const Session& session, const QList<Field>& schema)
{
    std::lock_guard guard(lock_);
    ++prewarmed_;
    prewarms_.push_back(Asked{session, QString(), {}, schema, false});
}

std::optional<double> FakeLanguageModel::lineSeconds() const
{
    std::lock_guard guard(lock_);
    return lineSeconds_;
}

void FakeLanguageModel::setLineSeconds(std::optional<double> seconds)
{
    std::lock_guard guard(lock_);
    lineSeconds_ = seconds;
}

std::vector<FakeLanguageModel::Asked> FakeLanguageModel::prewarms() const
{
    std::lock_guard guard(lock_);
    return prewarms_;
}

LanguageModel::RequestPtr FakeLanguageModel::take(Asked asked, Done done)
{
    auto pending = std::make_shared<Pending>();
    pending->owner = this;
    Step step{Step::Kind::fail, QStringLiteral("nothing scripted"), {}};
    {
        std::lock_guard guard(lock_);
        pending->index = asked_.size();
        asked_.push_back(std::move(asked));
        if (!script_.empty()) {
            step = script_.front();
            script_.pop_front();
        }
        if (step.kind == Step::Kind::hang) {
            hung_.emplace_back(pending, std::move(done));
            return pending;
        }
    }
    Reply reply;
    if (step.kind == Step::Kind::text)
        reply.text = step.text;
    else if (step.kind == Step::Kind::fields)
        reply.fields = step.fields;
    else
        reply.error = step.text;
    if (done)
        done(reply);
    return pending;
}

} // namespace platform
