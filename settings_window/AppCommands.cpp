#include "settings_window/AppCommands.h"

#include "stats/WordStats.h"

#include <QCollator>

namespace AppCommands {

const QList<Cell>& grid()
{
    static const QList<Cell> cells{
        {QStringLiteral("Open"), QStringLiteral("“Pellix, open Mail”")},
        {QStringLiteral("Switch to"), QStringLiteral("“Pellix, switch to Safari”")},
        {QStringLiteral("Hide"), QStringLiteral("“Pellix, hide Slack”")},
        {QStringLiteral("Quit"), QStringLiteral("“Pellix, quit Music”")},
        {QStringLiteral("Minimise window"), QStringLiteral("“Pellix, minimise this window”")},
        {QStringLiteral("Close window"), QStringLiteral("“Pellix, close this window”")},
    };
    return cells;
}

const QStringList& makerPrefixes()
{
    static const QStringList words{QStringLiteral("google"),  QStringLiteral("microsoft"), QStringLiteral("adobe"),
                                   QStringLiteral("affinity"), QStringLiteral("mozilla"),  QStringLiteral("jetbrains"),
                                   QStringLiteral("visual")};
    return words;
}

std::optional<QString> shortName(const QString& name, const QStringList& installed)
{
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || !makerPrefixes().contains(words.first().toLower()))
        return std::nullopt;
    const QString candidate = words.last();
    if (candidate.size() < 3)
        return std::nullopt;
    for (const QChar c : candidate)
        if (c.isDigit())
            return std::nullopt;
    const QString ending = QLatin1Char(' ') + candidate.toLower();
    for (const QString& other : installed)
        if (other != name && other.toLower().endsWith(ending))
            return std::nullopt;
    return candidate;
}

QString countLine(int apps, int blocked)
{
    if (blocked == 0)
        return QStringLiteral("All ") + WordStats::number(apps)
               + QStringLiteral(" on this computer. Switch one off and Pellix leaves it alone.");
    return WordStats::number(apps) + QStringLiteral(" on this computer, ") + WordStats::number(blocked)
           + QStringLiteral(" switched off.");
}

QString trimmedQuery(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

QList<AppCatalog::App> matching(const QList<AppCatalog::App>& apps, const QString& query)
{
    const QString wanted = trimmedQuery(query);
    if (wanted.isEmpty())
        return apps;
    // A localised comparison: "é" matches "É", "ß" matches "SS".
    const QString folded = wanted.toCaseFolded();
    QList<AppCatalog::App> out;
    for (const AppCatalog::App& app : apps)
        if (app.name.toCaseFolded().contains(folded))
            out.push_back(app);
    return out;
}

QString detail(bool off, const std::optional<QString>& shortName)
{
    if (off)
        return QStringLiteral("Switched off");
    QString line = QStringLiteral("Open · Switch to · Hide · Quit");
    if (shortName)
        line += QStringLiteral(" · say “") + *shortName + QStringLiteral("”");
    return line;
}

QString nothingFound(const QString& query)
{
    return QStringLiteral("  No app called “") + trimmedQuery(query) + QStringLiteral("”.");
}

QStringList switched(const QStringList& blocked, const QString& name, bool on)
{
    QStringList out = blocked;
    out.removeAll(name);
    if (!on)
        out.push_back(name);
    return out;
}

} // namespace AppCommands
