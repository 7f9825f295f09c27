#pragma once

#include "cues.h"
#include "shapinglimits.h"
#include "tokens.h"

#include <vector>

// Where in time a long cue is split, kept apart from where its text is cut. A cue with words
// gives each piece the time of its own words (below). Otherwise the pieces share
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

// The word each token is part of, the words starting in the text at positions
// (wordPositions): the last word starting at or before the token.
std::vector<int> tokenWords(const std::vector<Token>& tokens,
                            const std::vector<qsizetype>& positions);

// When a piece made of the tokens from `from` to `to` of a cue with words is spoken: from its
// first word's start to its last word's end, within the cue's time.
double wordPieceStart(const TDialog& cue, const std::vector<int>& tokenWords, int from);
double wordPieceSpeechEnd(const TDialog& cue, const std::vector<int>& tokenWords, int to);

// A piece of a cue split by its words: its times and its first and last word.
struct WordPiece
{
    double start;
    double end;
    int firstWord;
    int lastWord;
};

// The pieces of a cue with words, starting at the given tokens: each starts at its first
// word's start and ends at its last word's end, or up to minGap before the next piece when
// the pause between them is no longer than ShapingRules::MaxJoinPause (no blink between the
// pieces of one sentence); the last ends with the cue. No piece runs into the next or lasts
// longer than maxDuration. Empty when a piece would start inside a word: the words are then
// of no use and the cue's time is shared by weight (pieceEnds).
std::vector<WordPiece> wordPieces(const TDialog& cue, const std::vector<Token>& tokens,
                                  const std::vector<qsizetype>& positions,
                                  const std::vector<int>& tokenWords,
                                  const std::vector<int>& starts, const Limits& limits);

} // namespace shaping
