#pragma once

#include "tokens.h"

#include <QStringView>

#include <limits>
#include <vector>

// Laying out a text's tokens in parts: the pieces a long cue is split into, or the lines of
// a cue. Both choose the layout with the fewest parts and, among those, the least cost, by
// the same kind of search over where each part starts; this is what they share.
namespace shaping {

// What ending a part after a token adds to its cost: less after a sentence or a clause,
// more after a word that leans on the next, much more inside a word. Splitting and line
// breaking each weigh these in their own terms.
struct BreakCosts
{
    double sentenceBonus;
    double clauseBonus;
    double functionWordCost;
    double insideWordCost;

    // The cost of ending a part after token t of text.
    double after(QStringView text, const Token& t) const;
};

// The best way found so far to lay out the first tokens: fewest parts first, then least cost.
struct Step
{
    int parts = std::numeric_limits<int>::max();
    double cost = 0;
    int previous = -1;

    bool improvedBy(int p, double c) const { return p < parts || (p == parts && c < cost); }
};

// The first token of each part, from the steps of a layout of n tokens.
std::vector<int> partStarts(const std::vector<Step>& steps, int n);

} // namespace shaping
