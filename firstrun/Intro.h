// The first-run intro: the mascot rises large over the setup window, listens
// for a moment with a speech-like level, "Hello." and a one-line promise fade
// in under it, and after three seconds everything fades and uncovers the
// welcome page. A click or a key press ends it early.
//
// Intro::at is the whole intro as "the frame at time t" (seconds since it
// began, and when and how it was ended): the opacities and lifts of the
// three pieces, the veil's opacity, the bird's level and whether it is gone.
// IntroVeil paints that frame on a 1/30-second timer of the scheduler and
// removes itself once the frame says gone. The timing curves are the cubic
// Béziers the design names. Main thread only.
#pragma once

#include "platform/Scheduler.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace Intro {

// A cubic Bézier timing curve from (0, 0) to (1, 1) through two control
// points, read at progress x (0...1) by solving for the curve's parameter.
double cubic(double x1, double y1, double x2, double y2, double x);
double rise(double x);    // (0.2, 0.8), (0.2, 1.0)
double easeIn(double x);  // (0.42, 0), (1, 1)
double easeOut(double x); // (0, 0), (0.58, 1)

struct Ending {
    double at = 0; // seconds since the start
    bool fast = false;
};

struct Frame {
    // Opacity 0...1 and how far below its place (points) each piece stands.
    double bird = 0, hello = 0, line = 0;
    double birdLift = 8, helloLift = 8, lineLift = 8;
    double veil = 1;
    bool listening = false;
    double level = 0;
    bool gone = false;
};

// The frame at t seconds; ended: when endIntro was called (3 s when left alone).
Frame at(double t, std::optional<Ending> ended);
// The talking level at t seconds of talking (0...1.6).
double level(double t);

} // namespace Intro

class IntroVeil : public QWidget {
public:
    explicit IntroVeil(QWidget* parent = nullptr);
    ~IntroVeil() override;

    // Called on any click or key press that reaches the veil.
    std::function<void()> onSkip = [] {};
    // Called 3 seconds after the start; ends the intro unless replaced.
    std::function<void()> onTimeUp = [this] { end(false); };
    // Called once the veil has faded out, just before it removes itself.
    std::function<void()> onGone = [] {};

    // Ends the intro; a second call does nothing.
    void end(bool fast);
    bool ended() const { return ending_.has_value(); }
    Intro::Frame frame() const { return Intro::at(elapsed(), ending_); }
    double elapsed() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent* e) override;

private:
    void tick();
    double start_;
    std::optional<Intro::Ending> ending_;
    platform::TimerPtr frames_;
    platform::TimerPtr endTimer_;
};
