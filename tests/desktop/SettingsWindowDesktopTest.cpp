// The settings window on a real X server under a window manager, clicked
// with the pointer where a person would: it opens centred, keeps every
// control of a new user's Account panel inside it at the default and the
// smallest size, runs the updater's check from General, and opens the
// licences and the problems of the Help panel.
#include "firstrun/LegalViewer.h"
#include "foundation/Updater.h"
#include "presentation/BirdStage.h"
#include "presentation/Brand.h"
#include "presentation/Motion.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/HelpPanel.h"
#include "settings_window/SettingsPickers.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/WindowProbe.h"
#include "stats/BadgesSheet.h"

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Eventually.h"
#include "Screenshot.h"
#include "OtherClient.h"
#include "WindowManager.h"

#include <X11/keysym.h>

namespace {

using testing_desktop::eventually;
using testing_desktop::keepScreenshot;
using testing_desktop::OtherClient;

class SettingsWindowDesktop : public ::testing::Test {
protected:
    // The display's own openbox, brought back if a test before took it away.
    static void SetUpTestSuite() { testing_desktop::restoreWindowManager(); }
    SettingsWindowDesktop() { Motion::setReducedForTesting(true); }
    ~SettingsWindowDesktop() override
    {
        Updater::present = {};
        Motion::setReducedForTesting(std::nullopt);
    }

