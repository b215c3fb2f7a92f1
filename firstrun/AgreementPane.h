// AgreementPane: the block with which the user reads and agrees to the terms.
//
// A title and a line, the legal viewer, a line that switches between the
// terms and the privacy policy, the box "I am 18 or older and I agree to the
// Terms of Use" and a hint that stays until the end of the terms is reached.
// The user may agree exactly when the viewer reached the end and the box is
// ticked; the pane reports that after every change through onChange. The
// terms window and the first-run setup's terms step embed it.
#pragma once

#include "firstrun/LegalViewer.h"

#include <QWidget>

#include <functional>

class AgreeRow;
class QLabel;
class QHBoxLayout;

// The drawn check box of the row: takes focus, toggles on Space, speaks for the row.
class AgreeBox : public QWidget {
    Q_OBJECT
public:
    explicit AgreeBox(AgreeRow* owner);
    AgreeRow* owner;

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class AgreeRow : public QWidget {
    Q_OBJECT
public:
    explicit AgreeRow(bool on, QWidget* parent = nullptr);

    std::function<void(bool)> onChange = [](bool) {};
    bool isOn() const { return isOn_; }
    void setOn(bool on);
    void flip() { setOn(!isOn_); }
    AgreeBox* box;
    QWidget* tap;

private:
    bool isOn_;
};

class AgreementPane : public QWidget {
    Q_OBJECT
public:
    AgreementPane(const QString& title, const QString& line, bool agreed, int viewerHeight,
                  QWidget* parent = nullptr);

    LegalViewer* viewer;
    AgreeRow* agree;
    QLabel* hint;
    QWidget* privacyLine;
    std::function<void(bool)> onChange = [](bool) {};

    // The end of the terms was reached and the box is ticked.
    bool mayAgree() const { return viewer->reachedEnd && agree->isOn(); }
    void showPrivacy() { viewer->show(Agreement::Kind::privacy); }
    void showTerms() { viewer->show(Agreement::Kind::terms); }

private:
    void refresh();
    void redrawPrivacy();
    QHBoxLayout* privacyLayout_;
};
