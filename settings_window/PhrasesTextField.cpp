#include "settings_window/PhrasesTextField.h"

#include "presentation/Brand.h"
#include "presentation/kit/Kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kInsetX = 5;
}

PhrasesTextField::PhrasesTextField(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , box_(new QTextEdit(this))
{
    box_->setAcceptRichText(false);
    box_->setFrameShape(QFrame::NoFrame);
    box_->setPlaceholderText(placeholder);
    box_->setAccessibleName(placeholder);
    box_->setFont(Kit::systemFont(14));
    box_->setTabChangesFocus(true);
    box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box_->viewport()->setAutoFillBackground(false);
    box_->setAutoFillBackground(false);
    box_->document()->setDocumentMargin(0);
    box_->installEventFilter(this);
    // The text wraps at the view's width, known only once it is laid out.
    box_->viewport()->installEventFilter(this);
    // One line sits centred in the first 30 points, inside the 1-point rim.
    const int insetY = verticalInset();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1 + kInsetX, 1 + insetY, 1 + kInsetX, 1 + insetY);
    layout->addWidget(box_);
    setFixedHeight(minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QObject::connect(box_, &QTextEdit::textChanged, this, [this] {
        fit();
        if (onChange)
            onChange();
    });
}

QString PhrasesTextField::text() const
{
    return box_->toPlainText();
}

void PhrasesTextField::setText(const QString& text)
{
    box_->setPlainText(text);
    fit();
}

int PhrasesTextField::verticalInset()
{
    return std::max(0, (30 - QFontMetrics(Kit::systemFont(14)).lineSpacing()) / 2);
}

int PhrasesTextField::heightFor(qreal documentHeight)
{
    const int wanted = int(std::ceil(documentHeight + 2 * verticalInset() + 2));
    return std::clamp(wanted, minHeight, maxHeight);
}

void PhrasesTextField::fit()
{
    const int height = heightFor(box_->document()->size().height());
    if (height != this->height())
        setFixedHeight(height);
}

bool PhrasesTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched == box_ && event->type() == QEvent::PaletteChange)
        update();
    // The view rewraps its text after this event: fit once it has.
    if (watched == box_->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PhrasesTextField::paintEvent(QPaintEvent*)
{
    QPalette palette = box_->palette();
    bool changed = false;
    for (auto [role, colour] : {std::pair{QPalette::Text, Brand::ink()}, std::pair{QPalette::PlaceholderText, Brand::mute()},
                                std::pair{QPalette::Base, QColor(Qt::transparent)}}) {
        if (palette.color(role) != colour) {
            palette.setColor(role, colour);
            changed = true;
        }
    }
    if (changed)
        box_->setPalette(palette);
    Kit::paintSurface(this, 10, Brand::panel(), box_->hasFocus() ? Brand::accent() : Brand::line());
}
