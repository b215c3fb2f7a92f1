#include "presentation/ShareArt.h"

#include <algorithm>
#include <cmath>

namespace ShareArt {

double voice(double t, const Talk& talk)
{
    if (!(talk.start < t && t < talk.end))
        return 0;
    const double c = std::min((talk.end - t) / 0.3, std::min((t - talk.start) * 4, 1.0));
    const double envelope = c * c * (3 - 2 * c);
    if (!(envelope > 0))
        return 0;
    const double babble = (0.6 + 0.4 * std::sin(2.2 * t + 1.1))
                          * (0.7 * std::abs(std::sin(10.5 * t)) + 0.3 * std::abs(std::sin(6.3 * t + 0.8))) * 1.15;
    return envelope * std::min(babble, 1.0);
}

} // namespace ShareArt
