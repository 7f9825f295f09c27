// The engine's words file as any bytes, read beside a result: the cues keep their times and
// text, and a cue gets words only when they make its text.

#include "cuewords.h"
#include "fuzzcheck.h"
#include "resultfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept for the whole run, so one scratch file is reused; Truncate keeps a longer earlier input
    // from leaving bytes after a shorter one.
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("talk.words.tsv"));
    QFile file(path);
    // An input whose file cannot be written is skipped without any check.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    // Includes an empty cue with zero duration and a text with doubled spaces, a tab and trailing
    // spaces, so words are matched against awkward whitespace.
    const TSubs result{{0.03, 1.87, QStringLiteral("Welcome to the subtitles generator")},
                       {2.15, 5.02, QStringLiteral("This short recording was made.")},
                       {5.3, 5.3, QStringLiteral("")},
                       {5.3, 7.8, QStringLiteral("Mister  John\tDashwood  ")}};
    TSubs subs = result;
    // The returned count is compared below with the cues that actually ended up with words.
    const qsizetype given = readWordsFile(path, subs);

    FUZZ_CHECK(subs.size() == result.size(), "cues added or lost");
    qsizetype withWords = 0;
    for (qsizetype i = 0; i < subs.size(); ++i) {
        const TDialog& d = subs[i];
        // Exact double comparison: reading words must leave every cue's times and text untouched.
        FUZZ_CHECK(d.StartTime == result[i].StartTime && d.EndTime == result[i].EndTime &&
                       d.Text == result[i].Text,
                   "a cue changed", d.Text);
        if (d.words.isEmpty())
            continue;
        ++withWords;
        FUZZ_CHECK(wordsMatchText(d), "words that do not make the text", d.Text);
        for (const CueWord& w : d.words) {
            // A word must have finite times, an end not before its start, and a confidence within
            // 0 to 1.
            FUZZ_CHECK(std::isfinite(w.start) && std::isfinite(w.end) && w.end >= w.start,
                       "word times", w.text);
            FUZZ_CHECK(w.confidence >= 0 && w.confidence <= 1, "confidence", w.text);
        }
    }
    FUZZ_CHECK(given == withWords, "count of cues given words", QString::number(given));
    return 0;
}
