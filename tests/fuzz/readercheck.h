#pragma once

// What every subtitle reader must do with any bytes, checked by the fuzz targets fuzz_read*:
// the bytes decoded as a file's are, then read by the format's reader. No crash, no undefined
// behaviour, no time or memory beyond linear (libFuzzer's limits catch those); and:
// - problems: at most MaxReadProblems and one "and N more" entry, each with a line of the
//   text (0 for the whole file) and words;
// - cues: times finite, 0 <= start <= end; texts without CR, and without empty lines;
// - the same text reads the same twice;
// - read cues written by the format's writer read back as the same cues (to the format's
//   precision), with no problem: what a reader gives, its writer keeps;
// - the format of a file of such text named with the format's extension is always told.

#include "fuzzcheck.h"

#include "formats.h"
#include "linesink.h"
#include "readers.h"
#include "subtitlefile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

struct ReaderCheck
{
    const char* code;
    // How far a time may move through the writer and back: half its unit.
    double tolerance;
    // Whether the writer keeps the ends (TMPlayer writes starts only).
    bool keepsEnds;
    // Cues whose writing is ambiguous, left out of the write-and-read-back check (nullptr:
    // none are).
    bool (*ambiguous)(const TSubs& cues);
};

namespace readercheck {

// The lines of a text as the readers count them: CR LF, LF or CR end one; a final line end
// starts no other.
inline qsizetype lineCount(QStringView text)
{
    qsizetype lines = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        if (text[i] == u'\r' || text[i] == u'\n')
            ++lines;
    }
    if (n > 0 && text[n - 1] != u'\r' && text[n - 1] != u'\n')
        ++lines;
    return lines;
}

inline QString timeText(double t)
{
    return QString::number(t, 'g', 17);
}

// A few steps of the double's own precision at t: what the writer's arithmetic may cost
// beyond its unit, far out in time.
inline double slack(double t)
{
    return 8 * (std::nextafter(std::fabs(t), HUGE_VAL) - std::fabs(t));
}

inline void checkRead(const ReaderCheck& check, const SubtitleRead& read, qsizetype lines,
                      const char* what)
{
    const QString name = QString::fromLatin1(check.code) + u' ' + QString::fromLatin1(what);
    FUZZ_CHECK(read.problems.size() <= MaxReadProblems + 1, name,
               QString::number(read.problems.size()));
    for (qsizetype i = 0; i < read.problems.size(); ++i) {
        const ReadProblem& p = read.problems[i];
        FUZZ_CHECK(p.line >= 0 && p.line <= lines && !p.what.isEmpty(), name,
                   QStringLiteral("line %1: %2").arg(p.line).arg(p.what));
        if (i == MaxReadProblems)
            FUZZ_CHECK(p.line == 0 && p.what.startsWith(QLatin1String("and ")), name, p.what);
    }
    for (const TDialog& d : read.cues) {
        FUZZ_CHECK(std::isfinite(d.StartTime) && std::isfinite(d.EndTime), name,
                   timeText(d.StartTime), "end", timeText(d.EndTime));
        FUZZ_CHECK(d.StartTime >= 0 && d.EndTime >= d.StartTime, name, timeText(d.StartTime), "end",
                   timeText(d.EndTime));
        FUZZ_CHECK(!d.Text.contains(u'\r'), "text with CR", d.Text);
        FUZZ_CHECK(!d.Text.startsWith(u'\n') && !d.Text.endsWith(u'\n') &&
                       !d.Text.contains(QLatin1String("\n\n")),
                   "text with an empty line", d.Text);
        FUZZ_CHECK(d.words.isEmpty(), "words", d.Text);
    }
}

} // namespace readercheck

inline void checkReader(const ReaderCheck& check, const std::uint8_t* data, std::size_t size)
{
    using namespace readercheck;
    const QString code = QString::fromLatin1(check.code);
    const SubtitleFormat* format = formatForCode(code);
    FUZZ_CHECK(format && format->reader, "no reader", code);

    QList<ReadProblem> decodeProblems;
    const QString text = decodeSubtitleText(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &decodeProblems);
    FUZZ_CHECK(decodeProblems.size() <= 1 &&
                   (decodeProblems.isEmpty() || decodeProblems[0].line == 0),
               "decoding problems", QString::number(decodeProblems.size()));

    const SubtitleRead read = format->reader(text);
    const qsizetype lines = lineCount(text);
    checkRead(check, read, lines, "read");

    // The same again.
    const SubtitleRead again = format->reader(text);
    FUZZ_CHECK(again.cues.size() == read.cues.size() &&
                   again.problems.size() == read.problems.size(),
               "a second read differs");
    for (qsizetype i = 0; i < read.cues.size(); ++i)
        FUZZ_CHECK(again.cues[i].StartTime == read.cues[i].StartTime &&
                       again.cues[i].EndTime == read.cues[i].EndTime &&
                       again.cues[i].Text == read.cues[i].Text,
                   "a second read differs", read.cues[i].Text);

    // Named as the format's file, its format is told; with no extension, told or said why.
    QString error;
    FUZZ_CHECK(
        detectSubtitleFormat(QStringLiteral("fuzz.") + format->extension.toLower(), text, &error),
        "format not told", error);
    if (!detectSubtitleFormat(QStringLiteral("fuzz"), text, &error))
        FUZZ_CHECK(error.contains(QLatin1String("fuzz")), "error", error);

    // Written and read back: the same cues.
    if (check.ambiguous && check.ambiguous(read.cues))
        return;
    QStringList written;
    LineListSink sink(written);
    format->writer(read.cues, sink);
    const QString rewritten = written.join(u'\n');
    const SubtitleRead back = format->reader(rewritten);
    checkRead(check, back, lineCount(rewritten), "read back");
    FUZZ_CHECK(back.problems.isEmpty(), "problems reading back",
               QStringLiteral("line %1: %2").arg(back.problems[0].line).arg(back.problems[0].what),
               "written", rewritten.left(2000));
    FUZZ_CHECK(back.cues.size() == read.cues.size(), "cues read back",
               QString::number(back.cues.size()), "written", rewritten.left(2000));
    for (qsizetype i = 0; i < read.cues.size(); ++i) {
        const TDialog& a = read.cues[i];
        const TDialog& b = back.cues[i];
        FUZZ_CHECK(std::fabs(a.StartTime - b.StartTime) <= check.tolerance + slack(a.StartTime),
                   "start read back", timeText(b.StartTime), "read", timeText(a.StartTime));
        if (check.keepsEnds)
            FUZZ_CHECK(std::fabs(a.EndTime - b.EndTime) <= check.tolerance + slack(a.EndTime),
                       "end read back", timeText(b.EndTime), "read", timeText(a.EndTime));
        FUZZ_CHECK(a.Text == b.Text, "text read back", b.Text, "read", a.Text);
    }
}
