/*
 * Turns a cut of a cue's tokens into times. Without words, pieceWeightCap and pieceEnds share the
 * cue's time in proportion to token weight. With words, tokenWords maps each token to its word,
 * and wordPieces takes each piece's times from its words, then bridges short pauses and caps each
 * length.
 */
#include "splittiming.h"

#include "shapinglimits.h"

#include <algorithm>

namespace shaping {

namespace {

double totalWeight(const std::vector<Token>& tokens)
{
    // Tokens of lengths 3 and 5 weigh 4 + 6 = 10.
    double total = 0;
    for (const Token& t : tokens)
        total += t.length + 1;
    return total;
}

} // namespace

double pieceWeightCap(const TDialog& cue, const std::vector<Token>& tokens, double maxDuration)
{
    const double time = duration(cue);
    // A weight of 100 over a 10 s cue with maxDuration 4 gives a cap of 40, and a piece of that
    // weight gets 4 s.
    return time > maxDuration ? totalWeight(tokens) * maxDuration / time : Infinity;
}

std::vector<double> pieceEnds(const TDialog& cue, const std::vector<Token>& tokens,
                              const std::vector<int>& starts)
{
    const int n = int(tokens.size());
    const double total = totalWeight(tokens);
    const double time = duration(cue);
    std::vector<double> ends;
    ends.reserve(starts.size());
    double weightBefore = 0;
    for (size_t p = 0; p < starts.size(); ++p) {
        const int last = p + 1 < starts.size() ? starts[p + 1] - 1 : n - 1;
        // weightBefore keeps growing across pieces, so each end sits at the weight through its
        // last token. A weight of 4 out of 10 over a 5 s cue starting at 0 ends at 2.
        for (int k = starts[p]; k <= last; ++k)
            weightBefore += tokens[size_t(k)].length + 1;
        // The last piece takes the cue's end exactly rather than a computed share.
        ends.push_back(last == n - 1 ? cue.EndTime : cue.StartTime + time * weightBefore / total);
    }
    return ends;
}

std::vector<int> tokenWords(const std::vector<Token>& tokens,
                            const std::vector<qsizetype>& positions)
{
    std::vector<int> out;
    out.reserve(tokens.size());
    int w = 0;
    for (const Token& t : tokens) {
        // w only moves forward, so positions must ascend and tokens must come in text order. A
        // token before the second word's position stays at word 0.
        while (size_t(w) + 1 < positions.size() && positions[size_t(w) + 1] <= t.from)
            ++w;
        out.push_back(w);
    }
    return out;
}

double wordPieceStart(const TDialog& cue, const std::vector<int>& tokenWords, int from)
{
    const double start = cue.words[tokenWords[size_t(from)]].start;
    // The upper bound is at least StartTime, so std::clamp always gets lo <= hi.
    return std::clamp(start, cue.StartTime, std::max(cue.StartTime, cue.EndTime));
}

double wordPieceSpeechEnd(const TDialog& cue, const std::vector<int>& tokenWords, int to)
{
    return std::min(cue.words[tokenWords[size_t(to)]].end, cue.EndTime);
}

std::vector<WordPiece> wordPieces(const TDialog& cue, const std::vector<Token>& tokens,
                                  const std::vector<qsizetype>& positions,
                                  const std::vector<int>& tokenWords,
                                  const std::vector<int>& starts, const Limits& limits)
{
    const int n = int(tokens.size());
    std::vector<WordPiece> pieces;
    pieces.reserve(starts.size());
    for (size_t p = 0; p < starts.size(); ++p) {
        const int from = starts[p];
        const int word = tokenWords[size_t(from)];
        // A piece that starts inside a word makes the word times useless for the whole cue.
        if (positions[size_t(word)] != tokens[size_t(from)].from)
            return {};
        const int to = p + 1 < starts.size() ? starts[p + 1] - 1 : n - 1;
        double start = wordPieceStart(cue, tokenWords, from);
        // Starts never go backwards, even when the word times do.
        if (!pieces.empty())
            start = std::max(start, pieces.back().start);
        pieces.push_back({start,
                          to == n - 1 ? cue.EndTime : wordPieceSpeechEnd(cue, tokenWords, to), word,
                          tokenWords[size_t(to)]});
    }
    for (size_t p = 0; p < pieces.size(); ++p) {
        WordPiece& piece = pieces[p];
        double end = std::max(piece.end, piece.start);
        if (p + 1 < pieces.size()) {
            const double next = pieces[p + 1].start;
            // A short pause is bridged up to minGap before the next start, and no end passes that
            // start.
            if (next - end <= ShapingRules::MaxJoinPause)
                end = std::max(end, next - limits.minGap);
            end = std::min(end, next);
        }
        piece.end = std::max(piece.start, std::min(end, piece.start + limits.maxDuration));
    }
    return pieces;
}

} // namespace shaping
