/*
 * Parses SubRip and WebVTT text into cues with start and end times in milliseconds and the visible
 * text of each line, then checks every cue against limit rules. parseSubtitles drops a UTF-8 byte
 * order mark, picks WebVTT when the text starts with that header and otherwise SubRip. Either
 * parser stops at the first malformed cue and returns the cues read so far with a line-numbered
 * error. check evaluates every rule in AllRules for every cue and passes satisfies the neighbours
 * it needs for order and overlap. Report::add sums reports rule by rule.
 */
#include "subtitlecheck.h"

#include <QFile>
#include <QRegularExpression>

namespace subtitlecheck {

namespace {

// Splits on LF and strips a trailing CR, so CRLF files give the same lines. "a\nb\n" first yields
// "a", "b" and "", and the empty last entry is then dropped.
QStringList splitLines(QStringView text)
{
    QStringList lines;
    for (QStringView line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines << line.toString();
    }
    // A final line end closes the last line; it does not open an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

// Milliseconds of a time stamp's parts; the fraction's digits are a decimal fraction, so
// "5" reads as 500 ms and "05" as 50 ms.
qint64 milliseconds(QStringView hours, QStringView minutes, QStringView seconds,
                    QStringView fraction)
{
    // Keeps at most three digits and pads to three, so "1234" reads as 123 ms. An empty hours part
    // counts as zero. For example, 01:02:03.5 is (3600 + 120 + 3) * 1000 + 500 = 3723500.
    QString ms = fraction.left(3).toString();
    while (ms.size() < 3)
        ms += u'0';
    return ((hours.isEmpty() ? 0 : hours.toLongLong()) * 3600 + minutes.toLongLong() * 60 +
            seconds.toLongLong()) *
               1000 +
           ms.toLongLong();
}

// A cue's time line matched by timing, whose captures 1-4 and 5-8 are the hours (possibly
// empty), minutes, seconds and fraction of its start and end.
bool parseTiming(const QRegularExpression& timing, const QString& line, Cue& cue)
{
    // The cue is touched only when the line matches.
    const QRegularExpressionMatch m = timing.match(line);
    if (!m.hasMatch())
        return false;
    cue.startMs =
        milliseconds(m.capturedView(1), m.capturedView(2), m.capturedView(3), m.capturedView(4));
    cue.endMs =
        milliseconds(m.capturedView(5), m.capturedView(6), m.capturedView(7), m.capturedView(8));
    return true;
}

// "00:00:01,500 --> 00:00:03,000", with a point allowed for the comma and coordinates after.
bool parseSrtTiming(const QString& line, Cue& cue)
{
    // Compiled once. It allows 1-2 digit minutes and seconds, a 1-3 digit fraction, and any text
    // after a blank.
    static const QRegularExpression timing(QStringLiteral(
        R"(^\s*(\d+):(\d{1,2}):(\d{1,2})[,.](\d{1,3})\s*-->\s*(\d+):(\d{1,2}):(\d{1,2})[,.](\d{1,3})(\s.*)?$)"));
    return parseTiming(timing, line, cue);
}

// "00:01.500 --> 01:00:03.000 line:0", the hours optional, cue settings after.
bool parseVttTiming(const QString& line, Cue& cue)
{
    // Stricter than SubRip: exactly two digits for minutes and seconds, a three-digit fraction
    // after a point, and blanks required around the arrow.
    static const QRegularExpression timing(QStringLiteral(
        R"(^\s*(?:(\d+):)?(\d{2}):(\d{2})\.(\d{3})\s+-->\s+(?:(\d+):)?(\d{2}):(\d{2})\.(\d{3})(\s.*)?$)"));
    return parseTiming(timing, line, cue);
}

bool isCueNumber(const QString& line)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*\d+\s*$)"));
    return number.match(line).hasMatch();
}

// SubRip text as shown: the HTML-like style tags and the {\...} overrides take no room.
QString srtVisibleText(const QString& line)
{
    // Removes only i, b, u, s and font tags, in any case, and braces that open with a backslash.
    // Any other text in angle brackets stays visible.
    static const QRegularExpression tags(
        QStringLiteral(R"(</?(?:[ibus]|font)(?:\s[^>]*)?>|\{\\[^}]*\})"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = line;
    out.remove(tags);
    return out;
}

// WebVTT text as shown: tags (classes, voices, inline time stamps) removed, character
// references decoded.
QString vttVisibleText(const QString& line)
{
    // Tags are removed before references are decoded, so "&lt;b&gt;" survives as the literal text
    // "<b>".
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression references(
        QStringLiteral("&(amp|lt|gt|nbsp|lrm|rlm|#[0-9]+|#[xX][0-9a-fA-F]+);"));
    QString stripped = line;
    stripped.remove(tags);
    QString out;
    qsizetype done = 0;
    // Rebuilds the text by copying what lies between references and appending each decoded
    // character.
    for (const QRegularExpressionMatch& m : references.globalMatch(stripped)) {
        out += QStringView(stripped).mid(done, m.capturedStart() - done);
        const QString name = m.captured(1);
        char32_t c = 0;
        if (name == u"amp")
            c = U'&';
        else if (name == u"lt")
            c = U'<';
        else if (name == u"gt")
            c = U'>';
        else if (name == u"nbsp")
            c = U'\u00A0';
        else if (name == u"lrm")
            c = U'\u200E';
        else if (name == u"rlm")
            c = U'\u200F';
        else if (name.startsWith(u"#x") || name.startsWith(u"#X"))
            c = name.mid(2).toUInt(nullptr, 16);
        else
            c = name.mid(1).toUInt();
        out += QString::fromUcs4(&c, 1);
        done = m.capturedEnd();
    }
    out += QStringView(stripped).mid(done);
    return out;
}

QString lineError(qsizetype index, const QString& what)
{
    // Turns a zero-based index into a one-based line number.
    return QStringLiteral("line %1: %2").arg(index + 1).arg(what);
}

QString formatLimit(double value)
{
    // Six significant digits, so 1.5 prints as "1.5" and not "1.500000".
    return QString::number(value, 'g', 6);
}

QString describe(Rule rule, const Limits& limits)
{
    switch (rule) {
    case Rule::LineLength:
        return QStringLiteral("line length <= %1 chars").arg(limits.lineLength);
    case Rule::LineCount:
        return QStringLiteral("lines <= %1").arg(limits.lines);
    case Rule::MinDuration:
        return QStringLiteral("duration >= %1 s").arg(formatLimit(limits.minDuration));
    case Rule::MaxDuration:
        return QStringLiteral("duration <= %1 s").arg(formatLimit(limits.maxDuration));
    case Rule::ReadingSpeed:
        return QStringLiteral("reading speed <= %1 chars/s")
            .arg(formatLimit(limits.maxCharsPerSecond));
    case Rule::NoOverlap:
        return QStringLiteral("ends by the next cue's start");
    case Rule::InOrder:
        return QStringLiteral("starts in time order");
    }
    return {};
}

} // namespace

Parsed parseSubRip(QStringView text)
{
    const QStringList lines = splitLines(text);
    Parsed result;
    // Bounds-checked, so a number on the last line fails instead of reading past the end.
    const auto timingAt = [&](qsizetype i, Cue& cue) {
        return i < lines.size() && parseSrtTiming(lines[i], cue);
    };
    qsizetype i = 0;
    while (i < lines.size()) {
        if (isBlank(lines[i])) {
            ++i;
            continue;
        }
        Cue cue;
        // A number line must be followed by a time line; otherwise the error points at the line
        // after the number.
        if (isCueNumber(lines[i])) {
            if (!timingAt(i + 1, cue)) {
                result.error = lineError(i + 1, QStringLiteral("expected a time line"));
                return result;
            }
            i += 2;
        } else if (timingAt(i, cue)) {
            ++i; // a cue without its number
        } else {
            result.error = lineError(i, QStringLiteral("expected a cue number or a time line"));
            return result;
        }
        // The text runs to a blank line, or to the next cue when the blank line is missing.
        Cue probe;
        // The text stops at a blank line, at a time line, or at a number line that is followed by
        // a time line.
        while (i < lines.size() && !isBlank(lines[i]) && !timingAt(i, probe) &&
               !(isCueNumber(lines[i]) && timingAt(i + 1, probe))) {
            cue.lines << srtVisibleText(lines[i]);
            ++i;
        }
        result.cues << cue;
    }
    return result;
}

Parsed parseWebVtt(QStringView text)
{
    const QStringList lines = splitLines(text);
    Parsed result;
    static const QRegularExpression header(QStringLiteral(R"(^WEBVTT(?:[ \t].*)?$)"));
    // The header is exactly WEBVTT, or WEBVTT followed by a space or tab and more text.
    if (lines.isEmpty() || !header.match(lines.first()).hasMatch()) {
        result.error = lineError(0, QStringLiteral("expected WEBVTT"));
        return result;
    }
    qsizetype i = 1;
    while (i < lines.size() && !isBlank(lines[i])) // the rest of the header
        ++i;
    static const QRegularExpression skipped(
        QStringLiteral(R"(^(?:NOTE|STYLE|REGION)(?:[ \t].*)?$)"));
    while (i < lines.size()) {
        if (isBlank(lines[i])) {
            ++i;
            continue;
        }
        // NOTE, STYLE and REGION blocks are skipped up to their blank line.
        if (skipped.match(lines[i]).hasMatch()) {
            while (i < lines.size() && !isBlank(lines[i]))
                ++i;
            continue;
        }
        Cue cue;
        // A line without an arrow is taken to be the cue identifier, so the time line must follow
        // it.
        if (!lines[i].contains(QStringLiteral("-->")))
            ++i; // the cue's identifier
        if (i >= lines.size() || !parseVttTiming(lines[i], cue)) {
            result.error = lineError(i, QStringLiteral("expected a time line"));
            return result;
        }
        ++i;
        while (i < lines.size() && !isBlank(lines[i]))
            cue.lines << vttVisibleText(lines[i++]);
        result.cues << cue;
    }
    return result;
}

Parsed parseSubtitles(const QByteArray& data)
{
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    const QString text = QString::fromUtf8(QByteArrayView(data).sliced(bom ? 3 : 0));
    // Detection is by prefix only. A file starting "WEBVTTX" goes here and then fails the header
    // check.
    if (text.startsWith(QStringLiteral("WEBVTT")))
        return parseWebVtt(text);
    return parseSubRip(text);
}

Parsed readSubtitleFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Parsed failed;
        // The error names the path and the reason the file could not be opened.
        failed.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return failed;
    }
    return parseSubtitles(file.readAll());
}

