#include "settings_window/AppCommands.h"

#include "stats/WordStats.h"

#include <QCollator>

#include <algorithm>
#include <functional>

namespace AppCommands {

namespace {

// Names the voice actions read as something else ("open notes" opens the notes).
bool readAsAnotherAction(const QString& name)
{
    static const QStringList taken{QStringLiteral("notes"), QStringLiteral("reminders"), QStringLiteral("journal"),
                                   QStringLiteral("my journal")};
    return taken.contains(name.toLower());
}

} // namespace

Examples examples(const QList<AppCatalog::App>& installed)
{
    QList<AppCatalog::App> apps;
    for (const AppCatalog::App& app : installed)
        if (!readAsAnotherAction(app.name))
            apps << app;
    Examples out;
    struct Role {
        QString* name;
        QStringList kinds; // desktop entry categories, the likeliest first
        QString fallback;  // only when nothing at all is installed
    };
    const Role roles[] = {
        {&out.open, {QStringLiteral("Calculator"), QStringLiteral("TextEditor"), QStringLiteral("Utility")},
         QStringLiteral("Calculator")},
        {&out.switchTo, {QStringLiteral("WebBrowser")}, QStringLiteral("Firefox")},
        {&out.hide, {QStringLiteral("InstantMessaging"), QStringLiteral("Chat"), QStringLiteral("Email")},
         QStringLiteral("Slack")},
        {&out.quit, {QStringLiteral("Player"), QStringLiteral("Audio"), QStringLiteral("Video")},
         QStringLiteral("Rhythmbox")},
    };
    QStringList used;
    // A sample names an app as a person would say it: short names without
    // a qualifier in brackets first ("ImageMagick (display Q16)" would be cut).
    const auto sayable = [](const QString& name) {
        return name.size() <= 18 && !name.contains(QLatin1Char('(')) && !name.contains(QLatin1Char('['));
    };
    const auto pick = [&](const std::function<bool(const AppCatalog::App&)>& fits) -> const AppCatalog::App* {
        for (bool shortOnly : {true, false})
            for (const AppCatalog::App& app : apps)
                if (!used.contains(app.name) && fits(app) && (!shortOnly || sayable(app.name)))
                    return &app;
        return nullptr;
    };
    // First an app of the role's kind, then any app not named yet, then any app.
    for (const Role& role : roles)
        for (const QString& kind : role.kinds)
            if (const AppCatalog::App* app = pick([&](const AppCatalog::App& a) { return a.categories.contains(kind); })) {
                *role.name = app->name;
                used << app->name;
                break;
            }
    qsizetype next = 0;
    for (const Role& role : roles) {
        if (!role.name->isEmpty())
            continue;
        if (const AppCatalog::App* app = pick([](const AppCatalog::App&) { return true; })) {
            *role.name = app->name;
            used << app->name;
        } else {
            *role.name = apps.isEmpty() ? role.fallback : apps[next++ % apps.size()].name;
        }
    }
    return out;
}

QList<Cell> grid(const Examples& names)
{
    auto said = [](const QString& words) { return QStringLiteral("“Pellix, ") + words + QStringLiteral("”"); };
    return {
        {QStringLiteral("Open"), said(QStringLiteral("open ") + names.open)},
        {QStringLiteral("Switch to"), said(QStringLiteral("switch to ") + names.switchTo)},
        {QStringLiteral("Hide"), said(QStringLiteral("hide ") + names.hide)},
        {QStringLiteral("Quit"), said(QStringLiteral("quit ") + names.quit)},
        {QStringLiteral("Minimise window"), said(QStringLiteral("minimise this window"))},
        {QStringLiteral("Close window"), said(QStringLiteral("close this window"))},
    };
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
