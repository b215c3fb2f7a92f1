#include "foundation/Analytics.h"

#include "foundation/Meter.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/Scheduler.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <mutex>

namespace Analytics {

namespace {

std::mutex g_lock;
std::optional<Counts> g_cached;
QDateTime g_lastSince;

QString statsFile()
{
    return Paths::support() + QStringLiteral("/stats.json");
}

// A new counting period starts now. The file keeps whole seconds, so the
// start is whole seconds too (the report compares it after a restart), and
// every new period starts later than the one before, so the report notices
// each clear.
QDateTime freshSince()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const qint64 secs = platform::Scheduler::shared().now().toSecsSinceEpoch();
    QDateTime since = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    if (g_lastSince.isValid() && since <= g_lastSince)
        since = g_lastSince.addSecs(1);
    g_lastSince = since;
    return since;
}

Counts emptyCounts()
{
    Counts c;
    c.since = freshSince();
    return c;
}

// The counters, under the lock: the cache, else the file, else a new
// period. A file that is there but cannot be read or decoded is kept beside
// itself (the next recording replaces it) and logged.
Counts& cachedCounts()
{
    if (!g_cached) {
        const QString file = statsFile();
        std::optional<Counts> read;
        if (QFileInfo::exists(file)) {
            const auto bytes = platform::files::readAll(file);
            read = bytes ? decode(*bytes) : std::nullopt;
            if (!read) {
                QString made;
                platform::files::keptAside(file, platform::Scheduler::shared().now(), true, &made);
                platform::systemLog(QStringLiteral("Pellix: stats.json unreadable, counting from zero")
                                    + (made.isEmpty() ? QString() : QStringLiteral("; it is kept beside it as ")
                                                                        + QFileInfo(made).fileName()));
            }
        }
        g_cached = read ? *read : emptyCounts();
    }
    return *g_cached;
}

void change(const std::function<void(Counts&)>& apply)
{
    std::lock_guard lock(g_lock);
    Counts& c = cachedCounts();
    apply(c);
    platform::files::writeAtomically(statsFile(), encode(c));
}

} // namespace

QString key(Feature feature)
{
    switch (feature) {
    case Feature::apiCall:
        return QStringLiteral("apiCall");
    case Feature::modelSwitch:
        return QStringLiteral("modelSwitch");
    case Feature::correction:
        return QStringLiteral("correction");
    case Feature::continuousSession:
        return QStringLiteral("continuousSession");
    case Feature::vocabularyEdit:
        return QStringLiteral("vocabularyEdit");
    }
    return {};
}

const QSet<QString>& allowSet()
{
    // Lower case: WM_CLASS names come in either case.
    static const QSet<QString> set = {
        // mail, notes, office
        "thunderbird", "org.mozilla.thunderbird", "net.thunderbird.thunderbird", "thunderbird-esr",
        "org.gnome.evolution", "evolution", "org.gnome.gnote", "gnote", "org.gnome.notes", "joplin",
        "net.cozic.joplin_desktop", "libreoffice-writer", "org.libreoffice.libreoffice.writer",
        "libreoffice-calc", "org.libreoffice.libreoffice.calc", "libreoffice-impress",
        "org.libreoffice.libreoffice.impress", "onlyoffice-desktopeditors", "org.onlyoffice.desktopeditors",
        "abiword", "org.gnome.calendar", "org.gnome.todo",
        // browsers
        "firefox", "firefox-esr", "org.mozilla.firefox", "google-chrome", "com.google.chrome", "chromium",
        "chromium-browser", "org.chromium.chromium", "microsoft-edge", "com.microsoft.edge", "brave-browser",
        "com.brave.browser", "vivaldi-stable", "opera", "org.gnome.epiphany", "epiphany", "librewolf",
        "io.gitlab.librewolf-community",
        // editors
        "org.gnome.texteditor", "org.gnome.gedit", "gedit", "org.kde.kate", "kate", "org.kde.kwrite", "kwrite",
        "org.xfce.mousepad", "mousepad", "featherpad", "pluma", "xed", "code", "com.visualstudio.code",
        "code-oss", "codium", "com.vscodium.codium", "vscodium", "cursor", "zed", "dev.zed.zed", "sublime_text",
        "com.sublimetext.three", "jetbrains-idea", "jetbrains-idea-ce", "jetbrains-pycharm",
        "jetbrains-pycharm-ce", "jetbrains-webstorm", "emacs", "gvim", "obsidian", "md.obsidian.obsidian",
        "typora", "io.typora.typora",
        // terminals
        "org.gnome.terminal", "gnome-terminal", "gnome-terminal-server", "org.gnome.console", "kgx",
        "org.kde.konsole", "konsole", "xfce4-terminal", "xterm", "uxterm", "tilix", "com.gexperts.tilix",
        "kitty", "alacritty", "org.alacritty.alacritty", "terminator", "lxterminal", "qterminal", "foot",
        "wezterm", "org.wezfurlong.wezterm", "mate-terminal",
        // chat and meetings
        "slack", "com.slack.slack", "discord", "com.discordapp.discord", "zoom", "us.zoom.zoom",
        "teams-for-linux", "signal-desktop", "org.signal.signal", "telegram-desktop", "org.telegram.desktop",
        "element-desktop", "im.riot.riot",
        // other tools
        "github-desktop", "io.github.shiftey.desktop", "spotify", "com.spotify.client", "gimp", "org.gimp.gimp",
        "inkscape", "org.inkscape.inkscape",
    };
    return set;
}

