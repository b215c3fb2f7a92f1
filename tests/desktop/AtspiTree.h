// Walking another program's accessibility tree over the AT-SPI bus, as a
// screen reader would. Include first: libatspi pulls in GLib, whose headers
// use "signals" as a name.
#pragma once

#undef signals
#include <atspi/atspi.h>

#include <QString>

#include <functional>

namespace testing_desktop {

// A GLib string as a QString; the string is freed.
inline QString takeText(gchar* text)
{
    const QString out = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return out;
}

// Visits every node under node, depth first, the node itself first.
inline void visitTree(AtspiAccessible* node, const std::function<void(AtspiAccessible*)>& visit, int depth = 0)
{
    if (!node || depth > 40)
        return;
    visit(node);
    const gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count && i < 500; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        visitTree(child, visit, depth + 1);
        if (child)
            g_object_unref(child);
    }
}

// Visits the whole tree of the application of this process, if it is on the bus.
inline void visitApplication(qint64 pid, const std::function<void(AtspiAccessible*)>& visit)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && atspi_accessible_get_process_id(app, nullptr) == guint(pid))
            visitTree(app, visit);
        if (app)
            g_object_unref(app);
    }
    g_object_unref(desktop);
}

} // namespace testing_desktop
