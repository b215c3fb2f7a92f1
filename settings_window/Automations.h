// Automations: the pure side of the Automations panel: the five endpoints of
// the local HTTP interface, the ready-made curl line of each, the port field's
// rule, and the API token.
//
// The token never appears in a command line (they carry "<token>"), is shown
// only as sixteen bullets, and is put on the clipboard marked as a secret, so
// clipboard managers that honour the mark (x-kde-passwordManagerHint) keep no
// history of it. Pure apart from newToken()'s randomness.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class QMimeData;

namespace Automations {

struct Endpoint {
    QString method;
    QString path;
    QString line;
    bool operator==(const Endpoint&) const = default;
};
const QList<Endpoint>& endpoints();

// curl -H "Authorization: Bearer <token>" [-X POST ]http://127.0.0.1:<port><path>
QString commandLine(const Endpoint& endpoint, qint64 port);

// The port a field's text names: trimmed of spaces and tabs, a whole decimal
// number with an optional sign, from 1024 to 65535; none otherwise.
std::optional<int> port(const QString& text);

// A fresh token: a random UUID, 36 upper-case characters in groups of
// 8-4-4-4-12.
QString newToken();
// What the token row shows, whatever the token.
QString hiddenToken();

// Clipboard data holding the text, marked secret for clipboard managers.
QMimeData* secretData(const QString& text);

} // namespace Automations
