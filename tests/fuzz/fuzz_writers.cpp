// Cues made from any bytes, through every writer: the time stamps keep their documented
// shapes and say the cue's time, the texts come out as they went in (a line break in the
// format's own form), and the file is UTF-8.
//
// Times are read as C reads a double, so any value can be written (huge, negative, hex
// floats, not finite); texts are the input's bytes read as UTF-8, invalid sequences and all.

#include "fuzzcheck.h"
#include "linelist.h"
#include "timestamps.h"
#include "tsvreader.h"
#include "writers.h"

#include <QRegularExpression>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// A time field: anything strtod reads, hex floats, "nan" and "inf" included; what it cannot
// read counts as 0.
double parseTime(const std::string& field)
{
    return std::strtod(field.c_str(), nullptr);
}

// Below this a stamp must say its time, to its unit and a few steps of the double's own
// precision; beyond it (the hour count runs out at about 7.7e12 s) only its shape counts.
constexpr double Exact = 1e12;

double slack(double t)
{
    return 4 * (std::nextafter(std::fabs(t), HUGE_VAL) - std::fabs(t));
}

bool exactRange(double t)
{
    return std::isfinite(t) && std::fabs(t) < Exact;
}

// The parts of a stamp: a field that may carry a sign and has at least two digits (no
// leading zeros beyond those), then fields below 60.
const QString Lead = QStringLiteral("(-?(?:\\d\\d|[1-9]\\d\\d+))");
const QString Sixty = QStringLiteral("([0-5]\\d)");

QRegularExpression anchored(const QString& pattern)
{
    return QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z"));
}

// The value a stamp says: lead * leadUnit + the fields after it, the sign on the lead only.
double stampValue(const QRegularExpressionMatch& m, int first, double leadUnit, double fractionUnit)
{
    double v = m.captured(first).toDouble() * leadUnit;
    double unit = leadUnit / 60.0;
    int i = first + 1;
    for (; i <= m.lastCapturedIndex() && unit >= 1.0; ++i, unit /= 60.0)
        v += m.captured(i).toDouble() * unit;
    if (i <= m.lastCapturedIndex())
        v += m.captured(i).toDouble() * fractionUnit;
    return v;
}

struct Style
{
    const char* name;
    QRegularExpression re;
    double leadUnit;
    double fractionUnit; // 0: no fraction, the time is cut to whole seconds
};

const Style& srtStyle()
{
    static const Style s{"SubRip", anchored(Lead + u':' + Sixty + u':' + Sixty + ",(\\d{3})"), 3600,
                         0.001};
    return s;
}
const Style& subStyle()
{
    static const Style s{"SubViewer", anchored(Lead + u':' + Sixty + u':' + Sixty + "\\.(\\d{2})"),
                         3600, 0.01};
    return s;
}
const Style& tmpStyle()
{
    static const Style s{"TMPlayer", anchored(Lead + u':' + Sixty + u':' + Sixty), 3600, 0};
    return s;
}
const Style& lrcStyle()
{
    static const Style s{"LRC", anchored(Lead + u':' + Sixty + "\\.(\\d{3})"), 60, 0.001};
    return s;
}
// WebVTT: hours only from one hour on, so never negative; minutes alone otherwise.
const Style& vttLongStyle()
{
    static const Style s{
        "WebVTT",
        anchored(QStringLiteral("((?:0[1-9]|[1-9]\\d+)):") + Sixty + u':' + Sixty + "\\.(\\d{3})"),
        3600, 0.001};
    return s;
}
const Style& vttShortStyle()
{
    static const Style s{"WebVTT", anchored(Sixty + u':' + Sixty + "\\.(\\d{3})"), 60, 0.001};
    return s;
}

