// ShareArt: the talk curve of the talking bird, shared by the share card's
// video and the bird stage: how far the beak opens at a moment of a talk.
#pragma once

namespace ShareArt {

// A talk of the bird, in seconds on the caller's clock (start before end).
struct Talk {
    double start = 0;
    double end = 0;
};

// The opening of the beak at t, 0 to 1: 0 outside the talk; inside, a
// babble of sines under an envelope that rises over the first 0.25 s and
// falls over the last 0.3 s.
double voice(double t, const Talk& talk);

} // namespace ShareArt
