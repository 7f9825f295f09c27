#pragma once

#include "partlayout.h"
#include "tokens.h"

#include <QString>

#include <vector>

namespace shaping {

// Breaks texts into lines at word boundaries, keeping its buffers from one text to the next.
class LineBreaker
{
public:
    explicit LineBreaker(int lineLength);

    // The text (normalised: single spaces between words) in the fewest lines of lineLength
    // there are, joined by '\n', as even as possible, preferring a break after punctuation
    // and not after a word that leans on the next. A word longer than a line is cut. Text
    // that fits one line comes back as it is.
    QString broken(const QString& text);

private:
    // The first token of each line of text, its tokens in m_tokens.
    std::vector<int> lineStarts(QStringView text);

    const int m_lineLength;
    const BreakCosts m_costs;
    std::vector<Token> m_tokens;
    std::vector<Step> m_steps;
};

} // namespace shaping
