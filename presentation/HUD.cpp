#include "presentation/HUD.h"

#include "platform/FloatingWindow.h"
#include "presentation/kit/NoticeCard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHeight = 40;

QColor rgb(int r, int g, int b, double a = 1.0)
{
    return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, float(a));
}

bool vorp(Brand::Theme t)
{
    return t == Brand::Theme::vorp;
}

QFont pillFont()
{
    QFont f;
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Screen readers read the pill as a line of text.
QAccessibleInterface* pillAccessible(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<HUD::PillView*>(object))
        return new QAccessibleWidget(view, QAccessible::StaticText);
    return nullptr;
}

} // namespace

// ---- Palette -------------------------------------------------------------

QColor HUD::Palette::panel(Brand::Theme t, bool reduceTransparency)
{
    const double a = reduceTransparency ? 1.0 : 0.96;
    return vorp(t) ? rgb(23, 26, 30, a) : rgb(22, 30, 25, a);
}
// No desktop setting to reduce transparency reaches us here.
QColor HUD::Palette::panel() { return panel(Brand::theme, false); }
QColor HUD::Palette::listeningFill(Brand::Theme t) { return vorp(t) ? rgb(242, 185, 51) : rgb(95, 195, 140); }
QColor HUD::Palette::listeningInk(Brand::Theme t) { return vorp(t) ? rgb(20, 18, 14) : rgb(13, 19, 16); }
QColor HUD::Palette::quietOutline(Brand::Theme t) { return vorp(t) ? rgb(38, 42, 46) : rgb(36, 48, 41); }
QColor HUD::Palette::quietInk(Brand::Theme t) { return vorp(t) ? rgb(237, 234, 227) : rgb(228, 235, 229); }

std::optional<HUD::Corner> HUD::cornerFrom(const QString& raw)
{
    if (raw == QLatin1String("bottomLeft"))
        return Corner::bottomLeft;
    if (raw == QLatin1String("bottomRight"))
        return Corner::bottomRight;
    if (raw == QLatin1String("topLeft"))
        return Corner::topLeft;
    if (raw == QLatin1String("topRight"))
        return Corner::topRight;
    return std::nullopt;
}

// ---- PillView ------------------------------------------------------------

HUD::PillView::PillView(QWidget* parent) : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(pillAccessible), true);
    (void)accessible;
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

HUD::PillView::~PillView()
{
    if (timer)
        timer->cancel();
}

void HUD::PillView::configure(const QString& newText, Style newStyle, bool meter)
{
    text = newText;
    style = newStyle;
    showMeter = meter;
    if (meter) {
        if (!timer || !timer->active())
            timer = platform::Scheduler::shared().every(0.05, [this] { stepBars(); });
        persistent = State{newText, newStyle, true};
    } else {
        if (timer)
            timer->cancel();
        timer.reset();
        // A quiet line without a meter is a message: it never becomes the lasting state.
        if (newStyle == Style::listening)
            persistent = State{newText, newStyle, false};
    }
    setAccessibleName(newText);
    update();
}

void HUD::PillView::stepBars()
{
    for (double& bar : bars) {
        const double jitter = 0.55 + QRandomGenerator::global()->generateDouble() * 0.8;
        const double target = std::clamp(level * jitter, 0.18, 1.0);
        bar += 0.45 * (target - bar);
    }
    update();
}

int HUD::PillView::preferredWidth() const
{
    const QFontMetricsF fm(pillFont());
    return int(std::ceil(fm.horizontalAdvance(text))) + (showMeter ? 38 : 0) + 36;
}

void HUD::PillView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, h / 2, h / 2);
    const Brand::Theme t = Brand::theme;
    QColor ink;
    if (style == Style::listening) {
        p.fillPath(path, Palette::listeningFill(t));
        ink = Palette::listeningInk(t);
    } else {
        p.fillPath(path, Palette::panel());
        p.setPen(QPen(Palette::quietOutline(t), 1));
        p.drawPath(path);
        ink = Palette::quietInk(t);
    }
    double textX = 18;
    if (showMeter) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int i = 0; i < 5; ++i) {
            const double barHeight = bars[size_t(i)] * 12 + 4;
            p.drawRoundedRect(QRectF(18 + 5 * i, (h - barHeight) / 2, 2.5, barHeight), 1.25, 1.25);
        }
        textX = 56;
    }
    const QFont font = pillFont();
    const QFontMetricsF fm(font);
    const double y = std::round((h - fm.height()) / 2);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QPointF(textX, y + fm.ascent()), text);
}

// ---- HUD -----------------------------------------------------------------

HUD::HUD()
    : window_(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                     | Qt::WindowDoesNotAcceptFocus
                                                     | Qt::WindowTransparentForInput))
{
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TransparentForMouseEvents);
    window_->setFocusPolicy(Qt::NoFocus);
    window_->setWindowTitle(QStringLiteral("Pellix"));
    window_->resize(380, kHeight);
    view_ = new PillView(window_.get());
    view_->setGeometry(0, 0, 380, kHeight);
    platform::floatOnEveryWorkspace(window_.get());
    // A card that comes or goes while the pill shows moves it aside or back.
    cardWatch_ = NoticeCard::watch([this] {
        if (window_->isVisible())
            reposition();
    });
}

HUD::~HUD()
{
    if (hideTimer_)
        hideTimer_->cancel();
}

