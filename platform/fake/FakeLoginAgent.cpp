#include "platform/FakeLoginAgent.h"

namespace platform {

void FakeLoginAgent::called(const QString& name)
{
    if (onCall)
        onCall();
    if (!name.isEmpty())
        calls << name;
}

LoginAgent::Status FakeLoginAgent::status()
{
    called({});
    return state;
}

bool FakeLoginAgent::enable(QString* error)
{
    called(QStringLiteral("enable"));
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    state = Status::enabled;
    return true;
}

bool FakeLoginAgent::disable(QString* error)
{
    called(QStringLiteral("disable"));
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    state = Status::notRegistered;
    return true;
}

bool FakeLoginAgent::runs(qint64 pid)
{
    called(QStringLiteral("runs"));
    return supervising && jobPid == pid;
}

LoginAgent::Kick FakeLoginAgent::kickstart()
{
    called(QStringLiteral("kickstart"));
    return kick;
}

bool FakeLoginAgent::registrationIsStale()
{
    called(QStringLiteral("stale"));
    return stale;
}

bool FakeLoginAgent::restart()
{
    called(QStringLiteral("restart"));
    return true;
}

void FakeLoginAgent::retirePlainLoginItem()
{
    called(QStringLiteral("retire"));
    plainItem = false;
}

} // namespace platform
