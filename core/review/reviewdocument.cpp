/*
 * Implements the review table: every edit is built as replacement cues and handed to apply, which
 * checks the times, drops edits that change nothing, and pushes a ReviewCommand onto the undo
 * stack. The command's redo and undo both call replaceCues, which changes m_cues and the per-row
 * problem flags together and sends the model's row and data signals. m_hasProblem always holds one
 * flag per cue, and m_problemCount is the number of true flags; updateProblems keeps both in step
 * after any change of cues, rules or threshold. Table edits arrive through setData, which parses
 * typed times and reports refusals through editRefused.
 */
#include "reviewdocument.h"

#include "cuewords.h"
#include "timestamps.h"

#include <QRegularExpression>
#include <QSignalBlocker>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

// One step of the undo history: count cues at row replaced by others, and back.
class ReviewCommand final : public QUndoCommand
{
public:
    // before is a copy of the cues being replaced and after is the cues that replace them;
    // QUndoStack::push runs redo at once, so the document changes inside apply's push.
    ReviewCommand(ReviewDocument* document, const QString& name, int row, TSubs before, TSubs after)
        : QUndoCommand(name), m_document(document), m_row(row), m_before(std::move(before)),
          m_after(std::move(after))
    {}

    // Each direction replaces as many rows as the other side holds: a split (one before, two
    // after) makes redo replace one row with two and undo replace those two with the one.
    void redo() override { m_document->replaceCues(m_row, int(m_before.size()), m_after); }
    void undo() override { m_document->replaceCues(m_row, int(m_after.size()), m_before); }

private:
    ReviewDocument* m_document;
    int m_row;
    TSubs m_before;
    TSubs m_after;
};

