#include "commands/FormatSupport.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <utility>

namespace FormatSupport {

using VoiceCommands::Style;

namespace {

struct Method {
    bool markdown = false;
    QSet<Style> keys;                                   // styles whose shortcut works
    QHash<Style, std::pair<QString, QString>> markers;  // style → (open, close)
};

struct Row {
    QString bundleId;
    QStringList desktopIds;  // .desktop ids and WM_CLASS names of the same app here
    Method method;
};

const QList<Row>& rows()
{
    static const QList<Row> table = [] {
        const Method all{false, {Style::bold, Style::italic, Style::underline}, {}};
        const Method noUnderline{false, {Style::bold, Style::italic}, {}};
        const Method markdown{true, {}, {{Style::bold, {"**", "**"}}, {Style::italic, {"*", "*"}}}};
        Method discord = markdown;
        discord.markers.insert(Style::underline, {"__", "__"});
        const Method whatsapp{true, {}, {{Style::bold, {"*", "*"}}, {Style::italic, {"_", "_"}}}};
        // LibreOffice and OnlyOffice stand in for Pages, Word, Keynote and
        // PowerPoint here; Thunderbird and Evolution for Mail and Outlook.
        const QStringList writer = {"libreoffice-writer", "org.libreoffice.LibreOffice.writer", "abiword",
                                    "com.abisource.AbiWord", "onlyoffice-desktopeditors",
                                    "org.onlyoffice.desktopeditors", "DesktopEditors"};
        const QStringList impress = {"libreoffice-impress", "org.libreoffice.LibreOffice.impress"};
        const QStringList thunderbird = {"thunderbird", "org.mozilla.Thunderbird", "net.thunderbird.Thunderbird",
                                         "thunderbird-esr"};
        const QStringList evolution = {"org.gnome.Evolution", "evolution"};
        return QList<Row>{
            {"com.apple.Notes", {}, all},
            {"com.apple.TextEdit", {}, all},
            {"com.apple.mail", thunderbird, all},
            {"com.apple.iWork.Pages", writer, all},
            {"com.apple.iWork.Keynote", impress, all},
            {"com.microsoft.Word", {}, all},
            {"com.microsoft.Outlook", evolution, all},
            {"com.microsoft.Powerpoint", {}, all},
            {"com.microsoft.teams2", {"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux"}, all},
            {"notion.id", {}, all},
            {"net.shinyfrog.bear", {}, all},
            {"com.evernote.Evernote", {}, all},
            {"com.lukilabs.lukiapp", {}, all},
            {"abnerworks.Typora", {"typora", "io.typora.Typora"}, all},
            {"com.tinyspeck.slackmacgap", {"slack", "com.slack.Slack"}, all},
            {"com.todesktop.230313mzl4w4u92", {"cursor"}, noUnderline},
            {"com.microsoft.VSCode", {"code", "com.visualstudio.code", "code-oss", "codium", "com.vscodium.codium", "VSCodium"}, markdown},
            {"com.microsoft.VSCodeInsiders", {"code-insiders", "Code - Insiders"}, markdown},
            {"dev.zed.Zed", {"zed", "dev.zed.Zed-Preview"}, markdown},
            {"md.obsidian", {"obsidian", "md.obsidian.Obsidian"}, markdown},
            {"pro.writer.mac", {}, markdown},
            {"com.hnc.Discord", {"discord", "com.discordapp.Discord"}, discord},
            {"net.whatsapp.WhatsApp", {}, whatsapp},
            // Rich-text notes without a Mac row: Gnote has no underline.
            {{}, {"org.gnome.Gnote", "gnote"}, noUnderline},
        };
    }();
    return table;
}

const QHash<QString, Method>& byId()
{
    static const QHash<QString, Method> index = [] {
        QHash<QString, Method> h;
        for (const Row& row : rows()) {
            if (!row.bundleId.isEmpty())
                h.insert(row.bundleId, row.method);
            // WM_CLASS names come in either case ("thunderbird", "Thunderbird").
            for (const QString& id : row.desktopIds)
                h.insert(id.toLower(), row.method);
        }
        return h;
    }();
    return index;
}

} // namespace

How how(Style style, const std::optional<QString>& appId)
{
    if (!appId)
        return How::unavailable();
    QString id = *appId;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    auto found = byId().constFind(id);
    if (found == byId().constEnd())
        found = byId().constFind(id.toLower());
    if (found == byId().constEnd())
        return How::unavailable();
    const Method& m = *found;
    if (!m.markdown)
        return m.keys.contains(style) ? How::shortcut() : How::unavailable();
    const auto marker = m.markers.constFind(style);
    return marker == m.markers.constEnd() ? How::unavailable() : How::markers(marker->first, marker->second);
}

} // namespace FormatSupport
