#include "shaping.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The rules with every value made usable: counts within their ranges, no negative times, a
// limit of zero or less meaning no limit.
struct Limits
{
    int lineLength;
    int lines;
    double minDuration;
    double maxDuration;
    double maxCps;
    double minGap;

    explicit Limits(const ShapingRules& r)
        : lineLength(
              std::clamp(r.lineLength, ShapingRules::MinLineLength, ShapingRules::MaxLineLength)),
          lines(std::clamp(r.lines, ShapingRules::MinLines, ShapingRules::MaxLines)),
          minDuration(0), maxDuration(r.maxDuration > 0 ? r.maxDuration : Infinity),
          maxCps(r.maxCharsPerSecond > 0 ? r.maxCharsPerSecond : Infinity),
          minGap(std::max(0.0, r.minGap))
    {
        minDuration = std::clamp(r.minDuration, 0.0, maxDuration);
    }

    int cueLength() const { return lines * lineLength; }
};

// The places a break may go are the spaces; a no-break space belongs to its word.
bool isBreakingSpace(QChar c)
{
    return c.isSpace() && c != u'\u00A0' && c != u'\u2007' && c != u'\u202F';
}

// The text trimmed, each run of white space one space. Text that is like that already
// comes back shared, without a copy.
QString normalised(const QString& text)
{
    bool clean = true;
    bool afterSpace = true; // a space at the very start needs removing too
    for (QChar c : text) {
        if (!isBreakingSpace(c)) {
            afterSpace = false;
        } else if (afterSpace || c != u' ') {
            clean = false;
            break;
        } else {
            afterSpace = true;
        }
    }
    if (clean && !afterSpace)
        return text;
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar c : text) {
        if (isBreakingSpace(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(u' ');
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

// A word of a text, or a piece of a word too long for a line.
struct Token
{
    qsizetype from; // where it starts in the text, in UTF-16 units
    qsizetype to;   // where it ends
    int length;     // display length
    bool wordEnd;   // a space (or the end of the text) follows
};

// The tokens of a normalised text (single spaces between words). A word longer than a line
// is cut into pieces of lineLength characters each, never inside a surrogate pair or before
// a combining mark.
void tokenize(QStringView text, int lineLength, std::vector<Token>& out)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        qsizetype from = i;
        int length = 0;
        while (i < size && text[i] != u' ') {
            char32_t c = text[i].unicode();
            qsizetype next = i + 1;
            if (QChar::isHighSurrogate(c) && next < size && text[next].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[next++].unicode());
            if (c >= 0x300 && QChar::isMark(c)) {
                i = next;
                continue;
            }
            if (length == lineLength) {
                out.push_back({from, i, length, false});
                from = i;
                length = 0;
            }
            ++length;
            i = next;
        }
        out.push_back({from, i, length, true});
        ++i; // the space
    }
}

// Whether the tokens go into at most maxLines lines of lineLength, filled greedily (which
// takes the fewest lines there are).
bool fitsLines(const std::vector<Token>& tokens, int lineLength, int maxLines)
{
    int lines = 0;
    int current = 0;
    for (const Token& t : tokens) {
        if (lines > 0 && current + 1 + t.length <= lineLength) {
            current += 1 + t.length;
            continue;
        }
        if (++lines > maxLines)
            return false;
        current = t.length;
    }
    return true;
}

// Closing quotes and brackets after punctuation still end the sentence.
QChar lastMeaningful(QStringView word)
{
    static constexpr QStringView Closing = u"\"')]}\u00BB\u201D\u2019";
    for (qsizetype i = word.size(); i-- > 0;)
        if (!Closing.contains(word[i]))
            return word[i];
    return QChar();
}

bool endsSentence(QStringView word)
{
    static constexpr QStringView Marks = u".?!\u2026\u3002\uFF1F\uFF01";
    const QChar c = lastMeaningful(word);
    return !c.isNull() && Marks.contains(c);
}

bool endsClause(QStringView word)
{
    static constexpr QStringView Marks = u",;:\u3001\uFF0C\uFF1B\uFF1A";
    const QChar c = lastMeaningful(word);
    return !c.isNull() && Marks.contains(c);
}

// Words that lean on the word after them: a line or cue ending on one reads badly. Any
// one-letter word (English "a", Polish "w", Czech "v") and a few English ones.
bool isFunctionWord(QStringView word)
{
    if (word.size() == 1)
        return word[0].isLetter();
    if (word.size() > 5)
        return false;
    static const QLatin1String Words[] = {
        QLatin1String("an"),   QLatin1String("the"),   QLatin1String("and"),  QLatin1String("or"),
        QLatin1String("but"),  QLatin1String("nor"),   QLatin1String("of"),   QLatin1String("to"),
        QLatin1String("in"),   QLatin1String("on"),    QLatin1String("at"),   QLatin1String("by"),
        QLatin1String("for"),  QLatin1String("with"),  QLatin1String("from"), QLatin1String("into"),
        QLatin1String("as"),   QLatin1String("if"),    QLatin1String("than"), QLatin1String("my"),
        QLatin1String("your"), QLatin1String("his"),   QLatin1String("her"),  QLatin1String("its"),
        QLatin1String("our"),  QLatin1String("their"),
    };
    for (QLatin1String w : Words)
        if (word.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The best way found so far to lay out the first tokens: fewest parts first, then least cost.
struct Step
{
    int parts = std::numeric_limits<int>::max();
    double cost = 0;
    int previous = -1;

    bool improvedBy(int p, double c) const { return p < parts || (p == parts && c < cost); }
};

// The start of each part, from the steps of a layout of n tokens.
std::vector<int> partStarts(const std::vector<Step>& steps, int n)
{
    std::vector<int> starts;
    for (int at = n; at > 0; at = steps[size_t(at)].previous)
        starts.push_back(steps[size_t(at)].previous);
    std::reverse(starts.begin(), starts.end());
    return starts;
}

// A cue's length of time measured from its start, never negative.
double duration(const TDialog& d)
{
    return d.EndTime - d.StartTime;
}

class Shaper
{
public:
    explicit Shaper(const ShapingRules& rules) : m_limits(rules) {}

    TSubs shape(TSubs cues)
    {
        TSubs work = normalise(std::move(cues));
        work = splitLong(std::move(work));
        work = joinShort(std::move(work));
        lengthen(work);
        for (TDialog& d : work)
            d.Text = brokenIntoLines(d.Text);
        return work;
    }

private:
    // Texts trimmed and blank cues dropped; ends moved back so that no cue runs into the
    // next. A cue starting before the one ahead of it starts with it instead: no cue moves
    // ahead of another and no start moves earlier. Done in place, so that a long list is
    // not held twice.
    TSubs normalise(TSubs cues) const
    {
        qsizetype kept = 0;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            QString text = normalised(cues[i].Text);
            if (text.isEmpty())
                continue;
            double start = cues[i].StartTime;
            const double end = cues[i].EndTime;
            if (kept > 0) {
                TDialog& previous = cues[kept - 1];
                start = std::max(start, previous.StartTime);
                previous.EndTime = std::clamp(previous.EndTime, previous.StartTime, start);
            }
            cues[kept++] = {start, std::max(start, end), std::move(text)};
        }
        cues.resize(kept);
        return cues;
    }

    // Cues whose text does not fit or that last too long, split at word boundaries.
    TSubs splitLong(TSubs cues)
    {
        TSubs out;
        out.reserve(cues.size());
        for (TDialog& d : cues) {
            const bool tooLong = duration(d) > m_limits.maxDuration;
            if (!tooLong && displayLength(d.Text) <= m_limits.lineLength) {
                out.append(std::move(d));
                continue;
            }
            m_tokens.clear();
            tokenize(d.Text, m_limits.lineLength, m_tokens);
            if (!tooLong && fitsLines(m_tokens, m_limits.lineLength, m_limits.lines)) {
                out.append(std::move(d));
                continue;
            }
            split(d, out);
        }
        return out;
    }

    // Splits d (its tokens in m_tokens) into the fewest pieces that each fit the lines and
    // get at most maxDuration of its time, shared by length; among those the most even
    // pieces, ending after a sentence or clause where that is cheap.
    void split(const TDialog& d, TSubs& out)
    {
        const std::vector<Token>& tokens = m_tokens;
        const int n = int(tokens.size());
        // A piece's weight is its characters with the space after it, so that the weights
        // add up to the whole text's (plus one) however it is cut.
        double total = 0;
        for (const Token& t : tokens)
            total += t.length + 1;
        const double time = duration(d);
        const double cap =
            time > m_limits.maxDuration ? total * m_limits.maxDuration / time : Infinity;
        const double capacity = m_limits.cueLength();
        const double sentenceBonus = capacity * capacity / 8;
        const double clauseBonus = capacity * capacity / 32;
        const double functionWordCost = capacity * capacity / 128;
        const double insideWordCost = capacity * capacity;

        m_steps.assign(size_t(n) + 1, Step{});
        m_steps[0] = {0, 0, -1};
        for (int i = 0; i < n; ++i) {
            const Step& from = m_steps[size_t(i)];
            int lines = 0;
            int current = 0;
            double weight = 0;
            for (int j = i; j < n; ++j) {
                const Token& t = tokens[size_t(j)];
                if (lines > 0 && current + 1 + t.length <= m_limits.lineLength) {
                    current += 1 + t.length;
                } else {
                    ++lines;
                    current = t.length;
                }
                weight += t.length + 1;
                if (j > i && (lines > m_limits.lines || weight > cap))
                    break;
                double cost = (weight - 1) * (weight - 1);
                if (j + 1 < n)
                    cost += endCost(d.Text, t, sentenceBonus, clauseBonus, functionWordCost,
                                    insideWordCost);
                if (m_steps[size_t(j) + 1].improvedBy(from.parts + 1, from.cost + cost))
                    m_steps[size_t(j) + 1] = {from.parts + 1, from.cost + cost, i};
            }
        }

        const std::vector<int> starts = partStarts(m_steps, n);
        const double start = d.StartTime;
        double weightBefore = 0;
        double pieceStart = start;
        for (size_t p = 0; p < starts.size(); ++p) {
            const int first = starts[p];
            const int last = p + 1 < starts.size() ? starts[p + 1] - 1 : n - 1;
            for (int k = first; k <= last; ++k)
                weightBefore += tokens[size_t(k)].length + 1;
            const double pieceEnd = last == n - 1 ? d.EndTime : start + time * weightBefore / total;
            const qsizetype from = tokens[size_t(first)].from;
            out.append({pieceStart, std::min(pieceEnd, pieceStart + m_limits.maxDuration),
                        d.Text.mid(from, tokens[size_t(last)].to - from)});
            pieceStart = pieceEnd;
        }
    }

    // What ending a piece or line after token t adds to its cost: less after a sentence or
    // a clause, more after a word that leans on the next, much more inside a word.
    static double endCost(const QString& text, const Token& t, double sentenceBonus,
                          double clauseBonus, double functionWordCost, double insideWordCost)
    {
        if (!t.wordEnd)
            return insideWordCost;
        const QStringView word = QStringView(text).sliced(t.from, t.to - t.from);
        if (endsSentence(word))
            return -sentenceBonus;
        if (endsClause(word))
            return -clauseBonus;
        return isFunctionWord(word) ? functionWordCost : 0;
    }

    // Cues shorter than minDuration joined with the neighbour after the shorter pause, when
    // that pause is short and the joined cue is still a readable one.
    TSubs joinShort(TSubs cues)
    {
        TSubs out;
        out.reserve(cues.size());
        for (qsizetype i = 0; i < cues.size(); ++i) {
            TDialog current = std::move(cues[i]);
            bool joinedAhead = false;
            while (duration(current) < m_limits.minDuration) {
                const TDialog* previous = out.isEmpty() ? nullptr : &out.last();
                TDialog* next = i + 1 < cues.size() ? &cues[i + 1] : nullptr;
                const double pauseBefore =
                    previous ? current.StartTime - previous->EndTime : Infinity;
                const double pauseAfter = next ? next->StartTime - current.EndTime : Infinity;
                const bool nextFirst = pauseAfter < pauseBefore;
                bool joined = false;
                for (int attempt = 0; attempt < 2 && !joined; ++attempt) {
                    const bool ahead = (attempt == 0) == nextFirst;
                    if (ahead && next && pauseAfter <= ShapingRules::MaxJoinPause &&
                        canJoin(current, *next)) {
                        *next = joinedCue(current, *next);
                        joinedAhead = joined = true;
                    } else if (!ahead && previous && pauseBefore <= ShapingRules::MaxJoinPause &&
                               canJoin(*previous, current)) {
                        current = joinedCue(out.takeLast(), current);
                        joined = true;
                    }
                }
                if (!joined || joinedAhead)
                    break;
            }
            if (!joinedAhead)
                out.append(std::move(current));
        }
        return out;
    }

    // Whether a followed by b makes a cue that fits the lines, lasts at most maxDuration and
    // is not read too fast.
    bool canJoin(const TDialog& a, const TDialog& b)
    {
        const double time = b.EndTime - a.StartTime;
        if (time > m_limits.maxDuration)
            return false;
        const int length = displayLength(a.Text) + 1 + displayLength(b.Text);
        if (length > time * m_limits.maxCps)
            return false;
        if (length <= m_limits.lineLength)
            return true;
        if (length > m_limits.cueLength())
            return false;
        m_tokens.clear();
        tokenize(a.Text, m_limits.lineLength, m_tokens);
        tokenize(b.Text, m_limits.lineLength, m_tokens);
        return fitsLines(m_tokens, m_limits.lineLength, m_limits.lines);
    }

    static TDialog joinedCue(const TDialog& a, const TDialog& b)
    {
        return {a.StartTime, b.EndTime, a.Text + u' ' + b.Text};
    }

    // Ends moved later where a cue is shorter than minDuration or read faster than maxCps:
    // into the gap after it, keeping minGap before the next cue, never beyond maxDuration.
    void lengthen(TSubs& cues) const
    {
        for (qsizetype i = 0; i < cues.size(); ++i) {
            TDialog& d = cues[i];
            const double start = d.StartTime;
            // In whole milliseconds from the start as written, rounded up: the file holds
            // milliseconds, and a cue a fraction of one short would still be read too fast.
            const double needed =
                std::max(m_limits.minDuration, displayLength(d.Text) / m_limits.maxCps);
            double wanted = (std::round(start * 1000) + std::ceil(needed * 1000 - 1e-6)) / 1000;
            if (wanted <= d.EndTime)
                continue;
            wanted = std::min(wanted, start + m_limits.maxDuration);
            if (i + 1 < cues.size())
                wanted = std::min(wanted, cues[i + 1].StartTime - m_limits.minGap);
            d.EndTime = std::max(d.EndTime, wanted);
        }
    }

    // The text in the fewest lines of lineLength there are, as even as possible, preferring
    // a break after punctuation and not after a word that leans on the next.
    QString brokenIntoLines(const QString& text)
    {
        if (displayLength(text) <= m_limits.lineLength)
            return text;
        m_tokens.clear();
        tokenize(text, m_limits.lineLength, m_tokens);
        const std::vector<Token>& tokens = m_tokens;
        const int n = int(tokens.size());
        const double lineLength = m_limits.lineLength;
        // Each worth the unevenness of a quarter of a line between two lines.
        const double preference = lineLength * lineLength / 32;

        m_steps.assign(size_t(n) + 1, Step{});
        m_steps[0] = {0, 0, -1};
        for (int i = 0; i < n; ++i) {
            const Step& from = m_steps[size_t(i)];
            int length = -1;
            for (int j = i; j < n; ++j) {
                const Token& t = tokens[size_t(j)];
                length += 1 + t.length;
                if (j > i && length > m_limits.lineLength)
                    break;
                double cost = double(length) * length;
                if (j + 1 < n)
                    cost += endCost(text, t, preference, preference, preference, 0);
                if (m_steps[size_t(j) + 1].improvedBy(from.parts + 1, from.cost + cost))
                    m_steps[size_t(j) + 1] = {from.parts + 1, from.cost + cost, i};
            }
        }

        const std::vector<int> starts = partStarts(m_steps, n);
        QString out;
        out.reserve(text.size());
        for (size_t p = 0; p < starts.size(); ++p) {
            const int last = p + 1 < starts.size() ? starts[p + 1] - 1 : n - 1;
            const qsizetype from = tokens[size_t(starts[p])].from;
            if (p > 0)
                out.append(u'\n');
            out.append(QStringView(text).sliced(from, tokens[size_t(last)].to - from));
        }
        return out;
    }

    const Limits m_limits;
    std::vector<Token> m_tokens;
    std::vector<Step> m_steps;
};

} // namespace

TSubs shapeCues(TSubs cues, const ShapingRules& rules)
{
    if (!rules.enabled)
        return cues;
    return Shaper(rules).shape(std::move(cues));
}
