/*
 * Sums recognition evidence across chunks and turns it into a verdict. englishScore gives the mean
 * score gap per word frame, and judgeLanguage first requires enough word frames before comparing
 * that score to the threshold.
 */
#include "languagecheck.h"

namespace engine {

LanguageEvidence& LanguageEvidence::operator+=(const LanguageEvidence& other)
{
    wordFrames += other.wordFrames;
    scoreGap += other.scoreGap;
    posteriorFrames += other.posteriorFrames;
    return *this;
}

double englishScore(const LanguageEvidence& evidence)
{
    if (evidence.wordFrames <= 0)
        return 0;
    return static_cast<double>(evidence.scoreGap) / static_cast<double>(evidence.wordFrames);
}

LanguageVerdict judgeLanguage(const LanguageEvidence& evidence)
{
    // Frames are 10 ms, so 100 make a second: 499 frames is 4.99 s, under the 5 s minimum, and
    // gives TooLittleSpeech whatever the score.
    if (static_cast<double>(evidence.wordFrames) / 100.0 < kMinJudgedSpeechSeconds)
        return LanguageVerdict::TooLittleSpeech;
    return englishScore(evidence) < kNotEnglishBelow ? LanguageVerdict::NotEnglish
                                                     : LanguageVerdict::English;
}

} // namespace engine
