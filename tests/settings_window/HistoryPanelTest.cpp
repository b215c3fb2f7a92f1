// The History panel offscreen: its empty state, searching, and deleting the
// history behind the owner check (right, wrong and no password at all).
#include "commands/History.h"
#include "foundation/Meter.h"
#include "platform/FakeScheduler.h"
#include "platform/OwnerCheck.h"
#include "presentation/kit/FakeDialogs.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/HistoryCache.h"
#include "settings_window/HistoryFold.h"
#include "settings_window/HistoryOwnerPrompt.h"
#include "settings_window/SettingsWindow.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

class HistoryPanelTest : public ::testing::Test {
protected:
    HistoryPanelTest()
    {
        clock.setNow(QDateTime::currentDateTimeUtc());
        Meter::resetForTesting();
        HistoryOwnerPrompt::replaceForTesting([this](const QString& reason, const HistoryOwnerPrompt::Typing& type) {
            reasons << reason;
            type(typed);
        });
    }
    ~HistoryPanelTest() override
    {
        window.reset();
        HistoryOwnerPrompt::replaceForTesting({});
    }

    void dictate(const QString& text, int minutesAgo)
    {
        History::add({clock.now().addSecs(-60 * minutesAgo), text, {}, QStringLiteral("Mail"), 4.0,
                      History::Source::take});
    }
    void open()
    {
        window = std::make_unique<SettingsWindow>(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
        window->showWindow();
        window->show(SettingsWindow::Panel::history);
        settle();
    }
    // The sittings are made on the history's queue and taken on the main thread.
    void settle()
    {
        clock.runPending();
        QApplication::processEvents();
    }
    QStringList texts(const char* name) const
    {
        QStringList out;
        for (QLabel* label : window->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (label->isVisibleTo(window.get()))
                out << label->text();
        return out;
    }
    qsizetype entries() const
    {
        std::lock_guard guard(History::lock());
        return History::read().size();
    }
    // Runs the main queue until `done` holds; the checks run on threads of
    // their own and answer on it.
    bool waitFor(const std::function<bool()>& done)
    {
        QDeadlineTimer bound(30000);
        while (!done()) {
            if (bound.hasExpired())
                return false;
            QTest::qWait(5);
            clock.runPending();
        }
        return true;
    }
    // "Clear all", then "Delete" in the question.
    void clearAll()
    {
        window->findChild<QAbstractButton*>(QStringLiteral("historyClearAll"))->click();
        if (alerts.open())
            alerts.answer(0);
    }
    // The password prompt on screen, or null.
    static QDialog* prompt()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("historyOwnerPrompt") && top->isVisible())
                return static_cast<QDialog*>(top);
        return nullptr;
    }
    static QString promptStatus()
    {
        QDialog* dialog = prompt();
        auto* status = dialog ? dialog->findChild<QLabel*>(QStringLiteral("ownerPromptStatus")) : nullptr;
        return status ? status->text() : QString();
    }
    static void typeIntoPrompt(const QString& password)
    {
        auto* field = prompt()->findChild<QLineEdit*>(QStringLiteral("ownerPassword"));
        field->setText(password);
        QTest::keyClick(field, Qt::Key_Return);
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeOwnerCheck owner;
    Kit::FakeAlerts alerts;
    std::optional<QByteArray> typed = QByteArray("secret");
    QStringList reasons;
    std::unique_ptr<SettingsWindow> window;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::OwnerCheck> withOwner{owner};
    testing_support::Installed<Kit::Alerts> withAlerts{alerts};
};

} // namespace

TEST_F(HistoryPanelTest, EmptyHistoryShowsOnlyTheInvitation)
{
    open();
    EXPECT_EQ(window->historyList, nullptr);
    QStringList shown;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window.get()) && !label->text().isEmpty())
            shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Nothing yet. Press your hotkey anywhere and say something.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Kept on this computer only. Never sent anywhere.")));
    EXPECT_EQ(window->findChild<QAbstractButton*>(QStringLiteral("historyClearAll")), nullptr);
}

