// BirdMotion: one frame of the floating bird's animation as plain arithmetic
// over its state: the smoothed microphone level and its trail, the waves'
// opacity, the head's tilt, the idle gesture playing, the hop and the turn
// towards the side it faces. The bird view steps it on a 1/30-second timer
// and paints the pose; tests step it with fixed frame times.
#pragma once

#include "presentation/BirdArt.h"

#include <array>
#include <optional>

struct BirdMotion {
    enum class Gesture { blink, flutter, hop };
    struct Playing {
        Gesture kind;
        double start; // clock when it began
    };

    double clock = 0;        // seconds of animation time
    double voice = 0;        // smoothed level
    std::array<double, 24> voiceTrail{}; // newest first
    double voiceShown = 0;   // opacity of the waves
    double headTurn = 0;     // degrees
    double hop = 0;          // points up
    double facing = 1;       // -1 left ... +1 right
    double facingTarget = 1; // -1 or +1
    std::optional<Playing> gesture;
    BirdArt::Pose pose;

    // One frame of dt seconds; level counts only while listening.
    void step(double dt, bool listening, double level);
    // Whether anything still moves (the frame timer runs while it does).
    bool moving(bool listening) const;
    void play(Gesture kind) { gesture = Playing{kind, clock}; }

    // The five wave bars' levels, outer bars older.
    std::array<double, 5> waveLevels() const;

    // Seconds a gesture lasts.
    static double duration(Gesture kind);
    // The idle gesture for a uniform draw r in [0, 1).
    static Gesture pick(double r, bool reducedMotion);
};
