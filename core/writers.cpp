/*
 * Turns a list of dialogs into the lines of a subtitle or text file, in SRT, WebVTT, LRC, TSV,
 * plain text and SUB layouts, appending them to the caller's list. Each Save function first
 * reserves room for the lines it will add. For each dialog it writes the timestamps into a stack
 * buffer through writeTime or writeMilliseconds, then joins them to the text with prefixed or
 * timeRange. Only the WebVTT writer escapes the text; the others pass it through as it is.
 */
#include "writers.h"

#include "timestamps.h"

namespace {

// Returns the input itself when it holds none of the three characters, so plain text is not
// rebuilt. For "a<b", the first append takes "a", then "&lt;" with done set to 2, and the tail "b"
// is added after the loop.
QString escapeVttText(const QString& text)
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
        // A null out means nothing has been escaped yet, so room is reserved only once, with some
        // slack for the longer entities.
        if (out.isNull())
            out.reserve(text.size() + 16);
        out.append(QStringView(text).mid(done, i - done));
        out.append(QLatin1String(entity));
        done = i + 1;
    }
    if (out.isNull())
        return text;
    out.append(QStringView(text).mid(done));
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
    // Room for one timestamp plus the two brackets.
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
    // Room for two timestamps and a separator of up to 8 characters; " --> " takes 5.
    char buf[2 * MaxTimeLength + 8];
    int n = writeTime(buf, start, style);
    for (const char* s = separator; *s; ++s)
        buf[n++] = *s;
    n += writeTime(buf + n, end, style);
    return QString::fromLatin1(buf, n);
}

} // namespace

void SaveSrt(const TSubs& subs, QStringList& lines)
{
    // Each cue takes four lines: its number, its time range, its text and a blank line.
    lines.reserve(lines.size() + subs.size() * 4);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        const TDialog& d = subs[i];
        // Cues are numbered from 1, not from the index 0.
        lines.append(QString::number(i + 1));
        lines.append(timeRange(d.StartTime, " --> ", d.EndTime, TimeStyle::Srt));
        lines.append(d.Text);
        lines.append(QString());
    }
}

void SaveVtt(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + 2 + subs.size() * 3);
    lines.append(QStringLiteral("WEBVTT"));
    lines.append(QString());
    for (const TDialog& d : subs) {
        lines.append(timeRange(d.StartTime, " --> ", d.EndTime, TimeStyle::Vtt));
        lines.append(escapeVttText(d.Text));
        lines.append(QString());
    }
}

void SaveLrc(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + subs.size() * 3);
    for (const TDialog& d : subs) {
        lines.append(lrcLine(d.StartTime, d.Text));
        // The end time goes on a line of its own with no text after it.
        lines.append(lrcLine(d.EndTime, QString()));
        lines.append(QString());
    }
}

void SaveTsv(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + 1 + subs.size());
    // A header row, which SaveTsv always writes even when there are no dialogs.
    lines.append(QStringLiteral("start\tend\ttext"));
    for (const TDialog& d : subs) {
        char buf[56];
        int n = writeMilliseconds(buf, d.StartTime);
        buf[n++] = '\t';
        n += writeMilliseconds(buf + n, d.EndTime);
        buf[n++] = '\t';
        lines.append(prefixed(buf, n, d.Text));
    }
}

void SaveTxt(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + subs.size());
    for (const TDialog& d : subs) {
        // Room for the timestamp and the colon that follows it.
        char buf[MaxTimeLength + 1];
        int n = writeTime(buf, d.StartTime, TimeStyle::Tmp);
        buf[n++] = ':';
        lines.append(prefixed(buf, n, d.Text));
    }
}

void SaveSub(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + subs.size() * 3);
    for (const TDialog& d : subs) {
        lines.append(timeRange(d.StartTime, ",", d.EndTime, TimeStyle::Sub));
        lines.append(d.Text);
        lines.append(QString());
    }
}
