#pragma once

#include "cues.h"
#include "tokens.h"

#include <vector>

// Where in time a long cue is split. The pieces share the cue's time by their weight: a
// token weighs its characters and the space after it, so that the weights of the pieces add
// up to the whole text's (plus one) however it is cut. Both uses of that sharing are here,
// apart from the choice of where the text is cut: the most weight a piece may have, and the
// time each piece ends.
namespace shaping {

// The most weight a piece of cue (its tokens given) may have for its share of the cue's
// time to be at most maxDuration; no limit when the cue itself is not longer than that.
double pieceWeightCap(const TDialog& cue, const std::vector<Token>& tokens, double maxDuration);

// The time each piece of cue ends, the pieces starting at the given tokens: where the
// share of the cue's time of the tokens up to the piece's last ends, the last piece at the
// cue's end. Each piece starts where the one before it ends, the first at the cue's start.
std::vector<double> pieceEnds(const TDialog& cue, const std::vector<Token>& tokens,
                              const std::vector<int>& starts);

} // namespace shaping
