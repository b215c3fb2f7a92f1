// OwnerCheck: confirms that the person at the keyboard owns this account
// before something that cannot be undone (deleting the dictation history).
//
// On Linux it is a PAM conversation for the current user with the service
// "login" (the user's own login password, checked by pam_unix through its
// set-group-id helper, so no privilege is needed). The password comes from
// our own dialog; it is handed over in a buffer that check() overwrites with
// zeros before it returns, is never logged, and is not kept anywhere: the
// conversation copies it into memory PAM frees, and nothing else sees it.
//
// availability(): whether the check can be asked at all: a PAM service file
// for the service exists and the account has a name (else noService), and
// the account's password is not locked or empty, as `passwd -S` tells for
// one's own account (else noPassword: pam_unix refuses every password then).
// Anything but ready means "this computer has no way to confirm it's you".
// It may run a program: off the main thread.
//
// check() blocks (pam_unix waits for its helper, a wrong password costs a
// delay): call it off the main thread. Any thread; calls do not overlap.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace platform {

class OwnerCheck {
public:
    enum class Answer { confirmed, refused, failed };
    enum class Availability { ready, noService, noPassword };

    virtual ~OwnerCheck() = default;
    virtual Availability availability() = 0;
    bool canEvaluate() { return availability() == Availability::ready; }
    // Zeroes `password` before returning, whatever the answer.
    virtual Answer check(QByteArray& password) = 0;

    // The process-wide check (PAM, service "login") unless another was installed.
    static OwnerCheck& shared();
    // Installs a check for the process (tests); nullptr restores the default.
    // Returns the one it replaces, for the caller to put back.
    static OwnerCheck* install(OwnerCheck* check);
};

// A PAM check for the current user with a service; `confdir` non-empty reads
// the service's rules from that folder instead of the system's, and
// `passwordStatus` is the program asked with "-S" for the account's password
// state (tests).
std::unique_ptr<OwnerCheck> makePamOwnerCheck(const QString& service = QStringLiteral("login"),
                                              const QString& confdir = QString(),
                                              const QString& passwordStatus = QStringLiteral("/usr/bin/passwd"));

// Overwrites the bytes with zeros in a way the compiler keeps.
void wipe(QByteArray& secret);

// Answers by hand: `password` is the one accepted; `available` false makes
// it noService, `locked` noPassword (every password refused); `broken`
// fails every check; every check is counted.
class FakeOwnerCheck final : public OwnerCheck {
public:
    Availability availability() override
    {
        return !available ? Availability::noService : locked ? Availability::noPassword : Availability::ready;
    }
    Answer check(QByteArray& password) override
    {
        ++checks;
        const Answer answer = !available || broken           ? Answer::failed
                              : !locked && password == accepted ? Answer::confirmed
                                                                : Answer::refused;
        wipe(password);
        return answer;
    }

    QByteArray accepted = "secret";
    bool available = true;
    bool locked = false;
    bool broken = false;
    std::atomic<int> checks = 0;
};

} // namespace platform
