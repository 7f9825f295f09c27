#pragma once

#include "segments.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One word of a script as written, with what follows it in the text.
struct ScriptWord
{
    std::string text;     // exactly as written, punctuation and case kept
    std::string key;      // its spoken form for the recognizer: see normalizedWord; may be empty
    bool lineEnd = false; // a line break follows it
    bool paragraphEnd = false; // a blank line (or the end of the text) follows it
};

// The text of a script file as UTF-8: UTF-8 with or without a byte order mark, or UTF-16 in
// either byte order with its mark. Line ends stay as they are. Nothing when the file cannot
// be read; *error says why.
std::optional<std::string> readScriptText(const std::string& path, std::string* error);

// The words of a script, split at white space, with the line breaks and blank lines after
// them; CR LF, LF and CR all end a line.
std::vector<ScriptWord> scriptWords(const std::string& text);

// A written word as the recognizer knows it: lower case, Latin accents dropped, punctuation
// removed except an apostrophe inside the word, digits kept; punctuation between two parts
// of a word ("well-known", "3.5") becomes a hyphen. Empty for a word of punctuation only.
std::string normalizedWord(const std::string& written);

// A whole number (digits only) in English words, "1999" as "one thousand nine hundred ninety
// nine", and also as a year is read ("nineteen ninety nine") when it has four digits; empty
// for anything else or beyond the billions.
std::vector<std::vector<std::string>> numberReadings(const std::string& digits);

// A pronunciation guessed from the spelling of a lower-case word, in the model's phones, for
// a name the dictionary lacks. Rough, but enough for the decoder to find the word's place
// between the words around it.
std::vector<std::string> guessPhones(const std::string& word);

// The dictionary entries the script's words need: for each key, its pronunciations. Taken
// from the model's dictionary (alternates included); a key it lacks is said part by part, a
// number in words and anything else by guessPhones. Every non-empty key gets one.
std::map<std::string, std::vector<std::string>>
scriptPronunciations(const std::vector<ScriptWord>& words, const std::string& dictionaryPath);

// The dictionary file's text for those entries, in the model's format ("word(2)" for an
// alternate).
std::string dictionaryText(const std::map<std::string, std::vector<std::string>>& entries);

// An ARPA trigram model of the keys in order, as the script reads them: absolute discounting
// with backoff, the discount of each order from its counts of counts, down to add-one
// unigrams over the script's vocabulary. Each line is also a sentence (its first word
// follows <s>, its last precedes </s>), since the speech is often cut where the lines are.
std::string scriptLanguageModel(const std::vector<ScriptWord>& words);

// A script word with the time found for it.
struct TimedScriptWord
{
    double start = 0;
    double end = 0;
    double confidence = -1;
    bool found = false; // matched to the same word in the recognized speech
};

// Aligns the recognized words (silence and fillers are skipped) to the script by edit
// distance on the keys. A word matched takes the recognized word's times and confidence; a
// word set against another recognized word takes that one's times; the others are shared
// out by their length between their neighbours, or placed at the speaking rate beside the
// first or last timed word. Times stay inside [0, mediaEnd], in order, without overlap.
std::vector<TimedScriptWord> alignScript(const std::vector<ScriptWord>& script,
                                         const std::vector<Word>& recognized, double mediaEnd);

// The lines of the result from the timed script: the words as written, each line ending
// where a blank line, a line break of the script or a pause is, within the limits of length
// and duration.
std::vector<Segment> scriptSegments(const std::vector<ScriptWord>& script,
                                    const std::vector<TimedScriptWord>& timed,
                                    const SegmentLimits& limits = {});

} // namespace engine
