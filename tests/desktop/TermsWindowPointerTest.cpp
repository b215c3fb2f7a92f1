// The terms window driven with the pointer under the desktop's window
// manager: the terms scrolled to their end with the wheel, the box ticked
// and "I agree" pressed through the X server where they are on the screen.
#include "firstrun/LegalViewer.h"
#include "firstrun/TermsWindow.h"
#include "support/TestSupport.h"
#include "Screenshot.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;

TEST(TermsWindowPointer, TheWheelReachesTheEndAndAClickAgrees)
{
    testing_desktop::Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    testing_support::TempSupport support;
    int agreed = 0, quits = 0;
    TermsWindow window(true, [&] {
        ++agreed;
        return true;
    });
    window.quit = [&] { ++quits; };
    window.show();

    ASSERT_TRUE(pointer.click(window.quitButton));
    EXPECT_TRUE(eventually([&] { return quits == 1; }));

    LegalViewer* viewer = window.pane->viewer;
    for (int turns = 0; turns < 60 && !viewer->reachedEnd; ++turns)
        ASSERT_TRUE(pointer.scroll(viewer, 10));
    ASSERT_TRUE(eventually([&] { return viewer->reachedEnd; })) << "the wheel scrolls the terms to their end";
    EXPECT_FALSE(window.agreeButton->isEnabled());
    ASSERT_TRUE(pointer.click(window.pane->agree->box));
    ASSERT_TRUE(eventually([&] { return window.agreeButton->isEnabled(); })) << "a click ticks the box";
    testing_desktop::keepScreenshot(&window, "terms-window");
    ASSERT_TRUE(pointer.click(window.agreeButton));
    EXPECT_TRUE(eventually([&] { return agreed == 1 && !window.isVisible(); }));
}
