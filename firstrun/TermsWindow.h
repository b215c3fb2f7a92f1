// TermsWindow: asks the user to agree to the terms again (first agreement
// outside the first-run setup, or changed terms).
//
// The agreement pane above a footer with "Quit Pellix" and "I agree". The
// window has no close button; it ends when the user agrees (onAgree gives
// true: the agreement was recorded) or quits the program.
#pragma once

#include "firstrun/AgreementPane.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

class TermsWindow : public QWidget {
    Q_OBJECT
public:
    // changed: an earlier version of the terms was agreed to. onAgree records
    // the agreement and says whether that worked; the window stays open when not.
    TermsWindow(bool changed, std::function<bool()> onAgree, QWidget* parent = nullptr);

    AgreementPane* pane;
    QAbstractButton* agreeButton;
    QAbstractButton* quitButton;
    std::function<bool()> onAgree;
    // Ends the program; the application's quit unless replaced (tests).
    std::function<void()> quit;

    void agreeNow();
    void quitApp() { quit(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool closing_ = false;
};