// The stamp has the style's shape and, unless sayTime is false, says t.
void checkStamp(const Style& style, const QString& stamp, double t, bool sayTime = true)
{
    FUZZ_CHECK(stamp.size() <= MaxTimeLength, style.name, stamp);
    const QRegularExpressionMatch m = style.re.match(stamp);
    FUZZ_CHECK(m.hasMatch(), style.name, stamp, "time", QString::number(t, 'g', 17));
    if (!sayTime || !exactRange(t))
        return;
    const double v = stampValue(m, 1, style.leadUnit, style.fractionUnit);
    if (style.fractionUnit == 0) {
        FUZZ_CHECK(v == std::floor(t), style.name, stamp, "time", QString::number(t, 'g', 17));
    } else {
        // Half a unit of the fraction, plus what adding the fields back up costs: a negative
        // time is a negative lead and positive fields ("-01:59:59,938" is -0.062 s), terms
        // as large as |t| plus one lead unit, whose rounding a half-unit case can tip over.
        const double tolerance =
            style.fractionUnit / 2 + slack(t) + slack(std::fabs(t) + style.leadUnit);
        FUZZ_CHECK(std::fabs(v - t) <= tolerance, style.name, stamp, "time",
                   QString::number(t, 'g', 17));
    }
}

void checkVttStamp(const QString& stamp, double t)
{
    // WebVTT has no negative times; before the media starts only the shape is checked.
    const bool hasHours = stamp.count(u':') == 2;
    checkStamp(hasHours ? vttLongStyle() : vttShortStyle(), stamp, t, t >= 0);
    // The long form from one hour on, the short one below; right at the edge rounding
    // decides, and the value check above covers it.
    if (exactRange(t) && (t >= 3600 || (t >= 0 && t < 3599.999)))
        FUZZ_CHECK(hasHours == (t >= 3600), "WebVTT", stamp, "time", QString::number(t, 'g', 17));
}

// "start<separator>end", each stamp checked on its own.
void checkRange(const QString& line, const QString& separator, double start, double end,
                void (*check)(const QString&, double))
{
    const QStringList parts = line.split(separator);
    FUZZ_CHECK(parts.size() == 2, "time range", line);
    check(parts[0], start);
    check(parts[1], end);
}

void checkSrtStamp(const QString& s, double t)
{
    checkStamp(srtStyle(), s, t);
}
void checkSubStamp(const QString& s, double t)
{
    checkStamp(subStyle(), s, t);
}

// The text as WebVTT must show it: & < > written as entities, nothing else changed.
void checkVttText(const QString& text, const QString& line)
{
    QString back;
    for (qsizetype i = 0; i < line.size(); ++i) {
        FUZZ_CHECK(line[i] != u'<' && line[i] != u'>', "WebVTT text", line);
        if (line[i] != u'&') {
            back += line[i];
            continue;
        }
        const QStringView rest = QStringView(line).sliced(i);
        if (rest.startsWith(u"&amp;")) {
            back += u'&';
            i += 4;
        } else if (rest.startsWith(u"&lt;")) {
            back += u'<';
            i += 3;
        } else if (rest.startsWith(u"&gt;")) {
            back += u'>';
            i += 3;
        } else {
            FUZZ_CHECK(false, "WebVTT text with a bare &", line);
        }
    }
    FUZZ_CHECK(back == text, "text", text, "WebVTT", line);
}

