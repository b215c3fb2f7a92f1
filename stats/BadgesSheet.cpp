#include "stats/BadgesSheet.h"

#include "foundation/UserDefaults.h"
#include "presentation/Brand.h"
#include "presentation/Motion.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/KitStack.h"
#include "presentation/kit/ViewFactories.h"
#include "presentation/kit/WindowRoom.h"
#include "stats/BadgeMoment.h"
#include "stats/WordStats.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

bool calm()
{
    return Motion::reduced() || Kit::reduceMotion();
}

platform::Scheduler& scheduler()
{
    return platform::Scheduler::shared();
}

} // namespace

// ---- backdrop ------------------------------------------------------------

BackdropView::BackdropView(QWidget* parent)
    : QWidget(parent)
{
}

KitStack* BackdropView::fill(QWidget* sheet, int spacing)
{
    auto* ground = new BackdropView(sheet);
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ground);
    auto* stack = new KitStack(spacing, ground);
    stack->setInsets(QMargins(24, 24, 24, 24));
    auto* inner = new QVBoxLayout(ground);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(stack);
    return stack;
}

void BackdropView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::bg());
}

// ---- one badge -----------------------------------------------------------

BadgeArtView::BadgeArtView(const Badges::Level& level, bool earned, bool held, int order, int side, QWidget* parent)
    : QWidget(parent)
    , level(level)
    , earned(earned)
    , held(held)
    , order(order)
    , started(scheduler().uptime())
{
    setFixedSize(side, side);
    Kit::installAccessibility();
    if (earned) {
        setToolTip(QStringLiteral("See ") + level.name + QStringLiteral(" earned again"));
        setAccessibleName(level.name + QStringLiteral(", earned. Play it again"));
        setCursor(Qt::PointingHandCursor);
        Kit::followKeyboardAccess(this);
    } else {
        setAccessibleName(level.name + QStringLiteral(", at ") + WordStats::number(level.words)
                          + QStringLiteral(" words"));
        setFocusPolicy(Qt::NoFocus);
    }
}

BadgeArtView::~BadgeArtView()
{
    if (timer)
        timer->cancel();
}

QAccessible::Role BadgeArtView::accessibleRole() const
{
    return earned ? QAccessible::Button : QAccessible::Graphic;
}

bool BadgeArtView::accessiblePress()
{
    if (!earned)
        return false;
    press();
    return true;
}

void BadgeArtView::press()
{
    if (earned)
        BadgeMoment::show(level);
}

std::pair<double, double> BadgeArtView::spring(double e)
{
    if (e <= 0)
        return {0.6, 0};
    return {1 - 0.4 * std::exp(-7 * e) * std::cos(11 * e), std::min(e / 0.18, 1.0)};
}

void BadgeArtView::run()
{
    if (timer)
        return;
    QPointer<BadgeArtView> weak(this);
    timer = scheduler().every(1.0 / 60, [weak] {
        if (weak)
            weak->tick(scheduler().uptime());
    });
}

void BadgeArtView::tick(double now)
{
    const double e = now - started - 0.045 * order;
    std::tie(scale, alpha) = spring(e);
    const double target = hovering && earned ? 1 : 0;
    lift += (target - lift) * 0.22;
    glowPhase += 1.0 / 60;
    update();
    const bool settled = e > 0.9 && std::abs(lift - target) < 0.01 && !held;
    if (settled || !isVisible()) {
        if (timer)
            timer->cancel();
        timer.reset();
    }
}

void BadgeArtView::enter()
{
    if (calm())
        return;
    shown = true;
    scale = 0.6;
    alpha = 0;
    started = scheduler().uptime();
    run();
}

void BadgeArtView::showEvent(QShowEvent*)
{
    if (held && !calm())
        run();
}

void BadgeArtView::enterEvent(QEnterEvent*)
{
    hovering = true;
    if (!calm())
        run();
}

void BadgeArtView::leaveEvent(QEvent*)
{
    hovering = false;
    if (!calm())
        run();
}

void BadgeArtView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void BadgeArtView::mouseReleaseEvent(QMouseEvent* event)
{
    if (earned && rect().contains(event->position().toPoint()))
        press();
}

