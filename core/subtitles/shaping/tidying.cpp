#include "tidying.h"

#include "cuewords.h"

#include <algorithm>

namespace shaping {

TSubs tidyCues(TSubs cues)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        QString text = normalisedSpaces(cues[i].Text);
        if (text.isEmpty())
            continue;
        double start = cues[i].StartTime;
        const double end = cues[i].EndTime;
        if (kept > 0) {
            TDialog& previous = cues[kept - 1];
            start = std::max(start, previous.StartTime);
            previous.EndTime = std::clamp(previous.EndTime, previous.StartTime, start);
        }
        QList<CueWord> words = std::move(cues[i].words);
        // Words that no longer make the text are of no use to the steps after this one.
        if (wordPositions(text, words).empty())
            words.clear();
        cues[kept++] = {start, std::max(start, end), std::move(text), std::move(words)};
    }
    cues.resize(kept);
    return cues;
}

} // namespace shaping
