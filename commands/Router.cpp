#include "commands/Router.h"

#include "commands/CommandRunner.h"

#include <algorithm>

using VoiceCommands::Item;

namespace {

bool matches(const std::optional<Place>& bucket, const std::optional<Place>& target)
{
    if (!bucket || !target)
        return !bucket && !target;
    return Router::sameBox(*bucket, *target);
}

QString joined(const QList<std::optional<QString>>& parts)
{
    QStringList present;
    for (const auto& p : parts)
        if (p)
            present << *p;
    return present.join(u' ');
}

} // namespace

struct Router::Walk {
    std::weak_ptr<Router*> router;
    int session = 0; // the router's session it ends
    platform::Scheduler* scheduler = nullptr;
    Place current; // in front as the session ended
    Place users; // where the user was before the walk brought anything forward
    bool broughtAny = false;
    QList<std::pair<Place, QList<Item>>> rest;
    QList<Item> failed;
    std::optional<QString> leftover;
    std::function<void(std::optional<QString>)> completion;

    Router* alive() const
    {
        auto p = router.lock();
        return p ? *p : nullptr;
    }
};

Router::Router(PlaceReading& places, platform::Scheduler& scheduler)
    : places(places), scheduler_(scheduler), self_(std::make_shared<Router*>(this))
{
}

Router::~Router()
{
    *self_ = nullptr;
}

QList<Item> Router::Bucket::items() const
{
    QList<Item> out;
    for (const auto& s : segments)
        out += s.items;
    return out;
}

bool Router::isTextBox(const Place& place)
{
    return place.kind == Place::Kind::text || place.kind == Place::Kind::unknown;
}

bool Router::sameBox(const Place& a, const Place& b)
{
    if (a.pid != b.pid)
        return false;
    if (!a.element || !b.element)
        return true;
    if (a.element->sameAs(*b.element))
        return true;
    // Reading the role is the expensive test, so it comes last.
    if (isTextBox(a) && !b.element->alive())
        return true;
    return isTextBox(b) && !a.element->alive();
}

bool Router::typingRecently() const
{
    const QDateTime last = places.lastKeyAt();
    return last.isValid() && last.msecsTo(scheduler_.now()) < qint64(kTypingPause * 1000);
}

QList<Router::Segment> Router::removeWhere(const std::function<bool(const Bucket&)>& taken)
{
    QList<Segment> out;
    QList<Bucket> kept;
    for (auto& b : buckets_) {
        if (taken(b))
            out += b.segments;
        else
            kept << std::move(b);
    }
    buckets_ = std::move(kept);
    return out;
}

QList<Item> Router::merge(QList<Segment> segments)
{
    for (const auto& s : segments)
        delivered_ = std::max(delivered_, s.order);
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.order < b.order; });
    QList<Item> out;
    for (const auto& s : segments)
        out += s.items;
    return out;
}

QList<Item> Router::take(const Place& place)
{
    return merge(removeWhere([&](const Bucket& b) { return b.place && sameBox(*b.place, place); }));
}

void Router::pin(const Place& place)
{
    const auto placeless =
        std::find_if(buckets_.begin(), buckets_.end(), [](const Bucket& b) { return !b.place; });
    if (placeless != buckets_.end()) {
        const auto same = std::find_if(buckets_.begin(), buckets_.end(),
                                       [&](const Bucket& b) { return b.place && sameBox(*b.place, place); });
        if (same != buckets_.end()) {
            same->segments += placeless->segments;
            std::stable_sort(same->segments.begin(), same->segments.end(),
                             [](const Segment& a, const Segment& b) { return a.order < b.order; });
            buckets_.erase(placeless);
        } else {
            placeless->place = place;
        }
    }
    mode = Mode::locked(place);
}

