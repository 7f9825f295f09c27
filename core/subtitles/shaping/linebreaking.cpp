#include "linebreaking.h"

#include "shaping.h"

namespace shaping {

namespace {

// A break after a sentence or clause is worth, and one after a word that leans on the next
// costs, the unevenness of a quarter of a line between two lines; a word too long for a line
// is cut where it must be, at no cost.
BreakCosts lineBreakCosts(int lineLength)
{
    const double length = lineLength;
    const double preference = length * length / 32;
    return {preference, preference, preference, 0};
}

} // namespace

LineBreaker::LineBreaker(int lineLength)
    : m_lineLength(lineLength), m_costs(lineBreakCosts(lineLength))
{}

QString LineBreaker::broken(const QString& text)
{
    if (displayLength(text) <= m_lineLength)
        return text;
    m_tokens.clear();
    tokenize(text, m_lineLength, m_tokens);
    const std::vector<int> starts = lineStarts(text);
    const int n = int(m_tokens.size());
    QString out;
    out.reserve(text.size());
    for (size_t p = 0; p < starts.size(); ++p) {
        const int last = p + 1 < starts.size() ? starts[p + 1] - 1 : n - 1;
        const qsizetype from = m_tokens[size_t(starts[p])].from;
        if (p > 0)
            out.append(u'\n');
        out.append(QStringView(text).sliced(from, m_tokens[size_t(last)].to - from));
    }
    return out;
}

// The fewest lines, then the least cost: the square of each line's length with what
// ending it where it ends costs.
std::vector<int> LineBreaker::lineStarts(QStringView text)
{
    const int n = int(m_tokens.size());
    m_steps.assign(size_t(n) + 1, Step{});
    m_steps[0] = {0, 0, -1};
    for (int i = 0; i < n; ++i) {
        const Step& from = m_steps[size_t(i)];
        int length = -1;
        for (int j = i; j < n; ++j) {
            const Token& t = m_tokens[size_t(j)];
            length += 1 + t.length;
            if (j > i && length > m_lineLength)
                break;
            double cost = double(length) * length;
            if (j + 1 < n)
                cost += m_costs.after(text, t);
            if (m_steps[size_t(j) + 1].improvedBy(from.parts + 1, from.cost + cost))
                m_steps[size_t(j) + 1] = {from.parts + 1, from.cost + cost, i};
        }
    }
    return partStarts(m_steps, n);
}

} // namespace shaping
