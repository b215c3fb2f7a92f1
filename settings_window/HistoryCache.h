// HistoryCache: the History panel's sittings, made once for each state of
// the history and shared until it changes (an add, a clear, a change to the
// file from outside: History::snapshot's generation). Making them for a full
// history takes a while, so opening the settings window starts it on a queue
// of its own; the panel then finds them made. Closing the window lets them
// go on that queue too: a build under way, or a rewrite of the history,
// never holds the window.
//
// Any thread; one build at a time, a second caller waits for it and shares it.
#pragma once

#include "commands/History.h"
#include "settings_window/HistoryPlan.h"

#include <QList>
#include <QSet>
#include <QString>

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
// Takes the history's lock itself.
std::shared_ptr<const Sittings> current();

// The settings window was shown (or hidden): the history's entries are kept
// in memory and the sittings made (or both let go, to give their memory
// back while no panel shows them), off the calling thread. The latest call
// wins, whatever order the work runs in.
void follow(bool shown);

} // namespace HistoryCache