bool Router::receive(const QList<Item>& heard, const Place& saidAt)
{
    if (heard.isEmpty())
        return false;

    // "Scratch that" said first means the last line said: when that one
    // still waits for its place, it is taken back from there.
    QList<Item> items = heard;
    if (items.first().kind == Item::Kind::command
        && items.first().command.kind == VoiceCommands::Command::Kind::scratchThat) {
        Segment* newest = nullptr;
        for (auto& b : buckets_)
            for (auto& s : b.segments)
                if (!newest || s.order > newest->order)
                    newest = &s;
        if (newest && newest->order > delivered_) {
            newest->items << items.takeFirst();
            onChange();
            if (items.isEmpty())
                return true;
        }
    }

    std::optional<Place> target;
    if (mode.isLocked()) {
        target = mode.place;
    } else if (isTextBox(saidAt) && holdToFirstBox && !held) {
        held = true;
        isHolding = true;
        pin(saidAt);
        target = mode.place;
    } else {
        target = isTextBox(saidAt) ? std::optional<Place>(saidAt) : lastTyped;
    }

    if (target) {
        const Place current = places.current();
        if (isTextBox(current) && sameBox(current, *target) && !typingRecently()) {
            QList<Item> waiting;
            if (mode.isLocked())
                waiting = take(*target);
            else
                waiting = merge(removeWhere([&](const Bucket& b) { return !b.place || sameBox(*b.place, *target); }));
            lastTyped = target;
            delivered_ = ++said;
            const bool ok = deliver(waiting + items);
            onChange();
            return ok;
        }
    }

    ++said;
    auto bucket = std::find_if(buckets_.begin(), buckets_.end(), [&](const Bucket& b) { return matches(b.place, target); });
    if (bucket != buckets_.end())
        bucket->segments << Segment{said, items};
    else
        buckets_ << Bucket{target, {Segment{said, items}}};
    onChange();
    return true;
}

void Router::tick()
{
    if (buckets_.isEmpty() || typingRecently())
        return;
    const Place current = places.current();
    if (!isTextBox(current))
        return;

    QList<Segment> removed;
    const bool anyPlaceless = std::any_of(buckets_.begin(), buckets_.end(), [](const Bucket& b) { return !b.place; });
    if (!mode.isLocked() && anyPlaceless && holdToFirstBox && !held) {
        // Words said while no text box was known go to the first box clicked.
        held = true;
        isHolding = true;
        pin(current);
    } else if (!mode.isLocked()) {
        removed = removeWhere([&](const Bucket& b) { return !b.place || sameBox(*b.place, current); });
    }
    if (mode.isLocked()) {
        if (!sameBox(current, mode.place)) {
            const auto taken = take(current);
            if (taken.isEmpty())
                return;
            lastTyped = current;
            deliver(taken);
            onChange();
            return;
        }
        removed = removeWhere([&](const Bucket& b) { return b.place && sameBox(*b.place, current); });
    }

    const auto items = merge(removed);
    if (items.isEmpty())
        return;
    lastTyped = current;
    deliver(items);
    onChange();
}

Router::LockResult Router::lock(const std::optional<QString>& app, const Place& saidAt)
{
    Place place;
    if (app) {
        const auto found = places.place(*app);
        if (!found)
            return {LockResult::Kind::appNotFound, *app};
        place = *found;
    } else {
        if (!isTextBox(saidAt))
            return {LockResult::Kind::noTextBox, {}};
        place = saidAt;
    }
    held = true;
    isHolding = false;
    pin(place);
    onChange();
    tick();
    return {LockResult::Kind::locked, place.name};
}

bool Router::pasteHere()
{
    const Place current = places.current();
    if (!isTextBox(current) || buckets_.isEmpty())
        return false;
    const auto items = merge(removeWhere([](const Bucket&) { return true; }));
    lastTyped = current;
    deliver(items);
    onChange();
    return true;
}

int Router::waitingCount() const
{
    int n = 0;
    for (const auto& b : buckets_)
        for (const auto& s : b.segments)
            for (const auto& i : s.items)
                if (i.kind == Item::Kind::text || i.command.kind == VoiceCommands::Command::Kind::snippet)
                    ++n;
    return n;
}

std::optional<QString> Router::takeWaitingText()
{
    if (buckets_.isEmpty())
        return std::nullopt;
    const auto items = merge(removeWhere([](const Bucket&) { return true; }));
    onChange();
    return text(items);
}

