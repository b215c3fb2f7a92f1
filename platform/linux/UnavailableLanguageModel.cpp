#include "platform/LanguageModel.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<LanguageModel*> g_installed{nullptr};

struct NoRequest final : LanguageModel::Request {
    void cancel() override {}
};

LanguageModel::RequestPtr refuse(const LanguageModel::Done& done)
{
    LanguageModel::Reply reply;
    reply.error = QStringLiteral("No on-device language model is available on this computer.");
    if (done)
        done(reply);
    return std::make_shared<NoRequest>();
}
} // namespace

LanguageModel& LanguageModel::shared()
{
    if (auto* m = g_installed.load())
        return *m;
    static UnavailableLanguageModel none;
    return none;
}

LanguageModel* LanguageModel::install(LanguageModel* model)
{
    return g_installed.exchange(model);
}

LanguageModel::Availability UnavailableLanguageModel::availability() const
{
    return Availability::notEligible;
}

LanguageModel::RequestPtr UnavailableLanguageModel::respond(const Session&, const QString&, const Options&, Done done)
{
    return refuse(done);
}

LanguageModel::RequestPtr UnavailableLanguageModel::generate(const Session&, const QString&, const QList<Field>&,
                                                             const Options&, Done done)
{
    return refuse(done);
}

} // namespace platform
