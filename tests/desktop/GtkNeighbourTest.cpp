// Beside a GTK program, as on every real desktop: its text view is found,
// read and edited over the accessibility bus from the moment it starts, next
// to our own Qt program, and a program that stops answering never holds up
// the one who asks. An edit is never given up half-way: either it never
// starts, or its caller (off the main thread) learns how it ended.
#include "GtkEditor.h"
#include "TextFields.h"
#include "foundation/MacPlaces.h"
#include "foundation/TextContext.h"
#include "linux/AtspiBus.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <future>

#include <gtest/gtest.h>

#include "WindowManager.h"

using testing_desktop::eventually;
using testing_desktop::focus;
using testing_desktop::GtkEditor;
using testing_desktop::kWait;
using testing_desktop::TextFields;

namespace {

struct Desktop {
    Desktop()
    {
        testing_desktop::restoreWindowManager();
    }
    ~Desktop() { testing_desktop::stopOpenbox(openbox); }
    QProcess openbox;
};

// The editor's document view, once it holds the focus with this text.
platform::ElementPtr documentOf(const GtkEditor& editor, const QString& text)
{
    platform::ElementPtr view;
    eventually([&] {
        view = AXText::focusedElement();
        return view && view->pid() == editor.pid && view->text() == text;
    }, kWait);
    return view && view->pid() == editor.pid && view->text() == text ? view : nullptr;
}

// The editor in front with text typed into its document, and the document.
platform::ElementPtr typedInto(GtkEditor& editor, const QString& text)
{
    if (!editor.ready() || !editor.activate() || !editor.type(text))
        return nullptr;
    return documentOf(editor, text);
}

} // namespace

TEST(GtkNeighbour, ItsDocumentIsFoundReadAndEditedBesideOurQtProgram)
{
    Desktop desktop;
    TextFields qt;
    ASSERT_TRUE(focus(qt, "line", "AXTextField"));
    // Asked from the moment the program starts, while it still builds the
    // tree it tells the bus about.
    GtkEditor editor;
    ASSERT_TRUE(editor.ready());
    ASSERT_TRUE(editor.activate());
    ASSERT_TRUE(editor.type(QStringLiteral("Dear Sam")));
    const auto view = documentOf(editor, QStringLiteral("Dear Sam"));
    ASSERT_TRUE(view);
    EXPECT_EQ(AXText::role(view), "AXTextArea");
    EXPECT_EQ(AXText::capability(view), TextCapability::full);
    EXPECT_EQ(view->selection(), (platform::TextSpan{8, 0}));
    // Everything a context needs, in one visit to the program.
    MacTextContext reader;
    const auto context = testing_desktop::answeredContext(reader);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->answered);
    EXPECT_EQ(context->value, QStringLiteral("Dear Sam"));
    EXPECT_EQ(context->caret, 8);
    EXPECT_EQ(context->capability, TextCapability::full);
    EXPECT_TRUE(context->handle && context->handle->sameAs(*view));
    MacPlaces places;
    const Place place = places.current();
    EXPECT_EQ(place.kind, Place::Kind::text);
    EXPECT_EQ(place.pid, editor.pid);

    // An emoji is two UTF-16 units and one character on the bus, four bytes for GTK.
    const QString more = QStringLiteral(", see you 🙂 soon");
    ASSERT_TRUE(view->replace({8, 0}, more));
    EXPECT_EQ(view->selection(), (platform::TextSpan{int(8 + more.size()), 0}));
    EXPECT_EQ(editor.text(), QStringLiteral("Dear Sam, see you 🙂 soon"));

    // Back in our Qt program (brought forward as a click on it would), its
    // field is the place again.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--pid"), QString::number(qt.pid),
                                                  QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    ASSERT_TRUE(focus(qt, "line", "AXTextField"));
    EXPECT_EQ(places.current().pid, qt.pid);
}

TEST(GtkNeighbour, AProgramThatStopsAnsweringNeverHoldsUpTheCaller)
{
    Desktop desktop;
    GtkEditor editor;
    const auto view = typedInto(editor, QStringLiteral("hello"));
    ASSERT_TRUE(view);

    editor.hang();
    testing_support::OwnClock asking; // less any wait for a core
    EXPECT_FALSE(view->text().has_value());
    EXPECT_FALSE(view->replace({5, 0}, QStringLiteral(" there")));
    EXPECT_EQ(MacPlaces().current().element, nullptr);
    // Each question gives up after a few tens of milliseconds; the bus's own
    // time limit for the program (most of a second) is never the caller's.
    EXPECT_LT(asking.elapsed(), 600);

    editor.resume();
    // It answers again, and the edit given up on never happened.
    EXPECT_TRUE(eventually([&] { return view->text() == QStringLiteral("hello"); }, kWait));
    EXPECT_EQ(editor.text(), QStringLiteral("hello"));
}

TEST(GtkNeighbour, AnEditThatRunsWhileTheProgramIsSlowEndsAsItReports)
{
    Desktop desktop;
    GtkEditor editor;
    const auto view = typedInto(editor, QStringLiteral("hello"));
    ASSERT_TRUE(view);

    // The program stalls once the edit has reached it, for longer than the
    // main thread would ever wait, and for longer than the bus lets one call
    // wait: the program still makes the edit when it wakes, so the editing
    // thread waits for it and tells what the field then holds.
    struct Case {
        const char* what;
        platform::TextSpan span;
        QString text;
        QString after;
    };
    const Case cases[] = {
        {"an insertion", {5, 0}, QStringLiteral(" there"), QStringLiteral("hello there")},
        {"a deletion", {5, 6}, QString(), QStringLiteral("hello")},
        {"a replacement", {0, 5}, QStringLiteral("howdy"), QStringLiteral("howdy")},
        {"a replacement back", {0, 5}, QStringLiteral("hello"), QStringLiteral("hello")},
    };
    for (const int stallMs : {300, 2 * platform::atspi::kCallMs}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", a stall of " + std::to_string(stallMs) + " ms");
            editor.hang();
            auto edit = std::async(std::launch::async, [&] {
                QElapsedTimer took;
                took.start();
                const bool ok = bool(view->replace(c.span, c.text));
                return std::pair{ok, took.elapsed()};
            });
            QThread::msleep(stallMs);
            editor.resume();
            const auto [ok, ms] = edit.get();
            EXPECT_TRUE(ok) << "told how it really ended";
            EXPECT_GE(ms, stallMs - 50) << "waited for the program";
            EXPECT_TRUE(eventually([&] { return view->text() == c.after; }, kWait))
                << view->text().value_or(QStringLiteral("(no answer)")).toStdString();
        }
    }
    EXPECT_EQ(editor.text(), QStringLiteral("hello"));
}
