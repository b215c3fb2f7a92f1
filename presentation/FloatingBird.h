// FloatingBird: the mascot standing on the desktop in a small clear panel
// above ordinary windows on every workspace. A click starts or stops
// dictation, a double-click opens the program, dragging moves it and a
// right-click shows a short menu; the application object fills the hooks.
// BirdView: the animated bird inside it (also used on its own by the
// first-run setup), stepping BirdMotion 30 times a second while anything
// moves and turning mouse input into click, double-click, drag, drop and
// menu.
//
// On this desktop the panel is a frameless, always-on-top Qt::Tool window
// that never takes the keyboard focus (so the text field keeps it when the
// bird is clicked), kept out of the taskbar, with its pointer input cut to
// the bird's art rectangle grown by 4 points: over the clear rest of the
// panel clicks reach the windows below, and its own pointer events stand in
// for global mouse monitors (the X server tells a window when the pointer
// moves over it, active or not). A window's cursor shows whether or not the
// program is active, so no private call is needed for it. Without a
// compositor the panel is cut to the bird's shape, by what changed, in each
// frame that changes it; a frame only repaints where it differs from the last.
//
// Geometry is y-up in points from the lower-left of the primary screen; the
// view draws in its own y-up coordinates of 104 × 84 points, scaled to its
// size. Main thread only; timers come from platform::Scheduler::shared().
#pragma once

#include "platform/Scheduler.h"
#include "presentation/BirdMotion.h"
#include "presentation/Screens.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMouseEvent;
class QPropertyAnimation;

// What the bird shows.
enum class BirdState { idle, listening, working };

class BirdView : public QWidget {
public:
    explicit BirdView(QWidget* parent = nullptr);
    ~BirdView() override;

    // Hooks; each starts as doing nothing.
    std::function<void()> onClick;              // single click, after the double-click wait
    std::function<void()> onDoubleClick;
    std::function<void(QPointF)> onDrag;        // the window origin the pointer asks for
    std::function<void()> onDrop;
    std::function<void(QMouseEvent*)> onMenu;   // right button pressed
    // Called whenever the picture changes (the floating bird re-cuts its shape).
    std::function<void()> onFrame;

    BirdState state() const { return state_; }
    // Label and level follow; the same value does nothing.
    void setState(BirdState state);
    // The newest microphone level, 0 to 1, read by the next frame.
    double level = 0;

    double facingTarget() const { return motion_.facingTarget; }
    void setFacingTarget(double facing) { motion_.facingTarget = facing; }

    // Starts the frame timer unless it runs.
    void tick();
    // One animation frame of dt seconds.
    void step(double dt);
    // Arms the next idle gesture 5 to 10 seconds from now; the chain runs until sleep().
    void scheduleGesture();
    // Stops the frame and gesture timers.
    void sleep();
    void setHover(bool hover);

    bool hovering() const { return hovering_; }
    bool dragging() const { return dragging_; }
    bool animating() const { return frameTimer_ && frameTimer_->active(); }
    bool gestureArmed() const { return nextGesture_ && nextGesture_->active(); }
    const BirdMotion& motion() const { return motion_; }
    BirdMotion& motion() { return motion_; }

    // Uniform draws in [0, 1) for the gestures (tests replace it).
    std::function<double()> random;

    // Where the art stands in the view's own y-up 104 × 84 coordinates.
    static QRectF artRect() { return {31, 8, 42, 50}; }
    static constexpr double boundsWidth = 104, boundsHeight = 84;
    // Whether a point of the view (Qt coordinates) is over the bird: its art
    // rectangle grown by 4 points.
    bool overBird(QPointF point) const;

    // Paints the current frame (tests render it into an image).
    void render(QPainter& painter) const;
    QImage frame(double devicePixelRatio = 1) const;
    // The current frame, drawn once per change and kept for painting and shaping.
    const QImage& current(double devicePixelRatio) const;
    // The area (in points) where two frames of the same size differ; empty
    // when they are the same.
    static QRect changedArea(const QImage& before, const QImage& after);

