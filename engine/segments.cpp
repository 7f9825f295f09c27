#include "segments.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

namespace {

int64_t toMs(double seconds)
{
    return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

// The dictionary is lower case; a subtitle line reads better with a capital at its start
// and on the pronoun "I".
void capitalize(std::string& word, bool first)
{
    if (word.empty())
        return;
    const bool pronoun = word == "i" || word.rfind("i'", 0) == 0;
    if (first || pronoun)
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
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
                                   const SegmentLimits& limits)
{
    std::vector<Segment> segments;
    bool open = false;
    double segStart = 0;
    double segEnd = 0;
    std::string text;

    auto close = [&] {
        if (!open)
            return;
        double end = segEnd;
        if (mediaEnd > 0)
            end = std::min(end, mediaEnd);
        Segment s{toMs(segStart), std::max(toMs(segStart), toMs(end)), std::move(text)};
        if (!segments.empty() && s.startMs < segments.back().endMs)
            s.startMs = segments.back().endMs;
        s.endMs = std::max(s.endMs, s.startMs);
        segments.push_back(std::move(s));
        text.clear();
        open = false;
    };

    for (const Word& w : words) {
        std::string spoken = spokenText(w.text);
        if (spoken.empty())
            continue;
        if (mediaEnd > 0 && w.start >= mediaEnd)
            break;
        if (open) {
            const bool pause = w.start - segEnd >= limits.minPause;
            const bool tooLong = w.end - segStart > limits.maxDuration;
            const bool tooWide = text.size() + 1 + spoken.size() > limits.maxChars;
            if (pause || tooLong || tooWide)
                close();
        }
        capitalize(spoken, !open);
        if (!open) {
            open = true;
            segStart = w.start;
            segEnd = w.end;
            text = spoken;
        } else {
            text += ' ';
            text += spoken;
            segEnd = std::max(segEnd, w.end);
        }
    }
    close();
    return segments;
}

} // namespace engine
