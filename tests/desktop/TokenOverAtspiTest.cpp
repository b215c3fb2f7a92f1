// The API token never reaches the accessibility bus: the Automations panel,
// in a program of its own, is read over the private AT-SPI bus the way a
// screen reader or any other program on the session could read it.
#include "AtspiTree.h"

#include "Eventually.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using testing_desktop::atspiText;

// Every name, description and text in an application's tree.
QStringList treeOf(qint64 pid)
{
    QStringList seen;
    testing_desktop::forEachAccessible(pid, [&](AtspiAccessible* node) {
        seen << atspiText(atspi_accessible_get_name(node, nullptr));
        seen << atspiText(atspi_accessible_get_description(node, nullptr));
        if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
            seen << atspiText(atspi_text_get_text(text, 0, -1, nullptr));
            g_object_unref(text);
        }
        return true;
    });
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
