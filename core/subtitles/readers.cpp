#include "readers.h"

#include "tsvreader.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// ---------------------------------------------------------------------------------------------
// What every reader shares: lines, problems, times, cues.

// The lines of a text one at a time, numbered from 1: CR LF, LF and CR end a line, a final
// line end starts no other, and one U+FEFF before the first line is not part of it.
class LineCursor
{
public:
    explicit LineCursor(QStringView text) : m_text(text)
    {
        if (m_text.startsWith(QChar(0xFEFF)))
            m_pos = 1;
    }

    bool next()
    {
        const qsizetype n = m_text.size();
        if (m_pos >= n)
            return false;
        qsizetype i = m_pos;
        while (i < n && m_text[i] != u'\n' && m_text[i] != u'\r')
            ++i;
        line = m_text.mid(m_pos, i - m_pos);
        if (i < n && m_text[i] == u'\r' && i + 1 < n && m_text[i + 1] == u'\n')
            ++i;
        m_pos = i + 1;
        ++number;
        return true;
    }

    QStringView line;
    qsizetype number = 0;

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// The problems of one read: the first MaxReadProblems, then a count of the rest.
class Problems
{
public:
    bool wanted() const { return m_list.size() < MaxReadProblems; }

    void add(qsizetype line, const QString& what)
    {
        if (wanted())
            m_list.append({line, what});
        else
            ++m_more;
    }

    QList<ReadProblem> take()
    {
        if (m_more > 0)
            m_list.append({0, (m_more == 1 ? QStringLiteral("and 1 more problem")
                                           : QStringLiteral("and %1 more problems").arg(m_more))});
        m_more = 0;
        return std::move(m_list);
    }

private:
    QList<ReadProblem> m_list;
    qsizetype m_more = 0;
};

// A line for a message: in quotes, cut short when long.
QString quoted(QStringView line)
{
    constexpr qsizetype Most = 40;
    const QStringView trimmed = line.trimmed();
    return u'"' + trimmed.left(Most).toString() +
           (trimmed.size() > Most ? QStringLiteral("...\"") : QStringLiteral("\""));
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

// Only ASCII digits, at least one, spaces around allowed: a SubRip counter.
bool isCounter(QStringView line)
{
    const QStringView t = line.trimmed();
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), isDigit);
}

qsizetype skipSpaces(QStringView s, qsizetype i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

// The shapes of time one format takes: whole fields separated by colons, the first with an
// optional minus sign and any number of digits up to LeadDigits (so that hours past 99, or
// LRC's minutes past 59, read), the others one or two digits; then an optional fraction of a
// second after one of the separators given.
struct TimeShape
{
    int minColons = 2;
    int maxColons = 2;
    bool comma = false; // "00:00:01,500"
    bool dot = false;   // "00:00:01.500"
    bool fractionRequired = false;
};

// Hours up to 999,999,999 in the first field, so every field fits its integer; and a time of
// at most 999,999,999 minutes (some 1,900 years), so that every writer can write it again
// (LRC's minutes run on past 59 and are read back with no more digits than these).
constexpr int LeadDigits = 9;
constexpr qint64 MostMs = 999'999'999LL * 60 * 1000;

struct ReadTime
{
    qint64 ms = 0;
    bool past59 = false; // minutes or seconds of 60 or more, read as they are
};

// Reads a time at the start of s; the number of characters it took, 0 when there is none.
// The fraction is rounded to whole milliseconds; a negative sign, as the writers write a
// time before 0, counts for the first field only ("-01:59:59,500" is -0.5 s).
qsizetype parseTime(QStringView s, const TimeShape& shape, ReadTime* out)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    const bool negative = i < n && s[i] == u'-';
    if (negative)
        ++i;
    qint64 lead = 0;
    const qsizetype leadStart = i;
    while (i < n && isDigit(s[i])) {
        if (i - leadStart == LeadDigits)
            return 0;
        lead = lead * 10 + (s[i].unicode() - u'0');
        ++i;
    }
    if (i == leadStart)
        return 0;
    int fields[2] = {0, 0};
    int colons = 0;
    bool past59 = false;
    while (colons < shape.maxColons && i + 1 < n && s[i] == u':' && isDigit(s[i + 1])) {
        ++i;
        int v = 0;
        int digits = 0;
        while (i < n && isDigit(s[i])) {
            if (++digits > 2)
                return 0;
            v = v * 10 + (s[i].unicode() - u'0');
            ++i;
        }
        past59 = past59 || v >= 60;
        fields[colons++] = v;
    }
    if (colons < shape.minColons)
        return 0;
    qint64 fractionMs = 0;
    if (i + 1 < n && ((shape.comma && s[i] == u',') || (shape.dot && s[i] == u'.')) &&
        isDigit(s[i + 1])) {
        ++i;
        int digits = 0;
        int scale = 100;
        for (; i < n && isDigit(s[i]); ++i, ++digits) {
            const int d = s[i].unicode() - u'0';
            if (digits < 3) {
                fractionMs += d * scale;
                scale /= 10;
            } else if (digits == 3 && d >= 5) {
                ++fractionMs; // the rest rounds to the nearest millisecond
            }
        }
    } else if (shape.fractionRequired) {
        return 0;
    }
    qint64 seconds = lead;
    for (int k = 0; k < colons; ++k)
        seconds *= 60;
    const qint64 rest = colons == 2 ? qint64(fields[0]) * 60 + fields[1] : fields[0];
    const qint64 leadMs = seconds * 1000;
    const qint64 ms = (negative ? -leadMs : leadMs) + (colons > 0 ? rest * 1000 : 0) + fractionMs;
    if (ms > MostMs || ms < -MostMs)
        return 0;
    out->ms = ms;
    out->past59 = past59;
    return i;
}

