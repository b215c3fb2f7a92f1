// Loosely worded requests through the real program, with loose wording on
// and a language model whose readings are written beforehand: a reading
// whose fields are what was said is acted on, one that leaves out a "don't"
// around them is not, and the user is offered choices instead; an e-mail
// reading must name the recipient as said, whole; a reading that leaves out
// the words undoing a reminder makes none, and a right loose reminder is
// filed with the user's words at the time said.
#include "EditorScene.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using testing_desktop::kWait;
using testing_e2e::EditorScene;
using testing_e2e::InstalledPellix;
using testing_e2e::played;
using testing_e2e::pressFreeShortcut;
using testing_e2e::startDictating;

namespace {

QString reading(const char* action, const char* content, const char* target = "", const char* when = "")
{
    const QJsonObject fields{{QStringLiteral("action"), QString::fromUtf8(action)},
                             {QStringLiteral("content"), QString::fromUtf8(content)},
                             {QStringLiteral("when"), QString::fromUtf8(when)},
                             {QStringLiteral("target"), QString::fromUtf8(target)}};
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

// The notes the program made, as their texts.
QStringList notes(const InstalledPellix& pellix)
{
    const QDir folder(pellix.installed(QStringLiteral("home/Documents/Pellix/Notes")));
    QStringList texts;
    for (const QString& name : folder.entryList(QDir::Files))
        texts << QString::fromUtf8(testing_support::readFile(folder.filePath(name))).trimmed();
    return texts;
}

int count(InstalledPellix& pellix, const QString& line)
{
    return int(QString::fromStdString(pellix.diagnostics()).count(line));
}

} // namespace

TEST(LooseWording, ALooseNoteIsMadeAndOneWithDontAroundItIsOfferedAsChoices)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(2));
    auto& pulse = scene.pulse;
    InstalledPellix pellix({QStringLiteral("Pellix, something to write down: the spare key is in the blue pot."),
                            QStringLiteral("Pellix, notes: don't forget the tap leaks.")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.looseWording({QStringLiteral("remind"), QStringLiteral("note"), QStringLiteral("journal")}));
    ASSERT_TRUE(pellix.scriptedLanguageModel(
        {reading("note", "the spare key is in the blue pot"), reading("note", "the tap leaks")}));
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();

    QProcess player;
    pulse.play(scene.sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    // The first request is read and made into a note.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return notes(pellix) == QStringList{QStringLiteral("The spare key is in the blue pot")}; }, kWait))
        << notes(pellix).join(u'|').toStdString() << "\n" << pellix.diagnostics();
    // The second is read leaving out its "don't": no note, but choices,
    // the "don't" kept.
    EXPECT_TRUE(QTest::qWaitFor([] { return testing_e2e::windowNamed(QStringLiteral("^Did you mean$")); }, kWait))
        << pellix.diagnostics();
    testing_e2e::keepScreen(QStringLiteral("loose-note-choices"));
    bool found = false;
    for (const QString& offered : {QStringLiteral("Makes a note: Don't forget the tap leaks"),
                                   QStringLiteral("Makes a note: Don\u2019t forget the tap leaks")})
        for (int row = 1; row <= 3 && !found; ++row)
            found = testing_e2e::find(pellix, QStringLiteral("%1. %2").arg(row).arg(offered)).has_value();
    EXPECT_TRUE(found) << pellix.diagnostics();
    EXPECT_EQ(count(pellix, QStringLiteral("loose wording: the answer is not what was said")), 1)
        << pellix.diagnostics();
    EXPECT_EQ(pellix.languageModelCalls().filter(QStringLiteral("generate ")).size(), 2)
        << pellix.languageModelCalls().join(u'\n').toStdString();
    EXPECT_EQ(notes(pellix).size(), 1) << notes(pellix).join(u'|').toStdString();

    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

// E-mail drafts are held back in this system, so a reading of one is never
// carried out; the program's log tells a reading it took from one it
// refused. The recipient said is "Jonas de Wit": the reading "Jonas" is not
// what was said.
TEST(LooseWording, AnEmailReadingMustNameTheWholeRecipientSaid)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(2));
    auto& pulse = scene.pulse;
    const QString said = QStringLiteral("Pellix, could you let Jonas de Wit know by email that the meeting moved.");
    InstalledPellix pellix({said, said});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.looseWording({QStringLiteral("remind"), QStringLiteral("note"), QStringLiteral("journal")}));
    ASSERT_TRUE(pellix.scriptedLanguageModel({reading("email", "the meeting moved", "Jonas de Wit"),
                                              reading("email", "the meeting moved", "Jonas")}));
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();

    QProcess player;
    pulse.play(scene.sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    const auto asked = [&] { return pellix.languageModelCalls().filter(QStringLiteral("generate ")).size(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked() == 2; }, kWait)) << pellix.diagnostics();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return count(pellix, QStringLiteral("loose wording: read as email, which is not switched on")) == 1
                   && count(pellix, QStringLiteral("loose wording: the answer is not what was said")) == 1;
        },
        kWait))
        << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
    // Not understood either way: the words are the user's, typed where they were said.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text().count(QStringLiteral("Jonas de Wit")) == 2; }, kWait))
        << scene.editor.text().toStdString() << "\n" << pellix.diagnostics();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

