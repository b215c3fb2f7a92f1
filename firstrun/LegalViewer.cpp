#include "firstrun/LegalViewer.h"

#include "foundation/MakerSite.h"
#include "presentation/Brand.h"
#include "presentation/kit/Dialogs.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QVBoxLayout>

namespace {

constexpr qreal kInsetAcross = 18;
constexpr qreal kInsetDown = 16;
constexpr int kEndSlack = 12;

QString documentName(Agreement::Kind kind)
{
    return kind == Agreement::Kind::terms ? QStringLiteral("Terms of Use") : QStringLiteral("Privacy Policy");
}

QString pagePath(Agreement::Kind kind)
{
    return kind == Agreement::Kind::terms ? QStringLiteral("/terms") : QStringLiteral("/privacy");
}

// The sentence shown in place of a document this copy lacks.
QTextDocument* missing(Agreement::Kind kind, QObject* parent)
{
    auto* doc = new QTextDocument(parent);
    doc->setDocumentMargin(0);
    QFont body = doc->defaultFont();
    body.setPixelSize(13);
    QTextCharFormat plain;
    plain.setFont(body);
    plain.setForeground(Brand::ink());
    QTextCharFormat link = plain;
    const QUrl page = MakerSite::page(pagePath(kind));
    link.setAnchor(true);
    link.setAnchorHref(page.toString());
    link.setForeground(Brand::accent());
    link.setFontUnderline(true);
    QTextCursor cursor(doc);
    cursor.insertText(QStringLiteral("This copy of Pellix is missing its ") + documentName(kind)
                          + QStringLiteral(". Read it at "),
                      plain);
    cursor.insertText(page.toString(), link);
    cursor.insertText(QStringLiteral("."), plain);
    return doc;
}

} // namespace

LegalViewer::LegalViewer(QWidget* parent)
    : QWidget(parent)
    , openExternally([](const QUrl& url) { return Kit::Opener::shared().openUrl(url); })
    , text_(new QTextBrowser(this))
    , note_(new BrandLabel(QString(), Brand::Role::accent, Kit::systemFont(12.5), BrandLabel::Lines::wrap))
{
    text_->setReadOnly(true);
    text_->setOpenLinks(false);
    text_->setOpenExternalLinks(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                   | Qt::LinksAccessibleByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBar(new BrandScroller);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->viewport()->setAutoFillBackground(false);
    text_->setAttribute(Qt::WA_TranslucentBackground);
    text_->viewport()->setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);  // the border stays visible
    layout->setSpacing(0);
    layout->addWidget(text_, 1);
    // Inside the border, under the text: selectable, so the address can be copied.
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    note_->setContentsMargins(int(kInsetAcross), 8, int(kInsetAcross), 10);
    note_->hide();
    layout->addWidget(note_);

    connect(text_, &QTextBrowser::anchorClicked, this, &LegalViewer::linkClicked);
    // Tab moves from link to link: each one comes into view with the text's
    // own inset around it, so the last line never sits against the border.
    // After the view's own scrolling, which stops at the link's edge.
    // Moving between links by keyboard changes the selection without always
    // saying so: the key itself is watched too.
    text_->installEventFilter(this);
    const auto later = [this] { QTimer::singleShot(0, this, &LegalViewer::keepCursorClear); };
    connect(text_, &QTextBrowser::cursorPositionChanged, this, later);
    connect(text_, &QTextBrowser::selectionChanged, this, later);
    connect(text_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, later);
    connect(text_->verticalScrollBar(), &QScrollBar::valueChanged, this, &LegalViewer::checkEnd);
    connect(text_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &LegalViewer::checkEnd);
    restyle();
    show(Agreement::Kind::terms);
    rendered_ = true;
}

void LegalViewer::show(Agreement::Kind kind)
{
    showing = kind;
    note_->hide();
    render();
    text_->verticalScrollBar()->setValue(0);
    updateGeometry();
    checkEnd();
    onShow(kind);
}

