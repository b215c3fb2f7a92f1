// FakeLoginAgent: a scripted start-at-login agent for tests. Every answer is
// a field to set; every call is recorded in `calls` by name, after `onCall`
// has run (a test makes the agent hang there).
#pragma once

#include "platform/LoginAgent.h"

#include <QStringList>

#include <functional>

namespace platform {

class FakeLoginAgent final : public LoginAgent {
public:
    Status status() override;
    bool enable(QString* error) override;
    bool disable(QString* error) override;
    bool supervises() const override { return supervising; }
    bool runs(qint64 pid) override;
    Kick kickstart() override;
    bool registrationIsStale() override;
    bool restart() override;
    bool plainLoginItemEnabled() override { return plainItem; }
    void retirePlainLoginItem() override;

    Status state = Status::notRegistered;
    bool supervising = true;
    qint64 jobPid = 0;
    Kick kick;
    bool stale = false;
    bool plainItem = false;
    QString failure; // non-empty: enable and disable fail with it
    QStringList calls;
    std::function<void()> onCall;

private:
    void called(const QString& name);
};

} // namespace platform
