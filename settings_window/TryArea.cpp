#include "settings_window/TryArea.h"

#include "presentation/Brand.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QPointer<TryArea> TryArea::focused;
std::function<std::optional<QString>()> TryArea::takeWaiting = [] { return std::optional<QString>(); };
std::function<void()> TryArea::showCommands = [] {};
std::function<void(const VoiceActions::Action&)> TryArea::runAction = [](const VoiceActions::Action&) {};

// ---- Frame ------------------------------------------------------------------

TryFrame::TryFrame(QWidget* parent)
    : QWidget(parent)
{
}

void TryFrame::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 10, Brand::panel(), focused ? Brand::accent() : Brand::line());
}

// ---- PlaceholderTextView ----------------------------------------------------

PlaceholderTextView::PlaceholderTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(plainFont());
    document()->setDefaultFont(plainFont());
    document()->setDocumentMargin(0);
    setTabChangesFocus(false);
}

QFont PlaceholderTextView::plainFont()
{
    return Kit::systemFont(14);
}

void PlaceholderTextView::paintEvent(QPaintEvent* event)
{
    // The text and placeholder follow the look in force at each paint.
    bool changed = Kit::keepColour(this, QPalette::Text, Brand::ink());
    changed |= Kit::keepColour(this, QPalette::PlaceholderText, Brand::mute());
    changed |= Kit::keepColour(this, QPalette::Highlight, Brand::accentWash());
    changed |= Kit::keepColour(this, QPalette::HighlightedText, Brand::ink());
    if (changed)
        viewport()->update();
    QTextEdit::paintEvent(event);
}

bool PlaceholderTextView::keepsFocus(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

void PlaceholderTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    if (frameView) {
        frameView->focused = true;
        frameView->update();
    }
}

void PlaceholderTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (frameView && !keepsFocus(event->reason())) {
        frameView->focused = false;
        frameView->update();
    }
}

void PlaceholderTextView::wheelEvent(QWheelEvent* event)
{
    if (passesWheel && verticalScrollBar()->maximum() <= 1) {
        event->ignore();
        return;
    }
    QTextEdit::wheelEvent(event);
}

// ---- TryArea::Box -----------------------------------------------------------

TryArea::Box::Box(TryArea* area)
    : owner(area)
{
}

