#include "settings_window/Automations.h"

#include "settings_window/AppCommands.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QUuid>

namespace Automations {

const QList<Endpoint>& endpoints()
{
    static const QList<Endpoint> rows{
        {QStringLiteral("GET"), QStringLiteral("/health"), QStringLiteral("Check Pellix is running.")},
        {QStringLiteral("GET"), QStringLiteral("/history"), QStringLiteral("Read what has been dictated.")},
        {QStringLiteral("POST"), QStringLiteral("/dictate"), QStringLiteral("Start listening and type the result.")},
        {QStringLiteral("POST"), QStringLiteral("/listen"),
         QStringLiteral("Listen until a pause, and answer with the words instead of typing them.")},
        {QStringLiteral("POST"), QStringLiteral("/transcribe"), QStringLiteral("Send a recording, get text back.")},
    };
    return rows;
}

QString commandLine(const Endpoint& endpoint, qint64 port)
{
    QString line = QStringLiteral("curl -H \"Authorization: Bearer <token>\" ");
    if (endpoint.method == QLatin1String("POST"))
        line += QStringLiteral("-X POST ");
    return line + QStringLiteral("http://127.0.0.1:") + QString::number(port) + endpoint.path;
}

std::optional<int> port(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString number = AppCommands::trimmedQuery(text);
    if (!whole.match(number).hasMatch())
        return std::nullopt;
    // Long digit strings overflow to "not a number", never to a small port.
    bool ok = false;
    const qlonglong value = number.toLongLong(&ok);
    if (!ok || value < 1024 || value > 65535)
        return std::nullopt;
    return int(value);
}

QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString hiddenToken()
{
    return QString(16, QChar(0x2022));
}

QMimeData* secretData(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    return data;
}

} // namespace Automations
