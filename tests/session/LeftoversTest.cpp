// What the program leaves of the user's words on disk: a start removes what
// writes cut short by a kill left in the data folder and the copies of
// recordings it handed the engine from memory, and "Clear all" in
// Settings → History removes every copy of the history and the recordings
// kept beside it, so nothing dictated is found there afterwards.
#include "AppHarness.h"

#include "platform/OwnerCheck.h"
#include "presentation/kit/FakeDialogs.h"
#include "presentation/kit/NoticeCard.h"
#include "session/HandBack.h"
#include "settings_window/HistoryOwnerPrompt.h"
#include "settings_window/SettingsWindow.h"
#include "support/Installed.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QProcess>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

using session_tests::AppHarness;

namespace {

// As a write killed a minute ago left it.
void leaveBehind(const QString& path, const QByteArray& bytes)
{
    testing_support::writeFile(path, bytes);
    const qint64 then = QDateTime::currentSecsSinceEpoch() - 60;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

// Every file under a folder that holds the word.
QStringList holding(const QString& folder, const QByteArray& word)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (testing_support::readFile(path).contains(word))
            out << path.mid(folder.size() + 1);
    }
    return out;
}

} // namespace

// An environment variable set for as long as it lives.
class Environment {
public:
    Environment(const char* name, const QString& value) : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~Environment()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray saved_;
    bool had_;
};

TEST(Leftovers, AStartRemovesWhatKilledWritesLeftAndNothingElse)
{
    QTemporaryDir home;
    const Environment config("XDG_CONFIG_HOME", home.path() + "/config");
    const Environment data("XDG_DATA_HOME", home.path() + "/data");
    AppHarness h(false);
    const QString actions = h.support.root() + "/actions";
    Settings settings = Settings::load();
    settings.actions.folder = actions;
    settings.save();

    // Every folder the program writes into, and a write cut short in each.
    const QString support = Paths::support();
    const QStringList left{support + "/.history.json.pellix-tmp-Ab12Cd",
                           support + "/.settings.json.pellix-tmp-x9Y8z7",
                           support + "/.history.json.unreadable-29410000.pellix-tmp-k3J9aa",
                           Paths::scratch() + "/.Pellix words.png.pellix-tmp-QwErTy",
                           home.path() + "/config/autostart/.com.dravel.pellix.desktop.pellix-tmp-a1B2c3",
                           home.path() + "/config/systemd/user/.com.dravel.pellix.service.pellix-tmp-a1B2c3",
                           home.path() + "/data/applications/.pellix.desktop.pellix-tmp-a1B2c3",
                           actions + "/.Journal.md.pellix-tmp-Zz9Yy8",
                           actions + "/Notes/.Buy milk.md.pellix-tmp-Zz9Yy8",
                           actions + "/Meetings/.Meeting 2026-03-01 09.15.md.pellix-tmp-Zz9Yy8"};
    for (const QString& path : left)
        leaveBehind(path, "[{\"text\": \"Zanzibar\"}]");
    // The user's own files, whatever they look like, a copy set aside, and
    // an earlier version's temporary, which cannot be told from the user's.
    const QStringList kept{support + "/settings.json.backup", support + "/notes.txt.backup",
                           support + "/report.2026.Dec16a", support + "/history.json.Ab12Cd",
                           support + "/history.json.unreadable-29410000", Paths::scratch() + "/notes.txt.backup",
                           home.path() + "/config/autostart/other.desktop.backup", actions + "/Notes/Buy milk.md.backup",
                           actions + "/Journal.md.Dec16a"};
    for (const QString& path : kept)
        leaveBehind(path, "kept");

    // Copies of recordings held in memory that a killed run handed the
    // engine, in the memory folder; beside them what is not one of ours:
    // a link to the user's file under such a name, a running process's copy
    // (it is handing it to its engine now) and, where the test may make
    // one, another user's.
    const QString memory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished());
    const QString deadPid = QString::number(gone.processId());
    const QStringList heldLeft{memory + "/pellix-held-" + deadPid + "-17.wav",
                               memory + "/pellix-held-" + QString::number(QCoreApplication::applicationPid()) + "-3.wav"};
    for (const QString& path : heldLeft)
        leaveBehind(path, "RIFF Zanzibar");
    const QString usersFile = home.path() + "/recording.wav";
    leaveBehind(usersFile, "kept");
    const QString link = memory + "/pellix-held-" + deadPid + "-18.wav";
    ASSERT_TRUE(QFile::link(usersFile, link));
    QStringList heldKept{link, memory + "/pellix-held-1-5.wav", memory + "/pellix-held-notes.wav"};
    leaveBehind(heldKept[1], "kept");
    leaveBehind(heldKept[2], "kept");
    if (::geteuid() == 0) {
        const QString others = memory + "/pellix-held-" + deadPid + "-19.wav";
        leaveBehind(others, "kept");
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        heldKept << others;
    }

    ASSERT_TRUE(h.app->start());
    h.clock.runPending();
    for (const QString& path : left + heldLeft)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept + heldKept)
        EXPECT_TRUE(QFileInfo(path).isSymLink() || QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testing_support::readFile(usersFile), "kept");
}