void TryArea::Box::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && owner) {
        owner->returnPressed(event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    PlaceholderTextView::keyPressEvent(event);
}

void TryArea::Box::focusInEvent(QFocusEvent* event)
{
    PlaceholderTextView::focusInEvent(event);
    TryArea::focused = owner;
}

void TryArea::Box::focusOutEvent(QFocusEvent* event)
{
    PlaceholderTextView::focusOutEvent(event);
    if (!keepsFocus(event->reason()) && TryArea::focused.data() == owner.data())
        TryArea::focused = nullptr;
}

// ---- TryArea ----------------------------------------------------------------

TryArea::TryArea(const QString& placeholder, int height, bool rich, Run action, QWidget* parent)
    : QWidget(parent)
    , run(std::move(action))
{
    box = new Box(this);
    box->setPlaceholder(placeholder);
    box->setAcceptRichText(rich);
    box->setUndoRedoEnabled(true);
    box->setInsets(13, 9);
    box->setAccessibleName(QStringLiteral("Try it"));
    box->setCurrentCharFormat(QTextCharFormat());

    frameView = new TryFrame;
    frameView->setFixedHeight(height);
    box->frameView = frameView;
    auto* inside = new QVBoxLayout(frameView);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->addWidget(box);

    verdict = Label::help(QString());
    verdict->setFont(Kit::systemFont(14));
    verdict->setRole(Brand::Role::accent);
    verdict->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verdict->hide();
    // The "Clear" link is made on first use; until then an empty slot keeps its place.
    clearSlot_ = new QWidget;
    auto* slotLayout = new QHBoxLayout(clearSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    clearSlot_->hide();

    lineRow_ = new QWidget;
    auto* lineLayout = new QVBoxLayout(lineRow_);
    lineLayout->setContentsMargins(2, 0, 0, 0);
    lineLayout->addWidget(new SideBySide(verdict, clearSlot_, QMargins(), 16));

    stack_ = new KitStack(0);
    stack_->add(frameView, 10);
    stack_->add(lineRow_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);

    QObject::connect(box, &QTextEdit::textChanged, this, [this] { textChanged(); });
    fitLine();
}

TryArea::~TryArea()
{
    if (focused.data() == this)
        focused = nullptr;
}

TextButton* TryArea::clear()
{
    if (!clear_) {
        clear_ = Buttons::quiet(QStringLiteral("Clear"), [this] { wipe(); });
        clearSlot_->layout()->addWidget(clear_);
    }
    return clear_;
}

QString TryArea::text() const
{
    return box->toPlainText();
}

TryArea::Range TryArea::selectedRange() const
{
    const QTextCursor cursor = box->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

bool TryArea::lineShown() const
{
    return !lineRow_->isHidden();
}

void TryArea::fitLine()
{
    const bool shown = !verdict->isHidden() || !clearSlot_->isHidden();
    lineRow_->setVisible(shown);
    stack_->setSpacingAfter(frameView, shown ? 10 : 0);
    updateGeometry();
}

void TryArea::say(const QString& message)
{
    verdict->setText(message);
    verdict->setVisible(!message.isEmpty());
    clear();
    clearSlot_->setVisible(!(message.isEmpty() && text().isEmpty()));
    fitLine();
}

void TryArea::textChanged()
{
    clear();
    clearSlot_->setVisible(!(text().isEmpty() && verdict->text().isEmpty()));
    fitLine();
    box->viewport()->update();
}

void TryArea::returnPressed(bool shift)
{
    if (shift) {
        box->textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    const QString trimmed = text().trimmed();
    if (!trimmed.isEmpty() && run)
        run(trimmed, this);
}

void TryArea::wipe()
{
    box->clear();
    box->setCurrentCharFormat(QTextCharFormat());
    box->viewport()->update();
    box->moveCursor(QTextCursor::End);
    box->ensureCursorVisible();
    say(QString());
    if (onClear)
        onClear();
    box->setFocus(Qt::OtherFocusReason);
}

void TryArea::apply(const QString& newText, std::optional<Range> select)
{
    const QString old = text();
    if (newText != old) {
        const TextOps::Change change = TextOps::minimalChange(old, newText);
        QTextCursor cursor(box->document());
        QTextCharFormat format;
        if (change.range.location > 0 && !old.isEmpty()) {
            // The format of the character just before the change.
            QTextCursor before(box->document());
            before.setPosition(std::min<int>(change.range.location, int(old.size())));
            format = before.charFormat();
        }
        cursor.beginEditBlock();
        cursor.setPosition(change.range.location);
        cursor.setPosition(change.range.location + change.range.length, QTextCursor::KeepAnchor);
        cursor.insertText(change.replacement, format);
        cursor.endEditBlock();
    }
    const int length = int(text().size());
    if (!select || select->location < 0 || select->length < 0 || select->location + select->length > length) {
        box->moveCursor(QTextCursor::End);
        box->ensureCursorVisible();
    } else {
        box->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(select->location);
        cursor.setPosition(select->location + select->length, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        box->ensureCursorVisible();
    }
    // The typing format goes back to plain. With a selection Qt would apply
    // it to the selected text, so then typing takes the selection's format.
    if (!box->textCursor().hasSelection())
        box->setCurrentCharFormat(QTextCharFormat());
    box->viewport()->update();
    clear();
    clearSlot_->setVisible(!(text().isEmpty() && verdict->text().isEmpty()));
    fitLine();
}

void TryArea::toggle(VoiceCommands::Style style, Range range)
{
    const int length = int(text().size());
    if (range.length <= 0 || range.location < 0 || range.location + range.length > length)
        return;
    const auto has = [style](const QTextCharFormat& f) {
        switch (style) {
        case VoiceCommands::Style::underline: return f.fontUnderline();
        case VoiceCommands::Style::bold: return f.fontWeight() >= QFont::Bold;
        case VoiceCommands::Style::italic: return f.fontItalic();
        }
        return false;
    };
    bool all = true;
    QTextCursor probe(box->document());
    for (int i = range.location; i < range.location + range.length && all; ++i) {
        probe.setPosition(i + 1);
        // A block's end holds no format of its own.
        if (box->document()->characterAt(i) == QChar::ParagraphSeparator)
            continue;
        all = has(probe.charFormat());
    }
    QTextCharFormat change;
    switch (style) {
    case VoiceCommands::Style::underline: change.setFontUnderline(!all); break;
    case VoiceCommands::Style::bold: change.setFontWeight(all ? QFont::Normal : QFont::Bold); break;
    case VoiceCommands::Style::italic: change.setFontItalic(!all); break;
    }
    QTextCursor cursor(box->document());
    cursor.beginEditBlock();
    cursor.setPosition(range.location);
    cursor.setPosition(range.location + range.length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(change);
    cursor.endEditBlock();
    box->viewport()->update();
}

TryArea* TryArea::takingDictation()
{
    TryArea* area = focused.data();
    if (!area || !area->box->isVisible() || !area->box->window()->isActiveWindow())
        return nullptr;
    return area;
}

// ---- MultilineField ---------------------------------------------------------

MultilineField::MultilineField(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
{
    box = new PlaceholderTextView;
    box->setPlaceholder(placeholder);
    box->setAcceptRichText(false);
    box->setUndoRedoEnabled(true);
    box->setTabChangesFocus(true);
    box->passesWheel = true;
    box->setAccessibleName(placeholder);
    // One line, as the box lays it out, sits centred in 30 points.
    QTextDocument probe;
    probe.setDefaultFont(PlaceholderTextView::plainFont());
    probe.setDocumentMargin(0);
    probe.setPlainText(QStringLiteral(" "));
    const int lineHeight = int(std::ceil(probe.size().height()));
    const int vertical = std::max(0, (30 - lineHeight) / 2);
    box->setInsets(10, vertical);

    frameView = new TryFrame(this);
    box->frameView = frameView;
    auto* inside = new QVBoxLayout(frameView);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->addWidget(box);
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text rewraps once the view has its width: fit again then.
    box->viewport()->installEventFilter(this);
    QObject::connect(box, &QTextEdit::textChanged, this, [this] {
        fit();
        box->viewport()->update();
        if (onChange)
            onChange();
    });
}

void MultilineField::resizeEvent(QResizeEvent*)
{
    // A child cannot draw past its parent here, so the frame fills the field.
    frameView->setGeometry(0, 0, width(), height());
    fit();
}

bool MultilineField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

QString MultilineField::text() const
{
    return box->toPlainText();
}

void MultilineField::setText(const QString& text)
{
    box->setPlainText(text);
    fit();
    box->viewport()->update();
}

void MultilineField::fit()
{
    QTextDocument* doc = box->document();
    const int width = box->viewport()->width();
    if (width > 0)
        doc->setTextWidth(width);
    const QMargins margins = box->insets();
    const int wanted =
        int(std::ceil(doc->documentLayout()->documentSize().height() + margins.top() + margins.bottom() + 2));
    const int clamped = std::clamp(wanted, 32, 170);
    if (std::abs(clamped - height_) > 0) {
        height_ = clamped;
        setFixedHeight(height_);
    }
}