// A time that fills s entirely.
bool parseWholeTime(QStringView s, const TimeShape& shape, ReadTime* out)
{
    return !s.isEmpty() && parseTime(s, shape, out) == s.size();
}

QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3) + QStringLiteral(" s");
}

// The cues of one read, each repaired where its times cannot be.
class CueList
{
public:
    explicit CueList(Problems& problems) : m_problems(problems) {}

    void add(qsizetype line, const ReadTime& start, const ReadTime& end, const QString& text)
    {
        if (start.past59 || end.past59)
            m_problems.add(line, QStringLiteral("a time has minutes or seconds past 59; they "
                                                "are read as they are"));
        add(line, start.ms, end.ms, text);
    }

    void add(qsizetype line, qint64 startMs, qint64 endMs, const QString& text)
    {
        if (startMs < 0 || endMs < 0) {
            m_problems.add(line, QStringLiteral("the cue is timed before the start (%1 to %2); "
                                                "such times are taken as 0")
                                     .arg(secondsText(startMs), secondsText(endMs)));
            startMs = std::max<qint64>(startMs, 0);
            endMs = std::max<qint64>(endMs, 0);
        }
        if (endMs < startMs) {
            m_problems.add(line, QStringLiteral("the cue ends (%1) before it starts (%2); it "
                                                "ends where it starts")
                                     .arg(secondsText(endMs), secondsText(startMs)));
            endMs = startMs;
        }
        m_cues.append(TDialog{double(startMs) / 1000.0, double(endMs) / 1000.0, text});
    }

    TSubs take() { return std::move(m_cues); }

private:
    Problems& m_problems;
    TSubs m_cues;
};

// Lines of text joined by '\n', each line as a separator splits it further, every part
// trimmed and the empty ones left out: the text of a cue of LRC, TMPlayer or SubViewer.
QString joinedParts(const QList<QStringView>& lines, QStringView separator)
{
    QString out;
    for (QStringView line : lines) {
        qsizetype from = 0;
        while (from <= line.size()) {
            qsizetype at =
                separator.isEmpty() ? -1 : line.indexOf(separator, from, Qt::CaseInsensitive);
            if (at < 0)
                at = line.size();
            const QStringView part = line.mid(from, at - from).trimmed();
            if (!part.isEmpty()) {
                if (!out.isEmpty())
                    out += u'\n';
                out += part;
            }
            from = at + std::max<qsizetype>(separator.size(), 1);
        }
    }
    return out;
}

// Lines joined by '\n', blank ones left out, the others as they are.
QString joinedLines(const QList<QStringView>& lines)
{
    QString out;
    for (QStringView line : lines) {
        if (isBlank(line))
            continue;
        if (!out.isEmpty())
            out += u'\n';
        out += line;
    }
    return out;
}

