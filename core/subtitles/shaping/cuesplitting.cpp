#include "cuesplitting.h"

#include "cuewords.h"

#include "partlayout.h"
#include "splittiming.h"
#include "tokens.h"

#include <vector>

namespace shaping {

namespace {

// What ending a piece where it ends is worth, in the terms of the cost of a piece (the
// square of its characters): after a sentence an eighth of a full cue's square, after a
// clause a thirty-second; after a word that leans on the next it costs a 128th, and inside a
// word the whole square.
BreakCosts pieceBreakCosts(const Limits& limits)
{
    const double capacity = limits.cueLength();
    return {capacity * capacity / 8, capacity * capacity / 32, capacity * capacity / 128,
            capacity * capacity};
}

// Splits one cue after another, keeping its buffers from one to the next.
class CueSplitter
{
public:
    explicit CueSplitter(const Limits& limits) : m_limits(limits), m_costs(pieceBreakCosts(limits))
    {}

    // Appends d to out, whole when it fits and is short enough, in pieces otherwise.
    void take(TDialog& d, TSubs& out);

private:
    // The first token of each piece of text (its tokens in m_tokens). With timed (a cue
    // whose words are in m_tokenWords) no piece may be spoken for longer than maxDuration;
    // otherwise no piece may weigh more than cap.
    std::vector<int> pieceStarts(QStringView text, double cap, const TDialog* timed);

    const Limits& m_limits;
    const BreakCosts m_costs;
    std::vector<Token> m_tokens;
    std::vector<Step> m_steps;
    std::vector<int> m_tokenWords;
};

void CueSplitter::take(TDialog& d, TSubs& out)
{
    const bool tooLong = duration(d) > m_limits.maxDuration;
    if (!tooLong && displayLength(d.Text) <= m_limits.lineLength) {
        out.append(std::move(d));
        return;
    }
    m_tokens.clear();
    tokenize(d.Text, m_limits.lineLength, m_tokens);
    if (!tooLong && fitsLines(m_tokens, m_limits.lineLength, m_limits.lines)) {
        out.append(std::move(d));
        return;
    }
    const std::vector<qsizetype> positions = wordPositions(d.Text, d.words);
    const bool timed = !positions.empty();
    if (timed)
        m_tokenWords = tokenWords(m_tokens, positions);
    const std::vector<int> starts =
        timed ? pieceStarts(d.Text, Infinity, &d)
              : pieceStarts(d.Text, pieceWeightCap(d, m_tokens, m_limits.maxDuration), nullptr);
    if (timed) {
        const std::vector<WordPiece> pieces =
            wordPieces(d, m_tokens, positions, m_tokenWords, starts, m_limits);
        if (!pieces.empty()) {
            for (size_t p = 0; p < pieces.size(); ++p) {
                const WordPiece& piece = pieces[p];
                const qsizetype from = m_tokens[size_t(starts[p])].from;
                const int last =
                    p + 1 < starts.size() ? starts[p + 1] - 1 : int(m_tokens.size()) - 1;
                out.append({piece.start, piece.end,
                            d.Text.mid(from, m_tokens[size_t(last)].to - from),
                            d.words.mid(piece.firstWord, piece.lastWord - piece.firstWord + 1)});
            }
            return;
        }
    }
    // Without words (or with a piece starting inside a word) the time is shared by weight.
    const std::vector<double> ends = pieceEnds(d, m_tokens, starts);
    double pieceStart = d.StartTime;
    for (size_t p = 0; p < starts.size(); ++p) {
        const qsizetype from = m_tokens[size_t(starts[p])].from;
        const int last = p + 1 < starts.size() ? starts[p + 1] - 1 : int(m_tokens.size()) - 1;
        out.append({pieceStart, std::min(ends[p], pieceStart + m_limits.maxDuration),
                    d.Text.mid(from, m_tokens[size_t(last)].to - from)});
        pieceStart = ends[p];
    }
}

// The fewest pieces that each fit the lines and weigh at most cap, then the least cost: the
// square of each piece's characters with what ending it where it ends costs.
std::vector<int> CueSplitter::pieceStarts(QStringView text, double cap, const TDialog* timed)
{
    const int n = int(m_tokens.size());
    m_steps.assign(size_t(n) + 1, Step{});
    m_steps[0] = {0, 0, -1};
    for (int i = 0; i < n; ++i) {
        const Step& from = m_steps[size_t(i)];
        int lines = 0;
        int current = 0;
        double weight = 0;
        const double spokenFrom = timed ? wordPieceStart(*timed, m_tokenWords, i) : 0;
        for (int j = i; j < n; ++j) {
            const Token& t = m_tokens[size_t(j)];
            if (lines > 0 && current + 1 + t.length <= m_limits.lineLength) {
                current += 1 + t.length;
            } else {
                ++lines;
                current = t.length;
            }
            weight += t.length + 1;
            if (j > i && (lines > m_limits.lines || weight > cap))
                break;
            if (j > i && timed &&
                wordPieceSpeechEnd(*timed, m_tokenWords, j) - spokenFrom > m_limits.maxDuration)
                break;
            double cost = (weight - 1) * (weight - 1);
            if (j + 1 < n)
                cost += m_costs.after(text, t);
            if (m_steps[size_t(j) + 1].improvedBy(from.parts + 1, from.cost + cost))
                m_steps[size_t(j) + 1] = {from.parts + 1, from.cost + cost, i};
        }
    }
    return partStarts(m_steps, n);
}

} // namespace

TSubs splitLongCues(TSubs cues, const Limits& limits)
{
    CueSplitter splitter(limits);
    TSubs out;
    out.reserve(cues.size());
    for (TDialog& d : cues)
        splitter.take(d, out);
    return out;
}

} // namespace shaping
