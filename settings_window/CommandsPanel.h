// CommandsPanel: the floating "What can I say?" reference. Its content is
// built by the application object from the settings of the moment; the panel
// only draws it.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CommandsPanel {
public:
    struct Line {
        QString phrase;  // what to say
        QString note;    // a short explanation, may be empty
        bool operator==(const Line&) const = default;
    };
    struct Group {
        QString title;
        QList<Line> lines;
        bool operator==(const Group&) const = default;
    };
    struct Content {
        std::optional<QString> wake;     // the wake word shown in the opening sentence
        QString ruleLine;                // the rest of that sentence after the quoted wake word
        QList<Group> groups;             // display order, never an empty one
        std::optional<QString> literally;
        bool operator==(const Content&) const = default;
    };

    // Shows the content in a floating panel; its edit link calls openSettings.
    static void show(const Content& content, std::function<void()> openSettings);
};