QString appKey(const std::optional<QString>& appId)
{
    if (appId) {
        QString id = appId->toLower();
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (allowSet().contains(id))
            return id;
    }
    return QStringLiteral("other");
}

QByteArray encode(const Counts& c)
{
    QJsonObject o;
    o.insert(QStringLiteral("dictations"), QJsonValue(c.dictations));
    o.insert(QStringLiteral("words"), QJsonValue(c.words));
    o.insert(QStringLiteral("seconds"), c.seconds);
    o.insert(QStringLiteral("features"), Meter::bucketsJson(c.features));
    o.insert(QStringLiteral("apps"), Meter::bucketsJson(c.apps));
    o.insert(QStringLiteral("since"), platform::files::isoSeconds(c.since));
    return platform::files::prettyJson(o);
}

std::optional<Counts> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    platform::files::JsonReader reader(doc.object());
    Counts c;
    c.dictations = reader.integer(QStringLiteral("dictations"), 0);
    c.words = reader.integer(QStringLiteral("words"), 0);
    c.seconds = reader.number(QStringLiteral("seconds"), 0);
    const auto features = Meter::bucketsFrom(reader, QStringLiteral("features"));
    const auto apps = Meter::bucketsFrom(reader, QStringLiteral("apps"));
    const auto since = reader.optionalString(QStringLiteral("since"));
    if (!reader.ok() || !features || !apps)
        return std::nullopt;
    c.features = *features;
    c.apps = *apps;
    if (since) {
        const auto date = platform::files::parseIsoSeconds(*since);
        if (!date)
            return std::nullopt;
        c.since = *date;
    } else {
        c.since = freshSince();
    }
    return c;
}

Counts counts()
{
    std::lock_guard lock(g_lock);
    return cachedCounts();
}

void recordFeature(Feature feature)
{
    change([&](Counts& c) { c.features[key(feature)] = Meter::sum(c.features.value(key(feature)), 1); });
}

void recordSessionStart(const std::optional<QString>& appId)
{
    change([&](Counts& c) {
        c.dictations = Meter::sum(c.dictations, 1);
        c.apps[appKey(appId)] = Meter::sum(c.apps.value(appKey(appId)), 1);
    });
}

void recordDictation(qint64 words, double seconds, const std::optional<QString>& appId)
{
    change([&](Counts& c) {
        c.dictations = Meter::sum(c.dictations, 1);
        c.words = Meter::sum(c.words, words);
        c.seconds += seconds > 0 ? seconds : 0;
        c.apps[appKey(appId)] = Meter::sum(c.apps.value(appKey(appId)), 1);
    });
}

void recordWords(qint64 words, double seconds)
{
    if (words == 0 && !(seconds > 0))
        return;
    change([&](Counts& c) {
        c.words = Meter::sum(c.words, words);
        c.seconds += seconds > 0 ? seconds : 0;
    });
}

void clear()
{
    // Under the lock, so a count made right after the clear is not removed
    // with the old file.
    std::lock_guard lock(g_lock);
    g_cached = emptyCounts();
    QFile::remove(statsFile());
}

void resetForTesting()
{
    std::lock_guard lock(g_lock);
    g_cached.reset();
    g_lastSince = QDateTime();
}

} // namespace Analytics