// The lines a writer makes of a cue's text: split at its line breaks, empty lines left out
// (one would end the cue early), and one empty line for a text of line breaks alone.
QStringList textLines(const QString& text)
{
    if (!text.contains(u'\n'))
        return {text};
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// The text in one line, its line breaks written as separator.
QString joinedText(const QString& text, const QString& separator)
{
    return text.contains(u'\n') ? textLines(text).join(separator) : text;
}

void checkFile(const char* format, const QStringList& lines, bool linesSurvive)
{
    const QByteArray bytes = encodeLines(lines);
    FUZZ_CHECK(QByteArrayView(bytes).isValidUtf8(), format, QStringLiteral("not UTF-8"));
    if (linesSurvive)
        FUZZ_CHECK(decodeLines(bytes) == lines, format,
                   QStringLiteral("lines changed through the file"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Cues separated by NUL: start, tab, end, tab, text (any bytes, read as UTF-8).
    TSubs subs;
    bool oneLineTexts = true;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    while (pos < input.size() && subs.size() < 64) {
        std::size_t endOfCue = input.find('\0', pos);
        if (endOfCue == std::string::npos)
            endOfCue = input.size();
        const std::string cue = input.substr(pos, endOfCue - pos);
        pos = endOfCue + 1;
        const std::size_t tab1 = cue.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : cue.find('\t', tab1 + 1);
        TDialog d;
        d.StartTime = parseTime(cue.substr(0, tab1));
        d.EndTime =
            tab1 == std::string::npos ? 0.0 : parseTime(cue.substr(tab1 + 1, tab2 - tab1 - 1));
        if (tab2 != std::string::npos)
            d.Text = QString::fromUtf8(cue.data() + tab2 + 1, qsizetype(cue.size() - tab2 - 1));
        // A carriage return stays in the text and ends a line in the file; a line break
        // becomes the format's own.
        oneLineTexts = oneLineTexts && !d.Text.contains(u'\r');
        subs.append(d);
    }
    const qsizetype n = subs.size();
    // Writers append: what was in the list stays.
    const QString kept = QStringLiteral("kept");
    const auto run = [&](void (*writer)(const TSubs&, QStringList&)) {
        QStringList lines{kept};
        writer(subs, lines);
        FUZZ_CHECK(!lines.isEmpty() && lines.front() == kept, "a writer cleared the list");
        lines.removeFirst();
        return lines;
    };

    const QStringList srt = run(SaveSrt);
    qsizetype at = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QStringList text = textLines(subs[i].Text);
        FUZZ_CHECK(at + 3 + text.size() <= srt.size(), "SubRip lines", QString::number(srt.size()));
        FUZZ_CHECK(srt[at] == QString::number(i + 1), "SubRip number", srt[at]);
        checkRange(srt[at + 1], QStringLiteral(" --> "), subs[i].StartTime, subs[i].EndTime,
                   checkSrtStamp);
        FUZZ_CHECK(srt.mid(at + 2, text.size()) == text, "SubRip text", subs[i].Text);
        at += 2 + text.size();
        FUZZ_CHECK(srt[at].isEmpty(), "SubRip blank", srt[at]);
        ++at;
    }
    FUZZ_CHECK(at == srt.size(), "SubRip lines", QString::number(srt.size()));
    checkFile("SubRip", srt, oneLineTexts);

    const QStringList vtt = run(SaveVtt);
    FUZZ_CHECK(vtt.size() >= 2 && vtt[0] == QLatin1String("WEBVTT") && vtt[1].isEmpty(),
               "WebVTT header");
    at = 2;
    for (qsizetype i = 0; i < n; ++i) {
        const QStringList text = textLines(subs[i].Text);
        FUZZ_CHECK(at + 2 + text.size() <= vtt.size(), "WebVTT lines", QString::number(vtt.size()));
        checkRange(vtt[at], QStringLiteral(" --> "), subs[i].StartTime, subs[i].EndTime,
                   checkVttStamp);
        for (const QString& line : text)
            checkVttText(line, vtt[++at]);
        ++at;
        FUZZ_CHECK(vtt[at].isEmpty(), "WebVTT blank", vtt[at]);
        ++at;
    }
    FUZZ_CHECK(at == vtt.size(), "WebVTT lines", QString::number(vtt.size()));
    checkFile("WebVTT", vtt, oneLineTexts);

    const QStringList lrc = run(SaveLrc);
    FUZZ_CHECK(lrc.size() == 3 * n, "LRC lines", QString::number(lrc.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const QString text = joinedText(subs[i].Text, QStringLiteral(" "));
        const QString& first = lrc[3 * i];
        FUZZ_CHECK(first.startsWith(u'[') && first.endsWith(u']' + text), "LRC", first);
        checkStamp(lrcStyle(), first.mid(1, first.size() - text.size() - 2), subs[i].StartTime);
        const QString& second = lrc[3 * i + 1];
        FUZZ_CHECK(second.startsWith(u'[') && second.endsWith(u']'), "LRC", second);
        checkStamp(lrcStyle(), second.mid(1, second.size() - 2), subs[i].EndTime);
        FUZZ_CHECK(lrc[3 * i + 2].isEmpty(), "LRC blank", lrc[3 * i + 2]);
    }
    checkFile("LRC", lrc, oneLineTexts);

    const QStringList txt = run(SaveTxt);
    FUZZ_CHECK(txt.size() == n, "TMPlayer lines", QString::number(txt.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const QString text = joinedText(subs[i].Text, QStringLiteral("|"));
        FUZZ_CHECK(txt[i].endsWith(u':' + text), "TMPlayer", txt[i]);
        checkStamp(tmpStyle(), txt[i].first(txt[i].size() - text.size() - 1), subs[i].StartTime);
    }
    checkFile("TMPlayer", txt, oneLineTexts);

    const QStringList sub = run(SaveSub);
    FUZZ_CHECK(sub.size() == 3 * n, "SubViewer lines", QString::number(sub.size()));
    for (qsizetype i = 0; i < n; ++i) {
        checkRange(sub[3 * i], QStringLiteral(","), subs[i].StartTime, subs[i].EndTime,
                   checkSubStamp);
        FUZZ_CHECK(sub[3 * i + 1] == joinedText(subs[i].Text, QStringLiteral("[br]")),
                   "SubViewer text", sub[3 * i + 1]);
        FUZZ_CHECK(sub[3 * i + 2].isEmpty(), "SubViewer blank", sub[3 * i + 2]);
    }
    checkFile("SubViewer", sub, oneLineTexts);

    // Whole milliseconds, and what the engine's reader makes of them: the same cues.
    const QStringList tsv = run(SaveTsv);
    static const QRegularExpression msRe(
        QStringLiteral("\\A(-?(?:0|[1-9]\\d*))\\t(-?(?:0|[1-9]\\d*))\\t"));
    // A header the reader skips, and that is no cue itself.
    FUZZ_CHECK(tsv.size() == 1 + n && !tsv[0].isEmpty() && !msRe.match(tsv[0]).hasMatch(),
               "TSV header");
    bool readable = oneLineTexts;
    for (qsizetype i = 0; i < n; ++i) {
        const QRegularExpressionMatch m = msRe.match(tsv[1 + i]);
        FUZZ_CHECK(m.hasMatch(), "TSV", tsv[1 + i]);
        FUZZ_CHECK(tsv[1 + i].sliced(m.capturedLength()) ==
                       joinedText(subs[i].Text, QStringLiteral(" ")),
                   "TSV text", tsv[1 + i]);
        const double times[] = {subs[i].StartTime, subs[i].EndTime};
        for (int k = 0; k < 2; ++k) {
            bool ok = false;
            const qlonglong ms = m.captured(1 + k).toLongLong(&ok);
            FUZZ_CHECK(ok, "TSV milliseconds", m.captured(1 + k));
            if (exactRange(times[k]))
                FUZZ_CHECK(std::fabs(ms / 1000.0 - times[k]) <= 0.0005 + slack(times[k]), "TSV",
                           tsv[1 + i], "time", QString::number(times[k], 'g', 17));
            readable = readable && ms >= std::numeric_limits<int>::min() &&
                       ms <= std::numeric_limits<int>::max();
        }
    }
    checkFile("TSV", tsv, oneLineTexts);
    if (readable) {
        TSubs back;
        QString error;
        FUZZ_CHECK(LoadTsv(decodeLines(encodeLines(tsv)), back, &error), "TSV written", error);
        FUZZ_CHECK(back.size() == n, "TSV cues read", QString::number(back.size()));
        for (qsizetype i = 0; i < n; ++i) {
            const QRegularExpressionMatch m = msRe.match(tsv[1 + i]);
            FUZZ_CHECK(back[i].StartTime == m.captured(1).toInt() / 1000.0 &&
                           back[i].EndTime == m.captured(2).toInt() / 1000.0 &&
                           back[i].Text == joinedText(subs[i].Text, QStringLiteral(" ")),
                       "TSV", tsv[1 + i], "read as text", back[i].Text);
        }
    }
    return 0;
}
