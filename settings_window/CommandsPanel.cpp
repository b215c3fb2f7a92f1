#include "settings_window/CommandsPanel.h"

#include "foundation/Permissions.h"

void CommandsPanel::show(const Content& content, std::function<void()> openSettings)
{
    // The floating panel itself is drawn by a later part of the program;
    // until then the reference is written to the diagnostic log.
    (void)openSettings;
    QString text = QStringLiteral("command reference: ") + content.wake.value_or(QString());
    for (const Group& group : content.groups)
        text += QStringLiteral(" | ") + group.title + QStringLiteral(" (") + QString::number(group.lines.size())
                + QStringLiteral(")");
    Permissions::log(text);
}