namespace {

// Times from files and sums of steps carry rounding; a microsecond is far below anything
// shown or written.
constexpr double Slack = 1e-6;

// H:MM:SS.mmm
QString timeText(double t)
{
    // A time that is not finite is shown as "?" instead of being split into parts.
    if (!std::isfinite(t))
        return QStringLiteral("?");
    const TimeParts p = splitTime(t, 1000);
    // Minutes and seconds are padded to two digits and the fraction to three, while hours are not
    // padded, so times past ten hours still fit.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(p.hours)
        .arg(p.minutes, 2, 10, QLatin1Char('0'))
        .arg(p.seconds, 2, 10, QLatin1Char('0'))
        .arg(p.fraction, 3, 10, QLatin1Char('0'));
}

// A time as typed: H:MM:SS.mmm, M:SS.mmm or SS.mmm (a ',' taken for the '.', the fraction
// optional), or plain seconds.
bool parseTime(const QString& typed, double* seconds)
{
    // Group 1 is hours, group 2 minutes, group 3 seconds and group 4 the fraction; hours can only
    // appear together with minutes, and the pattern is compiled once because it is static.
    static const QRegularExpression clock(
        QStringLiteral("^(?:(?:(\\d+):)?(\\d{1,2}):)?(\\d+)(?:[.,](\\d{1,3}))?$"));
    const QString text = typed.trimmed();
    const QRegularExpressionMatch m = clock.match(text);
    if (m.hasMatch()) {
        const bool hasMinutes = m.capturedLength(2) > 0;
        const double hours = m.captured(1).toDouble();
        const double minutes = m.captured(2).toDouble();
        const double secs = m.captured(3).toDouble();
        // Once minutes are given, seconds must be under 60 and at most two digits, so "1:075" is
        // refused; without minutes "75.2" is simply 75.2 seconds.
        if (hasMinutes && (secs >= 60 || m.capturedLength(3) > 2))
            return false;
        // Minutes are limited to 59 only when hours are present, so "75:00" is read as 4500
        // seconds.
        if (m.capturedLength(1) > 0 && minutes >= 60)
            return false;
        double fraction = 0;
        // The fraction is scaled by its own digit count: "5" and "500" both give 0.5 and "05"
        // gives 0.05; "1:02:03,5" therefore comes to 3600 + 120 + 3 + 0.5 = 3723.5.
        if (m.capturedLength(4) > 0)
            fraction = m.captured(4).toDouble() / std::pow(10.0, m.capturedLength(4));
        *seconds = hours * 3600 + minutes * 60 + secs + fraction;
        return true;
    }
    // Whatever the pattern rejects, such as "-1.5", is read as a plain number after ',' becomes
    // '.'; a negative result passes here and is left for apply to refuse.
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    *seconds = value;
    return true;
}

// Times are compared exactly, so any shift, however small, counts as a change; apply uses this to
// recognise an edit that changes nothing.
bool sameCue(const TDialog& a, const TDialog& b)
{
    if (a.StartTime != b.StartTime || a.EndTime != b.EndTime || a.Text != b.Text ||
        a.words.size() != b.words.size())
        return false;
    for (qsizetype i = 0; i < a.words.size(); ++i) {
        const CueWord& x = a.words[i];
        const CueWord& y = b.words[i];
        if (x.start != y.start || x.end != y.end || x.text != y.text ||
            x.confidence != y.confidence)
            return false;
    }
    return true;
}

// The cue with new text, keeping its words only while they still make it.
TDialog withText(TDialog cue, const QString& text)
{
    cue.Text = text;
    if (!cue.words.isEmpty() && !wordsMatchText(cue))
        cue.words.clear();
    return cue;
}

bool isDoubtful(const CueWord& word, double threshold)
{
    // A negative confidence means the engine did not say.
    return word.confidence >= 0 && word.confidence < threshold;
}

// What the readability rules look at in a cue, measured once.
struct CueMeasure
{
    int longestLine = 0;
    int lines = 0;
    int characters = 0; // without the line breaks
    double duration = 0;
    double charsPerSecond = 0;
    int doubtful = 0;
};

// The text is walked line by line between '\n' characters: each line's displayLength feeds both
// the longest line and the character total, while only lines that are not blank add to the line
// count.
CueMeasure measure(const TDialog& cue, double threshold)
{
    CueMeasure m;
    const QStringView text(cue.Text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', from);
        const QStringView line = text.sliced(from, (end < 0 ? text.size() : end) - from);
        const int length = displayLength(line);
        m.longestLine = std::max(m.longestLine, length);
        m.characters += length;
        if (!line.trimmed().isEmpty())
            ++m.lines;
        if (end < 0)
            break;
        from = end + 1;
    }
    m.duration = cue.EndTime - cue.StartTime;
    // Empty text keeps the speed at 0; text with a zero or negative duration gets HUGE_VAL, so
    // tooFast always flags it. For example, 34 characters over 2 seconds gives 17.
    if (m.characters > 0)
        m.charsPerSecond = m.duration > 0 ? m.characters / m.duration : HUGE_VAL;
    for (const CueWord& word : cue.words)
        if (isDoubtful(word, threshold))
            ++m.doubtful;
    return m;
}

bool tooLong(const CueMeasure& m, const ShapingRules& r)
{
    return m.longestLine > r.lineLength;
}
bool tooManyLines(const CueMeasure& m, const ShapingRules& r)
{
    return m.lines > r.lines;
}
bool tooFast(const CueMeasure& m, const ShapingRules& r)
{
    // The Slack keeps a value that matches its limit except for rounding from being flagged; a cue
    // at exactly 17.0 characters a second against a limit of 17 passes.
    return m.charsPerSecond > r.maxCharsPerSecond + Slack;
}
bool tooShort(const CueMeasure& m, const ShapingRules& r)
{
    return m.duration < r.minDuration - Slack;
}
bool tooLate(const CueMeasure& m, const ShapingRules& r)
{
    return m.duration > r.maxDuration + Slack;
}

// This must check the same conditions that problems() spells out, or the problem count and the
// tooltips would disagree.
bool hasProblem(const TDialog& cue, const ShapingRules& rules, double threshold)
{
    const CueMeasure m = measure(cue, threshold);
    return tooLong(m, rules) || tooManyLines(m, rules) || tooFast(m, rules) || tooShort(m, rules) ||
           tooLate(m, rules) || m.doubtful > 0;
}

// Three fixed decimals: 2.3456 becomes "2.346".
QString seconds(double s)
{
    return QString::number(s, 'f', 3);
}

// Seconds for a sentence: as few decimals as they need ("0.1", "7").
QString shortSeconds(double s)
{
    return QString::number(s, 'g', 6);
}

} // namespace

