// The very first start of the real program: no settings, so the first-run
// setup opens; a step taken there is kept, and after a quit the next start
// resumes at it.
#include "InstalledPellix.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using testing_e2e::InstalledPellix;

namespace {

QString setupWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Set up Pellix$")});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
}

// Waits until the setup window is on screen; its X id, or empty.
QString waitForSetup(int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (const QString id = setupWindow(); !id.isEmpty())
            return id;
        QThread::msleep(200);
    }
    return {};
}

qint64 savedStep(const InstalledPellix& pellix)
{
    const QJsonObject settings =
        QJsonDocument::fromJson(testing_support::readFile(pellix.support() + QStringLiteral("/settings.json"))).object();
    return settings.value(QStringLiteral("onboardingStep")).toInteger(-100);
}

bool waitForStep(const InstalledPellix& pellix, qint64 step, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (savedStep(pellix) == step)
            return true;
        QThread::msleep(100);
    }
    return false;
}

void pressReturn(const QString& window)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
}

} // namespace

TEST(FirstRun, TheFirstStartShowsTheSetupAndResumesAfterAQuit)
{
    InstalledPellix pellix({}, false);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.forgetSettings());
    ASSERT_TRUE(pellix.start(QProcessEnvironment::systemEnvironment()));
    const QString window = waitForSetup(20);
    ASSERT_FALSE(window.isEmpty()) << pellix.diagnostics();
    EXPECT_TRUE(waitForStep(pellix, 0, 10)) << pellix.diagnostics();

    // The first key ends the intro, the next presses "Set up": the terms come next.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && savedStep(pellix) != 6) {
        pressReturn(window);
        QThread::msleep(700);
    }
    ASSERT_EQ(savedStep(pellix), 6) << pellix.diagnostics();

    // Quit as the session would, then start again.
    ASSERT_TRUE(pellix.running());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowclose"), window});
    EXPECT_TRUE(pellix.running()) << "closing the setup window only hides it";
    EXPECT_TRUE(pellix.stop()) << pellix.diagnostics();
    ASSERT_TRUE(pellix.start(QProcessEnvironment::systemEnvironment()));
    ASSERT_FALSE(waitForSetup(20).isEmpty()) << pellix.diagnostics();
    const QDeadlineTimer logged(10000);
    bool resumed = false;
    while (!logged.hasExpired() && !resumed) {
        resumed = pellix.diagnostics().find("first-run setup opens at Terms") != std::string::npos;
        QThread::msleep(100);
    }
    EXPECT_TRUE(resumed) << pellix.diagnostics();
    EXPECT_EQ(savedStep(pellix), 6);
}
