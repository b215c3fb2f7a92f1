// The PAM owner check against a private PAM configuration whose rules accept
// one password (pam_exec hands the typed password to a small script).
#include "platform/OwnerCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::OwnerCheck;

namespace {

class PamRules {
public:
    PamRules()
    {
        const QString script = dir.filePath(QStringLiteral("check.sh"));
        write(script, "#!/bin/sh\n"
                      "IFS= read -r pw\n"
                      "[ \"$pw\" = \"correct horse\" ]\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        // The account's password is usable, whatever this machine's is.
        write(status(), "#!/bin/sh\necho \"$(id -un) P 2025-05-20 0 99999 7 -1\"\n");
        QFile::setPermissions(status(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        write(dir.filePath(QStringLiteral("pellix-test")),
              // Laid out as Debian's common-auth: a refused password ends at pam_deny.
              "auth [success=1 default=ignore] pam_exec.so expose_authtok quiet " + QFile::encodeName(script) + "\n"
              "auth requisite pam_deny.so\n"
              "auth required pam_permit.so\n");
    }
    QString confdir() const { return dir.path(); }
    QString status() const { return dir.filePath(QStringLiteral("status.sh")); }

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

} // namespace

TEST(OwnerCheck, PamAcceptsOnlyTheRightPasswordAndWipesIt)
{
    PamRules rules;
    const auto check = platform::makePamOwnerCheck(QStringLiteral("pellix-test"), rules.confdir(), rules.status());
    ASSERT_TRUE(check->canEvaluate());

    const struct {
        QByteArray typed;
        OwnerCheck::Answer expected;
    } cases[] = {
        {"correct horse", OwnerCheck::Answer::confirmed},
        {"correct horsf", OwnerCheck::Answer::refused},
        {"", OwnerCheck::Answer::refused},
    };
    for (const auto& c : cases) {
        QByteArray password(c.typed.constData(), c.typed.size()); // its own bytes
        const char* bytes = password.constData();
        const qsizetype size = password.size();
        EXPECT_EQ(check->check(password), c.expected) << c.typed.constData();
        EXPECT_TRUE(password.isEmpty());
        // The bytes the buffer held are zeros now (it only cleared its size).
        for (qsizetype i = 0; i < size; ++i)
            EXPECT_EQ(bytes[i], 0) << c.typed.constData();
    }
}

TEST(OwnerCheck, MissingServiceCannotBeEvaluated)
{
    QTemporaryDir empty;
    const auto check = platform::makePamOwnerCheck(QStringLiteral("pellix-test"), empty.path());
    EXPECT_EQ(check->availability(), OwnerCheck::Availability::noService);
    EXPECT_FALSE(check->canEvaluate());
    QByteArray password("correct horse");
    EXPECT_EQ(check->check(password), OwnerCheck::Answer::failed);
    EXPECT_TRUE(password.isEmpty());
}

// An account whose password is locked or empty refuses every password: no
// password can confirm it's the owner, and that is known before one is
// asked for. A status that cannot be read leaves the check to PAM.
TEST(OwnerCheck, ALockedOrEmptyPasswordCannotConfirmTheOwner)
{
    PamRules rules;
    QTemporaryDir bin;
    const struct {
        const char* name;
        QByteArray script; // what the status program prints; empty: no program
        OwnerCheck::Availability expected;
    } cases[] = {
        {"usable", "echo \"$(id -un) P 2025-05-20 0 99999 7 -1\"", OwnerCheck::Availability::ready},
        {"locked", "echo \"$(id -un) L 2025-05-20 0 99999 7 -1\"", OwnerCheck::Availability::noPassword},
        {"empty", "echo \"$(id -un) NP 2025-05-20 0 99999 7 -1\"", OwnerCheck::Availability::noPassword},
        {"another account's line", "echo \"someone-else L 2025-05-20\"", OwnerCheck::Availability::ready},
        {"the program fails", "echo \"passwd: Authentication token manipulation error\" >&2; exit 1",
         OwnerCheck::Availability::ready},
        {"no such program", "", OwnerCheck::Availability::ready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = bin.filePath(QString::fromLatin1(c.name).replace(' ', '-'));
        if (!c.script.isEmpty()) {
            QFile file(program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n[ \"$1\" = -S ] || exit 2\n" + c.script + "\n");
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const auto check = platform::makePamOwnerCheck(QStringLiteral("pellix-test"), rules.confdir(), program);
        EXPECT_EQ(check->availability(), c.expected);
    }
}

