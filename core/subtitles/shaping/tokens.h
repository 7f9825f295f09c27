#pragma once

#include <QStringView>

#include <vector>

namespace shaping {

// A word of a text, or a piece of a word too long for a line.
struct Token
{
    qsizetype from; // where it starts in the text, in UTF-16 units
    qsizetype to;   // where it ends
    int length;     // display length
    bool wordEnd;   // a space (or the end of the text) follows
};

// The tokens of a normalised text (single spaces between words), appended to out. A word
// longer than a line is cut into pieces of lineLength characters each, never inside a
// surrogate pair or before a combining mark.
void tokenize(QStringView text, int lineLength, std::vector<Token>& out);

// Whether the tokens go into at most maxLines lines of lineLength, filled greedily (which
// takes the fewest lines there are).
bool fitsLines(const std::vector<Token>& tokens, int lineLength, int maxLines);

} // namespace shaping
