/*
 * Prices ending a part after a token, and reads a finished search back into where each part
 * starts. BreakCosts::after checks the token in order: a piece cut from inside a word, then its
 * last character that is not a closing quote or bracket, then the word against a short list.
 */
#include "partlayout.h"

#include <QLatin1String>

#include <algorithm>

namespace shaping {

namespace {

// Closing quotes and brackets after punctuation still end the sentence.
QChar lastMeaningful(QStringView word)
{
    static constexpr QStringView Closing = u"\"')]}\u00BB\u201D\u2019";
    // Scans from the end, skipping closing marks, so 'stop."' gives '.'. A word made only of
    // closing marks gives a null QChar, which both callers reject.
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
    // No listed word is longer than five letters ("their"), so longer words skip the list.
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

} // namespace

double BreakCosts::after(QStringView text, const Token& t) const
{
    // A piece of a cut word has wordEnd false and gets insideWordCost before any punctuation is
    // looked at.
    if (!t.wordEnd)
        return insideWordCost;
    const QStringView word = text.sliced(t.from, t.to - t.from);
    // Bonuses are returned negated, so a break after punctuation lowers the total cost.
    if (endsSentence(word))
        return -sentenceBonus;
    if (endsClause(word))
        return -clauseBonus;
    return isFunctionWord(word) ? functionWordCost : 0;
}

std::vector<int> partStarts(const std::vector<Step>& steps, int n)
{
    std::vector<int> starts;
    // Each step's previous is where its last part starts, so the walk yields starts from the last
    // part back. For n = 5, with steps[5].previous 3 and steps[3].previous 0, it gives 3 and 0,
    // reversed to 0 and 3.
    for (int at = n; at > 0; at = steps[size_t(at)].previous)
        starts.push_back(steps[size_t(at)].previous);
    std::reverse(starts.begin(), starts.end());
    return starts;
}

} // namespace shaping