ReviewDocument::ReviewDocument(QObject* parent) : QAbstractTableModel(parent)
{
    // The stack's index has moved once a command has run, so that whoever hears of the
    // change sees isModified() as it now is.
    connect(&m_undo, &QUndoStack::indexChanged, this, &ReviewDocument::cuesChanged);
}

ReviewDocument::~ReviewDocument()
{
    // The stack empties itself as it goes and would announce that as a return to the saved
    // state, to listeners asking a document half gone (a recovery file would be removed).
    m_undo.blockSignals(true);
}

void ReviewDocument::setCues(TSubs cues)
{
    {
        // The history goes first, quietly: the cues it would announce are the old ones.
        const QSignalBlocker quiet(this);
        // Clearing the stack emits indexChanged, which is forwarded as cuesChanged; blocking this
        // document's signals swallows that while the old cues are still in place, and the single
        // emit at the end reports the new ones.
        m_undo.clear();
    }
    beginResetModel();
    m_cues = std::move(cues);
    // Every flag starts false with the count at zero, because updateProblems only adjusts the
    // count when a flag flips and must find exactly one flag per cue.
    m_hasProblem.fill(false, m_cues.size());
    m_problemCount = 0;
    updateProblems(0, cueCount() - 1);
    endResetModel();
    emit cuesChanged();
}

void ReviewDocument::setRules(const ShapingRules& rules)
{
    m_rules = rules;
    updateProblems(0, cueCount() - 1);
    // On an empty document index(0, 0) would be invalid, so nothing is announced; every cell is
    // announced otherwise because tooltips and the problem roles may have changed.
    if (!m_cues.isEmpty())
        emit dataChanged(index(0, 0), index(cueCount() - 1, ColumnCount - 1));
}

void ReviewDocument::setConfidenceThreshold(double threshold)
{
    m_threshold = threshold;
    updateProblems(0, cueCount() - 1);
    if (!m_cues.isEmpty())
        emit dataChanged(index(0, 0), index(cueCount() - 1, ColumnCount - 1));
}

// first is raised to 0 and last is capped at the final row, so callers may pass an empty or
// oversized range such as (0, -1) for no cues.
void ReviewDocument::updateProblems(int first, int last)
{
    for (int row = std::max(first, 0); row <= last && row < cueCount(); ++row) {
        const bool now = hasProblem(m_cues[row], m_rules, m_threshold);
        if (now != m_hasProblem[row])
            m_problemCount += now ? 1 : -1;
        m_hasProblem[row] = now;
    }
}

// The first min(count, cues.size()) rows are overwritten in place, then either the extra old rows
// are removed or the extra new ones inserted: a join (count 2, one cue) overwrites row and removes
// row + 1.
void ReviewDocument::replaceCues(int row, int count, const TSubs& cues)
{
    const int replaced = std::min(count, int(cues.size()));
    for (int i = 0; i < replaced; ++i)
        m_cues[row + i] = cues[i];
    updateProblems(row, row + replaced - 1);
    if (replaced > 0)
        emit dataChanged(index(row, 0), index(row + replaced - 1, ColumnCount - 1));

    if (count > replaced) {
        const int first = row + replaced;
        const int last = row + count - 1;
        beginRemoveRows({}, first, last);
        // The flags of rows about to go are subtracted before they are removed so that the count
        // stays equal to the number of true flags.
        for (int r = first; r <= last; ++r)
            if (m_hasProblem[r])
                --m_problemCount;
        m_cues.remove(first, count - replaced);
        m_hasProblem.remove(first, count - replaced);
        endRemoveRows();
    } else if (int(cues.size()) > replaced) {
        const int first = row + replaced;
        const int added = int(cues.size()) - replaced;
        beginInsertRows({}, first, first + added - 1);
        // Blank placeholders with false flags go in first and are filled afterwards, so that
        // updateProblems counts only those new cues that really have a problem.
        m_cues.insert(first, added, TDialog());
        m_hasProblem.insert(first, added, false);
        for (int i = 0; i < added; ++i)
            m_cues[first + i] = cues[replaced + i];
        updateProblems(first, first + added - 1);
        endInsertRows();
    }
    // The rows after a removal or an insertion have new numbers.
    if (count != cues.size() && row + int(cues.size()) < cueCount())
        emit dataChanged(index(row + int(cues.size()), NumberColumn),
                         index(cueCount() - 1, NumberColumn));
}

