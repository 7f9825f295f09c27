#pragma once

#include "cues.h"

namespace shaping {

// The first step: texts trimmed with each run of white space one space, blank cues dropped;
// ends moved back so that no cue runs into the next. A cue starting before the one ahead of
// it starts with it instead: no cue moves ahead of another and no start moves earlier. Done
// in place, so that a long list is not held twice. A cue keeps its words where they make
// its tidied text (cuewords.h) and loses them where they do not. Every later step counts on
// text with single spaces between words and on cues in order that do not overlap.
TSubs tidyCues(TSubs cues);

} // namespace shaping
