// The real program with an accessibility client reading it the whole time
// (pellix-reader, as a screen reader or an on-screen keyboard would): Settings
// brought forward by a second launch, every panel and every tab opened in
// turn, several rounds, while the reader walks every showing object. The
// program stays up and its standard error has no sanitizer or allocator
// report (run against a sanitizer build by the e2e_asan test).
#include "InstalledPellix.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "Pointer.h"
#include "WindowManager.h"

using testing_desktop::Pointer;
using testing_e2e::click;
using testing_e2e::InstalledPellix;
using testing_e2e::xdotool;

namespace {

// The settings window's X id once it shows within the time, or empty.
QString settingsWindow(int milliseconds)
{
    QString id;
    QTest::qWaitFor([&] { return !(id = testing_e2e::windowId(QStringLiteral("^Pellix$"))).isEmpty(); }, milliseconds);
    return id;
}

// Dictations over the last two months, in several apps: History shows days,
// months folded away and a button for older ones.
void writeHistory(const QString& support)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList apps{QStringLiteral("Mousepad"), QStringLiteral("Firefox"), QStringLiteral("Terminal")};
    QJsonArray entries;
    for (int i = 0; i < 60; ++i) {
        entries.append(QJsonObject{
            {QStringLiteral("at"), now.addSecs(-qint64(i) * 26 * 3600 - 600).toString(Qt::ISODate)},
            {QStringLiteral("text"), QStringLiteral("Note number %1 about the garden and the shed.").arg(i)},
            {QStringLiteral("app"), apps[i % apps.size()]},
            {QStringLiteral("seconds"), 4.5},
        });
    }
    testing_support::writeFile(support + QStringLiteral("/history.json"), QJsonDocument(entries).toJson());
}

// The reader's walks so far, from its --count file.
long walks(const QString& countFile)
{
    return testing_support::readFile(countFile).split(' ').value(0).toLong();
}

// What the sanitizers, and glibc's own allocator checks, write when they catch a fault.
bool reportsAFault(const std::string& diagnostics)
{
    for (const char* mark : {"AddressSanitizer", "runtime error:", "malloc(): ", "free(): ", "double free or corruption",
                             "corrupted size", "malloc_consolidate"})
        if (diagnostics.find(mark) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(UnderAReader, EverySettingsPanelInTurnWhileTheReaderWalks)
{
    testing_desktop::restoreWindowManager();
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    InstalledPellix pellix({});
    ASSERT_TRUE(pellix.ready());
    writeHistory(pellix.support());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    ASSERT_TRUE(pellix.start(env));
    // The running copy listens for a second launch once its socket is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pellix.support() + QStringLiteral("/pellix.socket")); },
                                30000))
        << pellix.diagnostics();

    QTemporaryDir scratch;
    const QString countFile = scratch.filePath(QStringLiteral("walks"));
    QProcess reader;
    reader.setStandardOutputFile(scratch.filePath(QStringLiteral("reader.log")));
    reader.setStandardErrorFile(scratch.filePath(QStringLiteral("reader.log")));
    reader.start(QStringLiteral(PELLIX_READER),
                 {QStringLiteral("--pid"), QString::number(pellix.pid()), QStringLiteral("--pause"), QStringLiteral("0"),
                  QStringLiteral("--count"), countFile});
    ASSERT_TRUE(reader.waitForStarted(30000));
    // Each panel stays until the reader has walked it whole twice (false once
    // the program has ended), and then
    // for a random part of a walk more: the next click lands anywhere in a
    // walk, also between the reader counting an object's children and asking
    // for the last of them. The seed is printed with a failure.
    const quint32 seed = qEnvironmentVariableIsSet("PELLIX_READER_SEED")
                             ? quint32(qEnvironmentVariableIntValue("PELLIX_READER_SEED"))
                             : QRandomGenerator::system()->generate();
    SCOPED_TRACE(testing::Message() << "PELLIX_READER_SEED=" << seed);
    QRandomGenerator random(seed);
    const auto readTwice = [&] {
        const long before = walks(countFile);
        const QDeadlineTimer deadline(60000);
        QElapsedTimer walk;
        // Waited with events, so that the program's end is seen at once.
        while (!deadline.hasExpired() && pellix.running() && walks(countFile) < before + 1)
            QTest::qWait(5);
        walk.start();
        while (!deadline.hasExpired() && pellix.running() && walks(countFile) < before + 2)
            QTest::qWait(5);
        const bool read = walks(countFile) >= before + 2;
        QTest::qWait(int(random.bounded(quint32(walk.elapsed()) + 1)));
        return read && pellix.running();
    };

    const QStringList panels{"Account", "General", "Voice Actions", "Polished text", "Corrections",
                             "Model",   "History", "Automations",   "Help"};
    const QStringList voiceTabs{"Personal", "Essential", "Apps"};
    for (int round = 0; round < 3 && pellix.running(); ++round) {
        SCOPED_TRACE(round);
        // A second launch brings Settings forward in the running copy.
        ASSERT_EQ(pellix.launchAgain(env, 20000), 0) << pellix.diagnostics();
        const QString window = settingsWindow(20000);
        ASSERT_FALSE(window.isEmpty()) << pellix.diagnostics();
        ASSERT_TRUE(readTwice()) << pellix.diagnostics();
        for (const QString& panel : panels) {
            ASSERT_TRUE(click(pointer, pellix, window, panel)) << panel.toStdString() << "\n" << pellix.diagnostics();
            ASSERT_TRUE(readTwice()) << panel.toStdString() << "\n" << pellix.diagnostics();
            if (panel == QLatin1String("Voice Actions")) {
                for (const QString& tab : voiceTabs) {
                    ASSERT_TRUE(click(pointer, pellix, window, tab)) << tab.toStdString() << "\n" << pellix.diagnostics();
                    ASSERT_TRUE(readTwice()) << tab.toStdString() << "\n" << pellix.diagnostics();
                }
            }
        }
        // History once more, straight after the panel before it, as it rebuilds its rows each time it shows.
        ASSERT_TRUE(click(pointer, pellix, window, QStringLiteral("History"))) << pellix.diagnostics();
        ASSERT_TRUE(readTwice()) << pellix.diagnostics();
        // Closed as a person closes it; the next round's launch brings it back.
        xdotool({"windowactivate", "--sync", window});
        xdotool({"key", "--clearmodifiers", "alt+F4"});
        QTest::qWaitFor([] { return testing_e2e::windowId(QStringLiteral("^Pellix$")).isEmpty(); }, 30000);
        ASSERT_TRUE(readTwice()) << pellix.diagnostics();
    }

    reader.terminate();
    reader.waitForFinished(30000);
    const bool up = pellix.running();
    std::string diagnostics = pellix.diagnostics();
    EXPECT_TRUE(up) << "the program ended under the reader\n" << diagnostics;
    EXPECT_TRUE(pellix.stop());
    diagnostics = pellix.diagnostics();
    EXPECT_FALSE(reportsAFault(diagnostics)) << diagnostics;
    EXPECT_EQ(pellix.exitStatus(), 0) << diagnostics;
}
