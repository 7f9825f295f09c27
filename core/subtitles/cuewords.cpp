/*
 * Matches a cue's text against its words. isBreakingSpace treats all white space as a word gap
 * except the no-break spaces. normalisedSpaces collapses each run of such gaps into one plain
 * space and trims the ends. wordPositions finds where each word starts in the text and gives
 * nothing when the words and text disagree.
 */
#include "cuewords.h"

bool isBreakingSpace(QChar c)
{
    // U+00A0, U+2007 and U+202F are no-break spaces; they bind like letters, so a word containing
    // one stays one word.
    return c.isSpace() && c != u'\u00A0' && c != u'\u2007' && c != u'\u202F';
}

namespace {

qsizetype skipBreakingSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && isBreakingSpace(text[i]))
        ++i;
    return i;
}

} // namespace

QString normalisedSpaces(const QString& text)
{
    bool clean = true;
    // The first pass only decides whether a copy is needed. A tab, a leading space or a second
    // space in a row makes the text unclean.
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
    // afterSpace still true here means a trailing space, as in "a b ", which needs rebuilding too.
    if (clean && !afterSpace)
        return text;
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar c : text) {
        if (isBreakingSpace(c)) {
            // A space is appended only before the next kept character and never at the start, so "
            // a \t b " becomes "a b".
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

std::vector<qsizetype> wordPositions(QStringView text, const QList<CueWord>& words)
{
    std::vector<qsizetype> positions;
    if (words.isEmpty())
        return positions;
    positions.reserve(size_t(words.size()));
    const qsizetype n = text.size();
    qsizetype i = skipBreakingSpaces(text, 0);
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QStringView word = QStringView(words[w].text).trimmed();
        if (word.isEmpty())
            return {};
        if (w > 0) {
            // Words are apart by white space.
            const qsizetype after = skipBreakingSpaces(text, i);
            if (after == i)
                return {};
            i = after;
        }
        // Example: text "Hi  New\nYork" with words "Hi" and "New York" gives positions 0 and 4.
        // The space inside the word matches the '\n'.
        positions.push_back(i);
        qsizetype k = 0;
        while (k < word.size()) {
            if (isBreakingSpace(word[k])) {
                // White space inside a word (an engine's "New York") is white space in the text.
                const qsizetype after = skipBreakingSpaces(text, i);
                if (after == i)
                    return {};
                i = after;
                k = skipBreakingSpaces(word, k);
            } else if (i < n && text[i] == word[k]) {
                ++i;
                ++k;
            } else if (i < n && text[i] == u'\n' && k > 0) {
                // A break with no space in the word, as in text "Ama\nzing" for the word
                // "Amazing", is skipped.
                ++i; // a word cut by a line break
            } else {
                return {};
            }
        }
    }
    // Text left over after the last word also fails the match. Any failure gives an empty vector,
    // never a partial one.
    if (skipBreakingSpaces(text, i) != n)
        return {};
    return positions;
}
