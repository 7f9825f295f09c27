#pragma once

#include "cues.h"
#include "shaping.h"

#include <algorithm>
#include <limits>

// The pieces shapeCues is made of, one step to a file: tidying, splitting, joining,
// lengthening and line breaking, with what they share.
namespace shaping {

inline constexpr double Infinity = std::numeric_limits<double>::infinity();

// The rules with every value made usable: counts within their ranges, no negative times, a
// limit of zero or less meaning no limit.
struct Limits
{
    int lineLength;
    int lines;
    double minDuration;
    double maxDuration;
    double maxCps;
    double minGap;

    explicit Limits(const ShapingRules& r)
        : lineLength(
              std::clamp(r.lineLength, ShapingRules::MinLineLength, ShapingRules::MaxLineLength)),
          lines(std::clamp(r.lines, ShapingRules::MinLines, ShapingRules::MaxLines)),
          minDuration(0), maxDuration(r.maxDuration > 0 ? r.maxDuration : Infinity),
          maxCps(r.maxCharsPerSecond > 0 ? r.maxCharsPerSecond : Infinity),
          minGap(std::max(0.0, r.minGap))
    {
        minDuration = std::clamp(r.minDuration, 0.0, maxDuration);
    }

    int cueLength() const { return lines * lineLength; }
};

// A cue's length of time measured from its start; never negative once the cues are tidied.
inline double duration(const TDialog& d)
{
    return d.EndTime - d.StartTime;
}

} // namespace shaping