void LegalViewer::render()
{
    QTextDocument* doc = nullptr;
    if (const auto loaded = Agreement::load(showing)) {
        doc = Agreement::rendered(loaded->doc, text_);
        text_->setAccessibleName(loaded->doc.title);
    } else {
        doc = missing(showing, text_);
    }
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(kInsetAcross);
    frame.setRightMargin(kInsetAcross);
    frame.setTopMargin(kInsetDown);
    frame.setBottomMargin(kInsetDown);
    doc->rootFrame()->setFrameFormat(frame);
    // The text view deletes its own first document itself; ours go when replaced.
    QTextDocument* old = text_->document();
    const bool ours = old && old->parent() == text_;
    text_->setDocument(doc);
    if (ours)
        old->deleteLater();
}

void LegalViewer::linkClicked(const QUrl& url)
{
    if (!url.isValid())
        return;
    const QUrl site(MakerSite::address());
    if (!url.host().isEmpty() && url.host().compare(site.host(), Qt::CaseInsensitive) == 0) {
        if (url.path() == QLatin1String("/privacy"))
            return show(Agreement::Kind::privacy);
        if (url.path() == QLatin1String("/terms"))
            return show(Agreement::Kind::terms);
    }
    // Only the web and mail leave the program; a file:, javascript: or
    // program-launching scheme in a document is never followed.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return;
    if (openExternally(url)) {
        note_->hide();
        return;
    }
    note_->setText(unopened(url));
    note_->setAccessibleName(note_->text());
    note_->show();
}

QString LegalViewer::unopened(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("No mail program opened here. Write to ") + url.path()
               + QStringLiteral(" from any mail program.");
    return QStringLiteral("No web browser opened here. The address is ") + url.toString()
           + QStringLiteral(": open it in a browser on any device.");
}

bool LegalViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == text_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn)) {
        const bool tab = event->type() == QEvent::FocusIn
                         || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab
                         || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab;
        if (tab)
            QTimer::singleShot(0, this, &LegalViewer::keepCursorClear);
    }
    return QWidget::eventFilter(watched, event);
}

void LegalViewer::keepCursorClear()
{
    const QTextCursor cursor = text_->textCursor();
    if (!cursor.hasSelection())
        return;
    QTextCursor start(text_->document());
    start.setPosition(cursor.selectionStart());
    QTextCursor end(text_->document());
    end.setPosition(cursor.selectionEnd());
    const QRect link = text_->cursorRect(start).united(text_->cursorRect(end));
    QScrollBar* bar = text_->verticalScrollBar();
    const int inset = int(kInsetDown);
    const int below = link.bottom() + inset - text_->viewport()->height();
    if (below > 0)
        bar->setValue(bar->value() + below);
    else if (link.top() < inset)
        bar->setValue(bar->value() - (inset - link.top()));
}

void LegalViewer::checkEnd()
{
    if (showing != Agreement::Kind::terms || reachedEnd)
        return;
    // Only what is on screen counts: before the first layout nothing is measured.
    if (!isVisible() || text_->document()->isEmpty() || text_->viewport()->height() <= 0
        || text_->viewport()->width() <= 0)
        return;
    const qreal height = text_->document()->size().height();
    const qreal bottom = text_->verticalScrollBar()->value() + text_->viewport()->height();
    if (bottom < height - kEndSlack)
        return;
    reachedEnd = true;
    onReachedEnd();
}

void LegalViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, Brand::panel());
    p.setPen(QPen(Brand::line(), 1));
    p.drawPath(path);
}

void LegalViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    checkEnd();
}

void LegalViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    checkEnd();
}

void LegalViewer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void LegalViewer::restyle()
{
    // The palette's link colour for anything the text view draws itself.
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Link, Brand::accent());
    palette.setColor(QPalette::Text, Brand::ink());
    palette.setColor(QPalette::Base, Qt::transparent);
    text_->setPalette(palette);
    // The text's colours are taken when it is rendered: render it again.
    if (rendered_) {
        const int at = text_->verticalScrollBar()->value();
        render();
        text_->verticalScrollBar()->setValue(at);
    }
    update();
}
