#include "TestSupport.h"

#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace testing_support {

namespace {

// The time this thread has waited on a run queue, in milliseconds; 0 where
// the kernel does not tell.
qint64 queuedMs()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    return fields.size() >= 2 ? qint64(fields[1].toULongLong() / 1000000) : 0;
}

} // namespace

void OwnClock::start()
{
    wall_.start();
    queued_ = queuedMs();
}

qint64 OwnClock::elapsed() const
{
    return std::max<qint64>(wall_.elapsed() - (queuedMs() - queued_), 0);
}

TempSupport::TempSupport()
{
    Paths::setSupportForTesting(path());
}

TempSupport::~TempSupport()
{
    Paths::setSupportForTesting({});
}

QString fixture(const QString& name)
{
    return QStringLiteral(PELLIX_FIXTURES) + QLatin1Char('/') + name;
}

QStringList recordedAsks(const QString& program)
{
    QStringList out;
    bool in = false;
    const QByteArray log = readFile(QStringLiteral(PELLIX_PASTE_RECORDINGS "/") + program + QStringLiteral(".refused.log"));
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "mark")
            in = words.value(1) == "paste-refused";
        else if (in && words.value(0) == "ask" && words.value(2) != "TARGETS")
            out << QString::fromLatin1(words.value(2));
    }
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void placeModelFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, bytes);
    QStringList pairs = qEnvironmentVariable("PELLIX_TEST_MODEL_SHA256").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString name = QFileInfo(path).fileName();
    pairs.removeIf([&](const QString& pair) { return pair.startsWith(name + QLatin1Char('=')); });
    pairs << name + QLatin1Char('=')
                 + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    qputenv("PELLIX_TEST_MODEL_SHA256", pairs.join(QLatin1Char(',')).toUtf8());
}

AsRoot runAsRoot(const QStringList& options)
{
    if (::geteuid() == 0)
        return {};
    // Set in the run below: a namespace that did not make it root ends there.
    static const char* const kInside = "PELLIX_TEST_IN_USER_NAMESPACE";
    if (qEnvironmentVariableIsSet(kInside)) {
        // Kept capabilities give the superuser's powers in the namespace
        // under the user's own id.
        if (options.contains(QStringLiteral("--keep-caps")))
            return {};
        return {AsRoot::cannot, QStringLiteral("needs the superuser: not root inside the user namespace either")};
    }
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return {AsRoot::cannot, QStringLiteral("needs the superuser, and unshare (util-linux) is not installed")};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInside), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(unshare, QStringList(options) << QStringLiteral("--") << QCoreApplication::applicationFilePath()
                                            << QStringLiteral("--gtest_filter=%1.%2")
                                                   .arg(QString::fromUtf8(test->test_suite_name()),
                                                        QString::fromUtf8(test->name())));
    // Bounded below ctest's own limit, so a hang there is reported here.
    if (!run.waitForFinished(9 * 60 * 1000)) {
        run.kill();
        run.waitForFinished();
        return {AsRoot::failed, QStringLiteral("the run did not end:\n") + QString::fromUtf8(run.readAll())};
    }
    const QString said = QString::fromUtf8(run.readAll());
    // unshare says why it could not make the namespace, and the test never started.
    if (!said.contains(QStringLiteral("[ RUN      ]")))
        return {AsRoot::cannot, QStringLiteral("needs the superuser, and no user namespace could be made here (unshare %1): %2")
                                    .arg(options.join(QLatin1Char(' ')), said.trimmed())};
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return {AsRoot::failed, said};
    if (said.contains(QStringLiteral("[  SKIPPED ]")))
        return {AsRoot::skipped, QStringLiteral("skipped as root in a user namespace:\n") + said};
    std::fputs(qPrintable(QStringLiteral("ran as root in a user namespace (unshare %1)\n").arg(options.join(QLatin1Char(' ')))), stdout);
    return {AsRoot::passed, said};
}

} // namespace testing_support