// Every figure reads whole at the window's smallest size, a long talking
// time too.
TEST_F(HistoryPanelTest, TheFiguresAreNotCutAtTheSmallestWindow)
{
    dictate(QStringLiteral("one two three"), 90 * 24 * 60);
    Meter::record(123456, 3 * 3600 + 54 * 60);
    open();
    window->resize(660, 480);
    QApplication::processEvents();
    QStringList values;
    for (auto* value : window->findChildren<BrandLabel*>(QStringLiteral("figureValue")))
        if (value->isVisibleTo(window.get())) {
            values << value->shownText();
            EXPECT_FALSE(value->shownText().endsWith(QStringLiteral("…"))) << value->text().toStdString();
        }
    EXPECT_TRUE(values.contains(QStringLiteral("3 h 54 min"))) << values.join(" | ").toStdString();
}

TEST_F(HistoryPanelTest, SearchNarrowsTheListAndShowsReset)
{
    dictate(QStringLiteral("The roadmap is ready."), 90);
    dictate(QStringLiteral("Lunch at noon."), 10);
    open();
    EXPECT_EQ(texts("sittingText"), (QStringList{"Lunch at noon.", "The roadmap is ready."}));
    EXPECT_EQ(texts("figureCaption").first(), QStringLiteral("Sittings"));
    EXPECT_FALSE(window->historyReset->isVisibleTo(window.get()));

    auto* search = window->findChild<QLineEdit*>(QStringLiteral("historySearch"));
    QTest::keyClicks(search, QStringLiteral("ROADMAP"));
    settle();
    EXPECT_EQ(texts("sittingText"), QStringList{"The roadmap is ready."});
    EXPECT_EQ(texts("figureCaption").mid(0, 2), (QStringList{"Sitting", "Words found"}));
    EXPECT_TRUE(window->historyReset->isVisibleTo(window.get()));

    QTest::keyClicks(search, QStringLiteral("zz"));
    settle();
    EXPECT_FALSE(window->historyList->isVisibleTo(window.get()));
    EXPECT_EQ(window->historyEmptyNote->text(), QStringLiteral("Nothing you said matches “ROADMAPzz”."));

    window->historyReset->click();
    settle();
    EXPECT_EQ(window->history.query, QString());
    EXPECT_EQ(texts("sittingText").size(), 2);
}

