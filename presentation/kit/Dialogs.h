// Dialogs: the outside effects a window of the kit asks for, behind seams so
// panels stay testable offscreen.
//
// Alerts asks a question with buttons: as a sheet (a window-modal message box
// that returns at once) over the window of the view it comes from, or, when
// that view is in no window, as an application-modal box that blocks until
// answered. Opener hands links and folders to the desktop (xdg-open through
// QDesktopServices). shared() gives the real one unless a test installed a
// fake (FakeDialogs.h); install(nullptr) restores it.
//
// Main thread only; `done` runs on the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace Kit {

struct Question {
    QString message;     // the question in bold
    QString informative; // the explanation under it
    QStringList buttons; // the first is the default one
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Calls done with the index of the button that ended the question, or -1
    // when it was closed any other way (Escape, the window's close button):
    // no button stands for Escape, so callers treat -1 as the safe answer.
    virtual void ask(const Question& question, QWidget* from, std::function<void(int)> done) = 0;

    static Alerts& shared();
    // Returns the one it replaces, for the caller to put back.
    static Alerts* install(Alerts* alerts);
};

class Opener {
public:
    virtual ~Opener() = default;
    // A web or mail link in the user's program for it; false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
    // A folder of this computer in the file manager.
    virtual bool openFolder(const QString& path) = 0;

    static Opener& shared();
    // Returns the one it replaces, for the caller to put back.
    static Opener* install(Opener* opener);
};

} // namespace Kit