namespace {

// A session bus of the test's own, on which the desktop's calendar store is
// started on demand with its files in a folder of the test's.
struct CalendarBus {
    QTemporaryDir home;
    QProcess daemon;
    QString address;

    CalendarBus()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home.filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(path);
            env.insert(QString::fromLatin1(name), path);
        }
        QFile::setPermissions(home.filePath(QStringLiteral("xdg_runtime_dir")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        daemon.setProcessEnvironment(env);
        daemon.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon.waitForReadyRead(30000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~CalendarBus()
    {
        daemon.terminate();
        if (!daemon.waitForFinished(10000))
            daemon.kill();
        daemon.waitForFinished(5000);
    }
    // The store's task list as the calendar file it keeps.
    QString tasks() const
    {
        return QString::fromUtf8(
            testing_support::readFile(home.filePath(QStringLiteral("xdg_data_home/evolution/tasks/system/tasks.ics"))));
    }
};

} // namespace

TEST(LooseWording, AReminderReadWithoutItsCancelIsNotMadeAndARightOneIsFiledAtItsTime)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(2));
    auto& pulse = scene.pulse;
    CalendarBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "no session bus of the test's own";
    InstalledPellix pellix({QStringLiteral("Pellix, could you give me a nudge tomorrow at 9 to call the plumber, please?"),
                            QStringLiteral("Pellix, cancel my reminder to call Bill at 5.")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.looseWording({QStringLiteral("remind"), QStringLiteral("note"), QStringLiteral("journal")}));
    ASSERT_TRUE(pellix.scriptedLanguageModel({reading("remind", "call the plumber", "", "tomorrow at 9"),
                                              reading("remind", "call Bill", "", "at 5")}));
    QProcessEnvironment env = testing_e2e::quietEnvironment(pulse);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    ASSERT_TRUE(pellix.setShortcut(testing_e2e::kFreeShortcut) && pellix.start(env)
                && testing_e2e::startTake(pellix, pulse))
        << pellix.diagnostics();

    QProcess player;
    pulse.play(scene.sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    // The right reading: a reminder in the user's words, due tomorrow at 9.
    // The store keeps the due time as the local time of day.
    const QDateTime due(QDate::currentDate().addDays(1), QTime(9, 0), QTimeZone::systemTimeZone());
    const QRegularExpression dueLine(QStringLiteral("^DUE[^:\\r\\n]*:(%1|%2Z)\\r?$")
                                         .arg(due.toString(QStringLiteral("yyyyMMdd'T'HHmmss")),
                                              due.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"))),
                                     QRegularExpression::MultilineOption);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString tasks = bus.tasks();
            return tasks.contains(QStringLiteral("SUMMARY:Call the plumber")) && dueLine.match(tasks).hasMatch();
        },
        kWait))
        << bus.tasks().toStdString() << "\n" << pellix.diagnostics();
    // The reading that leaves out "cancel" is refused: no reminder of Bill,
    // and the words are offered as choices or typed where they were said.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return count(pellix, QStringLiteral("loose wording: the answer is not what was said")) == 1; }, kWait))
        << pellix.diagnostics();
    EXPECT_EQ(pellix.languageModelCalls().filter(QStringLiteral("generate ")).size(), 2)
        << pellix.languageModelCalls().join(u'\n').toStdString();
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
    // (The program is on a bus of the test's own, without the desktop's
    // accessibility bus: the line it handed on is read from its history.)
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return testing_e2e::windowNamed(QStringLiteral("^Did you mean$"))
                   || pellix.history().join(u'\n').contains(QStringLiteral("cancel my reminder"), Qt::CaseInsensitive);
        },
        kWait))
        << pellix.history().join(u'\n').toStdString() << "\n" << pellix.diagnostics();
    EXPECT_FALSE(bus.tasks().contains(QStringLiteral("Bill"))) << bus.tasks().toStdString();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}