TEST_F(HistoryPanelTest, ClearingNeedsTheOwnersPassword)
{
    const struct {
        const char* name;
        bool available;
        bool locked;
        std::optional<QByteArray> password;
        bool deleted;
        const char* why; // none: no second question
    } cases[] = {
        {"right password", true, false, QByteArray("secret"), true, nullptr},
        {"wrong password", true, false, QByteArray("guess"), false, nullptr},
        {"cancelled", true, false, std::nullopt, false, nullptr},
        {"no way to check", false, false, QByteArray("secret"), false, "This computer has no password"},
        {"a locked password", true, true, QByteArray("secret"), false, "Your account’s password is locked or empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        History::clear();
        dictate(QStringLiteral("One."), 30);
        dictate(QStringLiteral("Two."), 3);
        dictate(QStringLiteral("Three."), 1);
        open();
        owner.available = c.available;
        owner.locked = c.locked;
        typed = c.password;
        alerts.asked.clear();
        alerts.answered = 0;
        reasons.clear();
        const int checks = owner.checks;
        clearAll();

        // The question names what the panel shows: sittings, not entries.
        ASSERT_GE(alerts.asked.size(), 1u);
        EXPECT_EQ(texts("figureCaption").value(0), QStringLiteral("Sittings"));
        EXPECT_EQ(texts("figureValue").value(0), QStringLiteral("2"));
        EXPECT_EQ(alerts.asked[0].question.message, QStringLiteral("Delete all 2 sittings?"));
        EXPECT_EQ(alerts.asked[0].question.buttons, (QStringList{"Delete", "Cancel"}));
        if (c.why) {
            ASSERT_TRUE(waitFor([&] { return alerts.asked.size() == 2u; }));
            EXPECT_EQ(alerts.asked[1].question.message, QStringLiteral("Nothing was deleted"));
            EXPECT_TRUE(alerts.asked[1].question.informative.startsWith(QString::fromUtf8(c.why)))
                << alerts.asked[1].question.informative.toStdString();
            EXPECT_TRUE(reasons.isEmpty()) << "no password is asked for";
            EXPECT_EQ(owner.checks, checks);
        } else {
            ASSERT_TRUE(waitFor([&] { return !reasons.isEmpty() && owner.checks == checks + (c.password ? 1 : 0); }));
            EXPECT_EQ(reasons.last(), QStringLiteral("delete all 2 sittings in your History"));
        }
        ASSERT_TRUE(waitFor([&] { return QFile::exists(History::path()) != c.deleted; }));
        QApplication::processEvents();
        EXPECT_EQ(entries(), c.deleted ? 0 : 3);
        // Deleted: the panel shows its empty state.
        EXPECT_TRUE(waitFor([&] { return (window->historyList == nullptr) == c.deleted; }));
    }
}

// The prompt itself: a wrong password, or one that could not be checked,
// is said in it and it stays for another try; the right one closes it and
// deletes. One sitting is named as one.
TEST_F(HistoryPanelTest, TheRealPromptSaysWhatWentWrongAndStays)
{
    HistoryOwnerPrompt::replaceForTesting({});
    dictate(QStringLiteral("Only this."), 2);
    open();
    clearAll();
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].question.message, QStringLiteral("Delete your 1 sitting?"));
    ASSERT_TRUE(waitFor([] { return prompt() != nullptr; }));
    QDialog* dialog = prompt();

    const struct {
        const char* typed;
        bool broken;
        QString said;
    } tries[] = {
        {"guess", false, HistoryOwnerPrompt::refusedText()},
        {"secret", true, HistoryOwnerPrompt::failedText()},
    };
    for (const auto& t : tries) {
        SCOPED_TRACE(t.typed);
        owner.broken = t.broken;
        const int checks = owner.checks;
        typeIntoPrompt(QString::fromLatin1(t.typed));
        ASSERT_TRUE(waitFor([&] { return promptStatus() == t.said; })) << promptStatus().toStdString();
        EXPECT_EQ(owner.checks, checks + 1);
        EXPECT_EQ(prompt(), dialog) << "the prompt stays for another try";
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("ownerPassword"));
        EXPECT_TRUE(field->isEnabled());
        EXPECT_TRUE(field->text().isEmpty()) << "nothing typed is kept";
        EXPECT_EQ(entries(), 1);
    }
    owner.broken = false;
    typeIntoPrompt(QStringLiteral("secret"));
    ASSERT_TRUE(waitFor([] { return prompt() == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(History::path()); }));
    EXPECT_EQ(entries(), 0);
}

TEST_F(HistoryPanelTest, CancellingTheQuestionAsksNothingMore)
{
    dictate(QStringLiteral("Keep me."), 5);
    open();
    window->findChild<QAbstractButton*>(QStringLiteral("historyClearAll"))->click();
    alerts.answer(1);
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_EQ(entries(), 1);
}

