#include "segments.h"

#include "wordcase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {

namespace {

// How a cut through an over-long stretch of speech is chosen. Every cut gains the length of
// the pause it falls in, in seconds, and every piece costs kPieceCost plus kShortCost over
// its fill (the larger of its share of the duration and of the character limit), so that
// longer pauses win, a cut at a pause shorter than about kPieceCost is made only when
// needed, and between pauses of about the same length the one leaving no short piece wins:
// splitting a full stretch 10:90 costs about 0.3 s of pause more than 50:50, 30:70 only
// 0.03 s. A piece of one word costs so much that it is made only when nothing else fits.
constexpr double kPieceCost = 0.3;
constexpr double kShortCost = 0.04;
constexpr double kLoneWordCost = 10.0;
constexpr double kEpsilon = 1e-9;

struct Spoken
{
    std::string text;
    double start = 0;
    double end = 0;
    double confidence = -1;
};

int64_t toMs(double seconds)
{
    return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

// Characters as a reader counts them: UTF-8 continuation bytes are not counted.
size_t charCount(const std::string& s)
{
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

bool isPronounI(const std::string& word)
{
    return word == "i" || word == "i'm" || word == "i'd" || word == "i'll" || word == "i've";
}

void capitalizeFirst(std::string& word)
{
    if (!word.empty())
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
}

// The spoken words in time order with what the grouping needs to know about any run of them
// in constant time.
class WordRun
{
public:
    WordRun(const std::vector<Word>& words, double mediaEnd)
    {
        for (const Word& w : words) {
            std::string text = spokenText(w.text);
            if (text.empty())
                continue;
            if (mediaEnd > 0 && w.start >= mediaEnd)
                break;
            Spoken s{std::move(text), w.start, std::max(w.start, w.end), w.confidence};
            if (mediaEnd > 0)
                s.end = std::min(s.end, mediaEnd);
            // Keeps the ends in order, so that a run ends where its last word does.
            if (!m_words.empty())
                s.end = std::max(s.end, m_words.back().end);
            m_chars.push_back(m_chars.back() + charCount(s.text));
            m_words.push_back(std::move(s));
        }
    }

    size_t size() const { return m_words.size(); }
    const Spoken& operator[](size_t i) const { return m_words[i]; }

    // The silence between word i and the next one.
    double pauseAfter(size_t i) const
    {
        return std::max(0.0, m_words[i + 1].start - m_words[i].end);
    }

    // Characters of the text of words [from, to), with the spaces between them.
    size_t chars(size_t from, size_t to) const
    {
        return m_chars[to] - m_chars[from] + to - from - 1;
    }
    double duration(size_t from, size_t to) const
    {
        return m_words[to - 1].end - m_words[from].start;
    }

    bool fits(size_t from, size_t to, const SegmentLimits& limits) const
    {
        return chars(from, to) <= limits.maxChars &&
               duration(from, to) <= limits.maxDuration + kEpsilon;
    }

private:
    std::vector<Spoken> m_words;
    std::vector<size_t> m_chars{0}; // characters of the words before each index
};

using Piece = std::pair<size_t, size_t>; // words [first, second)

// Cuts the stretch [from, to), which does not fit the limits, into pieces that do (but for
// single words too long on their own), with the least cost as described at kPieceCost. A
// piece never holds more words than fit the character limit, so this is linear in the
// length of the stretch.
void cutStretch(const WordRun& run, size_t from, size_t to, const SegmentLimits& limits,
                std::vector<Piece>& out)
{
    const size_t n = to - from;
    std::vector<double> best(n + 1, std::numeric_limits<double>::infinity());
    std::vector<size_t> cutBefore(n + 1, 0);
    best[0] = 0;
    const double maxDuration = std::max(limits.maxDuration, kEpsilon);
    const double maxChars = static_cast<double>(std::max<size_t>(limits.maxChars, 1));
    for (size_t end = 1; end <= n; ++end) {
        for (size_t begin = end; begin-- > 0;) {
            const size_t a = from + begin;
            const size_t b = from + end;
            if (end - begin > 1 && !run.fits(a, b, limits))
                break;
            const double fill =
                std::max({run.duration(a, b) / maxDuration,
                          static_cast<double>(run.chars(a, b)) / maxChars, kEpsilon});
            double cost = best[begin] + kPieceCost + kShortCost / fill;
            if (end - begin == 1)
                cost += kLoneWordCost;
            if (begin > 0)
                cost -= run.pauseAfter(a - 1);
            if (cost < best[end]) {
                best[end] = cost;
                cutBefore[end] = begin;
            }
        }
    }
    const size_t first = out.size();
    for (size_t end = n; end > 0; end = cutBefore[end])
        out.emplace_back(from + cutBefore[end], from + end);
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

// Joins each piece of a single word to a neighbour when the joined piece fits the limits:
// first the neighbour across the shorter pause, then the other one.
std::vector<Piece> joinLoneWords(const WordRun& run, std::vector<Piece> pieces,
                                 const SegmentLimits& limits)
{
    std::vector<Piece> joined;
    joined.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece p = pieces[i];
        if (p.second - p.first != 1) {
            joined.push_back(p);
            continue;
        }
        const bool hasPrevious = !joined.empty();
        const bool hasNext = i + 1 < pieces.size();
        const bool previousFits = hasPrevious && run.fits(joined.back().first, p.second, limits);
        const bool nextFits = hasNext && run.fits(p.first, pieces[i + 1].second, limits);
        bool toPrevious = previousFits;
        if (previousFits && nextFits)
            toPrevious = run.pauseAfter(p.first - 1) <= run.pauseAfter(p.first);
        if (toPrevious)
            joined.back().second = p.second;
        else if (nextFits)
            pieces[i + 1].first = p.first;
        else
            joined.push_back(p);
    }
    return joined;
}

} // namespace

std::string spokenText(const std::string& token)
{
    if (token.empty() || token.front() == '<' || token.front() == '[' || token.front() == '+')
        return {};
    std::string text = token;
    if (text.back() == ')') {
        const auto open = text.rfind('(');
        if (open != std::string::npos && open > 0 && open + 2 < text.size() &&
            std::all_of(text.begin() + open + 1, text.end() - 1,
                        [](unsigned char c) { return std::isdigit(c); }))
            text.erase(open);
    }
    return text;
}

std::vector<Segment> buildSegments(const std::vector<Word>& words, double mediaEnd,
                                   const SegmentLimits& limits, const WordCase* casing)
{
    const WordRun run(words, mediaEnd);
    std::vector<Piece> pieces;
    for (size_t from = 0; from < run.size();) {
        size_t to = from + 1;
        while (to < run.size() && run.pauseAfter(to - 1) < limits.minPause)
            ++to;
        if (run.fits(from, to, limits))
            pieces.emplace_back(from, to);
        else
            cutStretch(run, from, to, limits, pieces);
        from = to;
    }
    pieces = joinLoneWords(run, std::move(pieces), limits);

    std::vector<Segment> segments;
    segments.reserve(pieces.size());
    for (size_t p = 0; p < pieces.size(); ++p) {
        const auto [from, to] = pieces[p];
        // The recognizer's dictionary is lower case: a capital starts the first segment and
        // each one the pause before marks as a new sentence, whose last word ends with a full
        // stop; names take their case from the word list, and the pronoun "I" has its capital.
        const bool sentenceStart =
            segments.empty() || run.pauseAfter(from - 1) >= limits.sentencePause;
        const bool sentenceEnd =
            p + 1 == pieces.size() || run.pauseAfter(to - 1) >= limits.sentencePause;
        Segment s{toMs(run[from].start), toMs(run[to - 1].end), {}, {}};
        if (!segments.empty())
            s.startMs = std::max(s.startMs, segments.back().endMs);
        s.endMs = std::max(s.endMs, s.startMs);
        s.words.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            std::string word = casing ? casing->properCase(run[i].text) : run[i].text;
            if ((i == from && sentenceStart) || isPronounI(run[i].text))
                capitalizeFirst(word);
            if (i + 1 == to && sentenceEnd)
                word += '.';
            if (i > from)
                s.text += ' ';
            s.text += word;
            // Each word inside its line and after the one before it.
            SegmentWord w{std::move(word), toMs(run[i].start), toMs(run[i].end), run[i].confidence};
            w.startMs = std::clamp(w.startMs, s.words.empty() ? s.startMs : s.words.back().startMs,
                                   s.endMs);
            w.endMs = std::clamp(w.endMs, w.startMs, s.endMs);
            s.words.push_back(std::move(w));
        }
        segments.push_back(std::move(s));
    }
    return segments;
}

} // namespace engine