// "TIME --> TIME", spaces around the arrow, anything after the end time behind a space.
bool parseArrowTiming(QStringView line, const TimeShape& shape, ReadTime* start, ReadTime* end)
{
    qsizetype i = skipSpaces(line, 0);
    qsizetype n = parseTime(line.sliced(i), shape, start);
    if (n == 0)
        return false;
    i = skipSpaces(line, i + n);
    if (!line.sliced(i).startsWith(u"-->"))
        return false;
    i = skipSpaces(line, i + 3);
    n = parseTime(line.sliced(i), shape, end);
    if (n == 0)
        return false;
    i += n;
    return i == line.size() || isSpace(line[i]);
}

// ---------------------------------------------------------------------------------------------
// SubRip

const TimeShape SrtTime{1, 2, true, true, false};

// A line that claims to time a cue: it starts with a digit (or a sign) and has an arrow. One
// whose times cannot be read is a broken timing line, not text.
bool looksLikeTiming(QStringView line)
{
    const QStringView t = line.trimmed();
    return !t.isEmpty() && (isDigit(t[0]) || t[0] == u'-') && t.contains(u"-->");
}

} // namespace

SubtitleRead readSrt(QStringView text)
{
    Problems problems;
    CueList cues(problems);
    enum class State
    {
        Outside, // before the first cue
        InCue,
        Broken, // after a timing line that could not be read
    } state = State::Outside;

    ReadTime start, end;
    qsizetype cueLine = 0;
    QList<QStringView> lines;
    bool blankSinceText = false;    // a blank line after the last text line
    bool lastTextAfterBlank = true; // the last text line came after a blank line (or timing)
    bool previousBlank = false;

    const auto finish = [&](bool beforeTiming) {
        if (state != State::InCue)
            return;
        // The counter of the next cue, when a digits line stands before its timing line
        // or on its own after a blank line.
        if (beforeTiming && !lines.isEmpty() && isCounter(lines.back()) &&
            (!blankSinceText || lastTextAfterBlank))
            lines.removeLast();
        cues.add(cueLine, start, end, joinedLines(lines));
        lines.clear();
    };

    LineCursor cursor(text);
    while (cursor.next()) {
        const QStringView line = cursor.line;
        if (looksLikeTiming(line)) {
            finish(true);
            if (parseArrowTiming(line, SrtTime, &start, &end)) {
                state = State::InCue;
                cueLine = cursor.number;
                blankSinceText = false;
                lastTextAfterBlank = false;
            } else {
                problems.add(cursor.number,
                             QStringLiteral("the times of the timing line %1 cannot be read; "
                                            "its cue is skipped")
                                 .arg(quoted(line)));
                state = State::Broken;
            }
            previousBlank = false;
            continue;
        }
        const bool blank = isBlank(line);
        if (state == State::InCue) {
            if (blank) {
                blankSinceText = true;
            } else {
                lines.append(line);
                lastTextAfterBlank = previousBlank;
                blankSinceText = false;
            }
        } else if (state == State::Outside && !blank && !isCounter(line)) {
            problems.add(cursor.number, QStringLiteral("the line %1 is not part of any cue; "
                                                       "it is skipped")
                                            .arg(quoted(line)));
        }
        previousBlank = blank;
    }
    finish(false);
    return {cues.take(), problems.take()};
}

