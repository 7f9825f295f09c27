#pragma once

#include "cues.h"
#include "shapinglimits.h"

namespace shaping {

// Ends moved later where a cue is shorter than minDuration or read faster than maxCps:
// into the gap after it, keeping minGap before the next cue, never beyond maxDuration. No
// end moves earlier.
void lengthenCues(TSubs& cues, const Limits& limits);

} // namespace shaping
