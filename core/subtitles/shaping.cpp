#include "shaping.h"

#include "shaping/cuejoining.h"
#include "shaping/cuesplitting.h"
#include "shaping/lengthening.h"
#include "shaping/linebreaking.h"
#include "shaping/shapinglimits.h"
#include "shaping/tidying.h"

#include <QChar>

int displayLength(QStringView text)
{
    int n = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        // Nothing below U+0300 is a mark: the common case costs one comparison.
        if (c < 0x300) {
            ++n;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (!QChar::isMark(c))
            ++n;
    }
    return n;
}

// The steps in order, each handing its cues to the next: tidied text and times first, as
// every step counts on them; splitting before joining, so that the pieces of a long cue may
// still join a short neighbour; lengthening once the cues are final; line breaking last, on
// the text each cue ends up with.
TSubs shapeCues(TSubs cues, const ShapingRules& rules)
{
    if (!rules.enabled)
        return cues;
    const shaping::Limits limits(rules);
    TSubs work = shaping::tidyCues(std::move(cues));
    work = shaping::splitLongCues(std::move(work), limits);
    work = shaping::joinShortCues(std::move(work), limits);
    shaping::lengthenCues(work, limits);
    shaping::LineBreaker breaker(limits.lineLength);
    for (TDialog& d : work)
        d.Text = breaker.broken(d.Text);
    return work;
}