void BadgeArtView::keyPressEvent(QKeyEvent* event)
{
    if (earned && Kit::isActivationKey(event)) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BadgeArtView::paintEvent(QPaintEvent*)
{
    const QImage picture = Badges::image(level, earned);
    if (picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(width() / 2.0, height() / 2.0 - 3 * lift);
    if (held) {
        const double strength = (0.75 + 0.25 * std::sin(2.2 * glowPhase)) * 0.3 * alpha;
        QColor inner = Brand::accent();
        inner.setAlphaF(float(std::clamp(strength, 0.0, 1.0)));
        QColor outer = inner;
        outer.setAlphaF(0);
        // Inside the view's own square, so its edge never shows as a box.
        const double reach = 0.5 * width();
        QRadialGradient glow(centre, reach);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, reach, reach);
    }
    const double side = 0.92 * width() * scale * (1 + 0.05 * lift);
    p.setOpacity(alpha);
    p.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), picture);
    if (hasFocus()) {
        p.setOpacity(1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Brand::accent(), 2));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
}

// ---- the new mark --------------------------------------------------------

NewMark::NewMark(QWidget* parent)
    : QWidget(parent)
{
    auto* label = new BrandLabel(QStringLiteral("New"), Brand::Role::accentInk, Kit::systemFont(11.5, QFont::DemiBold),
                                 BrandLabel::Lines::one, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 1, 7, 1);
    layout->addWidget(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NewMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::accent());
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

// ---- the tile ------------------------------------------------------------

namespace {

// The tile's picture: the badge turned by the wiggle's angle.
class TilePicture : public QWidget {
public:
    TilePicture(QImage picture, QWidget* parent = nullptr)
        : QWidget(parent)
        , picture(std::move(picture))
    {
        setFixedSize(76, 76);
    }
    QImage picture;
    double angle = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (picture.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(-angle * 180 / M_PI); // positive turns counter-clockwise, as drawn upward
        p.drawImage(QRectF(-38, -38, 76, 76), picture);
    }
};

} // namespace

double BadgeTile::wiggle(double t)
{
    static constexpr double values[] = {0, 0.14, -0.12, 0.08, -0.05, 0.02, 0};
    const double duration = 0.7;
    if (t <= 0 || t >= 2 * duration)
        return 0;
    const double x = std::fmod(t, duration) / duration;
    const double eased = x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
    const double at = eased * 6;
    const int i = std::min(int(at), 5);
    return values[i] + (values[i + 1] - values[i]) * (at - i);
}

BadgeTile::BadgeTile(qint64 words, std::function<void()> onPress, QWidget* parent)
    : QWidget(parent)
    , onPress(std::move(onPress))
{
    Kit::installAccessibility();
    const std::optional<Badges::Level> held = Badges::held(words);
    auto* picture = new TilePicture(held ? Badges::image(*held, true) : Badges::image(Badges::level(1), false));
    artView = picture;
    name = new BrandLabel(held ? held->name : QStringLiteral("No badge yet"), Brand::Role::ink,
                          Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one);
    detail = new BrandLabel(held ? QStringLiteral("Badge %1 of 10").arg(held->number)
                                 : QStringLiteral("First at ") + WordStats::number(1000),
                            Brand::Role::mute, Kit::systemFont(11.5), BrandLabel::Lines::one);
    name->setAlignment(Qt::AlignHCenter);
    detail->setAlignment(Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    labels->addWidget(name, 0, Qt::AlignHCenter);
    labels->addWidget(detail, 0, Qt::AlignHCenter);
    const std::optional<QString> unseen = UserDefaults::string(BadgeMoment::unseenKey);
    if (held && unseen && unseen->toInt() == held->number) {
        labels->addWidget(new NewMark, 0, Qt::AlignHCenter);
        fresh = true;
    }
    layout->addLayout(labels);

    setToolTip(QStringLiteral("See all badges"));
    setAccessibleName(held ? QStringLiteral("%1 badge, %2 of 10. See all badges").arg(held->name).arg(held->number)
                           : QStringLiteral("No badge yet. See all badges"));
    setCursor(Qt::PointingHandCursor);
    Kit::followKeyboardAccess(this);
}

bool BadgeTile::accessiblePress()
{
    if (onPress)
        onPress();
    return true;
}

void BadgeTile::showEvent(QShowEvent*)
{
    if (!fresh || wiggled_ || calm())
        return;
    wiggled_ = true;
    QPointer<BadgeTile> weak(this);
    scheduler().after(0.4, [weak] {
        if (!weak)
            return;
        const double begun = scheduler().uptime();
        weak->wiggleTimer_ = scheduler().every(1.0 / 60, [weak, begun] {
            if (!weak)
                return;
            const double t = scheduler().uptime() - begun;
            if (auto* picture = static_cast<TilePicture*>(weak->artView.data())) {
                picture->angle = wiggle(t);
                picture->update();
            }
            if (t >= 1.4 && weak->wiggleTimer_) {
                weak->wiggleTimer_->cancel();
                weak->wiggleTimer_.reset();
            }
        });
    });
}

void BadgeTile::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void BadgeTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()) && onPress)
        onPress();
}

