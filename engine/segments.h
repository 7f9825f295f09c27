#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class WordCase;

// One recognized token with its time in seconds from the start of the media, and the
// decoder's posterior probability of it (from 0 to 1; -1 when not computed).
struct Word
{
    std::string text;
    double start = 0;
    double end = 0;
    double confidence = -1;
};

// One word of a line as written: its text as it appears in the line's text.
struct SegmentWord
{
    std::string text;
    int64_t startMs = 0;
    int64_t endMs = 0;
    double confidence = -1;
};

// One line of the result: its words joined by single spaces are its text, and their times
// lie inside the line's, in order.
struct Segment
{
    int64_t startMs = 0;
    int64_t endMs = 0;
    std::string text;
    std::vector<SegmentWord> words;
};

struct SegmentLimits
{
    // A pause this long between words always ends a segment (but a lone word may still be
    // joined across it, see buildSegments). Half a second is the silence at which the
    // voice-activity splitter ends a chunk, so the recognizer has already heard the two sides
    // as separate utterances; pauses inside a phrase are far shorter (at most 0.16 s in the
    // read and synthetic speech measured, against 0.34 to 0.68 s between sentences).
    double minPause = 0.5;
    // A segment that follows a pause this long is taken to start a sentence and begins with
    // a capital; other segments continue a sentence and begin in lower case. Kept at or
    // above minPause, every sentence start found this way is also a segment start.
    double sentencePause = 0.6;
    double maxDuration = 7.0; // seconds from a segment's first word to the end of its last
    // Characters of text (two subtitle lines of 42), not counting a sentence's full stop.
    size_t maxChars = 84;
};

// The text a recognizer token contributes, or "" for silence, noise and sentence markers
// ("<s>", "<sil>", "[NOISE]"); an alternate-pronunciation suffix ("the(2)") is dropped.
std::string spokenText(const std::string& token);

// Groups the words, in time order, into segments; silence and noise tokens never reach the
// text. A stretch of speech between pauses of at least minPause becomes one segment when it
// fits the limits; a longer stretch is cut where the pauses between words are longest,
// avoiding very short pieces. A segment of a single word is then joined to a neighbour (the
// one across the shorter pause first) when the result still fits the limits.
// The text is written as English is: a sentence (the first segment, and each one after a
// sentence pause) starts with a capital and ends with a full stop, the pronoun "I" and its
// contractions have their capital wherever they are, and with a casing, the words it knows
// as names take their usual case. Ends are clamped to mediaEnd (seconds) when it is
// positive; segments never overlap. The work grows linearly with the number of words.
std::vector<Segment> buildSegments(const std::vector<Word>& words, double mediaEnd = 0,
                                   const SegmentLimits& limits = {},
                                   const WordCase* casing = nullptr);

} // namespace engine
