// The choice panel in a process of its own, so a test can reach it over the
// accessibility bus as a screen reader would, and a person can look at it
// under Xvfb.
// Usage: pellix-choices; prints "ready" once the panel is up, then one line
// per answer: "pick <index>", "type <words>" or "cancel".
#include "actions/ChoicePanel.h"
#include "presentation/Screens.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const auto screens = Screens::all();
    if (screens.empty())
        return 2;
    ChoicePanel panel;
    panel.onPick = [](int index) { say(QStringLiteral("pick %1").arg(index)); };
    panel.onType = [](const QString& words) { say(QStringLiteral("type ") + words); };
    panel.onCancel = [] { say(QStringLiteral("cancel")); };
    panel.show({{QStringLiteral("Open Notes."), QStringLiteral("“Open Notes”"), QStringLiteral("Pellix, open notes")},
                {QStringLiteral("Scratch that"), QStringLiteral("“Scratch that”"), QStringLiteral("Pellix, scratch that")}},
               QStringLiteral("open nodes"), {600, 400, 80, 80}, screens.front().visible, false);
    QTimer::singleShot(300, [] { say(QStringLiteral("ready")); });
    return app.exec();
}
