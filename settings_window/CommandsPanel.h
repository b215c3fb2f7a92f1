// CommandsPanel: the floating "What can I say?" reference. Its content is
// built by the application object from the settings of the moment; the panel
// only draws it, in three balanced columns.
//
// On this desktop the panel is a frameless tool window that floats above
// other programs' windows on every workspace and never takes the keyboard
// (it is shown without activation and refuses focus). While it is up, an
// XInput2 monitor on the root window (platform/InputMonitor.h, watching
// Escape only, and left and right button presses outside our windows)
// closes it on Escape or a click in another program; the monitor stops when
// the panel goes. At most one panel is up: showing one dismisses the last.
//
// Main thread only.
#pragma once

#include "platform/InputMonitor.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CommandsPanel : public QWidget {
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
    // The panel on screen, if any.
    static CommandsPanel* current();

    // Goes away: stops the monitor and hides; harmless twice.
    void dismiss();
    void closeNow() { dismiss(); }
    void editCommands();

    // Layout rules (pure).
    // 2 for the title, 2 a line, 1 more for a note longer than 34 characters.
    static int weight(const Group& group);
    // The groups' indices for each of the three columns, in order.
    static QList<QList<int>> columns(const QList<Group>& groups);
    // Top-left corner (Qt coordinates) that centres a panel of this size in a
    // screen's visible area, raised by 8 % of its height.
    static QPoint place(const QSize& size, const QRect& visible);

    // The desktop watch (the X11 monitor unless a test installs a maker).
    using MonitorMaker = std::function<std::unique_ptr<platform::InputMonitor>()>;
    static void setMonitorMaker(MonitorMaker maker);

    // What tests read: the columns' views and the footer buttons.
    QList<QWidget*> columnViews;
    QPointer<QWidget> editButton;
    QPointer<QWidget> closeButton;
    bool monitoring() const { return watching_; }

    ~CommandsPanel() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CommandsPanel(const Content& content, std::function<void()> openSettings);
    void watch();

    std::function<void()> openSettings_;
    std::unique_ptr<platform::InputMonitor> monitor_;
    bool watching_ = false;
};
