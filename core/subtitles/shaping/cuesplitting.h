#pragma once

#include "cues.h"
#include "shapinglimits.h"

namespace shaping {

// Cues whose text does not fit the lines or that last longer than maxDuration, split at
// word boundaries into the fewest pieces that each fit the lines and get at most
// maxDuration of the cue's time; among those the most even pieces, ending after a sentence
// or clause where that is cheap. Other cues come through as they are.
TSubs splitLongCues(TSubs cues, const Limits& limits);

} // namespace shaping