    std::unique_ptr<SettingsWindow> open()
    {
        auto window = std::make_unique<SettingsWindow>(Settings::fallback(), [this](const Settings& s) { saved << s; },
                                                       [] {}, [] {}, [] {});
        window->showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Resizes through the window manager, as a drag of the frame would.
    static bool resizeTo(SettingsWindow& window, int width, int height)
    {
        window.resize(width, height);
        return eventually([&] { return window.width() == width && window.height() == height; });
    }

    // A press and release of the first button where the view is on screen.
    bool click(QWidget* view)
    {
        if (!view || !person.ready()) {
            ADD_FAILURE() << (view ? "no pointer to send" : "nothing to click");
            return false;
        }
        // Scrolled into view by every scroller that holds it.
        for (QWidget* up = view->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(view))
                area->ensureWidgetVisible(view, 0, 40);
        QTest::qWait(50);
        const QPoint at = view->mapToGlobal(view->rect().center());
        person.moveTo(at.x(), at.y());
        if (!eventually([&] { return view->underMouse(); }, 2000)) {
            ADD_FAILURE() << "the pointer at " << at.x() << "," << at.y() << " is not over "
                          << view->metaObject()->className() << " (window at " << view->window()->x() << ","
                          << view->window()->y() << " " << view->window()->width() << "x" << view->window()->height() << ")";
            return false;
        }
        person.button(1);
        return true;
    }

    static QAbstractButton* button(QWidget* window, const QString& title)
    {
        for (QAbstractButton* candidate : window->findChildren<QAbstractButton*>())
            if (candidate->isVisible() && candidate->text() == title)
                return candidate;
        return nullptr;
    }

    testing_support::TempSupport support;
    OtherClient person;
    QList<Settings> saved;
};

TEST_F(SettingsWindowDesktop, OpensCentredOnTheScreen)
{
    auto window = open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(eventually([&] {
        return (window->frameGeometry().center() - screen.center()).manhattanLength() <= 40;
    })) << "frame centre " << window->frameGeometry().center().x() << "," << window->frameGeometry().center().y();
}

TEST_F(SettingsWindowDesktop, ANewUsersAccountPanelFitsTheWindowAtEverySize)
{
    auto window = open();
    window->show(SettingsWindow::Panel::account);
    for (const QSize size : {QSize(780, 680), QSize(660, 480)}) {
        ASSERT_TRUE(resizeTo(*window, size.width(), size.height())) << size.width();
        QTest::qWait(100);
        QWidget* viewport = window->scroll->viewport();
        int controls = 0;
        QStringList names;
        QList<QWidget*> views;
        for (QWidget* view : window->scroll->widget()->findChildren<QWidget*>())
            if (view->isVisible()
                && (dynamic_cast<QAbstractButton*>(view) || dynamic_cast<BadgeTile*>(view)
                    || dynamic_cast<BrandSwitch*>(view)))
                views << view;
        for (QWidget* view : views) {
            const QRect inViewport(view->mapTo(viewport, QPoint(0, 0)), view->size());
            EXPECT_GE(inViewport.left(), 0) << size.width() << " " << view->metaObject()->className();
            EXPECT_LE(inViewport.right(), viewport->width() - 1)
                << size.width() << " " << view->metaObject()->className() << " "
                << (qobject_cast<QAbstractButton*>(view) ? qobject_cast<QAbstractButton*>(view)->text().toStdString() : "");
            ++controls;
            names << QString::fromLatin1(view->metaObject()->className()) + QLatin1Char(':')
                         + (qobject_cast<QAbstractButton*>(view) ? qobject_cast<QAbstractButton*>(view)->text()
                                                                  : view->objectName());
        }
        EXPECT_GE(controls, 4) << "badge tile, Share, the switch and Show the list: "
                               << names.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(window->scroll->horizontalScrollBar()->maximum(), 0);
        // The first line a new user reads is whole.
        const auto* caption = window->findChild<BrandLabel*>(QStringLiteral("caption"));
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->shownText(), QStringLiteral("Press your shortcut and talk. Every word counts here."));
        EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << "no line cut off";
        // The words card grows with its re-flowed top row: nothing under it is cut.
        const QWidget* row = window->findChild<QWidget*>(QStringLiteral("heroRow"));
        ASSERT_TRUE(row);
        for (const QWidget* holder = row->parentWidget(); holder && holder != window->scroll->widget();
             holder = holder->parentWidget())
            EXPECT_GE(holder->height(), holder->heightForWidth(holder->width())) << size.width();
    }
}

TEST_F(SettingsWindowDesktop, UpdatesRowSaysOneTrueThing)
{
    const auto says = [](QWidget* window, const QString& text) {
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text))
                return true;
        return false;
    };
    {
        // This build has no update feed: no button that could only say so.
        auto window = open();
        window->show(SettingsWindow::Panel::general);
        ASSERT_TRUE(eventually([&] { return says(window.get(), QStringLiteral("Updates come from your package manager")); }));
        EXPECT_FALSE(button(window.get(), QStringLiteral("Check now")));
        EXPECT_FALSE(says(window.get(), QStringLiteral("tells you when a newer version is out")));
    }
    Updater::setFeedForTesting(QStringLiteral("http://127.0.0.1:9/feed.json"), QStringLiteral("key"));
    auto window = open();
    window->show(SettingsWindow::Panel::general);
    EXPECT_TRUE(eventually([&] { return button(window.get(), QStringLiteral("Check now")); }));
    EXPECT_TRUE(says(window.get(), QStringLiteral("Pellix tells you when a newer version is out.")));
    Updater::setFeedForTesting(std::nullopt);
}

