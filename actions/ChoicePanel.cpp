#include "actions/ChoicePanel.h"

#include "actions/ChoiceView.h"
#include "platform/FloatingWindow.h"
#include "presentation/Screens.h"

#include <QPainterPath>
#include <QRegion>

#include <algorithm>

ChoicePanel::ChoicePanel() = default;

ChoicePanel::~ChoicePanel()
{
    *alive_ = false;
}

void ChoicePanel::show(const QList<Suggest::Choice>& choices, const QString& words, const QRectF& anchor,
                       const QRectF& screen, bool left)
{
    hide();
    auto window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                         | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(QStringLiteral("Did you mean"));

    auto* view = new ChoiceView(choices, words, window.get());
    const std::weak_ptr<bool> alive = alive_;
    view->onPick = [this, alive](int row) {
        if (alive.lock() && onPick)
            onPick(row);
    };
    view->onCancel = [this, alive] {
        if (alive.lock() && onCancel)
            onCancel();
    };
    view->onTypeIt = [this, alive] {
        if (alive.lock())
            typeIt();
    };
    view->field->onEscape = view->onCancel;
    QObject::connect(view->field, &QLineEdit::returnPressed, view->field, view->onTypeIt);

    const QSize size(380, view->sizeHint().height());
    view->setGeometry(QRect(QPoint(0, 0), size));
    window->resize(size);
    if (!platform::desktopComposites()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 20, 20);
        window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    platform::floatOnEveryWorkspace(window.get());
    window->move(Screens::toQt(place(size, anchor, screen, left), size));

    view_ = view;
    field_ = view->field;
    panel_ = std::move(window);
    panel_->show();
}

void ChoicePanel::hide()
{
    if (panel_) {
        panel_->hide();
        // A row's click may be what hides the panel: let that click finish first.
        panel_.release()->deleteLater();
    }
    view_ = nullptr;
    field_ = nullptr;
}

void ChoicePanel::typeIt()
{
    if (!field_)
        return;
    const QString text = field_->text().trimmed();
    if (!text.isEmpty() && onType)
        onType(text);
}

QPointF ChoicePanel::place(const QSizeF& size, const QRectF& anchor, const QRectF& screen, bool left)
{
    const double width = size.width();
    const double height = size.height();
    const double leftX = anchor.left() - 8 - width;
    const double rightX = anchor.right() + 8;
    double x = 0;
    if (left)
        x = leftX >= screen.left() + 8 ? leftX : rightX;
    else
        x = rightX + width <= screen.right() - 8 ? rightX : leftX;
    x = std::max(x, screen.left() + 8);
    x = std::min(x, screen.right() - 8 - width);
    // y-up: top() of a QRectF is its lowest y, bottom() its highest.
    const double topEdge = std::min(screen.bottom() - 8, std::max(anchor.center().y() + 20, screen.top() + 48));
    const double y = std::max(topEdge - height, screen.top() + 8);
    return {x, y};
}