// Counts code points, with a surrogate pair as one and combining marks as none: "e" followed by a
// combining acute accent counts as 1.
int displayLength(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // An unpaired surrogate is counted as a character of its own.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing)
            ++n;
    }
    return n;
}

bool satisfies(Rule rule, const Cue& cue, const Cue* previous, const Cue* next,
               const Limits& limits)
{
    const qint64 durationMs = cue.endMs - cue.startMs;
    switch (rule) {
    case Rule::LineLength:
        for (const QString& line : cue.lines)
            if (displayLength(line) > limits.lineLength)
                return false;
        return true;
    case Rule::LineCount:
        return cue.lines.size() <= limits.lines;
    case Rule::MinDuration:
        // Limits in seconds become rounded milliseconds, so 0.8333 s becomes 833 ms.
        return durationMs >= qRound64(limits.minDuration * 1000);
    case Rule::MaxDuration:
        return durationMs <= qRound64(limits.maxDuration * 1000);
    case Rule::ReadingSpeed: {
        const int chars = displayLength(cue.text());
        // A cue with no visible text passes, whatever its duration.
        if (chars == 0)
            return true;
        // chars / seconds <= limit, kept in whole milliseconds on the left.
        return durationMs > 0 &&
               chars * 1000.0 <= limits.maxCharsPerSecond * static_cast<double>(durationMs);
    }
    case Rule::NoOverlap:
        // The last cue has no next cue and passes.
        return !next || cue.endMs <= next->startMs;
    case Rule::InOrder:
        // The first cue has no previous cue and passes.
        return !previous || cue.startMs >= previous->startMs;
    }
    return false;
}

