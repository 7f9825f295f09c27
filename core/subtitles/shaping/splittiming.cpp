#include "splittiming.h"

#include "shapinglimits.h"

namespace shaping {

namespace {

double totalWeight(const std::vector<Token>& tokens)
{
    double total = 0;
    for (const Token& t : tokens)
        total += t.length + 1;
    return total;
}

} // namespace

double pieceWeightCap(const TDialog& cue, const std::vector<Token>& tokens, double maxDuration)
{
    const double time = duration(cue);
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
        for (int k = starts[p]; k <= last; ++k)
            weightBefore += tokens[size_t(k)].length + 1;
        ends.push_back(last == n - 1 ? cue.EndTime : cue.StartTime + time * weightBefore / total);
    }
    return ends;
}

} // namespace shaping