namespace {

// ---------------------------------------------------------------------------------------------
// WebVTT

const TimeShape VttTime{1, 2, true, true, false};

// A named or numeric character reference, without its '&' and ';'; nothing when unknown or
// when it stands for a character no text line may hold (controls, surrogates).
std::optional<QString> vttEntity(QStringView name)
{
    static const struct
    {
        const char16_t* name;
        char16_t c;
    } named[] = {{u"amp", u'&'},      {u"lt", u'<'},       {u"gt", u'>'},   {u"nbsp", u'\u00A0'},
                 {u"lrm", u'\u200E'}, {u"rlm", u'\u200F'}, {u"quot", u'"'}, {u"apos", u'\''}};
    for (const auto& e : named)
        if (name == QStringView(e.name))
            return QString(QChar(e.c));
    if (name.size() < 2 || name[0] != u'#')
        return std::nullopt;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const QStringView digits = name.sliced(hex ? 2 : 1);
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    char32_t code = 0;
    for (QChar c : digits) {
        int d;
        if (isDigit(c))
            d = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        code = code * (hex ? 16 : 10) + char32_t(d);
    }
    if ((code < 0x20 && code != u'\t') || (code >= 0x7F && code < 0xA0) ||
        (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
        return std::nullopt;
    return QString::fromUcs4(&code, 1);
}

// The text of a WebVTT cue as it shows: tags dropped (ruby annotations with their text),
// character references decoded, lines that end up blank left out.
QString vttCueText(const QList<QStringView>& lines)
{
    QString raw;
    for (QStringView line : lines) {
        if (!raw.isEmpty())
            raw += u'\n';
        raw += line;
    }
    QString out;
    out.reserve(raw.size());
    const qsizetype n = raw.size();
    qsizetype noCloseFrom = n; // no '>' from here on: a '<' there is text
    int rubyText = 0;          // inside <rt>...</rt>
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = raw[i];
        if (c == u'<' && i < noCloseFrom) {
            const qsizetype close = raw.indexOf(u'>', i + 1);
            if (close < 0) {
                noCloseFrom = i;
            } else {
                QStringView tag = QStringView(raw).sliced(i + 1, close - i - 1);
                const bool closing = tag.startsWith(u'/');
                if (closing)
                    tag = tag.sliced(1);
                qsizetype nameEnd = 0;
                while (nameEnd < tag.size() && tag[nameEnd] != u'.' && !tag[nameEnd].isSpace())
                    ++nameEnd;
                if (tag.first(nameEnd) == u"rt")
                    rubyText = closing ? std::max(rubyText - 1, 0) : rubyText + 1;
                i = close;
                continue;
            }
        }
        if (rubyText > 0)
            continue;
        if (c == u'&') {
            // A reference is short: look no further than the longest.
            const qsizetype semi = QStringView(raw).sliced(i + 1).left(12).indexOf(u';') + i + 1;
            if (semi > i + 1) {
                if (const std::optional<QString> e =
                        vttEntity(QStringView(raw).sliced(i + 1, semi - i - 1))) {
                    out += *e;
                    i = semi;
                    continue;
                }
            }
        }
        out += c;
    }
    // The lines again, without those markup left blank.
    QString text;
    for (QStringView line : QStringView(out).tokenize(u'\n')) {
        if (isBlank(line))
            continue;
        if (!text.isEmpty())
            text += u'\n';
        text += line;
    }
    return text;
}

// A block of this kind starts with its word, then a space, a tab or the line's end.
bool startsBlock(QStringView line, QStringView word)
{
    return line.startsWith(word) && (line.size() == word.size() || isSpace(line[word.size()]));
}

} // namespace

SubtitleRead readVtt(QStringView text)
{
    Problems problems;
    CueList cues(problems);
    enum class State
    {
        Header,  // the lines after WEBVTT, up to a blank line
        Between, // blank lines between blocks
        Id,      // a block's first line that is no timing: a cue identifier, if timing follows
        InCue,
        Skipping, // a NOTE, STYLE or REGION block, or one that is no cue
    } state = State::Header;

    ReadTime start, end;
    qsizetype cueLine = 0;
    qsizetype idLine = 0;
    QStringView idText;
    QList<QStringView> lines;

    const auto finish = [&] {
        if (state == State::InCue)
            cues.add(cueLine, start, end, vttCueText(lines));
        lines.clear();
    };
    // A block's line with an arrow: its cue starts here, or the block is skipped.
    const auto timing = [&](const LineCursor& c) {
        if (parseArrowTiming(c.line, VttTime, &start, &end)) {
            state = State::InCue;
            cueLine = c.number;
        } else {
            problems.add(c.number, QStringLiteral("the times of the timing line %1 cannot be "
                                                  "read; its cue is skipped")
                                       .arg(quoted(c.line)));
            state = State::Skipping;
        }
    };

    LineCursor cursor(text);
    if (cursor.next() && !startsBlock(cursor.line, u"WEBVTT")) {
        problems.add(1, QStringLiteral("the file does not start with WEBVTT; it is read as "
                                       "WebVTT all the same"));
        state = State::Between;
        cursor = LineCursor(text); // the first line is a block's
    }
    while (cursor.next()) {
        const QStringView line = cursor.line;
        // Only an empty line ends a cue: YouTube's start with a line of one space.
        if (state == State::InCue ? line.isEmpty() : isBlank(line)) {
            if (state == State::Id)
                problems.add(idLine, QStringLiteral("the line %1 is not part of any cue; it is "
                                                    "skipped")
                                         .arg(quoted(idText)));
            finish();
            state = State::Between;
            continue;
        }
        const bool arrow = line.contains(u"-->");
        switch (state) {
        case State::Header:
            if (arrow)
                timing(cursor); // a cue right after the header, no blank line between
            break;
        case State::Between:
            if (startsBlock(line, u"NOTE") || startsBlock(line, u"STYLE") ||
                startsBlock(line, u"REGION")) {
                state = State::Skipping;
            } else if (arrow) {
                timing(cursor);
            } else {
                state = State::Id;
                idLine = cursor.number;
                idText = line;
            }
            break;
        case State::Id:
            if (arrow) {
                timing(cursor);
            } else {
                problems.add(idLine, QStringLiteral("a block without a timing line at its start "
                                                    "or after its identifier; it is skipped"));
                state = State::Skipping;
            }
            break;
        case State::InCue: {
            // A timing line inside a cue starts the next cue, blank line or not.
            ReadTime s, e;
            if (arrow && parseArrowTiming(line, VttTime, &s, &e)) {
                finish();
                start = s;
                end = e;
                cueLine = cursor.number;
            } else {
                lines.append(line);
            }
            break;
        }
        case State::Skipping:
            break;
        }
    }
    if (state == State::Id)
        problems.add(idLine, QStringLiteral("a block without a timing line at its start or "
                                            "after its identifier; it is skipped"));
    finish();
    return {cues.take(), problems.take()};
}

namespace {

// ---------------------------------------------------------------------------------------------
// LRC and TMPlayer: times where cues start, each cue lasting until the next time.

struct TimedLine
{
    qint64 ms = 0;
    QString text; // shared by the cues of one line's tags
    qsizetype line = 0;
    bool ends = false; // no text: it ends the cue before it and makes none
};

// The cues of lines sorted by time: each lasts until the first later line that ends it, that
// is an end line at the same time or any line at a later time; one with none after it lasts
// OpenEndSeconds, with a problem noted when noteOpenEnd.
void cuesFromTimedLines(QList<TimedLine>& timed, bool noteOpenEnd, CueList& cues,
                        Problems& problems)
{
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedLine& a, const TimedLine& b) { return a.ms < b.ms; });
    const qsizetype n = timed.size();
    QList<std::optional<qint64>> ends(n);
    std::optional<qint64> later; // the time of the first line after the current run
    bool endInRun = false;       // an end line after this one at the same time
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (i == n - 1 || timed[i].ms != timed[i + 1].ms) {
            later = i == n - 1 ? std::nullopt : std::optional<qint64>(timed[i + 1].ms);
            endInRun = false;
        }
        ends[i] = endInRun ? std::optional<qint64>(timed[i].ms) : later;
        endInRun = endInRun || timed[i].ends;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const TimedLine& t = timed[i];
        if (t.ends)
            continue;
        qint64 end;
        if (ends[i]) {
            end = *ends[i];
        } else {
            end = t.ms + qint64(OpenEndSeconds * 1000);
            if (noteOpenEnd)
                problems.add(t.line, QStringLiteral("no later time ends the last cue; it lasts "
                                                    "%1 seconds")
                                         .arg(OpenEndSeconds));
        }
        cues.add(t.line, t.ms, end, t.text);
    }
}

