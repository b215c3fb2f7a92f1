// The local HTTP interface's wire: framing, parsing, the early screen of a
// header block, routes and the reply format. Pure, so every rule is tested
// on bytes alone.
#include "session/LocalAPI.h"

#include "commands/History.h"
#include "platform/Crypto.h"
#include "session/ShortcutBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <limits>
#include <tuple>

namespace {

const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString& s)
{
    qsizetype start = 0, end = s.size();
    while (start < end && isBlank(s.at(start)))
        ++start;
    while (end > start && isBlank(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

std::optional<QString> utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// An optional sign and decimal digits; nullopt otherwise. Values too large
// for 64 bits read as the largest value, which every limit refuses.
std::optional<qint64> decimal(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value > (std::numeric_limits<qint64>::max() - 9) / 10 ? std::numeric_limits<qint64>::max()
                                                                        : value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

LocalAPI::Reply error(int status, const QString& text)
{
    return {status, QJsonObject{{QStringLiteral("error"), text}}};
}

// A port as a URL carries it: decimal digits only, 1 to 65535.
bool validPort(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// A Host or Origin authority that names this computer: 127.0.0.1, localhost
// or [::1], with or without a valid port.
bool loopbackAuthority(QString authority)
{
    authority = authority.toLower();
    QString host = authority;
    QString port;
    bool hasPort = false;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return false;
        host = authority.left(close + 1);
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            hasPort = true;
            port = rest.mid(1);
        }
    } else if (const qsizetype colon = authority.indexOf(u':'); colon >= 0) {
        host = authority.left(colon);
        hasPort = true;
        port = authority.mid(colon + 1);
    }
    if (hasPort && !validPort(port))
        return false;
    return host == u"127.0.0.1" || host == u"localhost" || host == u"[::1]";
}

} // namespace

std::optional<int> LocalAPI::framing(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf(headerEnd);
    if (end < 0)
        return bytes.size() > maxHeader ? std::optional(431) : std::nullopt;
    if (end > maxHeader)
        return 431;
    const std::optional<QString> block = utf8(bytes.left(end));
    if (!block)
        return 400;
    const QStringList lines = block->split(QStringLiteral("\r\n"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon < 0 || lines[i].left(colon).toLower() != u"content-length")
            continue;
        const std::optional<qint64> length = decimal(trimBlanks(lines[i].mid(colon + 1)));
        if (!length || *length < 0)
            return 400;
        if (*length > maxBody)
            return 413;
    }
    return std::nullopt;
}

std::optional<LocalAPI::Request> LocalAPI::Request::head(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf(headerEnd);
    if (end < 0)
        return std::nullopt;
    const std::optional<QString> block = utf8(bytes.left(end));
    if (!block)
        return std::nullopt;
    const QStringList lines = block->split(QStringLiteral("\r\n"));
    Request request;
    const QStringList words = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (words.size() >= 2) {
        request.method = words[0].toUpper();
        request.path = words[1];
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = lines[i].left(colon).toLower();
        if (request.headers.contains(name) && !request.repeated.contains(name))
            request.repeated << name;
        request.headers.insert(name, trimBlanks(lines[i].mid(colon + 1)));
    }
    return request;
}

std::optional<qsizetype> LocalAPI::Request::bodyStart(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf(headerEnd);
    if (end < 0)
        return std::nullopt;
    return end + headerEnd.size();
}

qint64 LocalAPI::Request::contentLength() const
{
    const auto it = headers.find(QStringLiteral("content-length"));
    if (it == headers.end())
        return 0;
    return std::max<qint64>(0, decimal(*it).value_or(0));
}

std::optional<QString> LocalAPI::presentedToken(const Request& request)
{
    const QString authorization = request.headers.value(QStringLiteral("authorization"));
    if (authorization.startsWith(QStringLiteral("Bearer ")))
        return authorization.mid(7);
    const auto it = request.headers.find(QStringLiteral("x-api-token"));
    if (it != request.headers.end())
        return *it;
    return std::nullopt;
}

bool LocalAPI::tokenMatches(const std::optional<QString>& presented, const QString& expected)
{
    if (!presented || expected.isEmpty())
        return false;
    // Digests of equal length, compared in full: the time taken says nothing
    // about where the two differ.
    const QByteArray a = platform::crypto::sha256(presented->toUtf8());
    const QByteArray b = platform::crypto::sha256(expected.toUtf8());
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0 && a.size() == 32 && b.size() == 32;
}

bool LocalAPI::hostAllowed(const Request& request)
{
    const auto it = request.headers.find(QStringLiteral("host"));
    // Programs that leave the header out are not browsers; a browser always sends it.
    if (request.repeated.contains(QStringLiteral("host")))
        return false;
    return it == request.headers.end() || loopbackAuthority(*it);
}

bool LocalAPI::originAllowed(const Request& request)
{
    const auto it = request.headers.find(QStringLiteral("origin"));
    if (it == request.headers.end())
        return true;
    if (request.repeated.contains(QStringLiteral("origin")))
        return false;
    const QString origin = it->toLower();
    for (const QString& scheme : {QStringLiteral("http://"), QStringLiteral("https://")})
        if (origin.startsWith(scheme))
            return loopbackAuthority(origin.mid(scheme.size()));
    return false;
}

LocalAPI::Route LocalAPI::route(const Request& request)
{
    static const QList<std::tuple<const char*, const char*, Route>> routes{
        {"GET", "/health", Route::health},     {"GET", "/history", Route::history},
        {"POST", "/dictate", Route::dictate},  {"POST", "/listen", Route::listen},
        {"POST", "/transcribe", Route::transcribe},
    };
    for (const auto& [method, path, which] : routes)
        if (request.method == QLatin1String(method) && request.path == QLatin1String(path))
            return which;
    return Route::notFound;
}

std::optional<LocalAPI::Reply> LocalAPI::screen(const Request& head, const std::function<QString()>& token,
                                                const std::function<bool()>& allowed)
{
    // Two Host lines name two servers; which one counts differs from one
    // program to the next, so neither does.
    if (head.method.isEmpty() || head.repeated.contains(QStringLiteral("host")))
        return error(400, QStringLiteral("bad request"));
    if (!hostAllowed(head))
        return error(403, QStringLiteral("the host must be this computer"));
    if (!originAllowed(head))
        return error(403, QStringLiteral("requests from web pages are not accepted"));
    if (route(head) == Route::health)
        return std::nullopt;
    if (!tokenMatches(presentedToken(head), token ? token() : QString()))
        return error(401, QStringLiteral("bad or missing token"));
    if (allowed && !allowed())
        return error(403, QStringLiteral("The local API is switched off right now."));
    return std::nullopt;
}

namespace {

QByteArray head(int status, qsizetype length)
{
    // No reason phrase, but the space before it is part of the status line.
    return "HTTP/1.1 " + QByteArray::number(status) + " \r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

} // namespace

QByteArray LocalAPI::serialise(const Reply& reply)
{
    QByteArray body = QJsonDocument(reply.body).toJson(QJsonDocument::Compact);
    if (body.isEmpty())
        body = QByteArrayLiteral("{}");
    return head(reply.status, body.size()) + body;
}

QString LocalAPI::APIError::description() const
{
    return QString::number(port) + QStringLiteral(" is not a usable port. Pick one between 1024 and 65535.");
}

QString LocalAPI::explain(const platform::TcpListener::Failure& failure, qint64 port)
{
    const QString number = QString::number(port);
    switch (failure.kind) {
    case platform::TcpListener::Failure::Kind::addressInUse: {
        QString sentence = QStringLiteral("Port ") + number + QStringLiteral(" is already being used by another app. ")
                           + QStringLiteral("Pick a different port in Automations.");
        if (failure.heldByOtherUser)
            sentence += QStringLiteral(" That app belongs to another user of this computer: until you do, whatever "
                                       "your scripts send to this port, your token included, reaches them.");
        return sentence;
    }
    case platform::TcpListener::Failure::Kind::accessDenied:
        return QStringLiteral("This computer would not let Pellix open port ") + number + QStringLiteral(". ")
               + QStringLiteral("Ports below 1024 need special privileges — pick a higher one.");
    case platform::TcpListener::Failure::Kind::other:
        break;
    }
    return QStringLiteral("The local API could not start on port ") + number + QStringLiteral(". ")
           + failure.description;
}

namespace {

// The body of the history's answer, written as QJsonDocument writes the
// whole object compactly, one entry at a time.
QByteArray historyBody()
{
    QByteArray body;
    bool first = true;
    History::visit(
        [&](qsizetype count) {
            body.reserve(32 + count * 96);
            body += "{\"count\":" + QByteArray::number(count) + ",\"items\":[";
        },
        [&](const History::Entry& entry) {
            if (!first)
                body += ',';
            first = false;
            body += QJsonDocument(QJsonObject{{QStringLiteral("at"), entry.at.toUTC().toString(Qt::ISODate)},
                                              {QStringLiteral("text"), entry.text}})
                        .toJson(QJsonDocument::Compact);
        });
    body += "]}";
    body.squeeze();
    return body;
}

} // namespace

LocalAPI::Reply LocalAPI::historyReply()
{
    return {200, QJsonDocument::fromJson(historyBody()).object()};
}

QByteArray LocalAPI::historyAnswer()
{
    const QByteArray body = historyBody();
    QByteArray answer = head(200, body.size());
    answer.reserve(answer.size() + body.size());
    answer += body;
    return answer;
}

LocalAPI::Reply LocalAPI::listenReply(const std::variant<QString, ListenError>& result)
{
    if (const QString* text = std::get_if<QString>(&result))
        return {200, QJsonObject{{QStringLiteral("text"), *text}}};
    const ListenError& failure = std::get<ListenError>(result);
    const QString message = ShortcutBridge::listenMessage(failure);
    switch (failure.kind) {
    case ListenError::Kind::busy:
        return error(409, message);
    case ListenError::Kind::nothingHeard:
        return {200, QJsonObject{{QStringLiteral("text"), QString()}, {QStringLiteral("note"), message}}};
    case ListenError::Kind::timedOut:
        return error(408, message);
    case ListenError::Kind::noModel:
        return error(503, message);
    case ListenError::Kind::failed:
        break;
    }
    return error(500, message);
}