namespace {

// "Clear all" in Settings → History, answered "Delete" and confirmed with the
// password, over an owner check and questions of the test's own.
class ClearAll {
public:
    ClearAll()
    {
        HistoryOwnerPrompt::replaceForTesting(
            [](const QString&, const HistoryOwnerPrompt::Typing& type) { type(QByteArray("secret")); });
    }
    ~ClearAll() { HistoryOwnerPrompt::replaceForTesting({}); }

    // In h's program, until the history is gone; *question gets what was asked.
    void run(AppHarness& h, QString* question = nullptr)
    {
        ASSERT_FALSE(h.history().isEmpty());
        h.app->openSettings();
        SettingsWindow& window = *h.app->settingsWindow;
        window.show(SettingsWindow::Panel::history);
        h.settle();
        QApplication::processEvents();
        window.findChild<QAbstractButton*>(QStringLiteral("historyClearAll"))->click();
        ASSERT_TRUE(alerts.open());
        if (question)
            *question = alerts.asked.back().question.message;
        alerts.answer(0);
        // The checks run on threads of their own; their answers come back on the main queue.
        QDeadlineTimer bound(30000);
        while (QFile::exists(History::path()) && !bound.hasExpired()) {
            QTest::qWait(5);
            h.clock.runPending();
        }
        ASSERT_FALSE(QFile::exists(History::path()));
    }

    platform::FakeOwnerCheck owner;
    Kit::FakeAlerts alerts;

private:
    testing_support::Installed<platform::OwnerCheck> withOwner{owner};
    testing_support::Installed<Kit::Alerts> withAlerts{alerts};
};

} // namespace

