// AtspiLink: the private connection to the accessibility bus and the
// questions the program asks over it, in the bus's own terms (offsets in
// code points, roles and states as the bus numbers them).
//
// Threading: the bus thread only (AtspiBus). Every call waits at most kCallMs
// for the application; nothing here runs a handler inside a call.
#pragma once

#include "AtspiBus.h"
#include "platform/HeldPrograms.h"

// The bus's numbering of roles, states and match rules (enums only).
#include <atspi/atspi-constants.h>

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct DBusConnection;
struct DBusMessage;
struct DBusMessageIter;

namespace platform::atspi {

// An element's states as one bit set, bit n for the bus's state n.
struct States {
    quint64 bits = 0;
    bool has(AtspiStateType state) const { return (bits >> state) & 1; }
};

// The bus's name of a role ("entry", "push button"), as its tools print it.
QString roleName(quint32 role);

struct Range {
    int start = 0;
    int end = 0;
};

// A reply, freed when it goes.
class Reply {
public:
    Reply() = default;
    explicit Reply(DBusMessage* message) : message_(message) {}
    Reply(Reply&& other) noexcept : message_(other.message_) { other.message_ = nullptr; }
    Reply& operator=(Reply&& other) noexcept;
    ~Reply();
    explicit operator bool() const { return message_ != nullptr; }
    DBusMessage* get() const { return message_; }
    // The reply has exactly this signature.
    bool is(const char* signature) const;

private:
    DBusMessage* message_ = nullptr;
};

class Link {
public:
    Link() = default;
    virtual ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Connected to the bus (connects when not, at most every few seconds).
    bool up();

    // One method call on an object; an empty reply when it failed, timed
    // out, or the application did not answer lately. Every question goes
    // through here, so a stand-in for the applications overrides only this.
    using Args = std::function<void(DBusMessageIter*)>;
    virtual Reply call(const Ref& object, const char* interface, const char* method, const Args& args = {});

    // The last call was sent and its application let the time limit pass
    // without a word: what it asked for may still be done when the
    // application wakes. False for a call that got an answer, failed, or was
    // never sent.
    bool unanswered() const { return unanswered_; }
    // Waits up to boundMs for the application of object to answer again.
    // An application answers in the order it was asked, so by then it has
    // done everything asked of it before. False when it did not answer in
    // time or is gone.
    virtual bool answersAgain(const Ref& object, int boundMs);

    // The Accessible interface.
    std::optional<quint32> role(const Ref& object);
    std::optional<States> states(const Ref& object);
    std::optional<int> childCount(const Ref& object);
    std::optional<Ref> childAt(const Ref& object, int index);
    // The interfaces an object offers, asked once per object.
    bool offers(const Ref& object, const char* interface);

    // The process of an application's connection, asked of the bus daemon
    // once per connection; 0 when unknown.
    qint64 pidOf(const std::string& bus);
    // The root objects of the applications on the bus, as the registry lists them.
    std::vector<Ref> applications();
    // The focused element below an application's root, asked of the
    // application in one call; none when it cannot answer that way (no
    // Collection interface), nullopt-in-optional when it found nothing.
    std::optional<std::optional<Ref>> matchFocused(const Ref& root);

    // An integer property.
    std::optional<int> intProperty(const Ref& object, const char* interface, const char* name);
    // The toolkit an application is written with ("GTK", "Qt", "Gecko"...),
    // asked once per connection; "" when it does not say.
    std::string toolkitOf(const std::string& bus);

    // Focus announcements, kept while followed.
    void follow();
    void unfollow();
    bool following() const { return holds_ > 0; }
    // Takes in what has arrived: focus announcements; anything else is dropped.
    void takeAnnouncements();
    // The element the application with pid announced last, or the one any
    // application (but ownPid) announced last.
    std::optional<Ref> lastIn(qint64 pid);
    std::optional<Ref> latest(qint64 ownPid);
    void remember(const Ref& element);
    void forget(const Ref& element);
    quint64 announcements() const { return announcements_; }
    // The application let a call pass unanswered lately.
    bool hung(const std::string& bus);
    // Before a read that decides where words go: an application held as
    // hung is asked again (kAskAgainMs at most), and read afresh once it
    // answers. False while it is still silent.
    bool askAgainIfHung(const Ref& object);

protected:
    bool unanswered_ = false;

private:
    void drop();
    void markHung(const std::string& bus);
    void listen();
    void take(const Ref& element, bool gained);
    // The process of every remembered element not known yet.
    void learnPids();
    // The element announced last among those whose process is wanted.
    std::optional<Ref> newest(const std::function<bool(qint64)>& wanted);

    struct Entry {
        Ref element;
        quint64 order = 0;
        qint64 pid = -1;
    };

    DBusConnection* connection_ = nullptr;
    std::chrono::steady_clock::time_point retryAt_{};
    HeldPrograms<std::string> held_; // by bus name
    std::map<std::string, qint64> pids_;
    std::map<std::string, std::string> toolkits_;
    std::map<std::string, std::vector<std::string>> interfaces_; // bus + '\n' + path
    int holds_ = 0;
    bool listening_ = false;
    std::vector<Entry> entries_;
    quint64 order_ = 0;
    quint64 announcements_ = 0;
};

} // namespace platform::atspi
