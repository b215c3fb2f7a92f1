// Another program's accessible tree read over the accessibility bus, the way
// a screen reader or any other program of the session reads it: every node
// of one process's application, and where a control lies on the screen.
// Include it first: libatspi pulls in GLib, whose headers use "signals" as a
// name, which Qt's headers define as a macro.
#pragma once

#undef signals
#include <atspi/atspi.h>

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace testing_desktop {

inline QString atspiText(gchar* text)
{
    const QString out = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return out;
}

// Calls `visit` on every node of the process's application, depth first,
// until it answers false.
inline void forEachAccessible(qint64 pid, const std::function<bool(AtspiAccessible*)>& visit)
{
    std::function<bool(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) {
        if (!node || depth > 40)
            return true;
        if (!visit(node))
            return false;
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        bool going = true;
        for (gint i = 0; going && i < count && i < 500; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            going = walk(child, depth + 1);
            if (child)
                g_object_unref(child);
        }
        return going;
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && atspi_accessible_get_process_id(app, nullptr) == guint(pid))
            walk(app, 0);
        if (app)
            g_object_unref(app);
    }
    g_object_unref(desktop);
}

// A control of the process as a person sees it: shown, with its place on the screen.
struct AccessibleControl {
    QRect onScreen;
    bool enabled = false;
    bool checked = false;
    bool focused = false;
};

// The first control with this name that is showing, of this role (one of
// ATSPI_ROLE_...; ATSPI_ROLE_INVALID for any), or none.
inline std::optional<AccessibleControl> findAccessible(qint64 pid, const QString& name, AtspiRole role = ATSPI_ROLE_INVALID)
{
    std::optional<AccessibleControl> found;
    forEachAccessible(pid, [&](AtspiAccessible* node) {
        if ((role != ATSPI_ROLE_INVALID && atspi_accessible_get_role(node, nullptr) != role)
            || atspiText(atspi_accessible_get_name(node, nullptr)) != name)
            return true;
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        AccessibleControl control;
        control.enabled = states && atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
        control.checked = states && atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
        control.focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states)
            g_object_unref(states);
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        if (!showing || !component)
            return true;
        if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            control.onScreen = QRect(box->x, box->y, box->width, box->height);
            g_free(box);
        }
        g_object_unref(component);
        found = control;
        return false;
    });
    return found;
}

// The whole text of the process's first showing, editable, multi-line text:
// an editor's document as the program holds it, read without a key press.
inline std::optional<QString> documentText(qint64 pid)
{
    std::optional<QString> found;
    forEachAccessible(pid, [&](AtspiAccessible* node) {
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool document = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING)
            && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE)
            && atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
        if (states)
            g_object_unref(states);
        AtspiText* text = document ? atspi_accessible_get_text_iface(node) : nullptr;
        if (!text)
            return true;
        GError* error = nullptr;
        gchar* all = atspi_text_get_text(text, 0, -1, &error);
        if (!error)
            found = atspiText(all);
        else {
            g_free(all);
            g_error_free(error);
        }
        g_object_unref(text);
        return false;
    });
    return found;
}

} // namespace testing_desktop