// row may equal cueCount() when count is 0, which is how insertCue adds a cue after the last one.
QString ReviewDocument::apply(const QString& name, int row, int count, TSubs cues)
{
    if (row < 0 || count < 0 || row + count > cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    // Times that stay as they were are not checked again: a cue read from a file may be
    // shorter than an edit may leave one, and its text can still be corrected.
    bool retimed = count != cues.size();
    // An edit counts as a retiming when the number of cues changes or any start or end differs
    // from the cue it replaces.
    for (qsizetype i = 0; !retimed && i < cues.size(); ++i)
        retimed = cues[i].StartTime != m_cues[row + i].StartTime ||
                  cues[i].EndTime != m_cues[row + i].EndTime;
    if (retimed) {
        // Each new cue must be finite, start at 0 or later, last at least MinCueDuration and start
        // no earlier than the end of the cue before it: the previous new cue, the cue before row,
        // or 0 for the first cue. For example, when cue 3 ends at 12.0, moving cue 4's start to
        // 11.95 is refused.
        for (qsizetype i = 0; i < cues.size(); ++i) {
            const TDialog& c = cues[i];
            if (!std::isfinite(c.StartTime) || !std::isfinite(c.EndTime))
                return tr("That is not a time.");
            if (c.StartTime < -Slack)
                return tr("A cue cannot start before %1.").arg(timeText(0));
            if (c.EndTime - c.StartTime < MinCueDuration - Slack)
                return tr("A cue must last at least %1 seconds.").arg(shortSeconds(MinCueDuration));
            const double previousEnd =
                i > 0 ? cues[i - 1].EndTime : (row > 0 ? m_cues[row - 1].EndTime : 0.0);
            if (c.StartTime < previousEnd - Slack)
                return tr("The cue would overlap the previous one, which ends at %1.")
                    .arg(timeText(previousEnd));
        }
        // Only the last new cue can reach the cue that follows the replaced range; a removal has
        // no new cues and is never refused for this.
        if (!cues.isEmpty() && row + count < cueCount()) {
            const double nextStart = m_cues[row + count].StartTime;
            if (cues.last().EndTime > nextStart + Slack)
                return tr("The cue would overlap the next one, which starts at %1.")
                    .arg(timeText(nextStart));
        }
    }
    // An edit with as many cues as it replaces, each equal by sameCue, pushes nothing; a
    // replacement of no cues by no cues is also caught here.
    if (count == cues.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < cues.size(); ++i)
            same = sameCue(cues[i], m_cues[row + i]);
        if (same)
            return QString(); // nothing to do, and nothing to undo
    }
    // mid copies the replaced cues, which become what undo puts back.
    m_undo.push(new ReviewCommand(this, name, row, m_cues.mid(row, count), std::move(cues)));
    return QString();
}

