// pellix-reader: an accessibility client that reads the Qt programs of the
// desktop without pause, as a screen reader, an on-screen keyboard or an
// automation tool does: every showing object's name, role, states, text,
// value, place on the screen, parent and children, asked of the program
// itself each time (nothing is answered from libatspi's cache), a new walk
// every PAUSE milliseconds. It only reads; it runs until it is stopped.
//
//   pellix-reader [--pid PID] [--pause MS] [--count FILE]
//
// --pid reads that process alone. --count rewrites FILE after every walk
// with "WALKS NODES": the walks so far and the objects the last one read,
// so a test can wait until the reader has read what it just showed.
#include <atspi/atspi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopping = 0;

// An error only means the object went away while it was read.
void drop(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

void freeText(gchar* text)
{
    g_free(text);
}

long walkNode(AtspiAccessible* node, int depth)
{
    if (!node || depth > 60 || stopping)
        return 0;
    GError* error = nullptr;
    long read = 1;
    freeText(atspi_accessible_get_name(node, &error));
    drop(error);
    atspi_accessible_get_role(node, &error);
    drop(error);
    freeText(atspi_accessible_get_description(node, &error));
    drop(error);
    bool showing = depth == 0;
    if (AtspiStateSet* states = atspi_accessible_get_state_set(node)) {
        showing = showing || atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        g_object_unref(states);
    }
    // A screen reader passes over what does not show.
    if (!showing)
        return read;
    if (AtspiAccessible* parent = atspi_accessible_get_parent(node, &error))
        g_object_unref(parent);
    drop(error);
    atspi_accessible_get_index_in_parent(node, &error);
    drop(error);
    if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
        const gint characters = atspi_text_get_character_count(text, &error);
        drop(error);
        freeText(atspi_text_get_text(text, 0, characters > 0 ? characters : -1, &error));
        drop(error);
        g_object_unref(text);
    }
    if (AtspiValue* value = atspi_accessible_get_value_iface(node)) {
        atspi_value_get_current_value(value, &error);
        drop(error);
        g_object_unref(value);
    }
    if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
        g_free(atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error));
        drop(error);
        g_object_unref(component);
    }
    if (AtspiAction* action = atspi_accessible_get_action_iface(node)) {
        const gint actions = atspi_action_get_n_actions(action, &error);
        drop(error);
        for (gint i = 0; i < actions && i < 8; ++i) {
            freeText(atspi_action_get_action_name(action, i, &error));
            drop(error);
        }
        g_object_unref(action);
    }
    const gint count = atspi_accessible_get_child_count(node, &error);
    drop(error);
    for (gint i = 0; i < count && i < 1000 && !stopping; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        drop(error);
        read += walkNode(child, depth + 1);
        if (child)
            g_object_unref(child);
    }
    return read;
}

// One walk over every Qt program but this one (or the one process asked for);
// the objects read.
long walkDesktop(long onlyPid)
{
    GError* error = nullptr;
    long read = 0;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return 0;
    const gint apps = atspi_accessible_get_child_count(desktop, &error);
    drop(error);
    for (gint i = 0; i < apps && !stopping; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        drop(error);
        if (!app)
            continue;
        const guint pid = atspi_accessible_get_process_id(app, &error);
        drop(error);
        gchar* toolkit = atspi_accessible_get_toolkit_name(app, &error);
        drop(error);
        const bool wanted = onlyPid > 0 ? pid == guint(onlyPid)
                                        : pid != guint(getpid()) && toolkit && std::strcmp(toolkit, "Qt") == 0;
        g_free(toolkit);
        if (wanted) {
            // Every question goes to the program, none is answered from a cache.
            atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
            atspi_accessible_clear_cache(app);
            read += walkNode(app, 0);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return read;
}

void writeCount(const char* path, long walks, long nodes)
{
    const std::string temporary = std::string(path) + ".new";
    if (FILE* out = std::fopen(temporary.c_str(), "w")) {
        std::fprintf(out, "%ld %ld\n", walks, nodes);
        std::fclose(out);
        std::rename(temporary.c_str(), path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    long onlyPid = 0;
    long pauseMs = 50;
    const char* countFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--pid") && hasValue)
            onlyPid = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--pause") && hasValue)
            pauseMs = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--count") && hasValue)
            countFile = argv[++i];
        else {
            std::fprintf(stderr, "usage: pellix-reader [--pid PID] [--pause MS] [--count FILE]\n");
            return 2;
        }
    }
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    if (atspi_init() < 0) {
        std::fprintf(stderr, "pellix-reader: no accessibility bus\n");
        return 1;
    }
    long walks = 0;
    while (!stopping) {
        const long nodes = walkDesktop(onlyPid);
        ++walks;
        if (countFile)
            writeCount(countFile, walks, nodes);
        if (pauseMs > 0 && !stopping)
            usleep(useconds_t(pauseMs) * 1000);
    }
    return 0;
}
