// HistoryCache: the History panel's sittings, made once for each state of
// the history and shared until it changes (an add, a clear, a change to the
// file from outside: History::snapshot's generation). Making them for a full
// history takes longer than a frame, so the window never makes them itself:
// it shows the sittings made last and asks for them anew (renew), which
// reads, groups and folds the history on a queue of its own and hands the
// result back on the main thread. Made sittings are never changed, only
// replaced, so the main thread can hold one set while the next is made.
//
// Closing the window lets them go on that queue too: a build under way, or a
// rewrite of the history, never holds the window.
#pragma once

#include "commands/History.h"
#include "settings_window/HistoryPlan.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace HistoryCache {

struct Sittings {
    quint64 generation = 0;
    qsizetype entries = 0;
    QList<HistoryPlan::Sitting> sittings;           // newest first, as History::groups gives them
    QSet<QString> months;                           // month keys of every entry
    QList<HistoryLabels::Option> apps;              // the app menu
};

// The sittings of the history as it is now, in LocalFormat::current().
// Takes the history's lock itself and may take a while: never the main
// thread's to call.
std::shared_ptr<const Sittings> current();

// The sittings made last, at once, without waiting on a build: null before
// any were made, and perhaps of an earlier state of the history. Any thread.
using Made = std::shared_ptr<const Sittings>;
Made latest();

// Makes the sittings of the history as it is now off the calling thread and
// gives them to `made` on the main thread (the very same pointer as before
// when nothing changed). While no window follows the history, nothing is
// made and `made` gets latest(), which may be null.
void renew(std::function<void(Made)> made);

// What the panel lists of the sittings for its state at `now` (the search,
// the filters, the sort and the meter's totals read there), worked out off
// the calling thread and given to `done` on the main thread.
void plan(Made made, HistoryPlan::State state, QDateTime now, std::function<void(HistoryPlan::Plan)> done);

// Lets sittings go off the calling thread: the last copy of a full
// history's takes a while to free.
void letGo(Made made);

// The history was just cleared: empty sittings, at once, so nothing of the
// deleted words is shown again.
Made cleared();

// The settings window was shown (or hidden): the history's entries are kept
// in memory and the sittings made (or both let go, to give their memory
// back while no panel shows them), off the calling thread. The latest call
// wins, whatever order the work runs in.
void follow(bool shown);

// Tests: the work given to the cache's queues and not yet done (a renewal
// until its answer ran on the main thread).
int pending();

} // namespace HistoryCache
