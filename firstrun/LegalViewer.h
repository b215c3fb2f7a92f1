// LegalViewer: the bordered, scrolling, read-only view of one legal document.
//
// Shows the terms at creation. A link to the maker's site with the path
// "/terms" or "/privacy" switches the document in place; other http, https
// and mailto links open in the user's browser or mail program; links of any
// other scheme are ignored. Reports once when the reader has reached the end
// of the terms (the privacy policy never counts).
#pragma once

#include "firstrun/Agreement.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class BrandLabel;
class QTextBrowser;

class LegalViewer : public QWidget {
    Q_OBJECT
public:
    explicit LegalViewer(QWidget* parent = nullptr);

    void show(Agreement::Kind kind);
    using QWidget::show;

    Agreement::Kind showing = Agreement::Kind::terms;
    bool reachedEnd = false;
    std::function<void()> onReachedEnd = [] {};
    std::function<void(Agreement::Kind)> onShow = [](Agreement::Kind) {};
    // Opens a link outside the program, false when nothing did; the
    // desktop's handler unless replaced (tests). A link nothing opens is
    // written out under the text, to be taken elsewhere.
    std::function<bool(const QUrl&)> openExternally;
    // What the viewer says of a link nothing here could open.
    static QString unopened(const QUrl& url);
    BrandLabel* linkNote() const { return note_; }

    QTextBrowser* text() const { return text_; }

    // Handles a clicked link: switches documents, opens it outside, or ignores it.
    void linkClicked(const QUrl& url);
    // The end check, run after every layout and scroll.
    void checkEnd();
    // Scrolls the link the cursor is on into view with the text's inset
    // around it.
    void keepCursorClear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void restyle();
    QTextBrowser* text_;
    BrandLabel* note_;
    bool rendered_ = false;
};
