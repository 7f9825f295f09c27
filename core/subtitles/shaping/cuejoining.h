#pragma once

#include "cues.h"
#include "shapinglimits.h"

namespace shaping {

// Cues shorter than minDuration joined with a neighbour: the one across the shorter pause
// first, the other when that will not do. A pause longer than ShapingRules::MaxJoinPause is
// not bridged, and the joined cue must still fit the lines, last at most maxDuration and not
// be read too fast. A cue joined with the one before it goes on joining while it is still
// too short; one joined into the next is looked at again as part of it.
TSubs joinShortCues(TSubs cues, const Limits& limits);

} // namespace shaping
