#include "settings_window/SittingText.h"

#include <QEvent>
#include <QTextFrame>
#include <QTextOption>

#include <cmath>

SittingText::SittingText(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    measure_.setUndoRedoEnabled(false);
}

bool SittingText::measuredHere() const
{
    return !text().isEmpty() && wordWrap() && textFormat() == Qt::PlainText && margin() == 0 && indent() <= 0 && frameWidth() == 0
           && contentsMargins().isNull() && minimumWidth() == 0;
}

void SittingText::forget() const
{
    ready_ = false;
    sizes_.clear();
}

// Set up as a selectable label sets up its own document.
QSize SittingText::textSize(int width) const
{
    if (!ready_ || measured_ != text()) {
        forget();
        measured_ = text();
        measure_.setDefaultFont(font());
        measure_.setPlainText(measured_);
        QTextOption option = measure_.defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(QTextOption::WordWrap);
        measure_.setDefaultTextOption(option);
        QTextFrameFormat frame = measure_.rootFrame()->frameFormat();
        frame.setMargin(0);
        measure_.rootFrame()->setFrameFormat(frame);
        ready_ = true;
    }
    for (const auto& [w, size] : sizes_)
        if (w == width)
            return size;
    if (width < 0)
        measure_.adjustSize();
    else
        measure_.setTextWidth(width);
    const QSizeF s = measure_.size();
    const QSize size(int(std::ceil(s.width())), int(std::ceil(s.height())));
    sizes_.emplace_back(width, size);
    return size;
}

QSize SittingText::sizeHint() const
{
    if (!measuredHere())
        return QLabel::sizeHint();
    return textSize(-1).expandedTo(minimumSize());
}

QSize SittingText::minimumSizeHint() const
{
    if (!measuredHere())
        return QLabel::minimumSizeHint();
    // A label's own rule: the widest word across, one line (or less) down.
    const QSize hint = textSize(-1);
    QSize least(textSize(0).width(), textSize(QWIDGETSIZE_MAX).height());
    if (hint.height() < least.height())
        least.setHeight(hint.height());
    return least.expandedTo(minimumSize());
}

int SittingText::heightForWidth(int width) const
{
    if (!measuredHere())
        return QLabel::heightForWidth(width);
    return textSize(width < 0 ? -1 : width).expandedTo(minimumSize()).height();
}

void SittingText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        forget();
    QLabel::changeEvent(event);
}
