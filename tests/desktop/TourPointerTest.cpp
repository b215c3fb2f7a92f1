// The guided tour driven with the pointer under the desktop's window manager:
// each page's buttons pressed through the X server where they are on the
// screen, the window keeping one height so they stay where they are.
#include "firstrun/Tour.h"
#include "presentation/Motion.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/WindowProbe.h"
#include "Screenshot.h"


#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;
using testing_desktop::Pointer;
using window_probe::button;

namespace {

class TourPointer : public ::testing::Test {
protected:
    TourPointer() { Motion::setReducedForTesting(true); }
    ~TourPointer() override
    {
        Tour::resetForTesting();
        Motion::setReducedForTesting(std::nullopt);
    }

    Tour* open()
    {
        Tour::show({QStringLiteral("Super+E"), [this] { ++settingsOpened; }, [this] { ++checks; }});
        return Tour::current();
    }
    // Presses a button of the page and waits for the page it leads to.
    ::testing::AssertionResult press(Tour* tour, const QString& title, Tour::Step then)
    {
        QAbstractButton* target = buttonSoon(tour, title);
        if (!target)
            return ::testing::AssertionFailure() << "no \"" << title.toStdString() << "\" on page " << int(tour->step);
        if (::testing::AssertionResult clicked = pointer.click(target); !clicked)
            return clicked;
        if (!eventually([&] { return tour->step == then; }))
            return ::testing::AssertionFailure() << "\"" << title.toStdString() << "\" left the tour on page "
                                                 << int(tour->step) << ", not " << int(then);
        return ::testing::AssertionSuccess();
    }

    static QAbstractButton* buttonSoon(Tour* tour, const QString& title)
    {
        return testing_desktop::appear([&] { return button(tour, title); });
    }

    Pointer pointer;
    int settingsOpened = 0, checks = 0;
};

} // namespace

TEST_F(TourPointer, EveryPagesButtonsAnswerClicks)
{
    ASSERT_TRUE(pointer.ready());
    Tour* tour = open();
    using Step = Tour::Step;
    ASSERT_TRUE(press(tour, "Start", Step::dictate));
    ASSERT_TRUE(press(tour, "Back", Step::welcome));
    ASSERT_TRUE(press(tour, "Start", Step::dictate));
    // "Next" stays under the pointer that pressed it, page after page.
    const QPoint next = buttonSoon(tour, "Next")->mapToGlobal(QPoint(0, 0));
    ASSERT_TRUE(press(tour, "Next", Step::commands));
    EXPECT_TRUE(eventually([&] {
        QAbstractButton* again = buttonSoon(tour, "Next");
        return again && again->mapToGlobal(QPoint(0, 0)) == next;
    }));
    testing_desktop::keepScreenshot(tour, "tour-commands");
    ASSERT_TRUE(press(tour, "Next", Step::settings));
    EXPECT_EQ(buttonSoon(tour, "Next")->mapToGlobal(QPoint(0, 0)), next);
    ASSERT_TRUE(pointer.click(buttonSoon(tour, "Open Settings")));
    EXPECT_TRUE(eventually([&] { return settingsOpened == 1; }));
    ASSERT_TRUE(press(tour, "Next", Step::done));
    ASSERT_TRUE(pointer.click(buttonSoon(tour, "Quick Test")));
    EXPECT_TRUE(eventually([&] { return checks == 1; }));
    testing_desktop::keepScreenshot(tour, "tour-done");
    ASSERT_TRUE(pointer.click(buttonSoon(tour, "Finish")));
    EXPECT_TRUE(eventually([&] { return !tour->isVisible(); }));

    // Shown again it starts over; "Not now" and "Skip the tour" close it.
    ASSERT_EQ(open(), tour);
    ASSERT_TRUE(pointer.click(buttonSoon(tour, "Not now")));
    EXPECT_TRUE(eventually([&] { return !tour->isVisible(); }));
    open();
    ASSERT_TRUE(press(tour, "Start", Step::dictate));
    ASSERT_TRUE(pointer.click(buttonSoon(tour, "Skip the tour")));
    EXPECT_TRUE(eventually([&] { return !tour->isVisible(); }));
}

// Fixing by voice: the line under the try box says the words went only once
// they are gone, never while the sentence is still in the box.
TEST_F(TourPointer, TheCommandsPageSaysTheWordsVanishedOnlyOnceTheyAreGone)
{
    ASSERT_TRUE(pointer.ready());
    Tour* tour = open();
    using Step = Tour::Step;
    ASSERT_TRUE(press(tour, "Start", Step::dictate));
    ASSERT_TRUE(press(tour, "Next", Step::commands));
    ASSERT_TRUE(eventually([&] { return tour->tryBox && tour->tryBox->isVisible(); }));
    ASSERT_TRUE(pointer.click(tour->tryBox));
    ASSERT_TRUE(eventually([&] { return tour->tryBox->hasFocus(); }));
    pointer.type("hello");
    ASSERT_TRUE(eventually([&] { return tour->tryBox->text() == QStringLiteral("hello"); }));
    const QString vanished = QStringLiteral("If it vanished, that was you.");
    EXPECT_NE(tour->tryStatus->text(), vanished) << "the sentence is still in the box";

    tour->dictate(VoiceCommands::parse(QStringLiteral("We ship on Friday."), VoiceCommands::Rule::wake));
    ASSERT_TRUE(tour->tryBox->text().contains(QStringLiteral("Friday")));
    EXPECT_NE(tour->tryStatus->text(), vanished);
    testing_desktop::keepScreenshot(tour, "tour-commands-said");
    tour->dictate(VoiceCommands::parse(QStringLiteral("Pellix scratch that"), VoiceCommands::Rule::wake));
    EXPECT_EQ(tour->tryBox->text().trimmed(), QStringLiteral("hello"));
    EXPECT_EQ(tour->tryStatus->text(), vanished);
    testing_desktop::keepScreenshot(tour, "tour-commands-scratched");

    // Typing on is new words again; rubbing them all out is words gone.
    pointer.type("x");
    ASSERT_TRUE(eventually([&] { return tour->tryBox->text().endsWith(u'x'); }));
    for (int i = 0; i < 2; ++i)
        pointer.press(XK_space), pointer.type("more");
    ASSERT_TRUE(eventually([&] { return tour->tryBox->text().endsWith(QStringLiteral("more more")); }));
    EXPECT_NE(tour->tryStatus->text(), vanished);
    const int length = int(tour->tryBox->text().size());
    for (int i = 0; i < length; ++i)
        pointer.press(XK_BackSpace);
    ASSERT_TRUE(eventually([&] { return tour->tryBox->text().isEmpty(); }));
    EXPECT_EQ(tour->tryStatus->text(), vanished);
}
