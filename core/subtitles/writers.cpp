#include "writers.h"

#include "cuewords.h"
#include "timestamps.h"

#include <algorithm>
#include <cmath>

namespace {

// The text with WebVTT's markup characters escaped, or a null string when it has none.
QString escapedVttText(QStringView text)
{
    // WebVTT reads <...> as cue markup and & as an entity; escape them so no text is lost.
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char* entity = c == u'&'   ? "&amp;"
                             : c == u'<' ? "&lt;"
                             : c == u'>' ? "&gt;"
                                         : nullptr;
        if (!entity)
            continue;
        if (out.isNull())
            out.reserve(text.size() + 16);
        out.append(text.mid(done, i - done));
        out.append(QLatin1String(entity));
        done = i + 1;
    }
    if (!out.isNull())
        out.append(text.mid(done));
    return out;
}

// Latin-1 prefix followed by text, built in one allocation.
QString prefixed(const char* prefix, int n, const QString& text)
{
    QString line;
    line.reserve(n + text.size());
    line.append(QLatin1String(prefix, n));
    line.append(text);
    return line;
}

// "[time]" followed by text.
QString lrcLine(double t, const QString& text)
{
    char buf[MaxTimeLength + 2];
    int n = 0;
    buf[n++] = '[';
    n += writeTime(buf + n, t, TimeStyle::Lrc);
    buf[n++] = ']';
    return prefixed(buf, n, text);
}

// "start<sep>end" in one go, without intermediate strings.
QString timeRange(double start, const char* separator, double end, TimeStyle style)
{
    char buf[2 * MaxTimeLength + 8];
    int n = writeTime(buf, start, style);
    for (const char* s = separator; *s; ++s)
        buf[n++] = *s;
    n += writeTime(buf + n, end, style);
    return QString::fromLatin1(buf, n);
}

// Hands each line of a cue's text to out, one after another. Text without a line break is
// one line as it is; an empty line inside would end the cue early, so there are none.
template <typename Line> void forEachLine(const QString& text, Line&& line)
{
    if (!text.contains(u'\n')) {
        line(text);
        return;
    }
    bool any = false;
    for (QStringView part : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        line(part);
        any = true;
    }
    if (!any)
        line(QStringView());
}

// The text with each line break written as separator, in one line.
QString joinedLines(const QString& text, QLatin1String separator)
{
    if (!text.contains(u'\n'))
        return text;
    QString out;
    out.reserve(text.size() + 4 * separator.size());
    for (QStringView part : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        if (!out.isEmpty())
            out.append(separator);
        out.append(part);
    }
    return out;
}

// The cue's text with a time tag ("<time>", in the style given) before each of its words from
// the first given on, in place wherever the lines are broken; a null string when the cue has
// no words that make its text. The times keep within the cue and never go back. With
// escapeVtt the text around the tags has WebVTT's markup characters escaped.
QString wordTimedText(const TDialog& d, TimeStyle style, size_t firstTagged, bool escapeVtt)
{
    const std::vector<qsizetype> at = wordPositions(d.Text, d.words);
    if (at.empty())
        return QString();
    QString out;
    out.reserve(d.Text.size() + qsizetype(at.size()) * 12);
    double last = d.StartTime;
    size_t w = firstTagged;
    char buf[MaxTimeLength + 2];
    for (qsizetype i = 0; i <= d.Text.size(); ++i) {
        if (w < at.size() && at[w] == i) {
            const double said = d.words[qsizetype(w)].start;
            if (std::isfinite(said) && std::isfinite(d.EndTime))
                last = std::clamp(said, last, std::max(last, d.EndTime));
            // In hundredths, a word's time is rounded up, so that the first word is never
            // said before its line starts.
            const double tagged =
                style == TimeStyle::LrcTag ? std::ceil(last * 100 - 1e-6) / 100 : last;
            int n = 0;
            buf[n++] = '<';
            n += writeTime(buf + n, tagged, style);
            buf[n++] = '>';
            out.append(QLatin1String(buf, n));
            ++w;
        }
        if (i == d.Text.size())
            break;
        const QChar c = d.Text.at(i);
        if (escapeVtt && c == u'&')
            out.append(QLatin1String("&amp;"));
        else if (escapeVtt && c == u'<')
            out.append(QLatin1String("&lt;"));
        else if (escapeVtt && c == u'>')
            out.append(QLatin1String("&gt;"));
        else
            out.append(c);
    }
    return out;
}

} // namespace