QString ReviewDocument::setText(int row, const QString& text)
{
    if (row < 0 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    return apply(tr("Edit Text"), row, 1, {withText(m_cues[row], text)});
}

QString ReviewDocument::setTimes(int row, double start, double end)
{
    if (row < 0 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    TDialog cue = m_cues[row];
    // Times edited by hand are whole milliseconds, as shown: steps of 0.1 s then land exactly
    // on a neighbour's time instead of a hair before it.
    const auto wholeMs = [](double t) {
        // 12.3456 becomes 12.346; values that are not finite pass through unchanged so apply
        // refuses them with its own message.
        return std::isfinite(t) ? std::round(t * 1000.0) / 1000.0 : t;
    };
    cue.StartTime = wholeMs(start);
    cue.EndTime = wholeMs(end);
    return apply(tr("Change Times"), row, 1, {cue});
}

QString ReviewDocument::moveStart(int row, double seconds)
{
    if (row < 0 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    // Adding TimeStep can leave 1.2 + 0.1 as 1.3000000000000003, which setTimes rounds back to
    // 1.3.
    return setTimes(row, m_cues[row].StartTime + seconds, m_cues[row].EndTime);
}

QString ReviewDocument::moveEnd(int row, double seconds)
{
    if (row < 0 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    return setTimes(row, m_cues[row].StartTime, m_cues[row].EndTime + seconds);
}

QString ReviewDocument::split(int row, int position)
{
    if (row < 0 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    const TDialog& cue = m_cues[row];
    // position is an index into the QString and must lie strictly inside it; both parts are then
    // trimmed and each one must still have text.
    if (position <= 0 || position >= cue.Text.size())
        return tr("Put the cursor inside the text to split the cue.");
    TDialog first(cue.StartTime, cue.EndTime, cue.Text.left(position).trimmed());
    TDialog second(cue.StartTime, cue.EndTime, cue.Text.mid(position).trimmed());
    if (first.Text.isEmpty() || second.Text.isEmpty())
        return tr("Both parts of a split cue need some text.");

    // The words before the place go with the first part, the rest with the second; each part
    // keeps them only where they make its text.
    const std::vector<qsizetype> at = wordPositions(cue.Text, cue.words);
    // lower_bound counts the entries of at that lie before position, taken as the words of the
    // first part, which requires at to be sorted.
    const qsizetype before =
        std::lower_bound(at.begin(), at.end(), qsizetype(position)) - at.begin();
    // Word times are used only when words fall on both sides of the split; otherwise the time is
    // shared out by characters.
    if (before > 0 && before < qsizetype(at.size())) {
        first.words = cue.words.first(before);
        second.words = cue.words.sliced(before);
        // The second part starts as its first word is said, the first ends with its last.
        const double split = std::clamp(second.words.first().start, cue.StartTime, cue.EndTime);
        first.EndTime = std::clamp(first.words.last().end, cue.StartTime, split);
        second.StartTime = split;
        if (!wordsMatchText(first))
            first.words.clear();
        if (!wordsMatchText(second))
            second.words.clear();
    } else {
        // The time shared out by the characters on each side, to the millisecond.
        const double a = displayLength(first.Text);
        const double b = displayLength(second.Text);
        // Example: for a cue from 10.0 to 14.0 with 30 characters before and 10 after, t = 10 + 4
        // × 30 / 40 = 13.0; the rounded time is used unless it would land on the cue's own start
        // or end.
        const double t = cue.StartTime + (cue.EndTime - cue.StartTime) * a / (a + b);
        const double rounded = std::round(t * 1000) / 1000;
        first.EndTime = second.StartTime =
            rounded > cue.StartTime && rounded < cue.EndTime ? rounded : t;
    }
    // apply still requires each part to last MinCueDuration, so splitting very close to either end
    // is refused.
    return apply(tr("Split Cue"), row, 1, {first, second});
}

QString ReviewDocument::mergeWithNext(int row)
{
    if (row < 0 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    if (row == cueCount() - 1)
        return tr("The last cue has no next cue to join.");
    const TDialog& a = m_cues[row];
    const TDialog& b = m_cues[row + 1];
    QString text = a.Text;
    // A line break is added only when both texts have something, so joining a cue that has no text
    // leaves no blank line.
    if (!text.isEmpty() && !b.Text.isEmpty())
        text += u'\n';
    text += b.Text;
    // The end is the later of the two ends, and the joined words are kept only while they match
    // the joined text.
    TDialog joined(a.StartTime, std::max(a.EndTime, b.EndTime), text, a.words + b.words);
    if (!joined.words.isEmpty() && !wordsMatchText(joined))
        joined.words.clear();
    return apply(tr("Join Cues"), row, 2, {joined});
}

QString ReviewDocument::insertCue(int row)
{
    if (row < -1 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    constexpr double Longest = 2.0;
    // With row -1 the new cue starts at 0. Example: when cue 5 ends at 20.0 and cue 6 starts at
    // 21.5, the new cue runs from 20.0 to 21.5; after the last cue it always lasts two seconds.
    const double start = row >= 0 ? m_cues[row].EndTime : 0.0;
    double end = start + Longest;
    if (row + 1 < cueCount())
        end = std::min(end, m_cues[row + 1].StartTime);
    if (end - start < MinCueDuration - Slack)
        return tr("There is no room for a new cue here.");
    // row + 1 is the insertion index, with nothing replaced there.
    return apply(tr("Insert Cue"), row + 1, 0, {TDialog(start, end)});
}

QString ReviewDocument::removeCue(int row)
{
    if (row < 0 || row >= cueCount())
        return tr("There is no cue %1.").arg(row + 1);
    return apply(tr("Remove Cue"), row, 1, {});
}

namespace {

// How many times find occurs in text, counted as replacing goes: one after the other.
int occurrences(const QString& text, const QString& find, Qt::CaseSensitivity cs)
{
    int n = 0;
    // The search resumes after each match, so "aa" is found twice in "aaaa", not three times.
    for (qsizetype at = text.indexOf(find, 0, cs); at >= 0;
         at = text.indexOf(find, at + find.size(), cs))
        ++n;
    return n;
}

} // namespace

// Matches are counted first, then the whole span from the first matching row to the last is
// replaced as one step; rows in between without matches are copied back unchanged.
int ReviewDocument::replaceAll(const QString& find, const QString& replacement,
                               Qt::CaseSensitivity cs)
{
    if (find.isEmpty())
        return 0;
    int first = -1;
    int last = -1;
    int total = 0;
    for (int row = 0; row < cueCount(); ++row) {
        const int n = occurrences(m_cues[row].Text, find, cs);
        if (n == 0)
            continue;
        if (first < 0)
            first = row;
        last = row;
        total += n;
    }
    if (total == 0)
        return 0;
    TSubs changed = m_cues.mid(first, last - first + 1);
    for (TDialog& cue : changed) {
        QString text = cue.Text;
        text.replace(find, replacement, cs);
        if (text != cue.Text)
            cue = withText(std::move(cue), text);
    }
    // A refused apply returns 0 instead of the number counted.
    if (!apply(tr("Replace All"), first, last - first + 1, std::move(changed)).isEmpty())
        return 0;
    return total;
}

int ReviewDocument::findNext(const QString& text, int fromRow, Qt::CaseSensitivity cs) const
{
    const int n = cueCount();
    if (text.isEmpty() || n == 0)
        return -1;
    // Clamping to -1 makes the search start at row 0; the loop visits each row once with fromRow
    // last, so with five cues from 3 it checks 4, 0, 1, 2, 3.
    const int from = std::clamp(fromRow, -1, n - 1);
    for (int i = 1; i <= n; ++i) {
        const int row = (from + i) % n;
        if (m_cues[row].Text.contains(text, cs))
            return row;
    }
    return -1;
}

QStringList ReviewDocument::problems(int row) const
{
    QStringList out;
    if (row < 0 || row >= cueCount())
        return out;
    const TDialog& cue = m_cues[row];
    const CueMeasure m = measure(cue, m_threshold);
    if (tooLong(m, m_rules))
        out << tr("A line is %1 characters long, more than %2.")
                   .arg(m.longestLine)
                   .arg(m_rules.lineLength);
    if (tooManyLines(m, m_rules))
        out << tr("The cue has %1 lines, more than %2.").arg(m.lines).arg(m_rules.lines);
    // An infinite speed from a zero duration is shown as "∞" instead of a number.
    if (tooFast(m, m_rules))
        out << tr("It asks for %1 characters a second, more than %2.")
                   .arg(std::isfinite(m.charsPerSecond) ? QString::number(m.charsPerSecond, 'f', 1)
                                                        : QStringLiteral("∞"))
                   .arg(m_rules.maxCharsPerSecond);
    if (tooShort(m, m_rules))
        out << tr("It is shown for %1 seconds, less than %2.")
                   .arg(seconds(m.duration), shortSeconds(m_rules.minDuration));
    if (tooLate(m, m_rules))
        out << tr("It is shown for %1 seconds, more than %2.")
                   .arg(seconds(m.duration), shortSeconds(m_rules.maxDuration));
    // The doubtful words are trimmed and joined with ", " after the label.
    if (m.doubtful > 0) {
        QStringList words;
        for (const CueWord& word : cue.words)
            if (isDoubtful(word, m_threshold))
                words << word.text.trimmed();
        out << tr("Doubtful words: %1").arg(words.join(QStringLiteral(", ")));
    }
    return out;
}

QList<int> ReviewDocument::doubtfulWords(int row) const
{
    QList<int> out;
    if (row < 0 || row >= cueCount())
        return out;
    const QList<CueWord>& words = m_cues[row].words;
    // The indexes follow the order of the cue's words and are computed again on each call.
    for (int i = 0; i < words.size(); ++i)
        if (isDoubtful(words[i], m_threshold))
            out << i;
    return out;
}

int ReviewDocument::problemCount() const
{
    return m_problemCount;
}

int ReviewDocument::nextProblem(int row) const
{
    const int n = cueCount();
    // The problem count lets a search stop at once when no cue has a problem; otherwise it wraps
    // round like findNext.
    if (m_problemCount == 0 || n == 0)
        return -1;
    const int from = std::clamp(row, -1, n - 1);
    for (int i = 1; i <= n; ++i) {
        const int r = (from + i) % n;
        if (m_hasProblem[r])
            return r;
    }
    return -1;
}

int ReviewDocument::cueAt(double seconds) const
{
    // The last cue starting at or before the time.
    const auto after =
        std::upper_bound(m_cues.cbegin(), m_cues.cend(), seconds,
                         [](double t, const TDialog& cue) { return t < cue.StartTime; });
    if (after == m_cues.cbegin())
        return -1;
    const int row = int(after - m_cues.cbegin()) - 1;
    return seconds < m_cues[row].EndTime ? row : -1;
}

int ReviewDocument::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cueCount();
}

int ReviewDocument::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReviewDocument::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= cueCount() || index.column() >= ColumnCount)
        return {};
    const int row = index.row();
    const TDialog& cue = m_cues[row];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case NumberColumn:
            // The number is row + 1, so every row after an insertion or a removal needs the
            // renumbering that replaceCues announces.
            return row + 1;
        case StartColumn:
            return timeText(cue.StartTime);
        case EndColumn:
            return timeText(cue.EndTime);
        case DurationColumn:
            return seconds(cue.EndTime - cue.StartTime);
        case SpeedColumn: {
            // Speed is measured again on each request instead of being stored with the cue.
            const double cps = measure(cue, m_threshold).charsPerSecond;
            return std::isfinite(cps) ? QString::number(cps, 'f', 1) : QStringLiteral("∞");
        }
        case TextColumn:
            return cue.Text;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == TextColumn)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
        // The tooltip shows the same list as ProblemsRole, one problem per line, and is absent
        // when there is none.
        const QStringList found = problems(row);
        return found.isEmpty() ? QVariant() : QVariant(found.join(u'\n'));
    }
    case ProblemsRole:
        return problems(row);
    case DoubtfulWordsRole:
        return QVariant::fromValue(doubtfulWords(row));
    }
    return {};
}

QVariant ReviewDocument::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NumberColumn:
        return tr("#");
    case StartColumn:
        return tr("Start");
    case EndColumn:
        return tr("End");
    case DurationColumn:
        return tr("Duration");
    case SpeedColumn:
        return tr("CPS");
    case TextColumn:
        return tr("Text");
    }
    return {};
}