    // The accessibility press.
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Draws the new frame and repaints only what differs from the last one
    // (nothing at all when they are the same).
    void redraw();
    // What a frame is drawn from; the same look draws the same frame.
    struct Look {
        BirdArt::Pose pose;
        double hop = 0, facing = 0, voiceShown = 0;
        std::array<double, 5> waves{};
        bool hovering = false, dragging = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void down(QMouseEvent* event, int clicks);
    void showCursor();
    void arrowCursor();
    QPointF screenPoint(QMouseEvent* event) const;
    QPointF windowOrigin() const;

    BirdState state_ = BirdState::idle;
    BirdMotion motion_;
    platform::TimerPtr frameTimer_;
    platform::TimerPtr nextGesture_;
    bool hovering_ = false;
    std::optional<QPointF> pressedAt_;
    QPointF originAtPress_;
    bool dragging_ = false;
    int clicks_ = 0;
    platform::TimerPtr pendingClick_;
    mutable QImage cache_;
    mutable bool cached_ = false;
    std::optional<Look> drawn_; // the look of the frame last drawn
};

class FloatingBird {
public:
    using State = BirdState;

    // Hooks the application object fills; each starts as doing nothing.
    std::function<void()> onClick;
    std::function<void(QPointF)> onMoved; // the panel's new centre
    std::function<void()> onHide;
    std::function<void()> onSettings;
    std::function<void()> onOpen;
    // Set where nothing else offers Quit (no tray shows the program's item).
    std::function<bool()> offersQuit;
    std::function<void()> onQuit;

    FloatingBird();
    ~FloatingBird();
    FloatingBird(const FloatingBird&) = delete;
    FloatingBird& operator=(const FloatingBird&) = delete;

    // Shows the bird centred at the point (the default place when there is
    // none or it is on no screen), without taking the focus.
    void show(std::optional<QPointF> centre = std::nullopt);
    void hide();
    bool isVisible() const;

    State state() const { return view_->state(); }
    void setState(State state) { view_->setState(state); }
    BirdView& view() { return *view_; }
    const BirdView& view() const { return *view_; }
    // Null until the first show.
    QWidget* panel() const { return panel_.get(); }
    // The panel's frame and the art's rectangle on screen (empty without a panel).
    QRectF frame() const;
    QRectF artFrame() const;
    // The menu last shown (tests).
    QMenu* menu() const { return menu_.get(); }

    // Moves the panel so the art stays inside its screen and turns the bird
    // towards the screen's middle.
    void place(QPointF centre, bool animated);
    // The screens changed: pulls a visible bird back onto a screen and reports it.
    void screensChanged();
    // The right-click menu over the view.
    void popUpMenu(QPointF globalQtPoint);

    // ---- placement rules, in y-up screen coordinates ----
    static constexpr double panelWidth = 104, panelHeight = 84;
    // Near the right edge of the main screen, a third of the way up.
    static QPointF defaultCentre(const std::vector<Screens::Area>& screens);
    static QPointF defaultCentre();
    struct Placement {
        QPointF origin;
        double facing; // -1 faces left, +1 right
    };
    // Where a panel of this size centred at the point goes; nothing without a screen.
    static std::optional<Placement> placement(QPointF centre, QSizeF size, const std::vector<Screens::Area>& screens);
    struct Resting {
        QRectF art;
        bool facesLeft;
    };
    // Where the art of a bird shown at the centre would stand, without a panel.
    static Resting restingPlace(std::optional<QPointF> centre, const std::vector<Screens::Area>& screens);
    static Resting restingPlace(std::optional<QPointF> centre);

private:
    void build();
    void cutShape();

    std::unique_ptr<QWidget> panel_;
    BirdView* view_; // the panel's content once built; owned by the controller until then
    std::unique_ptr<BirdView> looseView_;
    std::unique_ptr<QObject> screenWatch_;
    std::unique_ptr<QPropertyAnimation> slide_;
    std::unique_ptr<QMenu> menu_;
    bool cutToShape_ = false; // no compositor: the panel is cut to the bird
    QRegion cut_; // the shape the panel has, in its device pixels
    std::shared_ptr<FloatingBird*> self_;
    std::shared_ptr<void> cardRoom_; // while kept, cards keep clear of the bird
};
