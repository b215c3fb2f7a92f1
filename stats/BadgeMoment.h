// BadgeMoment: the one-time celebration of a new badge.
//
// counted() decides, from the lifetime word counts before and after a count,
// whether a new rung was reached and not yet celebrated; it runs on whatever
// thread counted the words, so its read-compare-write of "badges.celebrated"
// is done under one lock: a level is never celebrated twice and the key only
// ever grows. show() puts up the floating card: a frameless window above
// everything that never takes focus; only the card itself takes clicks
// (elsewhere the pointer passes through), and where no compositor blends it
// the window is cut to the card's shape.
//
// Stage is the drawing of one frame at a time t, in the view's y-up
// coordinates (480 by 260, origin bottom left); its maths is pure (frame(),
// particle()) so it is tested at sampled times without a display.
#pragma once

#include "stats/Badges.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "platform/Scheduler.h"

#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace BadgeMoment {

// The stored keys: the highest level celebrated, and a level earned but not
// yet looked at in the badges sheet.
inline const QString celebratedKey = QStringLiteral("badges.celebrated");
inline const QString unseenKey = QStringLiteral("badges.unseen");

struct Tier {
    Badges::Level level;
};

class Stage {
public:
    Stage(const Badges::Level& level, bool calm);

    Tier tier;
    std::optional<Badges::Level> previous;
    bool calm = false;

    // Geometry (view coordinates, y up).
    static inline const QRectF card{50, 72, 380, 116};
    static constexpr double cardRadius = 18;
    static inline const QPointF disc{116, 130};
    static constexpr double badgeSize = 92;
    static constexpr double textX = 178;
    static constexpr double textWidth = 234;

    // When the celebration ends: 5.5 + 0.25 N seconds.
    double end() const;

    // Everything about a moment that is not a particle.
    struct Frame {
        double opacity = 0; // of the whole card; nothing is drawn at 0
        double shift = 0;   // points up
        // The previous badge (or the faint ring for level 1).
        bool oldShown = false;
        double oldAngle = 0; // degrees
        double oldSize = 0;  // factor of the badge size
        double oldOpacity = 0;
        double oldGlow = 0; // the white glow's alpha
        // The new badge.
        bool newShown = false;
        double newSize = 0;
        double newAngle = 0; // degrees
        double newOpacity = 0;
        double ringRadius = 0;
        double ringAlpha = 0;
        double shine = -1; // progress of the light band, -1 when none
        std::array<double, 3> text{}; // each line's alpha
    };
    Frame frame(double t) const;

    struct Particle {
        enum class Kind { dot, leaf, star } kind = Kind::dot;
        QPointF at;      // view coordinates
        double opacity = 0;
        double size = 0; // dot radius, star size; leaves are fixed
        double turn = 0; // leaf rotation, radians
        QColor colour;
    };
    int particleCount() const;
    // Particle i at u seconds after the landing; none while it is not alive.
    std::optional<Particle> particle(int i, double u) const;

    // Paints the frame at t into a painter whose coordinates are the view's, y up.
    void draw(QPainter& painter, double t) const;

    // r(x): the fractional part of sin(x) × 43758.5453.
    static double hash(double x);
    // e(x) = 1 − (1 − clamp(x))³.
    static double ease(double x);

private:
    double k() const { return (tier.level.number - 1) / 9.0; }
    void drawCard(QPainter& p) const;
    void drawOld(QPainter& p, const Frame& f) const;
    void drawGlow(QPainter& p, double u) const;
    void drawRays(QPainter& p, double u) const;
    void drawRing(QPainter& p, const Frame& f) const;
    void drawShine(QPainter& p, double progress) const;
    void drawSparks(QPainter& p, double u) const;
    void drawText(QPainter& p, const Frame& f) const;
};

// Called from the meter's hook with the lifetime words before and after.
void counted(qint64 before, qint64 after);
// Shows the celebration of a level (main thread).
void show(const Badges::Level& level);

// Set by the application object: open the badges where the card was clicked.
extern std::function<void()> onOpen;
// Replaces show() (tests); empty restores the real one.
extern std::function<void(const Badges::Level&)> showForTesting;

} // namespace BadgeMoment

class MomentView : public QWidget {
public:
    MomentView(const BadgeMoment::Stage& stage, QWidget* parent = nullptr);

    BadgeMoment::Stage stage;
    std::function<void()> onPress;
    platform::TimerPtr timer;
    double began = 0;
    std::function<void()> finished;
    std::optional<double> held;
    double time = 0;

    void start(std::function<void()> done);
    void stop();
    // One step of the clock at uptime `now`.
    void tick(double now);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool onCard(const QPointF& local) const;
};

class MomentPanel : public QWidget {
public:
    explicit MomentPanel(const Badges::Level& level);
    ~MomentPanel() override;

    MomentView* view = nullptr;

    void play(std::function<void()> done);
    void close();
    // Where the panel goes on a screen: centred, its top 52 points above the
    // visible frame's top (y-up coordinates).
    static QPointF origin(const QRectF& visible);
};

namespace BadgeMoment {
// The panel on screen, if any.
QPointer<MomentPanel>& panel();
} // namespace BadgeMoment
