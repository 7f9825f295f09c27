#include "writers.h"

#include "timestamps.h"

namespace {

QString escapeVttText(const QString& text)
{
    // WebVTT reads <...> as cue markup and & as an entity; escape them so no text is lost.
    if (!text.contains(u'&') && !text.contains(u'<') && !text.contains(u'>'))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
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

QString milliseconds(double seconds)
{
    return QString::number(roundHalfEven(1000.0 * seconds));
}

} // namespace

void SaveSrt(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + subs.size() * 4);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        const TDialog& d = subs[i];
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
        lines.append(u'[' + SecToLrcTime(d.StartTime) + u']' + d.Text);
        lines.append(u'[' + SecToLrcTime(d.EndTime) + u']');
        lines.append(QString());
    }
}

void SaveTsv(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + 1 + subs.size());
    lines.append(QStringLiteral("start\tend\ttext"));
    for (const TDialog& d : subs)
        lines.append(milliseconds(d.StartTime) + u'\t' + milliseconds(d.EndTime) + u'\t' + d.Text);
}

void SaveTxt(const TSubs& subs, QStringList& lines)
{
    lines.reserve(lines.size() + subs.size());
    for (const TDialog& d : subs)
        lines.append(SecToTmpTime(d.StartTime) + u':' + d.Text);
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

SubtitleWriter writerForCode(const QString& formatCode)
{
    static const struct
    {
        const char16_t* code;
        SubtitleWriter writer;
    } table[] = {{u"SRT", SaveSrt}, {u"VTT", SaveVtt}, {u"TXT", SaveTxt},
                 {u"TSV", SaveTsv}, {u"LRC", SaveLrc}, {u"SUB", SaveSub}};
    for (const auto& entry : table)
        if (formatCode == QStringView(entry.code))
            return entry.writer;
    return nullptr;
}
