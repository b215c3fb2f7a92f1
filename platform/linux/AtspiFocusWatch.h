// AtspiFocusWatch: where the keyboard focus is, followed from the bus's focus events.
//
// Every application on the accessibility bus announces the element that
// gains or loses the keyboard focus ("object:state-changed:focused"). The
// watch keeps the latest element each application announced, so the focused
// field is known without walking an application's tree, which costs the
// application a few round trips per node. An announcement can be late or
// never come (a busy application, a closed window, an element that went
// away), so a caller checks that the element still holds the focus before
// trusting it, and looks for the focus itself when it does not.
//
// Listening is not free for the others: while any listener is registered on
// the bus, every Qt program sends each key press to the bus's registry and
// waits for its answer before acting on the key. So the watch listens only
// while it is held (follow() and unfollow() in pairs), and knows nothing in
// between.
//
// Threading: main thread only. Announcements arrive through the GLib main
// context, which Qt's event loop runs; takePending() takes in, at once, those
// the bus connection has already received.
#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

// libatspi's types, as its headers declare them.
typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;

namespace platform {

// Of what libatspi could keep about an element's application, only the
// interfaces are kept: states and roles change (a field that starts hiding
// its text becomes a password field) and must be asked for each time.
void keepOnlyInterfaces(AtspiAccessible* element);

class AtspiFocusWatch {
public:
    // The process's watch.
    static AtspiFocusWatch& shared();

    // Listens while held at least once; letting go of the last hold stops
    // listening and forgets what was announced.
    void follow();
    void unfollow();

    // Takes in the announcements the connection holds already.
    void takePending();
    // The element the application with pid last announced as focused, or
    // null; a new reference.
    AtspiAccessible* lastIn(qint64 pid);
    // The element most recently announced as focused by any application but
    // this process; a new reference or null.
    AtspiAccessible* latest();
    // An element found by a walk: it is the application's focus from now on,
    // while the watch listens.
    void remember(AtspiAccessible* element);
    // The element no longer holds the focus.
    void forget(AtspiAccessible* element);

    bool following() const { return listening_; }
    // Announcements taken in so far.
    quint64 announcements() const { return announcements_; }

    AtspiFocusWatch(const AtspiFocusWatch&) = delete;
    AtspiFocusWatch& operator=(const AtspiFocusWatch&) = delete;

private:
    AtspiFocusWatch();
    ~AtspiFocusWatch();

    struct Entry {
        std::string busName;
        AtspiAccessible* element = nullptr;
        quint64 order = 0; // when it was announced; later is larger
        qint64 pid = -1; // -1 until asked
    };

    static void onEvent(AtspiEvent* event, void* watch);
    void take(AtspiAccessible* source, bool gained);
    void put(AtspiAccessible* element);
    qint64 pidOf(Entry& entry);
    void drop(std::size_t i);

    AtspiEventListener* listener_ = nullptr;
    int holds_ = 0;
    bool listening_ = false;
    std::vector<Entry> entries_;
    quint64 order_ = 0;
    quint64 announcements_ = 0;
    bool taking_ = false;
};

} // namespace platform