Qt::ItemFlags ReviewDocument::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int c = index.column();
    // Only start, end and text can be edited; number, duration and speed are derived from them.
    if (c == StartColumn || c == EndColumn || c == TextColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ReviewDocument::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= cueCount())
        return false;
    const int row = index.row();
    const int column = index.column();
    QString refused;
    if (column == TextColumn) {
        refused = setText(row, value.toString());
    } else if (column == StartColumn || column == EndColumn) {
        double t = 0;
        bool ok = false;
        // Strings go through parseTime; other values are taken as seconds and refused when not
        // finite.
        if (value.typeId() == QMetaType::QString) {
            ok = parseTime(value.toString(), &t);
        } else {
            t = value.toDouble(&ok);
            ok = ok && std::isfinite(t);
        }
        if (!ok) {
            refused = tr("“%1” is not a time; write it as H:MM:SS.mmm.").arg(value.toString());
        } else {
            const TDialog& cue = m_cues[row];
            refused = column == StartColumn ? setTimes(row, t, cue.EndTime)
                                            : setTimes(row, cue.StartTime, t);
        }
    } else {
        return false;
    }
    // Refusals from the edit methods and from parsing both reach the view as editRefused followed
    // by false.
    if (!refused.isEmpty()) {
        emit editRefused(refused);
        return false;
    }
    return true;
}

QString ReviewDocument::restoreCues(TSubs cues)
{
    // All rows are replaced as one step, so a single undo brings back the cues as they were
    // opened; times are checked only when any differ or the number of cues changes.
    return apply(tr("Restore Kept Edits"), 0, cueCount(), std::move(cues));
}