TEST_F(SettingsWindowDesktop, HelpOpensItsProblemsAndTheLicences)
{
    auto window = open();
    QStringList opened;
    window->openFile = [&](const QString& path) {
        opened << path;
        return true;
    };
    ASSERT_TRUE(click(window->sidebarButtons.at(SettingsWindow::Panel::help)));
    ASSERT_TRUE(eventually([&] { return window->current == SettingsWindow::Panel::help; }));
    // BirdStage has no meta-object of its own: found by its C++ type.
    const auto birds = [&] {
        int shown = 0;
        for (QWidget* view : window->findChildren<QWidget*>())
            shown += dynamic_cast<BirdStage*>(view) && view->isVisible();
        return shown;
    };
    EXPECT_TRUE(eventually([&] { return birds() == 1; })) << "the first card has its bird: " << birds();
    // This build names no support address: nobody to write to.
    EXPECT_FALSE(button(window.get(), QStringLiteral("Write to us")));

    ASSERT_TRUE(window->helpList);
    HelpRow* row = window->helpList->rows.value(0);
    ASSERT_TRUE(row);
    ASSERT_TRUE(click(row->head));
    ASSERT_TRUE(eventually([&] { return row->isOpen; }));
    EXPECT_TRUE(row->glyph->open());
    EXPECT_TRUE(row->body->isVisible());
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(described);
    EXPECT_EQ(described->text(QAccessible::Value), QStringLiteral("1"));
    EXPECT_EQ(described->text(QAccessible::Name), QStringLiteral("Nothing gets typed"));
    described->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(row->isOpen);
    EXPECT_EQ(described->text(QAccessible::Value), QStringLiteral("0"));

    ASSERT_TRUE(click(button(window.get(), QStringLiteral("Licences"))));
    ASSERT_TRUE(eventually([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("/share/pellix/Licences.txt"))) << opened.first().toStdString();
    const QString text = QString::fromUtf8(testing_support::readFile(opened.first()));
    for (const char* part : {"GNU General Public License", "whisper.cpp", "llama.cpp", "ggml", "Qt 6", "FFmpeg", "x264",
                             "QtKeychain", "ICU", "Version 2, June 1991"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;

    // With nothing installed that opens a text file, the licences show in a
    // window of Pellix's own.
    window->openFile = [](const QString&) { return false; };
    ASSERT_TRUE(click(button(window.get(), QStringLiteral("Licences"))));
    ASSERT_TRUE(eventually([&] { return window->licencesWindow && window->licencesWindow->isVisible(); }));
    EXPECT_TRUE(qobject_cast<QTextBrowser*>(window->licencesWindow.data())->toPlainText().contains("whisper.cpp"));
    QTest::qWait(200);
    keepScreenshot(window->licencesWindow, "settings-licences");
    window->licencesWindow->close();

    // Privacy and Terms are the texts Pellix ships, shown in its own viewer.
    ASSERT_TRUE(click(button(window.get(), QStringLiteral("Privacy"))));
    ASSERT_TRUE(eventually([&] { return window->documentWindow && window->documentWindow->isVisible(); }));
    EXPECT_EQ(window->documentViewer->showing, Agreement::Kind::privacy);
    EXPECT_FALSE(window->documentViewer->text()->toPlainText().isEmpty());
    keepScreenshot(window->documentWindow, "settings-privacy");
    window->documentWindow->hide(); // it would lie over the link
    ASSERT_TRUE(click(button(window.get(), QStringLiteral("Terms"))));
    EXPECT_TRUE(eventually([&] { return window->documentViewer->showing == Agreement::Kind::terms; }));
    window->documentWindow->close();

    // A link nothing can open is said so, with its address.
    window->openAddress = [](const QString&) { return false; };
    window->openLink(QStringLiteral("https://example.com/guide"));
    ASSERT_TRUE(eventually([&] { return window->lastLinkNotice && window->lastLinkNotice->isVisible(); }));
    EXPECT_TRUE(qobject_cast<QMessageBox*>(window->lastLinkNotice.data())->informativeText().contains("example.com/guide"));
    window->lastLinkNotice->close();
}

// Where no tray shows, General offers Quit and says how to come back; where
// one does, it speaks of the tray menu and offers no button of its own.
TEST_F(SettingsWindowDesktop, GeneralOffersQuitOnlyWhereNoTrayShows)
{
    auto window = open();
    int quits = 0;
    for (const bool tray : {true, false}) {
        window->quitApp = tray ? std::function<void()>() : [&] { ++quits; };
        window->show(SettingsWindow::Panel::general);
        QTest::qWait(200);
        EXPECT_EQ(window_probe::says(window.get(), QStringLiteral("Your desktop shows no tray icon for Pellix. To bring "
                                                                  "it back after quitting, open Pellix from your "
                                                                  "applications menu.")),
                  !tray);
        QAbstractButton* quit = button(window.get(), QStringLiteral("Quit Pellix"));
        EXPECT_EQ(quit != nullptr, !tray);
        keepScreenshot(window.get(), tray ? "settings-general-tray" : "settings-general-without-tray");
        if (quit) {
            ASSERT_TRUE(click(quit));
            EXPECT_TRUE(eventually([&] { return quits == 1; }));
        }
    }
}

TEST_F(SettingsWindowDesktop, TheFooterEndsInAnEllipsisAndKeepsItsLink)
{
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0-nightly-2026-03-01-with-a-very-long-build-name"));
    auto window = open();
    QCoreApplication::setApplicationVersion(version);
    ASSERT_TRUE(resizeTo(*window, 660, 480));
    QTest::qWait(100);
    ASSERT_TRUE(window->footerLabel);
    EXPECT_TRUE(window->footerLabel->shownText().endsWith(QStringLiteral("…"))) << window->footerLabel->shownText().toStdString();
    QAbstractButton* link = button(window.get(), QStringLiteral("What can I say?"));
    ASSERT_TRUE(link);
    EXPECT_LE(link->mapTo(window.get(), QPoint(link->width(), 0)).x(), window->width());
    EXPECT_LE(window->footerLabel->mapTo(window.get(), QPoint(window->footerLabel->width(), 0)).x(),
              link->mapTo(window.get(), QPoint(0, 0)).x() - 16);
}

TEST_F(SettingsWindowDesktop, TheDayAndNightButtonFlipsTheLook)
{
    auto window = open();
    const bool night = Brand::isNight();
    ASSERT_TRUE(click(window->modePicker));
    ASSERT_TRUE(eventually([&] { return Brand::isNight() != night; }));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.last().mode, night ? QStringLiteral("day") : QStringLiteral("night"));
    ASSERT_TRUE(click(window->modePicker));
    EXPECT_TRUE(eventually([&] { return Brand::isNight() == night; }));
    Brand::apply(Brand::Mode::system);
}

// The terms in their viewer: the kit's scroller, and after tabbing to the
// last link (the last line of the terms) the text's inset shows below it.
TEST_F(SettingsWindowDesktop, TabbingToTheTermsLastLinkKeepsItClearOfTheBorder)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* viewer = new LegalViewer;
    layout->addWidget(viewer);
    host.resize(440, 320);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_TRUE(dynamic_cast<BrandScroller*>(viewer->text()->verticalScrollBar()));
    host.activateWindow();
    viewer->text()->setFocus();
    ASSERT_TRUE(eventually([&] { return viewer->text()->hasFocus(); }));

    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    const unsigned tab = XKeysymToKeycode(dpy, XK_Tab);
    XCloseDisplay(dpy);
    QTextDocument* doc = viewer->text()->document();
    const auto onLastLink = [&] {
        const QTextCursor cursor = viewer->text()->textCursor();
        return cursor.hasSelection() && cursor.selectionEnd() >= doc->characterCount() - 3;
    };
    for (int press = 0; press < 6 && !onLastLink(); ++press) {
        person.key(tab);
        QTest::qWait(150);
    }
    ASSERT_TRUE(onLastLink()) << "Tab reaches the terms' closing link";
    const auto clear = [&] {
        const QRect link = viewer->text()->cursorRect(viewer->text()->textCursor());
        return link.bottom() + 16 <= viewer->text()->viewport()->height();
    };
    EXPECT_TRUE(eventually(clear))
        << "the last line has the text's inset below it: link bottom "
        << viewer->text()->cursorRect(viewer->text()->textCursor()).bottom() << ", view "
        << viewer->text()->viewport()->height() << ", scrolled " << viewer->text()->verticalScrollBar()->value() << " of "
        << viewer->text()->verticalScrollBar()->maximum();
}

} // namespace
