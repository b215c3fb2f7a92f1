// Settings pages on the Linux desktop: the first settings program found on
// the PATH that has the page.
#include "platform/SettingsLinks.h"

#include "platform/Launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <vector>

namespace platform {

namespace {

struct Page {
    const char* suffix; // the end of the address that names the page
    std::vector<QStringList> programs;
};

const std::vector<Page>& pages()
{
    static const std::vector<Page> table = {
        {"Privacy_Microphone",
         {{"gnome-control-center", "sound"}, {"pavucontrol", "--tab=4"}, {"pavucontrol-qt", "--tab=4"}}},
        {"Privacy_Accessibility",
         {{"gnome-control-center", "universal-access"}, {"systemsettings", "kcm_access"}}},
        // Updates of the system come from its software centre.
        {"software-updates",
         {{"gnome-software", "--mode=updates"}, {"plasma-discover", "--mode", "update"}, {"update-manager"}}},
    };
    return table;
}

bool isWeb(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

// The programs that show the address's page, in order of preference.
const std::vector<QStringList>* programsFor(const QString& address)
{
    for (const Page& page : pages())
        if (address.endsWith(QLatin1String(page.suffix)))
            return &page.programs;
    return nullptr;
}

} // namespace

bool canOpenLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    if (!url.isValid() || (!web && scheme != QLatin1String("mailto")))
        return false;
    if (defaultAppFor(QStringLiteral("x-scheme-handler/") + scheme))
        return true;
    if (!web)
        return false;
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    // What xdg-open and Qt fall back on when no handler is set.
    for (const char* browser : {"x-www-browser", "firefox", "firefox-esr", "chromium", "chromium-browser",
                                "google-chrome", "epiphany", "konqueror", "falkon"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty())
            return true;
    return false;
}

bool openLink(const QUrl& url)
{
    return canOpenLink(url) && QDesktopServices::openUrl(url);
}

bool openSettingsPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (isWeb(url) || url.scheme() == QLatin1String("mailto"))
        return openLink(url);
    if (const auto* programs = programsFor(address)) {
        for (const QStringList& argv : *programs) {
            const QString program = QStandardPaths::findExecutable(argv.first());
            if (!program.isEmpty() && QProcess::startDetached(program, argv.mid(1)))
                return true;
        }
    }
    return false;
}

bool hasSettingsPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (isWeb(url))
        return true;
    if (const auto* programs = programsFor(address))
        for (const QStringList& argv : *programs)
            if (!QStandardPaths::findExecutable(argv.first()).isEmpty())
                return true;
    return false;
}

} // namespace platform