const RuleCount& Report::operator[](Rule rule) const
{
    for (const RuleCount& count : rules)
        if (count.rule == rule)
            return count;
    // A rule that is not in the report yields a default-constructed count.
    static const RuleCount none;
    return none;
}

void Report::add(const Report& other)
{
    // An empty report takes over the other one whole, descriptions included.
    if (rules.isEmpty()) {
        *this = other;
        return;
    }
    cues += other.cues;
    // Counts are paired by position. Reports built by check list their rules in AllRules order, so
    // the positions match.
    for (qsizetype i = 0; i < rules.size() && i < other.rules.size(); ++i) {
        rules[i].passed += other.rules[i].passed;
        rules[i].total += other.rules[i].total;
    }
}

Report check(const QList<Cue>& cues, const Limits& limits)
{
    Report report;
    report.cues = static_cast<int>(cues.size());
    for (Rule rule : AllRules) {
        RuleCount count;
        count.rule = rule;
        count.description = describe(rule, limits);
        // Each rule is evaluated on every cue, so its total equals the cue count.
        count.total = report.cues;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            const Cue* previous = i > 0 ? &cues[i - 1] : nullptr;
            const Cue* next = i + 1 < cues.size() ? &cues[i + 1] : nullptr;
            count.passed += satisfies(rule, cues[i], previous, next, limits) ? 1 : 0;
        }
        report.rules << count;
    }
    return report;
}

} // namespace subtitlecheck