// Minutes (running on past 59) and seconds; LRC has no hours.
const TimeShape LrcTime{1, 1, true, true, false};

// A time tag's content: "mm:ss", "mm:ss.xx", "mm:ss.xxx", and "mm:ss:xx" as some players
// write the hundredths.
bool parseLrcTime(QStringView tag, ReadTime* out)
{
    if (parseWholeTime(tag, LrcTime, out))
        return true;
    const qsizetype colon = tag.lastIndexOf(u':');
    if (colon <= 0 || tag.first(colon).count(u':') != 1 || tag.contains(u'.') || tag.contains(u','))
        return false;
    QString dotted = tag.toString();
    dotted[colon] = u'.';
    return parseWholeTime(dotted, LrcTime, out);
}

// Enhanced LRC's word times dropped: "<00:01.20>Hello <00:01.80>world".
QString withoutWordTimes(QStringView text)
{
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'<') {
            // A word time is short: look no further than its longest form.
            const qsizetype close = text.sliced(i + 1).left(24).indexOf(u'>');
            ReadTime t;
            if (close > 0 && parseLrcTime(text.sliced(i + 1, close), &t)) {
                i += close + 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "[ar:Someone]": a tag whose name is letters, then a colon.
bool isMetadataTag(QStringView tag, QStringView* name, QStringView* value)
{
    qsizetype i = 0;
    while (i < tag.size() &&
           ((tag[i] >= u'a' && tag[i] <= u'z') || (tag[i] >= u'A' && tag[i] <= u'Z')))
        ++i;
    if (i == 0 || i == tag.size() || tag[i] != u':')
        return false;
    *name = tag.first(i);
    *value = tag.sliced(i + 1).trimmed();
    return true;
}

// "+500", "-250", "300": whole milliseconds.
std::optional<qint64> offsetMs(QStringView value)
{
    qsizetype i = value.startsWith(u'+') || value.startsWith(u'-') ? 1 : 0;
    if (i == value.size() || value.size() - i > 9)
        return std::nullopt;
    qint64 v = 0;
    for (; i < value.size(); ++i) {
        if (!isDigit(value[i]))
            return std::nullopt;
        v = v * 10 + (value[i].unicode() - u'0');
    }
    return value.startsWith(u'-') ? -v : v;
}

} // namespace

SubtitleRead readLrc(QStringView text)
{
    Problems problems;
    CueList cues(problems);
    QList<TimedLine> timed;
    qint64 offset = 0;
    LineCursor cursor(text);
    while (cursor.next()) {
        const QStringView line = cursor.line;
        if (isBlank(line))
            continue;
        QList<ReadTime> times;
        bool metadata = false;
        qsizetype i = skipSpaces(line, 0);
        while (i < line.size() && line[i] == u'[') {
            const qsizetype close = line.indexOf(u']', i + 1);
            if (close < 0)
                break;
            const QStringView tag = line.sliced(i + 1, close - i - 1).trimmed();
            ReadTime t;
            QStringView name, value;
            if (parseLrcTime(tag, &t)) {
                times.append(t);
            } else if (times.isEmpty() && isMetadataTag(tag, &name, &value)) {
                metadata = true;
                if (name.compare(u"offset", Qt::CaseInsensitive) == 0) {
                    if (const std::optional<qint64> ms = offsetMs(value))
                        offset = *ms;
                    else
                        problems.add(cursor.number,
                                     QStringLiteral("the offset %1 is not a whole number of "
                                                    "milliseconds; it is ignored")
                                         .arg(quoted(value)));
                }
            } else {
                break; // the text starts with brackets of its own: "[Chorus]"
            }
            i = skipSpaces(line, close + 1);
            if (metadata)
                break;
        }
        if (times.isEmpty()) {
            if (!metadata)
                problems.add(
                    cursor.number,
                    QStringLiteral("the line %1 has no time tag; it is skipped").arg(quoted(line)));
            continue;
        }
        const QString lyric = withoutWordTimes(line.sliced(i)).trimmed();
        for (const ReadTime& t : times) {
            if (t.past59)
                problems.add(cursor.number, QStringLiteral("a time has seconds past 59; they are "
                                                           "read as they are"));
            timed.append({t.ms, lyric, cursor.number, lyric.isEmpty()});
        }
    }
    // LRC's offset: a positive one makes the lyrics come sooner.
    if (offset != 0)
        for (TimedLine& t : timed)
            t.ms -= offset;
    cuesFromTimedLines(timed, true, cues, problems);
    return {cues.take(), problems.take()};
}

SubtitleRead readTsv(QStringView text)
{
    Problems problems;
    CueList cues(problems);
    bool first = true;
    LineCursor cursor(text);
    while (cursor.next()) {
        const QStringView line = cursor.line;
        if (isBlank(line))
            continue;
        const qsizetype tab1 = line.indexOf(u'\t');
        const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf(u'\t', tab1 + 1);
        const QStringView startField = tab1 < 0 ? line : line.first(tab1);
        int startMs = 0;
        const bool startOk = parseTsvMilliseconds(startField, startMs);
        // The first line is a header when it holds no time: "start\tend\ttext".
        if (std::exchange(first, false) && !startOk)
            continue;
        if (tab1 < 0) {
            problems.add(cursor.number,
                         QStringLiteral("the line %1 has no tab; it is skipped").arg(quoted(line)));
            continue;
        }
        const QStringView endField =
            tab2 < 0 ? line.sliced(tab1 + 1) : line.sliced(tab1 + 1, tab2 - tab1 - 1);
        int endMs = 0;
        if (!startOk || !parseTsvMilliseconds(endField, endMs)) {
            problems.add(cursor.number,
                         QStringLiteral("the %1 field %2 is not a whole number of milliseconds; "
                                        "the line is skipped")
                             .arg(startOk ? QStringLiteral("end") : QStringLiteral("start"),
                                  quoted(startOk ? endField : startField)));
            continue;
        }
        cues.add(cursor.number, startMs, endMs,
                 tab2 < 0 ? QString() : line.sliced(tab2 + 1).toString());
    }
    return {cues.take(), problems.take()};
}

namespace {

const TimeShape TmpTime{2, 2, false, false, false};

} // namespace

SubtitleRead readTxt(QStringView text)
{
    Problems problems;
    CueList cues(problems);
    QList<TimedLine> timed;
    LineCursor cursor(text);
    while (cursor.next()) {
        const QStringView line = cursor.line;
        if (isBlank(line))
            continue;
        const qsizetype at = skipSpaces(line, 0);
        ReadTime t;
        qsizetype i = parseTime(line.sliced(at), TmpTime, &t);
        bool ok = i > 0;
        i += at;
        int part = 1; // TMPlayer+: the line's place in its cue
        if (ok && i < line.size()) {
            const QChar c = line[i];
            if (c == u':' || c == u'=' || isSpace(c)) {
                ++i;
            } else if (c == u',') {
                qsizetype j = i + 1;
                int digits = 0;
                part = 0;
                while (j < line.size() && isDigit(line[j]) && digits < 4) {
                    part = part * 10 + (line[j].unicode() - u'0');
                    ++j;
                    ++digits;
                }
                ok = digits > 0 && j < line.size() && (line[j] == u'=' || line[j] == u':');
                i = j + 1;
            } else {
                ok = false;
            }
        }
        if (!ok) {
            problems.add(cursor.number,
                         QStringLiteral("the line %1 does not start with a time; it is skipped")
                             .arg(quoted(line)));
            continue;
        }
        if (t.past59)
            problems.add(cursor.number, QStringLiteral("a time has minutes or seconds past 59; "
                                                       "they are read as they are"));
        const QString lines = joinedParts({line.sliced(std::min(i, line.size()))}, u"|");
        // TMPlayer+ puts a cue's second line on a line of its own, at the same time.
        if (part > 1 && !timed.isEmpty() && timed.back().ms == t.ms && !timed.back().ends) {
            if (!lines.isEmpty())
                timed.back().text += u'\n' + lines;
            continue;
        }
        timed.append({t.ms, lines, cursor.number, lines.isEmpty()});
    }
    cuesFromTimedLines(timed, false, cues, problems);
    return {cues.take(), problems.take()};
}

namespace {

const TimeShape SubTime{2, 2, false, true, false};

// "00:00:01.00,00:00:02.50", spaces allowed around the comma and the line.
bool parseSubTiming(QStringView line, ReadTime* start, ReadTime* end)
{
    const QStringView t = line.trimmed();
    const qsizetype n = parseTime(t, SubTime, start);
    if (n == 0)
        return false;
    qsizetype i = skipSpaces(t, n);
    if (i == t.size() || t[i] != u',')
        return false;
    i = skipSpaces(t, i + 1);
    return parseWholeTime(t.sliced(i), SubTime, end);
}

} // namespace

SubtitleRead readSub(QStringView text)
{
    Problems problems;
    CueList cues(problems);
    bool inCue = false;
    bool inInformation = false;
    ReadTime start, end;
    qsizetype cueLine = 0;
    QList<QStringView> lines;
    const auto finish = [&] {
        if (inCue)
            cues.add(cueLine, start, end, joinedParts(lines, u"[br]"));
        lines.clear();
    };
    LineCursor cursor(text);
    while (cursor.next()) {
        const QStringView line = cursor.line;
        const QStringView t = line.trimmed();
        if (!inCue) {
            // SubViewer 2's header: [INFORMATION] ... [END INFORMATION], then [SUBTITLE] and
            // the style lines such as [COLF]&HFFFFFF,[STYLE]bd,[SIZE]18,[FONT]Arial.
            if (inInformation) {
                if (t.compare(u"[END INFORMATION]", Qt::CaseInsensitive) == 0)
                    inInformation = false;
                continue;
            }
            if (t.compare(u"[INFORMATION]", Qt::CaseInsensitive) == 0) {
                inInformation = true;
                continue;
            }
            if (t.startsWith(u'['))
                continue;
        }
        ReadTime s, e;
        if (parseSubTiming(t, &s, &e)) {
            finish();
            inCue = true;
            start = s;
            end = e;
            cueLine = cursor.number;
        } else if (t.isEmpty()) {
            continue;
        } else if (inCue) {
            lines.append(line);
        } else {
            problems.add(cursor.number, QStringLiteral("the line %1 is not part of any cue; it "
                                                       "is skipped")
                                            .arg(quoted(line)));
        }
    }
    finish();
    return {cues.take(), problems.take()};
}

namespace {

// Windows-1252 where it differs from Latin-1: 0x80 to 0x9F. The five bytes it leaves
// undefined keep their Latin-1 value, as Windows itself reads them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *p++ = QChar(u >= 0x80 && u < 0xA0 ? Cp1252High[u - 0x80] : char16_t(u));
    }
    return out;
}

