// Router: decides, over a hands-free session, where each parsed segment of
// speech goes: straight into the text box where it was said, or into a
// waiting list kept per place until that place has focus again. It holds the
// session on the first text box words reach, follows a spoken lock, types
// waiting words when the user clicks back (on its tick and on application
// activation), pastes everything waiting on request, and at the end of the
// session brings back the places whose words still wait and hands back as
// one text whatever it could not type.
//
// The router never types itself: it hands item lists to `deliver`. It learns
// where the focus is through a PlaceReading. Timers come from the injected
// Scheduler. Main thread only.
#pragma once

#include "commands/VoiceCommands.h"
#include "foundation/MacPlaces.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Router {
public:
    struct Mode {
        enum class Kind { locked, follow };
        Kind kind = Kind::follow;
        Place place;  // locked only

        static Mode follow() { return {}; }
        static Mode locked(const Place& p) { return {Kind::locked, p}; }
        bool isLocked() const { return kind == Kind::locked; }
    };

    struct LockResult {
        enum class Kind { locked, appNotFound, noTextBox };
        Kind kind = Kind::noTextBox;
        QString name;  // the place's name, or the app name as asked for
        bool operator==(const LockResult&) const = default;
    };

    // How long after the user's last key press words wait before typing.
    static constexpr double kTypingPause = 0.7;
    // The pause between two places of the end-of-session walk.
    static constexpr double kWalkStep = 0.5;
    // How long the walk waits for a place to come back before giving up on it.
    static constexpr double kBringBackBound = 3.0;
    // How long the walk waits at most for the typing it handed out to finish
    // before it moves the focus, and how often it looks.
    static constexpr double kRunnerBound = 5.0;
    static constexpr double kRunnerPoll = 0.05;

    explicit Router(PlaceReading& places, platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~Router();
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    int said = 0;
    Mode mode;
    bool holdToFirstBox = true;
    bool held = false;
    bool isHolding = false;
    std::optional<Place> lastTyped;
    PlaceReading& places;
    std::function<bool(const QList<VoiceCommands::Item>&)> deliver = [](const auto&) { return false; };
    std::function<void()> onChange = [] {};
    // Words that were handed to deliver but only reached the clipboard; the
    // end of the session hands them back with the rest.
    std::function<std::optional<QString>()> takeUntyped = [] { return std::optional<QString>(); };
    // Where reset sends words found untyped after the end's wait was over.
    std::function<void(const QString&)> handBack = [](const QString&) {};
    // True while what deliver handed out is still being typed (a paste not
    // yet taken by its target). The end of the session neither moves the
    // focus nor takes the untyped words while it is.
    std::function<bool()> runnerBusy = [] { return false; };
    // The windows the user's takes are said in while they dictate any (said
    // since the session ended: recorded, read or waiting to be typed; 0 where
    // not known). Once one is said anywhere but where the user was before the
    // end of the session brought anything forward, that end moves the focus
    // no more; else it goes back there before their words are typed.
    std::function<QList<quint64>()> dictatingIn = [] { return QList<quint64>(); };
    bool finishesElsewhere = true;

    // Files or types one segment; false for an empty one, else what deliver
    // said or true when the words wait.
    bool receive(const QList<VoiceCommands::Item>& items, const Place& saidAt);
    void tick();
    LockResult lock(const std::optional<QString>& app, const Place& saidAt);
    bool pasteHere();
    int waitingCount() const;
    std::optional<QString> takeWaitingText();
    QString status(const Place& listeningIn) const;
    // Starts afresh; words still waiting, or left untyped since the end,
    // go to handBack.
    void reset();
    // Types or brings back what waits, then hands what it did not type to the
    // completion (nothing when all was typed). The completion always runs once.
    void end(std::function<void(std::optional<QString>)> completion);

    // The user's place while the program with this pid is in front. A
    // window the end of a session brought forward is never the user's
    // choice: while it stays in front, the user is where they were before it
    // came (nothing when the program in front is not one Pellix brought
    // there; seeing another program in front ends that hold, and so does
    // the user's own window once a brought one has been in front).
    std::optional<Place> usersPlaceBehind(qint32 frontPid);

    static std::optional<QString> text(const QList<VoiceCommands::Item>& items);
    static bool isTextBox(const Place& place);
    static bool sameBox(const Place& a, const Place& b);

private:
    struct Segment {
        int order = 0;
        QList<VoiceCommands::Item> items;
    };
    struct Bucket {
        std::optional<Place> place;
        QList<Segment> segments;
        QList<VoiceCommands::Item> items() const;
    };
    struct Walk;

    bool typingRecently() const;
    QList<VoiceCommands::Item> take(const Place& place);
    QList<Segment> removeWhere(const std::function<bool(const Bucket&)>& taken);
    // Every segment taken out of the waiting lists goes through here; what it
    // takes out counts as delivered.
    QList<VoiceCommands::Item> merge(QList<Segment> segments);
    void pin(const Place& place);
    static void next(const std::shared_ptr<Walk>& walk, int polled = 0);
    static void step(const std::shared_ptr<Walk>& walk);
    static void finish(const std::shared_ptr<Walk>& walk);
    static bool takesElsewhere(Router& router, const Walk& walk);
    // Brings the place back and answers whether it came, within the bound.
    static void bringBackWithin(const std::shared_ptr<Walk>& walk, const Place& place, std::function<void(bool)> then);

    platform::Scheduler& scheduler_;
    QList<Bucket> buckets_;
    // The order of the last segment said that was handed to deliver.
    int delivered_ = 0;
    // Counted by reset(): an end's walk leaves a later session alone.
    int session_ = 0;
    // What the end of a session brought forward since the user was last
    // seen in front, and where the user was then.
    struct Forward {
        QList<qint32> pids;
        Place users;
        bool shown = false; // one of them has been in front
    };
    std::optional<Forward> forward_;
    int walks_ = 0; // ends under way
    std::shared_ptr<Router*> self_;
};