void writeSrt(const TSubs& subs, LineSink& out)
{
    for (qsizetype i = 0; i < subs.size(); ++i) {
        const TDialog& d = subs[i];
        out.line(QString::number(i + 1));
        out.line(timeRange(d.StartTime, " --> ", d.EndTime, TimeStyle::Srt));
        forEachLine(d.Text, [&](QStringView line) { out.line(line); });
        out.line({});
    }
}

void writeVtt(const TSubs& subs, LineSink& out)
{
    out.line(u"WEBVTT");
    out.line({});
    for (const TDialog& d : subs) {
        out.line(timeRange(d.StartTime, " --> ", d.EndTime, TimeStyle::Vtt));
        // Timestamp tags before the words after the first: markup, so the text shows as is.
        const QString timed = wordTimedText(d, TimeStyle::VttTag, 1, true);
        if (!timed.isNull()) {
            forEachLine(timed, [&](QStringView line) { out.line(line); });
            out.line({});
            continue;
        }
        forEachLine(d.Text, [&](QStringView line) {
            const QString escaped = escapedVttText(line);
            out.line(escaped.isNull() ? line : QStringView(escaped));
        });
        out.line({});
    }
}

void writeLrc(const TSubs& subs, LineSink& out)
{
    for (const TDialog& d : subs) {
        // Enhanced LRC: a time before every word.
        const QString timed = wordTimedText(d, TimeStyle::LrcTag, 0, false);
        out.line(
            lrcLine(d.StartTime, joinedLines(timed.isNull() ? d.Text : timed, QLatin1String(" "))));
        out.line(lrcLine(d.EndTime, QString()));
        out.line({});
    }
}

void writeTsv(const TSubs& subs, LineSink& out)
{
    out.line(u"start\tend\ttext");
    for (const TDialog& d : subs) {
        char buf[56];
        int n = writeMilliseconds(buf, d.StartTime);
        buf[n++] = '\t';
        n += writeMilliseconds(buf + n, d.EndTime);
        buf[n++] = '\t';
        // One line a cue whatever the text: a line break becomes a space.
        out.line(prefixed(buf, n, joinedLines(d.Text, QLatin1String(" "))));
    }
}

void writeTxt(const TSubs& subs, LineSink& out)
{
    for (const TDialog& d : subs) {
        char buf[MaxTimeLength + 1];
        int n = writeTime(buf, d.StartTime, TimeStyle::Tmp);
        buf[n++] = ':';
        out.line(prefixed(buf, n, joinedLines(d.Text, QLatin1String("|"))));
    }
}

void writeSub(const TSubs& subs, LineSink& out)
{
    for (const TDialog& d : subs) {
        out.line(timeRange(d.StartTime, ",", d.EndTime, TimeStyle::Sub));
        out.line(joinedLines(d.Text, QLatin1String("[br]")));
        out.line({});
    }
}

namespace {

// A writer's lines appended to a list, room made for them first.
void appendLines(SubtitleWriter writer, const TSubs& subs, QStringList& lines, int perCue)
{
    lines.reserve(lines.size() + 2 + subs.size() * perCue);
    LineListSink sink(lines);
    writer(subs, sink);
}

} // namespace

void SaveSrt(const TSubs& subs, QStringList& lines)
{
    appendLines(writeSrt, subs, lines, 4);
}

void SaveVtt(const TSubs& subs, QStringList& lines)
{
    appendLines(writeVtt, subs, lines, 3);
}

void SaveLrc(const TSubs& subs, QStringList& lines)
{
    appendLines(writeLrc, subs, lines, 3);
}

void SaveTsv(const TSubs& subs, QStringList& lines)
{
    appendLines(writeTsv, subs, lines, 1);
}

void SaveTxt(const TSubs& subs, QStringList& lines)
{
    appendLines(writeTxt, subs, lines, 1);
}

void SaveSub(const TSubs& subs, QStringList& lines)
{
    appendLines(writeSub, subs, lines, 3);
}