// Clear all leaves no dictated word on disk nor on screen: the history and
// its copies, the recordings, the actions' writes cut short (not the notes
// themselves: they are the user's), and a card that hands words back.
TEST(Leftovers, ClearAllLeavesNoDictatedWordInTheDataFolder)
{
    ClearAll clearAll;
    AppHarness h;
    // Said where nothing can take text: handed back on a card, and kept in History.
    h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
    h.focusWithoutATextBox();
    h.dictateAndStop(QStringLiteral("Zanzibar marmalade for breakfast."));
    ASSERT_EQ(h.history().size(), 1);
    ASSERT_NE(NoticeCard::current(), nullptr);
    ASSERT_TRUE(h.desk.clipboard.text().contains(QStringLiteral("Zanzibar")));
    // A take whose transcription failed keeps its recording in the scratch folder.
    h.willFail(QStringLiteral("model damaged at somewhere"));
    h.app->toggle();
    h.say(1.0);
    h.pump();
    h.app->toggle();
    h.settle();
    ASSERT_EQ(h.scratch().size(), 1);
    testing_support::writeFile(Paths::scratch() + "/" + h.scratch().first(), "RIFF Zanzibar");

    // What earlier runs left: writes cut short (in this version's shape and
    // an earlier one's), a copy set aside and a cut write of that copy, and
    // the actions' writes cut short beside the user's notes.
    const QByteArray history = testing_support::readFile(History::path());
    const QString support = Paths::support();
    const QString actions = h.support.root() + "/actions";
    leaveBehind(support + "/history.json.Ab12Cd", history);
    leaveBehind(support + "/.history.json.pellix-tmp-Ab12Cd", history);
    leaveBehind(support + "/history.json.unreadable-29410000", history);
    leaveBehind(support + "/.history.json.unreadable-29410000.pellix-tmp-k3J9aa", history);
    leaveBehind(actions + "/.Journal.md.pellix-tmp-Zz9Yy8", "- 09:15 Zanzibar");
    leaveBehind(actions + "/Notes/.Zanzibar.md.pellix-tmp-Zz9Yy8", "Zanzibar");
    leaveBehind(actions + "/Meetings/.Meeting.md.pellix-tmp-Zz9Yy8", "Zanzibar");
    leaveBehind(actions + "/Notes/Shopping.md", "eggs");
    ASSERT_EQ(holding(h.support.root(), "Zanzibar").size(), 9)
        << holding(h.support.root(), "Zanzibar").join(", ").toStdString();

    QString question;
    ASSERT_NO_FATAL_FAILURE(clearAll.run(h, &question));
    EXPECT_EQ(question, QStringLiteral("Delete your 1 sitting?"));
    EXPECT_EQ(holding(h.support.root(), "Zanzibar"), QStringList());
    EXPECT_TRUE(h.scratch().isEmpty());
    EXPECT_EQ(testing_support::readFile(actions + "/Notes/Shopping.md"), "eggs");
    EXPECT_EQ(NoticeCard::current(), nullptr) << "no card shows the words deleted";
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
}

// A line said before Clear all whose words come back from the engine only
// after it is not written into the history; what is said after is.
TEST(Leftovers, ALineSaidBeforeClearAllStaysOutOfTheHistory)
{
    AppHarness h;
    h.dictateAndStop(QStringLiteral("An earlier line."));
    ASSERT_EQ(h.history().size(), 1);
    h.app->openSettings();
    // Confirmed while the line is with the engine, as the window does it.
    bool cleared = false;
    h.whileTranscribing = [&] {
        if (std::exchange(cleared, true))
            return;
        ASSERT_TRUE(History::clear());
        h.app->settingsWindow->onHistoryCleared();
    };
    h.app->startSession();
    h.willHear(QStringLiteral("Zanzibar marmalade for breakfast."));
    h.say();
    h.quiet(1.0);
    h.run();
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(h.history().isEmpty());
    EXPECT_FALSE(testing_support::readFile(History::path()).contains("Zanzibar"));

    h.willHear(QStringLiteral("After the clear."));
    h.say();
    h.quiet(1.0);
    h.run();
    h.app->stopSession();
    h.settle();
    ASSERT_EQ(h.history().size(), 1);
    EXPECT_EQ(h.history().first().text, QStringLiteral("After the clear."));
}

namespace {

const QString kSaid = QStringLiteral("Zanzibar marmalade for breakfast.");

// Said where nothing takes words: a card hands them back.
void handedBackOnACard(AppHarness& h)
{
    h.focusWithoutATextBox();
    h.dictateAndStop(kSaid);
    ASSERT_NE(NoticeCard::current(), nullptr);
}

// Its words pasted into xterm with Shift+Insert.
void pastedIntoXterm(AppHarness& h)
{
    h.xtermInFront();
    h.dictateAndStop(kSaid);
    h.advance(HandBack::kReadOnArrival);
    ASSERT_EQ(h.desk.clipboard.pastePrimary(), kSaid);
    h.advance(Paste::kRestoreDelay);
}

// Said into the editor, which does not get to the paste chord yet.
void owedByTheEditor(AppHarness& h)
{
    h.pastesHeld = true;
    h.app->startSession();
    h.willHear(kSaid);
    h.say();
    h.quiet(1.0);
    h.run();
    ASSERT_TRUE(Paste::owedBy(session_tests::kEditor));
}

// The editor's paste of the words, asked by the time of its chord's key
// event, as GTK asks again for a paste (with another target each time).
QString editorAsksAgain(AppHarness& h, const QString& target)
{
    return h.desk.clipboard.pasteInto(h.desk.workspace.frontmost().window, h.desk.keys.presses.back().time, {target});
}

} // namespace

