#pragma once

#include <cstdint>

namespace engine {

// What the recognition of some speech says about whether it is English, summed over chunks.
// With an English model, foreign speech comes out as English words that fit it badly: the
// words' path scores fall far below a free phone loop's on the same audio. The words'
// posteriors are gathered for the benchmark's comparison; the verdict does not use them.
struct LanguageEvidence
{
    int64_t wordFrames = 0;     // 10 ms frames of recognized words (not silence or fillers)
    int64_t scoreGap = 0;       // word path score minus phone-loop path score (log units)
    double posteriorFrames = 0; // word frames weighted by each word's posterior

    LanguageEvidence& operator+=(const LanguageEvidence& other);
};

// Only chunks starting in the first two minutes of the media give evidence: the phone loop
// costs a third more CPU time on human speech while it runs, and the verdict of a minute of
// speech is that of the whole file. Music before the talk leaves the rest of it.
constexpr double kJudgedMediaSeconds = 120;

// A chunk gives evidence only when recognized words fill at least this share of it. A tune
// came out as words on a quarter of its length, speech on two thirds and more.
constexpr double kMinWordShare = 0.5;

// Below this much recognized speech (seconds of words), nothing is decided.
constexpr double kMinJudgedSpeechSeconds = 5;

// The score below which the speech is taken not to be English, chosen on the tuning half of
// bench_engine's language evaluation: below every English tuning file (espeak-ng's voices
// under noise and at telephone bandwidth are the lowest, at -30.6) by a tenth of the distance
// between the English and foreign medians (-17.2 and -29.4). Adding the posteriors, which
// noise lowers for English too, let more foreign files pass at the same safety.
constexpr double kNotEnglishBelow = -31.8;

enum class LanguageVerdict
{
    English,
    NotEnglish,
    TooLittleSpeech,
};

// The word path score minus the phone loop's per frame of recognized words; 0 without words.
double englishScore(const LanguageEvidence& evidence);

LanguageVerdict judgeLanguage(const LanguageEvidence& evidence);

} // namespace engine