// Only what can be seen is built: 20 of this week's sittings, then 20 more
// per click; older sittings wait in closed month folds. Filters and changes
// to the history (an add, an outside rewrite, a clear) show at once.
TEST_F(HistoryPanelTest, TheListBuildsWhatIsShownAndFollowsTheHistory)
{
    // 25 sittings two months back, and 30 an hour apart in the last days.
    for (int i = 24; i >= 0; --i)
        dictate(QStringLiteral("Old %1.").arg(i), 60 * 24 * 62 + i * 10);
    for (int i = 29; i >= 0; --i)
        dictate(QStringLiteral("Recent %1.").arg(i), i * 60 + 1);
    const auto moreButton = [this]() -> QAbstractButton* {
        for (auto* button : window->findChildren<QAbstractButton*>(QStringLiteral("historyMore")))
            if (button->isVisibleTo(window.get()))
                return button;
        return nullptr;
    };
    open();
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("sittingCard")).size(), 20);
    const auto folds = window->findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(folds.cbegin(), folds.cend(), [](QWidget* w) { return dynamic_cast<HistoryFold*>(w); }),
              1);  // the old month, closed
    QStringList shown = texts("sittingText");
    ASSERT_EQ(shown.size(), 20);
    EXPECT_EQ(shown.first(), QStringLiteral("Recent 0."));
    EXPECT_EQ(shown.last(), QStringLiteral("Recent 19."));
    QAbstractButton* more = moreButton();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("Show more from this week (10 more)"));
    more->click();
    settle();
    EXPECT_EQ(texts("sittingText").size(), 30);

    auto* search = window->findChild<QLineEdit*>(QStringLiteral("historySearch"));
    search->setText(QStringLiteral("recent 2"));
    settle();
    EXPECT_EQ(texts("sittingText").size(), 11);  // 2 and 20 to 29
    search->setText(QStringLiteral("old"));
    settle();
    EXPECT_EQ(texts("sittingText").size(), 20);
    ASSERT_NE(moreButton(), nullptr);
    EXPECT_EQ(moreButton()->text(), QStringLiteral("Show older (5 more)"));

    // An add while the panel is open: its sittings are made again off the
    // main thread, and the list follows once they are (in the newest sitting).
    dictate(QStringLiteral("Old but new."), 0);
    search->setText(QStringLiteral("but new"));
    QApplication::processEvents();
    EXPECT_FALSE(texts("sittingText").contains("Recent 0.\nOld but new.")) << "listed on the main thread";
    EXPECT_NE(HistoryCache::latest()->generation, History::generation()) << "made on the main thread";
    settle();
    EXPECT_EQ(texts("sittingText"), QStringList{"Recent 0.\nOld but new."});
    EXPECT_EQ(search->text(), QStringLiteral("but new"));

    // The file rewritten from outside, then cleared.
    testing_support::writeFile(History::path(), R"([{"at":")" + clock.now().toString(Qt::ISODate).toUtf8()
                                                   + R"(","text":"Written elsewhere."}])");
    window->resetHistoryFilters();
    settle();
    EXPECT_EQ(texts("sittingText"), QStringList{"Written elsewhere."});
    History::clear();
    settle();
    EXPECT_EQ(window->historyList, nullptr);
}

// The sittings are made on a real thread while dictations land, from the
// main thread and from another one (the local interface's uploads), and
// filters change: only the latest answer is taken, nothing the panel holds
// is freed under it, and the panel ends with every dictation.
TEST_F(HistoryPanelTest, DictationsDuringARebuildAllShow)
{
    QByteArray file = "[";
    for (int i = 0; i < 3000; ++i)
        file += (i ? "," : "") + QByteArray(R"({"at":")") + clock.now().addSecs(-600 - i * 400).toString(Qt::ISODate).toUtf8()
                + R"(","text":"Line )" + QByteArray::number(i) + R"(","app":"Notes"})";
    testing_support::writeFile(History::path(), file + "]");
    // Queues on threads of their own, answers on Qt's event loop.
    const testing_support::Installed<platform::Scheduler> realThreads(nullptr);
    const auto waitForQuiet = [this] {
        return QTest::qWaitFor([] { return HistoryCache::pending() == 0; }, testing_support::kHangMs);
    };
    window = std::make_unique<SettingsWindow>(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    window->showWindow();
    window->show(SettingsWindow::Panel::history);
    ASSERT_TRUE(waitForQuiet());
    ASSERT_NE(window->historyList, nullptr);

    std::thread uploads([this] {
        for (int i = 0; i < 20; ++i)
            History::add({clock.now(), QStringLiteral("Upload %1").arg(i), QStringLiteral("uploads"), {}, {},
                          History::Source::file});
    });
    QPointer<QLineEdit> search = window->findChild<QLineEdit*>(QStringLiteral("historySearch"));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(search) << "the panel was built again under the search field";
        dictate(QStringLiteral("Spoken %1").arg(i), 10 * (20 - i));
        search->setText(i % 2 ? QStringLiteral("spoken") : QString());
        if (auto* more = window->findChild<QAbstractButton*>(QStringLiteral("historyMore")); more && i % 3 == 0)
            more->click();
        QApplication::processEvents();
    }
    uploads.join();
    search->setText(QStringLiteral("spoken 19"));
    ASSERT_TRUE(waitForQuiet());
    QApplication::processEvents();
    EXPECT_EQ(texts("sittingText"), QStringList{"Spoken 19"});
    search->setText(QStringLiteral("upload 19"));
    ASSERT_TRUE(waitForQuiet());
    QApplication::processEvents();
    EXPECT_EQ(texts("sittingText").size(), 1) << texts("sittingText").join(" | ").toStdString();
    EXPECT_EQ(window->historyMade->entries, 3040);
    window.reset();
    ASSERT_TRUE(waitForQuiet());
}
