#include "foundation/TextContext.h"
#include "platform/FakeDesktop.h"

#include <gtest/gtest.h>

using platform::FakeElement;

namespace {

struct Desk : platform::FakeDesktop {
    Desk()
    {
        workspace.apps = {{42, "Writer", "org.example.writer", 1}};
        workspace.front = 42;
        accessibility.focus = std::make_shared<FakeElement>();
        accessibility.focus->pidValue = 42;
    }
    FakeElement& field() { return *accessibility.focus; }
};

} // namespace

TEST(TextContext, CapabilityFollowsWhatTheFieldAllows)
{
    struct Row {
        const char* what;
        std::function<void(FakeElement&)> setup;
        TextCapability expected;
    };
    const Row rows[] = {
        {"editable text", [](FakeElement&) {}, TextCapability::full},
        {"range cannot be set", [](FakeElement& e) { e.selectionSettable = false; }, TextCapability::verified},
        {"text cannot be set", [](FakeElement& e) { e.editable = false; }, TextCapability::verified},
        {"value is not text", [](FakeElement& e) { e.value.reset(); }, TextCapability::typingOnly},
        {"password", [](FakeElement& e) { e.password = true; }, TextCapability::typingOnly},
    };
    for (const auto& row : rows) {
        auto e = std::make_shared<FakeElement>();
        e->value = QStringLiteral("hello");
        row.setup(*e);
        EXPECT_EQ(AXText::capability(e), row.expected) << row.what;
    }
    EXPECT_EQ(AXText::capability(nullptr), TextCapability::typingOnly);
    for (auto c : {TextCapability::full, TextCapability::verified, TextCapability::typingOnly})
        EXPECT_EQ(textCapability(rawValue(c)), c);
    EXPECT_FALSE(textCapability("Full"));
}

TEST(TextContext, SnapshotReadsValueAndCaretInUtf16)
{
    Desk desk;
    desk.field().value = QStringLiteral("hello");
    desk.field().selected = platform::TextSpan{1, 3};
    MacTextContext reader;
    auto context = reader.focusedContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->app, (AppRef{42, "Writer", QStringLiteral("org.example.writer")}));
    EXPECT_EQ(context->value, "hello");
    EXPECT_EQ(context->caret, 4);
    EXPECT_EQ(context->capability, TextCapability::full);
    EXPECT_EQ(context->handle, desk.accessibility.focus);

    // No readable range: the caret is the value's length in UTF-16 units.
    desk.field().value = QString::fromUtf8("h\u00e9llo \U0001F600");
    desk.field().selected.reset();
    EXPECT_EQ(reader.focusedContext()->caret, 8);
}

TEST(TextContext, UntrustedOrPasswordFieldsAreNeverRead)
{
    Desk desk;
    desk.field().value = QStringLiteral("secret");
    desk.field().password = true;
    MacTextContext reader;
    auto context = reader.focusedContext();
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->isSecure);
    EXPECT_EQ(context->value, "");
    EXPECT_EQ(context->caret, 0);
    EXPECT_FALSE(AXText::replace(context->handle, {0, 6}, "x"));
    EXPECT_FALSE(MacTextEditor().select({0, 1}, *context));
    EXPECT_FALSE(AXText::styleSignature(context->handle, 0));
    EXPECT_EQ(*desk.field().value, "secret");

    // A program that did not answer may have a password field in front:
    // nothing is known, so it counts as one.
    desk.field().password = false;
    desk.accessibility.answering = false;
    context = reader.focusedContext();
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->answered);
    EXPECT_TRUE(context->isSecure);
    EXPECT_EQ(context->value, "");
    EXPECT_EQ(context->capability, TextCapability::typingOnly);
    EXPECT_FALSE(MacTextEditor().select({0, 1}, *context));
    desk.accessibility.answering = true;

    desk.accessibility.isTrusted = false;
    context = reader.focusedContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->app.name, "Writer");
    EXPECT_EQ(context->capability, TextCapability::typingOnly);
    EXPECT_FALSE(context->handle);
    EXPECT_FALSE(AXText::focusedElement());

    desk.workspace.front = 0;
    EXPECT_FALSE(reader.focusedContext());
    EXPECT_FALSE(reader.frontmostApp());
}

TEST(TextContext, ReplaceSelectAndStyle)
{
    Desk desk;
    desk.field().value = QStringLiteral("one two");
    auto e = desk.accessibility.focus;
    EXPECT_TRUE(AXText::replace(e, {4, 3}, "2\U0001F600"));
    EXPECT_EQ(*e->value, QString::fromUtf8("one 2\U0001F600"));

    e->selectionSettable = false; // the field refuses the range
    EXPECT_FALSE(AXText::replace(e, {0, 3}, "1"));
    EXPECT_EQ(*e->value, QString::fromUtf8("one 2\U0001F600"));
    e->selectionSettable = true;

    TextContext context = *MacTextContext().focusedContext();
    EXPECT_TRUE(MacTextEditor().select({2, 0}, context));
    EXPECT_EQ(e->selected, (platform::TextSpan{2, 0}));
    EXPECT_FALSE(MacTextEditor().select({2, 0}, TextContext{}));

    e->styles[0] = {"DejaVu Sans 700", "12", "single"};
    EXPECT_EQ(AXText::styleSignature(e, 0), "DejaVu Sans 700|12|single");
    EXPECT_EQ(AXText::styleSignature(e, 1), "||");
    EXPECT_FALSE(AXText::styleSignature(e, e->value->size()));
}

TEST(TextContext, BusRolesMapToTheRoleNames)
{
    const std::pair<const char*, const char*> rows[] = {
        {"entry", "AXTextField"}, {"text", "AXTextArea"}, {"password text", "AXSecureTextField"},
        {"push button", "AXButton"}, {"list", "AXList"}, {"tree table", "AXOutline"},
        {"slider", "AXSlider"}, {"scroll bar", "AXScrollBar"}, {"label", "label"},
    };
    for (const auto& [bus, ax] : rows)
        EXPECT_EQ(AXText::roleForBusRole(bus, false), ax) << bus;
    EXPECT_EQ(AXText::roleForBusRole("combo box", true), "AXComboBox");
    EXPECT_EQ(AXText::roleForBusRole("combo box", false), "AXPopUpButton");
}
