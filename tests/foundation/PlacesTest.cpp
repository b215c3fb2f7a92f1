#include "foundation/MacPlaces.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"
#include "support/Installed.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using platform::FakeElement;
using Kind = Place::Kind;

namespace {

std::shared_ptr<FakeElement> element(qint64 pid, const char* role, bool settable = false)
{
    auto e = std::make_shared<FakeElement>();
    e->pidValue = pid;
    e->roleName = role;
    e->selectionSettable = settable;
    e->editable = settable;
    return e;
}

} // namespace

TEST(Places, Classification)
{
    const qint64 self = QCoreApplication::applicationPid();
    struct Row {
        const char* what;
        qint64 pid;
        const char* appId;
        std::shared_ptr<FakeElement> focus;
        Kind expected;
    };
    auto password = element(7, "password text");
    password->password = true;
    auto label = element(7, "label", true);
    label->editable = false; // selectable, as a dialog's labels are
    auto readOnly = element(7, "text", true);
    readOnly->editable = false;
    auto editableSection = element(7, "section", true);
    auto offeredEditing = element(7, "text");
    offeredEditing->typing = true; // editing offered, not said to be editable
    const Row rows[] = {
        {"a window no program owns", 0, "", nullptr, Kind::none},
        {"this program", self, "pellix", element(self, "entry", true), Kind::pellix},
        {"launcher text field", 7, "com.apple.Spotlight", element(7, "entry", true), Kind::transient},
        {"linux launcher", 7, "Rofi", element(7, "entry", true), Kind::transient},
        {"password field", 7, "org.example.app", password, Kind::secure},
        {"text role", 7, "org.example.app", element(7, "text", true), Kind::text},
        {"read-only text view", 7, "org.example.app", readOnly, Kind::none},
        {"selectable label", 7, "org.example.app", label, Kind::none},
        {"terminal", 7, "xterm", element(7, "terminal"), Kind::text},
        {"custom view with settable range", 7, "org.example.app", element(7, "canvas", true), Kind::text},
        {"button", 7, "org.example.app", element(7, "push button"), Kind::none},
        {"a dialog's link", 7, "org.xfce.mousepad", element(7, "link"), Kind::none},
        {"a dialog's label with a link in it", 7, "org.xfce.mousepad", element(7, "label"), Kind::none},
        {"a page's section in a browser", 7, "firefox", element(7, "section"), Kind::none},
        {"an editable section in a browser", 7, "firefox", editableSection, Kind::text},
        {"an editor that only offers editing", 7, "org.example.app", offeredEditing, Kind::text},
        {"other role in the file manager", 7, "org.gnome.Nautilus", element(7, "section"), Kind::none},
        {"no element in the file manager", 7, "com.apple.finder", nullptr, Kind::none},
        {"no element elsewhere", 7, "firefox", nullptr, Kind::unknown},
    };
    for (const auto& row : rows) {
        platform::RunningApp app{row.pid, "App", row.appId, 1};
        EXPECT_EQ(MacPlaces::kind(row.focus, row.pid ? &app : nullptr), row.expected) << row.what;
    }
}

class PlacesDesk : public ::testing::Test {
protected:
    PlacesDesk()
    {
        desk.workspace.apps = {{QCoreApplication::applicationPid(), "Pellix", "pellix", 9},
                               {10, "Safari", "org.example.safari", 1},
                               {11, "Text Editor", "org.gnome.TextEditor", 2},
                               {12, "", "nameless", 3}};
        desk.workspace.front = 11;
        field = element(11, "text", true);
        desk.accessibility.focus = field;
    }

    platform::FakeScheduler clock;
    platform::FakeDesktop desk;
    std::shared_ptr<FakeElement> field;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

TEST_F(PlacesDesk, CurrentAndSpokenAppNames)
{
    MacPlaces places;
    const Place now = places.current();
    EXPECT_EQ(now.pid, 11);
    EXPECT_EQ(now.name, "Text Editor");
    EXPECT_EQ(now.kind, Kind::text);
    EXPECT_EQ(now.element, field);

    EXPECT_EQ(places.appNames(), (QStringList{"Safari", "Text Editor"}));
    const auto safari = places.place("safa");
    ASSERT_TRUE(safari);
    EXPECT_EQ(safari->pid, 10);
    EXPECT_EQ(safari->kind, Kind::unknown); // its focus is not readable from here
    EXPECT_FALSE(places.place("saf"));
    EXPECT_EQ(places.place("editor")->kind, Kind::text);

    desk.accessibility.isTrusted = false;
    const Place blind = places.current();
    EXPECT_EQ(blind.pid, 11);
    EXPECT_EQ(blind.kind, Kind::unknown);
}

TEST_F(PlacesDesk, SamePlaceRules)
{
    MacPlaces places;
    const Place remembered = places.current();
    EXPECT_TRUE(places.isSamePlace(remembered));

    auto other = element(11, "entry", true);
    desk.accessibility.focus = other;
    EXPECT_FALSE(places.isSamePlace(remembered)); // another live field has focus
    field->isAlive = false;
    EXPECT_TRUE(places.isSamePlace(remembered)); // the old one is gone, same app still has text focus
    EXPECT_FALSE(places.isAlive(field));

    desk.accessibility.focus = element(11, "push button");
    EXPECT_FALSE(places.isSamePlace(remembered));
    desk.workspace.front = 10;
    desk.accessibility.focus = element(10, "entry", true);
    EXPECT_FALSE(places.isSamePlace(remembered));
}

TEST_F(PlacesDesk, BringBack)
{
    MacPlaces places;
    Place gone = places.current();
    gone.pid = 99;
    std::optional<bool> result;
    places.bringBack(gone, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    EXPECT_TRUE(desk.workspace.activations.isEmpty());

    const Place here = places.current();
    desk.workspace.front = 10;
    desk.accessibility.focus = element(10, "entry", true);
    result.reset();
    places.bringBack(here, [&](bool ok) { result = ok; });
    EXPECT_EQ(desk.workspace.activations, QList<qint64>{11});
    desk.accessibility.focus = field; // the application put its focus back
    clock.advance(0.3);
    EXPECT_EQ(field->focusRequests, 1);
    EXPECT_FALSE(result);
    clock.advance(0.25);
    EXPECT_EQ(result, true);

    // Released before the delay: the completion never runs.
    result.reset();
    {
        MacPlaces shortLived;
        shortLived.bringBack(here, [&](bool ok) { result = ok; });
    }
    clock.advance(1);
    EXPECT_FALSE(result);
}

TEST_F(PlacesDesk, LastKeyAtFollowsTheUsersKeysOnly)
{
    MacPlaces places;
    EXPECT_EQ(places.lastKeyAt().toSecsSinceEpoch(), 0);
    ASSERT_TRUE(places.watchKeys());
    clock.advance(5);
    desk.keyMonitor.press({'a', 0, false, false, 0});
    const QDateTime typed = clock.now();
    EXPECT_EQ(places.lastKeyAt(), typed);
    clock.advance(5);
    desk.keyMonitor.press({'v', platform::ModControl, false, /*synthetic*/ true, 0});
    EXPECT_EQ(places.lastKeyAt(), typed);
}
