/*
 * Splits normalised text into words at single spaces, counting display characters, and cuts a word
 * every lineLength characters. fitsLines counts the lines when they are filled greedily.
 */
#include "tokens.h"

#include <QChar>

namespace shaping {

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
            // Marks add no length and never start a piece, because the cut test is not reached for
            // them.
            if (c >= 0x300 && QChar::isMark(c)) {
                i = next;
                continue;
            }
            // The cut comes before the character that would overflow. With lineLength 4,
            // "abcdefghij" becomes abcd and efgh (wordEnd false) and then ij.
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

} // namespace shaping
