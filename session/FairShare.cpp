#include "session/FairShare.h"

#include <QHash>

namespace FairShare {

namespace {

// How far it has come: a fresh attempt comes after everything else.
int rank(const Holder& holder)
{
    return holder.stage == Stage::header && holder.fresh ? int(Stage::waiting) + 1 : int(holder.stage);
}

// Whether `a` gives way before `b` within one client.
bool before(const Holder& a, const Holder& b)
{
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    if (a.since != b.since)
        return a.stage == Stage::waiting ? a.since > b.since : a.since < b.since;
    return a.stage == Stage::waiting ? a.id > b.id : a.id < b.id;
}

} // namespace

std::optional<quint64> giveWay(const QList<Holder>& holders, const QString& client)
{
    QHash<QString, int> counts;
    for (const Holder& holder : holders)
        ++counts[holder.client];
    const int mine = counts.value(client) + 1;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != client)
            most = std::max(most, it.value());
    const Holder* pick = nullptr;
    for (const Holder& holder : holders) {
        // Another client holding at least as many as the newcomer's would
        // gives way; else only an older attempt of the newcomer's own.
        const bool candidate = most >= mine ? holder.client != client && counts.value(holder.client) == most
                                            : holder.client == client && holder.stage == Stage::header;
        if (candidate && (!pick || before(holder, *pick)))
            pick = &holder;
    }
    if (!pick)
        return std::nullopt;
    return pick->id;
}

} // namespace FairShare
