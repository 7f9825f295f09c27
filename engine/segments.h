#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// One recognized token with its time in seconds from the start of the media.
struct Word
{
    std::string text;
    double start = 0;
    double end = 0;
};

// One line of the result.
struct Segment
{
    int64_t startMs = 0;
    int64_t endMs = 0;
    std::string text;
};

struct SegmentLimits
{
    double minPause = 0.5;    // a gap this long between words ends a segment
    double maxDuration = 7.0; // a word that would take the segment past this starts a new one
    size_t maxChars = 80;     // likewise for the text's length
};

// The text a recognizer token contributes, or "" for silence, noise and sentence markers
// ("<s>", "<sil>", "[NOISE]"); an alternate-pronunciation suffix ("the(2)") is dropped.
std::string spokenText(const std::string& token);

// Groups the words, in time order, into segments by the limits; silence and noise tokens
// never reach the text. Ends are clamped to mediaEnd (seconds) when it is positive.
std::vector<Segment> buildSegments(const std::vector<Word>& words, double mediaEnd = 0,
                                   const SegmentLimits& limits = {});

} // namespace engine
