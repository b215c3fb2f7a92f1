#include "presentation/BirdMotion.h"

#include <algorithm>
#include <cmath>

void BirdMotion::step(double dt, bool listening, double level)
{
    clock += dt;
    const double target = listening ? level : 0;
    const double rate = voice < target ? 18 : 7;
    voice += (target - voice) * std::min(dt * rate, 1.0);

    double mouth = 0, wing = 0, headTarget = 0, v = 0;
    if (listening) {
        v = voice;
        mouth = std::min(1.6 * v, 1.0) * 0.88 + 0.12;
        wing = 2 * v + 2.5 * v * std::sin(14 * clock);
        headTarget = -(7 * v * v + 14 + 1.2 * std::sin(clock * 1000 / 1780));
    }

    headTurn += std::min(9 * dt, 1.0) * (headTarget - headTurn);
    if (headTarget == 0 && std::abs(headTurn) < 0.05)
        headTurn = 0;

    std::move_backward(voiceTrail.begin(), voiceTrail.end() - 1, voiceTrail.end());
    voiceTrail[0] = v;

    const double shown = listening ? 1 : 0;
    voiceShown += std::min(8 * dt, 1.0) * (shown - voiceShown);
    if (shown == 0 && voiceShown < 0.01)
        voiceShown = 0;

    hop = 0;
    double blink = 0;
    if (gesture) {
        const double p = (clock - gesture->start) / duration(gesture->kind);
        if (p >= 1) {
            gesture.reset();
        } else {
            const double e = std::sin(M_PI * p);
            switch (gesture->kind) {
            case Gesture::blink:
                blink = e;
                break;
            case Gesture::flutter:
                wing = std::max(wing, 5 * e * std::abs(std::sin(3 * M_PI * p)));
                break;
            case Gesture::hop:
                hop = 2 * e;
                break;
            }
        }
    }

    if (facing != facingTarget) {
        const double turn = 2 * dt / 0.22;
        facing = facing < facingTarget ? std::min(facing + turn, facingTarget) : std::max(facing - turn, facingTarget);
    }

    pose = {mouth, wing, blink, headTurn, 0};
}

bool BirdMotion::moving(bool listening) const
{
    return listening || gesture || voiceShown > 0 || headTurn != 0 || facing != facingTarget || voice > 0.01;
}

std::array<double, 5> BirdMotion::waveLevels() const
{
    std::array<double, 5> out{};
    for (size_t i = 0; i < 5; ++i)
        out[i] = voiceTrail[std::min<size_t>(2 * i, voiceTrail.size() - 1)];
    return out;
}

double BirdMotion::duration(Gesture kind)
{
    switch (kind) {
    case Gesture::blink:
        return 0.18;
    case Gesture::flutter:
        return 0.7;
    case Gesture::hop:
        return 0.45;
    }
    return 0.3;
}

BirdMotion::Gesture BirdMotion::pick(double r, bool reducedMotion)
{
    if (reducedMotion || r < 0.7)
        return Gesture::blink;
    return r < 0.9 ? Gesture::flutter : Gesture::hop;
}
