/*
 * Joins cues that are too short by walking them in order and building a new list. Each short cue
 * first tries the neighbour across the shorter pause, then the other. A join backward takes the
 * last output cue out again and keeps trying while the result is still short. A join forward
 * writes the merged cue into the next input slot, so the loop meets it again as its next current
 * cue. canJoin refills one token buffer for each line-fit check.
 */
#include "cuejoining.h"

#include "tokens.h"

#include <vector>

namespace shaping {

namespace {

// The words of both when both have them: the words of one alone would not make the text.
TDialog joinedCue(const TDialog& a, const TDialog& b)
{
    QList<CueWord> words;
    // Words from only one side would not cover the joined text, so they are dropped.
    if (!a.words.isEmpty() && !b.words.isEmpty())
        words = a.words + b.words;
    return {a.StartTime, b.EndTime, a.Text + u' ' + b.Text, std::move(words)};
}

// Joins one short cue after another, keeping its buffer from one to the next.
class CueJoiner
{
public:
    explicit CueJoiner(const Limits& limits) : m_limits(limits) {}

    TSubs join(TSubs cues)
    {
        TSubs out;
        out.reserve(cues.size());
        for (qsizetype i = 0; i < cues.size(); ++i) {
            TDialog current = std::move(cues[i]);
            bool joinedAhead = false;
            while (duration(current) < m_limits.minDuration) {
                const TDialog* previous = out.isEmpty() ? nullptr : &out.last();
                TDialog* next = i + 1 < cues.size() ? &cues[i + 1] : nullptr;
                const double pauseBefore =
                    previous ? current.StartTime - previous->EndTime : Infinity;
                const double pauseAfter = next ? next->StartTime - current.EndTime : Infinity;
                const bool nextFirst = pauseAfter < pauseBefore;
                bool joined = false;
                for (int attempt = 0; attempt < 2 && !joined; ++attempt) {
                    // Attempt 0 tries the side nextFirst picks and attempt 1 the other. With equal
                    // pauses the previous cue is tried first.
                    const bool ahead = (attempt == 0) == nextFirst;
                    if (ahead && next && pauseAfter <= ShapingRules::MaxJoinPause &&
                        canJoin(current, *next)) {
                        *next = joinedCue(current, *next);
                        joinedAhead = joined = true;
                    } else if (!ahead && previous && pauseBefore <= ShapingRules::MaxJoinPause &&
                               canJoin(*previous, current)) {
                        // The previous cue leaves out here, so the joined cue replaces it and is
                        // checked again against the new last cue.
                        current = joinedCue(out.takeLast(), current);
                        joined = true;
                    }
                }
                if (!joined || joinedAhead)
                    break;
            }
            // A cue joined ahead now lives in cues[i + 1] and must not be appended.
            if (!joinedAhead)
                out.append(std::move(current));
        }
        return out;
    }

private:
    // Whether a followed by b makes a cue that fits the lines, lasts at most maxDuration and
    // is not read too fast.
    bool canJoin(const TDialog& a, const TDialog& b)
    {
        const double time = b.EndTime - a.StartTime;
        if (time > m_limits.maxDuration)
            return false;
        // The 1 counts the joining space. For example, 20 + 1 + 25 = 46 characters over 2 s at
        // maxCps 21 allows 42, so the join is refused.
        const int length = displayLength(a.Text) + 1 + displayLength(b.Text);
        if (length > time * m_limits.maxCps)
            return false;
        if (length <= m_limits.lineLength)
            return true;
        // This cheap length check runs before tokenizing.
        if (length > m_limits.cueLength())
            return false;
        m_tokens.clear();
        tokenize(a.Text, m_limits.lineLength, m_tokens);
        tokenize(b.Text, m_limits.lineLength, m_tokens);
        return fitsLines(m_tokens, m_limits.lineLength, m_limits.lines);
    }

    const Limits& m_limits;
    std::vector<Token> m_tokens;
};

} // namespace

TSubs joinShortCues(TSubs cues, const Limits& limits)
{
    return CueJoiner(limits).join(std::move(cues));
}

} // namespace shaping