void BadgeTile::keyPressEvent(QKeyEvent* event)
{
    if (Kit::isActivationKey(event)) {
        if (onPress)
            onPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the sheet -----------------------------------------------------------

QString BadgesSheet::subtitleFor(qint64 words)
{
    if (const std::optional<Badges::Level> next = Badges::next(words))
        return WordStats::number(words) + QStringLiteral(" words so far. ") + next->name + QStringLiteral(" at ")
               + WordStats::number(next->words) + QStringLiteral(", ") + WordStats::number(next->words - words)
               + QStringLiteral(" to go.");
    return WordStats::number(words) + QStringLiteral(" words. Every badge is yours.");
}

BadgesSheet::BadgesSheet(qint64 words, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Badges"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedWidth(760);
    KitStack* stack = BackdropView::fill(this, 24);

    const std::optional<Badges::Level> held = Badges::held(words);

    auto* title = new BrandLabel(QStringLiteral("Badges"), Brand::Role::ink, Brand::display(21, QFont::DemiBold),
                                 BrandLabel::Lines::one);
    subtitle = new BrandLabel(subtitleFor(words), Brand::Role::mute, Kit::systemFont(12.5), BrandLabel::Lines::wrap);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    stack->add(Stack::tight({title, subtitle}, 4));

    auto* grid = new QWidget;
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(24);
    for (int row = 0; row < 2; ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        for (int column = 0; column < 5; ++column) {
            const Badges::Level& level = Badges::ladder()[size_t(row * 5 + column)];
            const bool earned = words >= level.words;
            const bool isHeld = held && held->number == level.number;
            auto* cell = new QVBoxLayout;
            cell->setSpacing(3);
            auto* art = new BadgeArtView(level, earned, isHeld, level.number - 1, 112);
            arts.push_back(art);
            cell->addWidget(art, 0, Qt::AlignHCenter);
            cell->addSpacing(5);
            auto* name = new BrandLabel(level.name, earned ? Brand::Role::ink : Brand::Role::mute,
                                        Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one);
            name->setAlignment(Qt::AlignHCenter);
            auto* threshold = new BrandLabel(WordStats::number(level.words) + QStringLiteral(" words"),
                                             isHeld ? Brand::Role::accent : Brand::Role::mute,
                                             Brand::figures(11.5, QFont::Normal), BrandLabel::Lines::one);
            threshold->setAlignment(Qt::AlignHCenter);
            threshold->setObjectName(QStringLiteral("threshold-%1").arg(level.number));
            auto* saying = new BrandLabel(level.line, Brand::Role::mute, Kit::systemFont(11.5), BrandLabel::Lines::wrap);
            saying->setAlignment(Qt::AlignHCenter);
            saying->setFixedWidth(124);
            saying->setMinimumHeight(QFontMetrics(saying->font())
                                         .boundingRect(QRect(0, 0, 124, 1000), Qt::TextWordWrap, level.line)
                                         .height());
            cell->addWidget(name);
            cell->addWidget(threshold);
            cell->addWidget(saying, 0, Qt::AlignHCenter);
            cell->addStretch(1);
            line->addLayout(cell, 1);
        }
        rows->addLayout(line);
    }
    stack->add(grid);

    // Opening the sheet counts as having looked at the new badge.
    UserDefaults::remove(BadgeMoment::unseenKey);

    auto* footer = new QWidget;
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    hint = new BrandLabel(held ? QStringLiteral("Click a badge you hold to see it earned again.") : QString(),
                          Brand::Role::mute, Kit::systemFont(11.5), BrandLabel::Lines::one);
    footerLayout->addWidget(hint, 1);
    auto* done = new FilledButton(QStringLiteral("Done"), [this] { close(); });
    done->setObjectName(QStringLiteral("done"));
    footerLayout->addWidget(done);
    stack->add(footer);
    // The sheet opens on Done, not with a ring round the first badge.
    done->setFocus();
    // Its whole frame on the screen, however small the screen.
    WindowRoom::keepOnScreen(this);
}

void BadgesSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    for (BadgeArtView* art : arts)
        art->enter();
}

void BadgesSheet::close()
{
    QDialog::done(QDialog::Accepted);
}

void BadgesSheet::reject()
{
    close();
}

void BadgesSheet::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && !dynamic_cast<BadgeArtView*>(focusWidget())) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