QString decodeWith(QStringDecoder::Encoding encoding, QByteArrayView bytes, bool* bad)
{
    // The byte-order mark was taken off already; a U+FEFF after it is the text's own.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom |
                                         QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *bad = decoder.hasError();
    return text;
}

// UTF-16 without a byte-order mark, as some programs write it: text of mostly ASCII has a
// zero in every other byte. Which of the two says the byte order.
std::optional<QStringDecoder::Encoding> unmarkedUtf16(QByteArrayView bytes)
{
    const qsizetype pairs = std::min<qsizetype>(bytes.size(), 1024) / 2;
    if (pairs < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype zeroEven = 0, zeroOdd = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        zeroEven += bytes[2 * i] == 0;
        zeroOdd += bytes[2 * i + 1] == 0;
    }
    if (zeroEven == 0 && zeroOdd * 4 >= pairs * 3)
        return QStringDecoder::Utf16LE;
    if (zeroOdd == 0 && zeroEven * 4 >= pairs * 3)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

} // namespace

QString decodeSubtitleText(const QByteArray& bytes, QList<ReadProblem>* problems)
{
    const auto note = [problems](const char* what) {
        if (problems)
            problems->append({0, QString::fromLatin1(what)});
    };
    const QByteArrayView data(bytes);
    bool bad = false;
    if (data.startsWith("\xEF\xBB\xBF")) {
        QString text = decodeWith(QStringDecoder::Utf8, data.sliced(3), &bad);
        if (bad)
            note("the file is marked as UTF-8 but holds bytes that are not; they are read as "
                 "U+FFFD");
        return text;
    }
    for (const auto& [mark, encoding, name] :
         {std::tuple{"\xFF\xFE", QStringDecoder::Utf16LE, "UTF-16 LE"},
          std::tuple{"\xFE\xFF", QStringDecoder::Utf16BE, "UTF-16 BE"}}) {
        if (!data.startsWith(mark))
            continue;
        QString text = decodeWith(encoding, data.sliced(2), &bad);
        // Qt takes a last odd byte for a character cut short and makes it U+FFFD quietly.
        bad = bad || data.size() % 2 != 0;
        if (bad && problems)
            problems->append({0, QStringLiteral("the file is marked as %1 but is not valid %1; "
                                                "the bad parts are read as U+FFFD")
                                     .arg(QLatin1String(name))});
        return text;
    }
    if (const std::optional<QStringDecoder::Encoding> utf16 = unmarkedUtf16(data)) {
        const bool le = *utf16 == QStringDecoder::Utf16LE;
        note(le ? "the file has no byte-order mark but looks like UTF-16 LE; it is read as such"
                : "the file has no byte-order mark but looks like UTF-16 BE; it is read as such");
        return decodeWith(*utf16, data, &bad);
    }
    QString text = decodeWith(QStringDecoder::Utf8, data, &bad);
    if (!bad)
        return text;
    note("the file is not valid UTF-8; it is read as Windows-1252");
    return fromWindows1252(data);
}