std::optional<QString> Router::text(const QList<Item>& items)
{
    QString out;
    for (const auto& step : CommandRunner::plan(items))
        if (step.kind == CommandRunner::Step::Kind::paste)
            out += step.text;
    out = out.trimmed();
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString Router::status(const Place& listeningIn) const
{
    const int n = waitingCount();
    const QString count = n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
    if (mode.isLocked()) {
        const QString& name = mode.place.name;
        if (isHolding)
            return n > 0 ? count + QStringLiteral(" waiting for ") + name
                         : QStringLiteral("Writing to %1. Keep talking.").arg(name);
        return n > 0 ? QStringLiteral("Locked to %1. %2 waiting.").arg(name, count)
                     : QStringLiteral("Locked to ") + name;
    }
    if (n < 1) {
        switch (listeningIn.kind) {
        case Place::Kind::pellix: return QStringLiteral("Now click where you want to type.");
        case Place::Kind::secure: return QStringLiteral("Password field. Your words will wait.");
        case Place::Kind::none: return QStringLiteral("No text box here. Keep talking, your words will wait.");
        default: return QStringLiteral("Listening in ") + listeningIn.name;
        }
    }
    if (!buckets_.isEmpty() && buckets_.first().place)
        return count + QStringLiteral(" for ") + buckets_.first().place->name +
               QStringLiteral(". Go back, or say “Pellix, paste here”.");
    return count + QStringLiteral(" waiting. Click a text box.");
}

void Router::reset()
{
    ++session_;
    // Words still waiting for their place (a session starts before the end
    // of the one before, whose last lines were still being read) never get
    // there now.
    const std::optional<QString> waiting = text(merge(removeWhere([](const Bucket&) { return true; })));
    mode = Mode::follow();
    held = false;
    isHolding = false;
    lastTyped.reset();
    finishesElsewhere = true;
    // Typing that outlasted the end's wait may have left words untyped since
    // the hand-back: they are handed back now rather than lost, with those.
    const QString late = joined({takeUntyped(), waiting});
    if (!late.isEmpty())
        handBack(late);
    onChange();
}

void Router::end(std::function<void(std::optional<QString>)> completion)
{
    auto walk = std::make_shared<Walk>();
    walk->router = self_;
    walk->session = session_;
    walk->scheduler = &scheduler_;
    walk->current = places.current();
    walk->users = walk->current;
    if (const std::optional<Place> users = usersPlaceBehind(walk->current.pid))
        walk->users = *users;
    walk->completion = std::move(completion);
    ++walks_;

    QList<Segment> leftovers;
    const QList<Bucket> buckets = std::move(buckets_);
    buckets_.clear();
    for (const auto& b : buckets) {
        if (!b.place || !places.isRunning(b.place->pid)) {
            leftovers += b.segments;
        } else if (isTextBox(walk->current) && sameBox(walk->current, *b.place)) {
            deliver(b.items());
        } else if (finishesElsewhere && (mode.isLocked() || walk->current.kind == Place::Kind::transient ||
                                         walk->current.kind == Place::Kind::pellix)) {
            walk->rest << std::pair{*b.place, b.items()};
        } else {
            leftovers += b.segments;
        }
    }
    walk->broughtAny = !walk->rest.isEmpty();
    walk->leftover = text(merge(leftovers));
    next(walk);
}

void Router::next(const std::shared_ptr<Walk>& walk, int polled)
{
    // What was handed out must land where it was meant to before the focus
    // moves on, and the words it could not type must reach the hand-back.
    Router* router = walk->alive();
    if (!router || polled >= int(kRunnerBound / kRunnerPoll) || !router->runnerBusy())
        return step(walk);
    walk->scheduler->after(kRunnerPoll, [walk, polled] { next(walk, polled + 1); });
}

std::optional<Place> Router::usersPlaceBehind(qint32 frontPid)
{
    if (!forward_)
        return std::nullopt;
    if (forward_->pids.contains(frontPid)) {
        forward_->shown = true;
        return forward_->users;
    }
    // While a walk goes on, the user's own window is in front until the
    // first place it brings forward comes: the hold stays. In front again
    // after that, the user went back to it, and a brought window they go to
    // from there is their choice.
    if (walks_ == 0 || frontPid != forward_->users.pid || forward_->shown)
        forward_.reset();
    return std::nullopt;
}

bool Router::takesElsewhere(Router& router, const Walk& walk)
{
    const QList<quint64> takes = router.dictatingIn();
    return std::any_of(takes.begin(), takes.end(), [&](quint64 window) { return window != walk.users.window; });
}

void Router::step(const std::shared_ptr<Walk>& walk)
{
    Router* router = walk->alive();
    // A session started since: the places left are not brought back under
    // it, their words are handed back.
    if (!router || router->session_ != walk->session)
        return finish(walk);
    if (walk->rest.isEmpty()) {
        // Back where the user was, unless they dictate in another window now.
        // Takes said meanwhile belong there too: they are typed once it is
        // in front again, so the walk waits for it to come.
        if (!walk->broughtAny || walk->users.kind == Place::Kind::pellix || takesElsewhere(*router, *walk))
            return finish(walk);
        if (router->dictatingIn().isEmpty()) {
            router->places.activate(walk->users.pid);
            return finish(walk);
        }
        bringBackWithin(walk, walk->users, [walk](bool) { finish(walk); });
        return;
    }

    auto [place, items] = walk->rest.takeFirst();
    // The user may have gone elsewhere since: where they are now is where
    // the walk goes back to.
    const qint32 front = router->places.frontPid();
    if (!router->usersPlaceBehind(front) && front != walk->users.pid)
        walk->users = router->places.current();
    if (front != place.pid) {
        // Taking a place forward while the user dictates in another window
        // would move the focus from under them: its words are handed back.
        if (takesElsewhere(*router, *walk)) {
            walk->failed += items;
            return step(walk);
        }
        if (!router->forward_)
            router->forward_ = Forward{{}, walk->users};
        router->forward_->pids << place.pid;
    }
    bringBackWithin(walk, place, [walk, items = items](bool ok) {
        Router* r = walk->alive();
        if (ok && r && r->session_ == walk->session)
            r->deliver(items);
        else
            walk->failed += items;
        walk->scheduler->after(kWalkStep, [walk] { next(walk); });
    });
    // In front at once; else the change of the window in front tells it.
    if (Router* r = walk->alive(); r && r->forward_ && r->forward_->pids.contains(place.pid) && r->places.frontPid() == place.pid)
        r->forward_->shown = true;
}

void Router::bringBackWithin(const std::shared_ptr<Walk>& walk, const Place& place, std::function<void(bool)> then)
{
    Router* router = walk->alive();
    if (!router)
        return then(false);
    // The place may never answer (its reader released, the app hung): the
    // bound makes the walk go on without it.
    auto answered = std::make_shared<bool>(false);
    auto bound = std::make_shared<platform::TimerPtr>();
    auto handle = [answered, bound, then = std::move(then)](bool ok) {
        if (*answered)
            return;
        *answered = true;
        if (*bound)
            (*bound)->cancel();
        then(ok);
    };
    *bound = walk->scheduler->after(kBringBackBound, [handle] { handle(false); });
    router->places.bringBack(place, handle);
}

void Router::finish(const std::shared_ptr<Walk>& walk)
{
    Router* router = walk->alive();
    if (router)
        --router->walks_;
    if (router && router->session_ != walk->session)
        router = nullptr;
    // Whatever was not typed goes back to the owner, even when the router
    // is gone: the session's drain waits on this completion.
    QList<Item> unvisited = walk->failed;
    for (const auto& [place, items] : walk->rest)
        unvisited += items;
    walk->rest.clear();
    std::optional<QString> untyped;
    if (router) {
        untyped = router->takeUntyped();
        router->mode = Mode::follow();
        router->onChange();
    }
    const QString all = joined({untyped, walk->leftover, text(unvisited)});
    auto completion = std::move(walk->completion);
    if (completion)
        completion(all.isEmpty() ? std::nullopt : std::optional<QString>(all));
}
