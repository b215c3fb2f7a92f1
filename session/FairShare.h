// FairShare: connection slots shared between the clients holding them, so no
// one client can keep the others out. While slots are free, anyone gets one.
// When they are full, a newcomer's slot comes from the client holding the
// most, counting the newcomer with its own client: a client that holds
// fewer never gives way to one that would then hold more. Within the client
// that gives way, what has come least far goes first: an attempt still
// sending its header block (the oldest), a reply it does not take (the
// oldest), a body that stopped coming (silent longest), a request waiting
// for its answer (the newest, furthest back in line), and last an attempt
// so new it has had no time to send its request yet (the oldest): a script
// that sends a moment after connecting is not turned out for a crowd of
// clients holding as many as it does.
//
// When the newcomer's own client holds the most, only an older attempt of
// its own still sending its header block makes room; otherwise the newcomer
// is the one turned away.
//
// Pure: the caller keeps the slots and applies the answer.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace FairShare {

enum class Stage { header, answer, body, waiting };

struct Holder {
    quint64 id = 0;
    QString client;
    Stage stage = Stage::header;
    // When it was accepted (header), answered (answer), last heard from
    // (body), or taken in (waiting).
    double since = 0;
    // Still sending its header block, accepted a moment ago.
    bool fresh = false;
};

// The slot that gives way for a newcomer of `client` when the slots are
// full, or nullopt when the newcomer is turned away.
std::optional<quint64> giveWay(const QList<Holder>& holders, const QString& client);

} // namespace FairShare
