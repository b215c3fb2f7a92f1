// The very first start of the real program: no settings, so the first-run
// setup opens. A new user clicks through its pages with the pointer, each
// control found over the accessibility bus and pressed through the X server
// where it is on the screen; a step taken there is kept, and after a quit
// the next start resumes at it.
#include "InstalledPellix.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;
using testing_desktop::Pointer;
using testing_e2e::click;
using testing_e2e::Control;
using testing_e2e::find;
using testing_e2e::InstalledPellix;

namespace {

// Waits until the setup window is on screen; its X id, or empty.
QString waitForSetup(int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (const QString id = testing_e2e::windowId(QStringLiteral("^Set up Pellix$")); !id.isEmpty())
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
    const QDeadlineTimer deadline(60000);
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
    const QDeadlineTimer logged(30000);
    bool resumed = false;
    while (!logged.hasExpired() && !resumed) {
        resumed = pellix.diagnostics().find("first-run setup opens at Terms") != std::string::npos;
        QThread::msleep(100);
    }
    EXPECT_TRUE(resumed) << pellix.diagnostics();
    EXPECT_EQ(savedStep(pellix), 6);
}

TEST(FirstRun, ANewUserClicksThroughTheSetupToStartDictating)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    InstalledPellix pellix({}, false);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.forgetSettings());
    ASSERT_TRUE(pellix.start(pulse.clientEnvironment()));
    const QString window = waitForSetup(10);
    ASSERT_FALSE(window.isEmpty()) << "the setup window shows within a few seconds\n" << pellix.diagnostics();
    ASSERT_TRUE(waitForStep(pellix, 0, 10)) << pellix.diagnostics();

    // A click anywhere ends the intro; "Set up" leads to the terms.
    std::optional<Control> frame;
    ASSERT_TRUE(eventually([&] { return (frame = find(pellix, QStringLiteral("Set up Pellix"))).has_value(); }));
    ASSERT_TRUE(pointer.clickAt(frame->onScreen.center(), window.toULong()));
    ASSERT_TRUE(eventually([&] { return !find(pellix, QStringLiteral("Hello. Say it, and Pellix types it, wherever your cursor is.")); }))
        << "the click ends the intro";
    ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("Set up")));
    ASSERT_TRUE(waitForStep(pellix, 6, 10)) << pellix.diagnostics();

    // The terms: the wheel brings their end into view, a click ticks the box,
    // and "I agree" goes on to the microphone.
    std::optional<Control> viewer;
    ASSERT_TRUE(eventually([&] { return (viewer = find(pellix, QStringLiteral("Terms of Use. Scroll to the end to agree."))).has_value(); }));
    const QString hint = QStringLiteral("Scroll to the end of the Terms to continue.");
    for (int turns = 0; turns < 40 && find(pellix, hint); ++turns)
        ASSERT_TRUE(pointer.scrollAt(viewer->onScreen.center(), window.toULong(), 10));
    ASSERT_TRUE(eventually([&] { return !find(pellix, hint); })) << "the wheel scrolls the terms to their end";
    ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("I am 18 or older and I agree to the Terms of Use")));
    ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("I agree to the Terms of Use")));
    ASSERT_TRUE(waitForStep(pellix, 1, 10)) << pellix.diagnostics();

    // The microphone of the private audio server is allowed; the accessibility bus is on.
    ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("Continue")));
    ASSERT_TRUE(waitForStep(pellix, 2, 10)) << pellix.diagnostics();
    ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("Continue")));
    ASSERT_TRUE(waitForStep(pellix, 4, 10)) << pellix.diagnostics();

    // Make it yours: a click into the first-name field, a typed name, "Continue".
    const QString firstName = QStringLiteral("First name. Say Pellix, my first name");
    ASSERT_TRUE(click(pointer, pellix, window, firstName));
    ASSERT_TRUE(eventually([&] {
        const auto field = find(pellix, firstName);
        return field && field->focused;
    })) << "the click puts the cursor in the field";
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("Ada")}), 0);
    ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("Continue")));
    ASSERT_TRUE(waitForStep(pellix, 5, 10)) << pellix.diagnostics();

    // Ready: "Start dictating" ends the setup and keeps the name as a phrase.
    ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("Start dictating")));
    ASSERT_TRUE(waitForStep(pellix, -1, 10)) << pellix.diagnostics();
    const QJsonObject settings =
        QJsonDocument::fromJson(testing_support::readFile(pellix.support() + QStringLiteral("/settings.json"))).object();
    const QJsonArray phrases = settings.value(QStringLiteral("voice")).toObject().value(QStringLiteral("custom")).toArray();
    QStringList values;
    for (const QJsonValue& phrase : phrases)
        values << phrase.toObject().value(QStringLiteral("value")).toString();
    EXPECT_TRUE(values.contains(QStringLiteral("Ada"))) << values.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(settings.value(QStringLiteral("privacy")).toObject().value(QStringLiteral("termsVersion")).toString().isEmpty());
    EXPECT_TRUE(pellix.running());
}
