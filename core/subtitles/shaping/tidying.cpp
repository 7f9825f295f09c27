#include "tidying.h"

#include <algorithm>

namespace shaping {

namespace {

// The places a break may go are the spaces; a no-break space belongs to its word.
bool isBreakingSpace(QChar c)
{
    return c.isSpace() && c != u'\u00A0' && c != u'\u2007' && c != u'\u202F';
}

// The text trimmed, each run of white space one space. Text that is like that already
// comes back shared, without a copy.
QString normalised(const QString& text)
{
    bool clean = true;
    bool afterSpace = true; // a space at the very start needs removing too
    for (QChar c : text) {
        if (!isBreakingSpace(c)) {
            afterSpace = false;
        } else if (afterSpace || c != u' ') {
            clean = false;
            break;
        } else {
            afterSpace = true;
        }
    }
    if (clean && !afterSpace)
        return text;
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar c : text) {
        if (isBreakingSpace(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(u' ');
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

} // namespace

TSubs tidyCues(TSubs cues)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        QString text = normalised(cues[i].Text);
        if (text.isEmpty())
            continue;
        double start = cues[i].StartTime;
        const double end = cues[i].EndTime;
        if (kept > 0) {
            TDialog& previous = cues[kept - 1];
            start = std::max(start, previous.StartTime);
            previous.EndTime = std::clamp(previous.EndTime, previous.StartTime, start);
        }
        cues[kept++] = {start, std::max(start, end), std::move(text)};
    }
    cues.resize(kept);
    return cues;
}

} // namespace shaping