// Clear all lets go of the dictated words wherever a program could still
// paste them from, and the user's own clipboard comes back at once: words
// handed back into xterm sit in the primary selection after they were
// pasted (and on the clipboard for a moment after that), a line may be on
// its way to a program that has not got to its chord, and a program may ask
// again for a paste it was given. What the user selected or copied since
// stays theirs.
TEST(Leftovers, ClearAllLetsGoOfDictatedWordsInEverySelection)
{
    const QString own = QStringLiteral("the user's own copy");
    struct Case {
        const char* what;
        std::function<void(AppHarness&)> before;
        std::function<void(AppHarness&)> after; // checks of its own
        QString clipboard;
        QString primary;
    };
    const QString before = QStringLiteral("selected before");
    const Case cases[] = {
        {"pasted into xterm from the primary selection", pastedIntoXterm, {}, own, QString()},
        {"pasted into xterm, then the user selected text",
         [](AppHarness& h) {
             pastedIntoXterm(h);
             h.desk.clipboard.userSelects(QStringLiteral("selected by the user"));
         },
         {}, own, QStringLiteral("selected by the user")},
        {"handed back into xterm, the card still up",
         [](AppHarness& h) {
             h.xtermInFront();
             h.dictateAndStop(kSaid);
             ASSERT_NE(NoticeCard::current(), nullptr);
         },
         {}, own, QString()},
        {"pasted into xterm a moment ago",
         [](AppHarness& h) {
             h.xtermInFront();
             h.dictateAndStop(kSaid);
             h.advance(HandBack::kReadOnArrival);
             ASSERT_EQ(h.desk.clipboard.pastePrimary(), kSaid);
             h.settle();
             ASSERT_EQ(NoticeCard::current(), nullptr);
         },
         {}, own, QString()},
        {"a card, and the user copied since",
         [](AppHarness& h) {
             ASSERT_NO_FATAL_FAILURE(handedBackOnACard(h));
             h.desk.clipboard.userCopies(QStringLiteral("a newer copy"));
         },
         {}, QStringLiteral("a newer copy"), before},
        {"on its way to the editor",
         owedByTheEditor,
         [](AppHarness& h) {
             // The editor gets to its chord: it pastes none of the words.
             h.pastesHeld = false;
             h.settle();
             h.app->stopSession();
             h.settle();
         },
         own, before},
        {"pasted into the editor, which may ask again",
         [](AppHarness& h) {
             ASSERT_NO_FATAL_FAILURE(owedByTheEditor(h));
             ASSERT_TRUE(editorAsksAgain(h, QStringLiteral("UTF8_STRING")).contains(kSaid));
             h.app->stopSession();
             h.advance(Paste::kRestoreDelay);
             ASSERT_TRUE(editorAsksAgain(h, QStringLiteral("STRING")).contains(kSaid));
         },
         [](AppHarness& h) { EXPECT_FALSE(editorAsksAgain(h, QStringLiteral("TEXT")).contains(kSaid)); }, own, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearAll clearAll;
        AppHarness h;
        h.desk.clipboard.userCopies(own);
        h.desk.clipboard.userSelects(before);
        ASSERT_NO_FATAL_FAILURE(c.before(h));
        ASSERT_NO_FATAL_FAILURE(clearAll.run(h));
        if (c.after)
            ASSERT_NO_FATAL_FAILURE(c.after(h));
        EXPECT_EQ(NoticeCard::current(), nullptr);
        EXPECT_EQ(h.desk.clipboard.text(), c.clipboard);
        EXPECT_EQ(h.desk.clipboard.primary, c.primary);
        // Nothing brings them back later either.
        h.advance(Paste::kOwedBound + 1);
        EXPECT_EQ(NoticeCard::current(), nullptr);
        EXPECT_EQ(h.desk.clipboard.text(), c.clipboard);
        EXPECT_EQ(h.desk.clipboard.primary, c.primary);
        EXPECT_FALSE(h.typed().contains(QStringLiteral("Zanzibar"))) << h.typed().toStdString();
        if (NoticeCard* card = NoticeCard::current())
            card->dismiss(false);
    }
}
