// The API token never reaches the accessibility bus: the Automations panel,
// in a program of its own, is read over the private AT-SPI bus the way a
// screen reader or any other program on the session could read it.
// libatspi pulls in GLib, whose headers use "signals" as a name: first.
#undef signals
#include <atspi/atspi.h>

#include "Eventually.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString take(gchar* text)
{
    const QString out = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return out;
}

// Every name, description and text in an application's tree.
void collect(AtspiAccessible* node, QStringList& seen, int depth)
{
    if (!node || depth > 40)
        return;
    seen << take(atspi_accessible_get_name(node, nullptr));
    seen << take(atspi_accessible_get_description(node, nullptr));
    if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
        seen << take(atspi_text_get_text(text, 0, -1, nullptr));
        g_object_unref(text);
    }
    const gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count && i < 500; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        collect(child, seen, depth + 1);
        if (child)
            g_object_unref(child);
    }
}

QStringList treeOf(qint64 pid)
{
    QStringList seen;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && atspi_accessible_get_process_id(app, nullptr) == guint(pid))
            collect(app, seen, 0);
        if (app)
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return seen;
}

} // namespace

TEST(TokenOverAtspi, AutomationsPanelShowsBulletsNeverTheToken)
{
    ASSERT_EQ(atspi_init() >= 0, true);
    const QString token = "0DDBA11A-5EC2-4E7A-B0B0-C0FFEE123456";
    QProcess app;
    app.start(PELLIX_AUTOMATIONS, {token});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(testing_desktop::eventually([&] { return app.canReadLine() || app.waitForReadyRead(50); }));

    QStringList seen;
    // The bridge registers the window a moment after it maps.
    ASSERT_TRUE(testing_desktop::eventually([&] {
        seen = treeOf(app.processId());
        return seen.join('\n').contains("Replace the token");
    }));
    const QString all = seen.join('\n');
    EXPECT_TRUE(all.contains(QString(16, QChar(0x2022)))) << "the bullets are readable";
    EXPECT_TRUE(all.contains("http://127.0.0.1:") || all.contains("127.0.0.1:8756"));
    EXPECT_FALSE(all.contains(token));
    EXPECT_FALSE(all.contains(token.left(8)));

    app.kill();
    app.waitForFinished();
}
