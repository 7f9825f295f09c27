#pragma once

#include "cues.h"
#include "tokens.h"

#include <vector>

// Where in time a long cue is split, kept apart from where its text is cut. The pieces share
// the cue's time by their weight: a token weighs its characters and the space after it, so
// that the weights of the pieces add up to the whole text's (plus one) however it is cut.
// What follows from that sharing is here: the most weight a piece may have and still last
// at most maxDuration, which limits where the text may be cut, and the time each piece ends.
namespace shaping {

// The most weight a piece of cue (its tokens given) may have for its share of the cue's
// time to be at most maxDuration; no limit when the cue itself is not longer than that.
double pieceWeightCap(const TDialog& cue, const std::vector<Token>& tokens, double maxDuration);

// The time each piece of cue ends, the pieces starting at the given tokens: where the share
// of the cue's time weighed by the tokens up to the piece's last ends; the last piece ends
// with the cue. Each piece starts where the one before it ends, the first with the cue; the
// splitter still ends a piece at maxDuration from its start.
std::vector<double> pieceEnds(const TDialog& cue, const std::vector<Token>& tokens,
                              const std::vector<int>& starts);

} // namespace shaping
