// HistoryCache: the History panel's sittings, made once for each state of
// the history and shared until it changes (an add, a clear, a change to the
// file from outside: History::snapshot's generation). Making them for a full
// history takes a while, so opening the settings window starts it on a queue
// of its own; the panel then finds them made.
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

// current() on a background queue, to have it ready.
void warm();

// Drops the sittings made, to give their memory back while no panel shows them.
void release();

} // namespace HistoryCache
