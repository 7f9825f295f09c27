#include "lengthening.h"

#include <algorithm>
#include <cmath>

namespace shaping {

void lengthenCues(TSubs& cues, const Limits& limits)
{
    for (qsizetype i = 0; i < cues.size(); ++i) {
        TDialog& d = cues[i];
        const double start = d.StartTime;
        // In whole milliseconds from the start as written, rounded up: the file holds
        // milliseconds, and a cue a fraction of one short would still be read too fast.
        const double needed = std::max(limits.minDuration, displayLength(d.Text) / limits.maxCps);
        double wanted = (std::round(start * 1000) + std::ceil(needed * 1000 - 1e-6)) / 1000;
        if (wanted <= d.EndTime)
            continue;
        wanted = std::min(wanted, start + limits.maxDuration);
        if (i + 1 < cues.size())
            wanted = std::min(wanted, cues[i + 1].StartTime - limits.minGap);
        d.EndTime = std::max(d.EndTime, wanted);
    }
}

} // namespace shaping
