// The first-run setup driven with the pointer, as a new user meets it: the
// window under the desktop's window manager, every press sent through the X
// server at the control's place on the screen, the terms scrolled with the
// wheel. A microphone comes from a private audio server; the accessibility
// bus of run-under-xvfb.sh is on, so typing is allowed.
#include "firstrun/AgreementPane.h"
#include "firstrun/Intro.h"
#include "firstrun/LegalViewer.h"
#include "firstrun/Onboarding.h"
#include "platform/Grants.h"
#include "presentation/Motion.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/WindowProbe.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"
#include "Screenshot.h"

#include <QProcess>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;
using testing_desktop::keepScreenshot;
using testing_desktop::Pointer;
using window_probe::button;

namespace {

SidebarButton* entry(const QWidget* window, const QString& title)
{
    for (SidebarButton* candidate : window_probe::shown<SidebarButton>(window))
        if (candidate->accessibleName() == title)
            return candidate;
    return nullptr;
}

// Shown whole on the window, not cut by the page's scrolling or its edge.
::testing::AssertionResult wholeInView(const QWidget* view)
{
    if (!view || !view->isVisible())
        return ::testing::AssertionFailure() << "not shown";
    const QRect seen = view->visibleRegion().boundingRect();
    const QRect onWindow(view->mapTo(view->window(), QPoint(0, 0)), view->size());
    if (seen != view->rect() || !view->window()->rect().contains(onWindow))
        return ::testing::AssertionFailure() << "only " << seen.width() << "x" << seen.height() << " of "
                                             << view->width() << "x" << view->height() << " in view";
    return ::testing::AssertionSuccess();
}

bool typeText(const QString& text)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("30"), text})
        == 0;
}

class OnboardingPointer : public ::testing::Test {
protected:
    OnboardingPointer()
    {
        Motion::setReducedForTesting(false); // the intro plays
        pulse.useInThisProcess();
        window = std::make_unique<Onboarding>(
            0, "Super+E", [this](int step) { steps.push_back(step); }, [this](bool share) { shared = share; },
            [this](const QString& address) { email = address; },
            [this](const Onboarding::Phrases& given) { phrases = given; }, false, [this] { ++agreements; },
            [this](bool) { ++finishes; });
        window->openPage = [](const QString&) { return false; };
        window->quit = [this] { ++quits; };
    }
    // A button or a sidebar entry of the page shown now.
    QAbstractButton* buttonSoon(const QString& title)
    {
        return testing_desktop::appear([&] { return button(window.get(), title); });
    }
    SidebarButton* entrySoon(const QString& title)
    {
        return testing_desktop::appear([&] { return entry(window.get(), title); });
    }
    ~OnboardingPointer() override
    {
        window.reset();
        Motion::setReducedForTesting(std::nullopt);
    }

    testing_support::TempSupport support;
    testing_support::PulseServer pulse{true};
    Pointer pointer;
    std::unique_ptr<Onboarding> window;
    std::vector<int> steps;
    std::optional<bool> shared;
    Onboarding::Phrases phrases;
    std::optional<QString> email;
    int agreements = 0, finishes = 0, quits = 0;
};

} // namespace