bool HUD::isShown() const
{
    return window_->isVisible();
}

void HUD::resizeToView()
{
    const int w = view_->preferredWidth();
    window_->resize(w, kHeight);
    view_->setGeometry(0, 0, w, kHeight);
    // Without a compositor the clear corners would show black: cut the window to the pill.
    if (platform::desktopComposites()) {
        window_->clearMask();
    } else {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(0, 0, w, kHeight), kHeight / 2.0, kHeight / 2.0);
        window_->setMask(QRegion(pill.toFillPolygon().toPolygon()));
    }
}

void HUD::show(const QString& text, Style style, bool meter)
{
    if (hideTimer_)
        hideTimer_->cancel();
    hideTimer_.reset();
    view_->configure(text, style, meter && !birdVisible());
    resizeToView();
    reposition();
    window_->show();
}

void HUD::flash(const QString& text, double seconds)
{
    if (hideTimer_)
        hideTimer_->cancel();
    view_->configure(text, Style::quiet, false);
    resizeToView();
    reposition();
    window_->show();
    // Back to the lasting state as it is when the message ends: it may have
    // ended meanwhile.
    hideTimer_ = platform::Scheduler::shared().after(seconds, [this] {
        hideTimer_.reset();
        if (const std::optional<PillView::State> back = view_->persistent) {
            view_->configure(back->text, back->style, back->meter);
            resizeToView();
            reposition();
        } else {
            window_->hide();
        }
    });
}

void HUD::hide()
{
    if (hideTimer_)
        hideTimer_->cancel();
    hideTimer_.reset();
    view_->persistent.reset();
    window_->hide();
}

void HUD::dropLasting()
{
    view_->persistent.reset();
    if (!hideTimer_)
        window_->hide();
}

void HUD::reposition()
{
    const QSizeF size = window_->size();
    const std::optional<QRectF> bird = birdFrame();
    const std::vector<Screens::Area> screens = Screens::all();
    std::optional<QPointF> origin = place(size, bird, bird ? birdFacesLeft() : true, screens, corner);
    if (!origin)
        return;
    if (const std::optional<QRectF> card = NoticeCard::currentFrame()) {
        const Screens::Area* screen = &screens.front();
        for (const Screens::Area& s : screens)
            if (s.frame.contains(QRectF(*origin, size).center())) {
                screen = &s;
                break;
            }
        origin = clearOf(*origin, size, *card, screen->visible);
    }
    window_->move(Screens::toQt(*origin, size));
}

QPointF HUD::clearOf(const QPointF& origin, const QSizeF& size, const QRectF& card, const QRectF& visible)
{
    constexpr double gap = 8;
    const double w = size.width(), h = size.height();
    if (!QRectF(origin, size).intersects(card.adjusted(-gap, -gap, gap, gap)))
        return origin;
    // y up: top() is the lower edge, bottom() the upper one.
    std::optional<QPointF> best;
    for (const double y : {card.top() - gap - h, card.bottom() + gap}) {
        if (y < visible.top() + gap || y + h > visible.bottom() - gap)
            continue;
        if (!best || std::abs(y - origin.y()) < std::abs(best->y() - origin.y()))
            best = QPointF(origin.x(), y);
    }
    if (best)
        return *best;
    // No room above or below: beside it, on the side with more room.
    const double left = card.left() - gap - w;
    const double right = card.right() + gap;
    const double x = left - visible.left() >= visible.right() - (right + w) ? left : right;
    return QPointF(std::clamp(x, visible.left() + gap, std::max(visible.left() + gap, visible.right() - gap - w)),
                   origin.y());
}

std::optional<QPointF> HUD::place(const QSizeF& size, const std::optional<QRectF>& bird, bool facesLeft,
                                  const std::vector<Screens::Area>& screens, Corner corner)
{
    if (screens.empty())
        return std::nullopt;
    const double w = size.width(), h = size.height();
    if (bird) {
        const QRectF& b = *bird;
        const Screens::Area* screen = &screens.front();
        for (const Screens::Area& s : screens) {
            if (s.frame.contains(b.center())) {
                screen = &s;
                break;
            }
        }
        const QRectF& v = screen->visible;
        const double left = b.left() - 8 - w;
        const double right = b.right() + 8;
        double x;
        if (facesLeft)
            x = left >= v.left() + 8 ? left : right;
        else
            x = right + w <= v.right() - 8 ? right : left;
        double y = b.center().y() - h / 2;
        y = std::max(y, v.top() + 8); // QRectF's top() is the smaller y: the bottom edge here
        x = std::max(x, v.left() + 8);
        y = std::min(v.bottom() - 8 - h, y);
        x = std::min(v.right() - 8 - w, x);
        return QPointF(x, y);
    }
    const QRectF& v = screens.front().visible;
    const double minY = v.top(), maxY = v.bottom(); // y up: top() is the lower edge
    switch (corner) {
    case Corner::bottomLeft:
        return QPointF(v.left() + 24, minY + 24);
    case Corner::bottomRight:
        return QPointF(v.right() - w - 24, minY + 24);
    case Corner::topLeft:
        return QPointF(v.left() + 24, maxY - h - 24);
    case Corner::topRight:
        return QPointF(v.right() - w - 24, maxY - h - 24);
    }
    return std::nullopt;
}
