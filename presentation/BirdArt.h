// BirdArt: the mascot, read once from the resource "mark.svg" into coloured
// layers and drawn at any size in a pose (beak open or shut, wing bent,
// eyelid down, head turned, eye smiling). Mascot: the same file rendered by
// Qt SVG as a plain picture, where no pose is needed and as the fallback
// when the art cannot be read.
//
// The file is read by our own small tokenizer, not by an SVG engine: each
// layer is an element whose last attribute is its id, followed by one
// <path d="..." fill="#RRGGBB"> with absolute M, L, C and Z commands and
// space-separated tokens. Coordinates are the file's (y down) inside the art
// box (425.6, 55.5, 564 × 678.8); the pivots below are fixed to that box.
//
// Drawing expects a painter in y-up coordinates (as the views draw: origin at
// the lower left) and flips the art upright. Poses, warps and colours are
// pure functions of their arguments; a BirdArt never changes once made, so
// it may be drawn from any thread when the theme is given (the overloads
// without one read Brand::theme, on the main thread).
#pragma once

#include "presentation/Brand.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;
class QSvgRenderer;
class QWidget;

class BirdArt {
public:
    struct Pose {
        double mouth = 0; // 1: beak as drawn (open); 0: shut
        double wing = 0;  // degrees of bend
        double blink = 0; // 0 to 1: how far the lid is down
        double head = 0;  // degrees of turn about the neck
        double smile = 0; // 0 to 1: lower edge of the eye pushed up
        bool operator==(const Pose&) const = default;
    };

    struct Seg {
        enum class Kind { move, line, curve, close };
        Kind kind = Kind::move;
        std::array<QPointF, 3> p{}; // move, line: p[0]; curve: control 1, control 2, end
        bool operator==(const Seg&) const = default;
    };
    using Subpath = QList<Seg>;

    struct Layer {
        QString id;
        QColor fill;
        QList<Subpath> subpaths;
    };

    // Art coordinates (y down).
    static constexpr double boxX = 425.6, boxY = 55.5, boxWidth = 564, boxHeight = 678.8;
    static constexpr double centreX = 707.6, centreY = 394.9;
    static inline const QPointF beakHinge{846, 206};
    static inline const QPointF wingPivot{578, 492};
    static inline const QPointF neckPivot{712, 352};

    // The one instance, read from the resources on first use and kept; null
    // when the file is missing, unreadable or holds no layer.
    static const BirdArt* shared();
    // Replaces the shared art (tests; nullptr: no art); std::nullopt
    // restores the one from the resources. Main thread.
    static void setSharedForTesting(std::optional<const BirdArt*> art);

    // Parses SVG text; nothing when no layer is found.
    static std::optional<BirdArt> parse(const QString& svg);
    // Reads and parses a file; nothing when it is missing, not UTF-8 or holds no layer.
    static std::optional<BirdArt> load(const QString& path);

    const std::vector<Layer>& layers() const { return layers_; }

    // Paints the whole bird, scaled to fit rect and centred in it, in the
    // pose and the theme's colours. The painter's state is restored on return.
    void draw(const QRectF& rect, const Pose& pose, QPainter& painter, Brand::Theme theme) const;
    void draw(const QRectF& rect, const Pose& pose, QPainter& painter) const;

    // The colour a layer of this id is painted with in the theme.
    static QColor themed(const QColor& colour, const QString& id, Brand::Theme theme);
    static QColor themed(const QColor& colour, const QString& id);

    // The five sound bars before the beak, into the art rectangle g of a
    // y-up painter: levels are the bars' levels, the middle one newest.
    static void drawWaves(QPainter& painter, const QRectF& g, double head, const std::array<double, 5>& levels,
                          const QColor& colour);

    // ---- the pure pieces, for tests ----
    static QList<Subpath> parsePath(const QString& data);
    // A cubic from p0 cut by de Casteljau into n pieces of equal parameter length.
    static QList<Seg> split(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int n);
    static QPointF head(QPointF point, double degrees);
    static QPointF wing(QPointF point, double degrees);
    // u: 0 leaves the beak as drawn, 1 shuts it.
    static QPointF mouth(QPointF point, double u);
    // The shut-beak angle of a point at angle n about the hinge, degrees.
    static double closedAngle(double n);
    // t limited to 0...1 (not a number counts as 0), and the smooth step of it.
    static double clamp01(double t);
    static double smooth(double t);
    // p turned about c by degrees (clockwise on screen in y-down art coordinates).
    static QPointF rotate(QPointF p, QPointF c, double degrees);

private:
    explicit BirdArt(std::vector<Layer> layers) : layers_(std::move(layers)) {}
    const Layer* first(const QString& id) const;
    // The eye outline (subpath 2 of "beak", unmoved), its bounds and the
    // hood's colour that paints lids and smile; nothing without both layers.
    struct Eye {
        QPainterPath outline;
        QRectF bounds;
        QColor lid;
    };
    std::optional<Eye> eye(Brand::Theme theme) const;
    void drawLid(QPainter& painter, double head, double amount, Brand::Theme theme) const;
    void drawSmile(QPainter& painter, double head, double amount, Brand::Theme theme) const;

    std::vector<Layer> layers_;
};

namespace Mascot {

// Qt SVG's rendering of "mark.svg", made once; null when the file is missing
// or unreadable.
QSvgRenderer* image();
// A picture of the mascot `height` high and height × 564 / 679 wide, fixed
// in size, not an accessibility element; empty when there is no picture.
QWidget* view(double height, QWidget* parent = nullptr);

} // namespace Mascot