TEST_F(OnboardingPointer, ANewUserClicksThroughEveryPage)
{
    ASSERT_TRUE(pointer.ready());
    ASSERT_TRUE(pulse.ready());
    ASSERT_TRUE(eventually([] { return platform::Grants::shared().microphoneAuthorised(); }));
    window->show();

    // The intro covers the welcome page; a click anywhere ends it.
    ASSERT_TRUE(window->introView);
    ASSERT_TRUE(pointer.clickAt(window.get(), QPoint(600, 200)));
    ASSERT_TRUE(eventually([&] { return !window->introView; })) << "a click ends the intro";
    ASSERT_TRUE(eventually([&] { return window_probe::shown<IntroVeil>(window.get()).isEmpty(); }))
        << "the veil fades out and leaves";
    keepScreenshot(window.get(), "setup-welcome");

    // Welcome: "Set up" leads to the terms.
    ASSERT_TRUE(pointer.click(buttonSoon("Set up")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::terms; }));
    // "Back" returns, "Set up" comes forward again.
    ASSERT_TRUE(pointer.click(buttonSoon("Back")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::welcome; }));
    ASSERT_TRUE(pointer.click(buttonSoon("Set up")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::terms; }));

    // Terms: the wheel scrolls the document to its end, a click on the words
    // ticks the box, and only then does "I agree" act.
    AgreementPane* pane = window->agreementPane;
    ASSERT_TRUE(pane);
    QScrollBar* bar = pane->viewer->text()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the terms are longer than the viewer";
    ASSERT_TRUE(pointer.scroll(pane->viewer, 3));
    EXPECT_TRUE(eventually([&] { return bar->value() > 0; })) << "the wheel scrolls the terms";
    for (int turns = 0; turns < 60 && !pane->viewer->reachedEnd; ++turns)
        ASSERT_TRUE(pointer.scroll(pane->viewer, 10));
    ASSERT_TRUE(eventually([&] { return pane->viewer->reachedEnd; })) << "at " << bar->value() << " of " << bar->maximum();
    QAbstractButton* agree = buttonSoon("I agree");
    ASSERT_TRUE(agree);
    EXPECT_FALSE(agree->isEnabled());
    ASSERT_TRUE(pointer.click(buttonSoon("Quit")));
    EXPECT_TRUE(eventually([&] { return quits == 1; }));
    ASSERT_TRUE(pointer.click(pane->agree->tap));
    ASSERT_TRUE(eventually([&] { return pane->agree->isOn(); })) << "a click on the words ticks the box";
    EXPECT_TRUE(agree->isEnabled());
    keepScreenshot(window.get(), "setup-terms");
    ASSERT_TRUE(pointer.click(agree));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::microphone; }));
    EXPECT_EQ(agreements, 1);

    // Microphone: allowed, so "Continue".
    keepScreenshot(window.get(), "setup-microphone");
    ASSERT_TRUE(pointer.click(buttonSoon("Continue")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::typing; }));

    // Typing: the sidebar leads back to the welcome and forward again.
    keepScreenshot(window.get(), "setup-typing");
    ASSERT_TRUE(pointer.click(entrySoon("Welcome")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::welcome; })) << "a sidebar entry answers";
    ASSERT_TRUE(pointer.click(entrySoon("Typing")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::typing; }));
    ASSERT_TRUE(pointer.click(buttonSoon("Continue")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::personal; }));

    // Make it yours: "Continue" without a first name stays; a click into the
    // field and a typed name lets it go on.
    ASSERT_TRUE(pointer.click(buttonSoon("Continue")));
    ASSERT_TRUE(eventually([&] { return window->personalError && window->personalError->isVisible(); }));
    EXPECT_EQ(window->step(), Onboarding::Step::personal);
    ASSERT_FALSE(window->personalFields.isEmpty());
    PaddedField* first = window->personalFields.first().second;
    // The message and the field it is about are both in view, on a small
    // screen too.
    EXPECT_TRUE(eventually([&] { return bool(wholeInView(window->personalError)); })) << wholeInView(window->personalError);
    EXPECT_TRUE(wholeInView(first));
    keepScreenshot(window.get(), "setup-personal-error");
    ASSERT_TRUE(pointer.click(first));
    ASSERT_TRUE(eventually([&] { return first->hasFocus(); }));
    ASSERT_TRUE(typeText(QStringLiteral("Ada")));
    ASSERT_TRUE(eventually([&] { return first->text() == QStringLiteral("Ada"); })) << first->text().toStdString();
    // An address cut short keeps the step, with the cursor back in its field;
    // completed, it goes on and is handed over as the address.
    PaddedField* address = window->personalFields.value(2).second;
    ASSERT_TRUE(address);
    ASSERT_TRUE(pointer.click(address));
    ASSERT_TRUE(eventually([&] { return address->hasFocus(); }));
    ASSERT_TRUE(typeText(QStringLiteral("ada@example")));
    ASSERT_TRUE(eventually([&] { return address->text() == QStringLiteral("ada@example"); }))
        << address->text().toStdString();
    ASSERT_TRUE(pointer.click(buttonSoon("Continue")));
    ASSERT_TRUE(eventually([&] { return window->personalError && window->personalError->isVisible(); }));
    EXPECT_EQ(window->step(), Onboarding::Step::personal);
    ASSERT_TRUE(eventually([&] { return address->hasFocus(); })) << "the cursor goes to the address";
    ASSERT_TRUE(typeText(QStringLiteral(".org")));
    ASSERT_TRUE(eventually([&] { return address->text() == QStringLiteral("ada@example.org"); }))
        << address->text().toStdString();
    EXPECT_FALSE(email) << "nothing is handed over from a step that stays";
    keepScreenshot(window.get(), "setup-personal");
    ASSERT_TRUE(pointer.click(buttonSoon("Continue")));
    ASSERT_TRUE(eventually([&] { return window->step() == Onboarding::Step::ready; }));
    EXPECT_EQ(email, QStringLiteral("ada@example.org"));

    // Ready: the usage switch flips with a click; "Start dictating" finishes.
    BrandSwitch* usage = testing_desktop::appear([&] { return window_probe::shown<BrandSwitch>(window.get()).value(0); });
    ASSERT_TRUE(usage);
    const bool before = window->shareCounts;
    ASSERT_TRUE(pointer.click(usage));
    ASSERT_TRUE(eventually([&] { return window->shareCounts != before; })) << "the switch flips";
    EXPECT_EQ(usage->isOn(), !before);
    keepScreenshot(window.get(), "setup-ready");
    ASSERT_TRUE(pointer.click(buttonSoon("Start dictating")));
    ASSERT_TRUE(eventually([&] { return finishes == 1; }));
    EXPECT_EQ(steps.back(), -1);
    EXPECT_EQ(shared, !before);
    ASSERT_FALSE(phrases.isEmpty());
    EXPECT_EQ(phrases.first().value, QStringLiteral("Ada"));
    EXPECT_EQ(email, QStringLiteral("ada@example.org"));
    EXPECT_TRUE(eventually([&] { return !window->isVisible(); }));
}
