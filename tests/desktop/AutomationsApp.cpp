// The settings window in a process of its own, so a test can read it over
// the accessibility bus as any screen reader would, and a person can look at
// a panel under Xvfb.
// Usage: pellix-automations <token> [automations|apps|general|polished|reference] [light|dark] [bottom];
// prints "ready" once the window is up.
#include "presentation/Brand.h"
#include "settings_window/CommandsPanel.h"
#include "settings_window/SettingsWindow.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString panel = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("automations");
    if (argc > 3)
        Brand::apply(QString::fromUtf8(argv[3]) == QLatin1String("dark") ? Brand::Mode::dark : Brand::Mode::light);
    Settings settings = Settings::fallback();
    settings.api.token = QString::fromUtf8(argv[1]);
    settings.actions.blockedApps = {QStringLiteral("Firefox")};
    SettingsWindow window(settings, [](const Settings&) {}, [] {}, [] {}, [] {});
    window.resize(780, 900);
    if (panel == QLatin1String("apps")) {
        window.voiceTab = SettingsWindow::VoiceTab::apps;
        window.show(SettingsWindow::Panel::commands);
    } else if (panel == QLatin1String("general")) {
        window.show(SettingsWindow::Panel::general);
    } else if (panel == QLatin1String("polished")) {
        window.show(SettingsWindow::Panel::polished);
    } else {
        window.show(SettingsWindow::Panel::automations);
    }
    window.showWindow();
    if (panel == QLatin1String("reference")) {
        CommandsPanel::show({QStringLiteral("Pellix"),
                             QStringLiteral(", then any line below. Say it naturally: “Pellix, can you scratch that "
                                            "please” works too."),
                             {{QStringLiteral("Editing"),
                               {{QStringLiteral("Scratch that"), QStringLiteral("Removes what you just said")},
                                {QStringLiteral("Undo"), {}},
                                {QStringLiteral("Select last sentence"), {}}}},
                              {QStringLiteral("Layout"),
                               {{QStringLiteral("New line"), {}}, {QStringLiteral("New paragraph"), {}}}},
                              {QStringLiteral("Actions"),
                               {{QStringLiteral("Open Calculator"), QStringLiteral("Opens, hides or quits any app by its name")},
                                {QStringLiteral("Remind me to call Sam"), {}}}},
                              {QStringLiteral("Personal"), {{QStringLiteral("Sign off"), QStringLiteral("types “Best regards…”")}}}},
                             QStringLiteral("Say “literally” before a command to type it as words.")},
                            [] {});
    }
    if (argc > 4)
        QTimer::singleShot(200, &window, [&window] {
            window.scroll->verticalScrollBar()->setValue(window.scroll->verticalScrollBar()->maximum());
        });
    QTimer::singleShot(300, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
