// BirdStage: a small fixed-size view on which the mascot plays by itself:
// it talks (beak moving, sound waves before it), smiles, looks up and down,
// hops, hops twice, blinks and rests, picking its next act at random as each
// one ends, for as long as the view is in a window. The settings window puts
// one beside the word statistics.
//
// BirdStage::Play is the stage's whole motion as plain arithmetic (the act,
// its progress, the pose, the lift and the waves); the view only steps it on
// a 1/30-second timer while it is shown and paints it. Main thread only.
#pragma once

#include "platform/Scheduler.h"
#include "presentation/BirdArt.h"

#include <QWidget>

#include <array>
#include <functional>

class BirdStage : public QWidget {
public:
    enum class Act { rest, blink, smile, look, hop, doubleHop, talk };

    struct Play {
        double clock = 0;      // seconds of stage time
        Act act = Act::talk;
        double actStart = -1;  // clock when the act began
        double actLength = 2.6;
        bool pendingRest = false;
        double lift = 0;       // points the bird is raised
        BirdArt::Pose pose;
        double shown = 0;      // opacity of the waves
        std::array<double, 12> trail{}; // beak level of the last frames, newest first

        // One frame of dt seconds; random gives uniform draws in [0, 1).
        void step(double dt, double artHeight, bool reducedMotion, const std::function<double()>& random);
        std::array<double, 5> waveLevels() const;
    };

    BirdStage(double width, double height, double artHeight, QWidget* parent = nullptr);
    ~BirdStage() override;

    void step(double dt);
    const Play& play() const { return play_; }
    double artHeight() const { return artHeight_; }
    // The bird's horizontal centre in the view.
    double x() const { return x_; }
    bool running() const { return timer_ && timer_->active(); }

    // Uniform draws in [0, 1) (tests replace it).
    std::function<double()> random;

    void render(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void stop();

    double artHeight_;
    double x_;
    Play play_;
    platform::TimerPtr timer_;
};
