#include "progressparser.h"

namespace {

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

} // namespace

int ProgressParser::figureValue(QByteArrayView text)
{
    text = trimmed(text);
    if (text.size() > MaxFigure)
        return 1;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const qsizetype digitsStart = i;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = std::min(value * 10 + (text[i] - '0'), 1000000LL);
        ++i;
    }
    if (i == digitsStart)
        return 1;
    // A decimal part ("12.5", "100.0") counts by its whole part.
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
    }
    if (i != text.size())
        return 1;
    return static_cast<int>(negative ? -value : value);
}

int ProgressParser::rescan(QByteArrayView wholeOutput, int previous)
{
    const qsizetype p = wholeOutput.lastIndexOf('%');
    if (p < 1)
        return previous;
    const qsizetype k = wholeOutput.first(p).lastIndexOf(' ');
    if (k < 0)
        return previous;
    return figureValue(wholeOutput.sliced(k, p - k));
}

void ProgressParser::feed(QByteArrayView chunk)
{
    // Only the last "%" of a chunk can set the value, and only the text after the last space
    // carries over, so most of a chunk is passed over by two searches from its end.
    const qsizetype percent = chunk.lastIndexOf('%');
    if (percent >= 0) {
        takeText(chunk.first(percent));
        if (m_seenSpace)
            m_value = m_notANumber ? 1 : figureValue(m_figure);
        chunk = chunk.sliced(percent);
    }
    takeText(chunk);
}

void ProgressParser::takeText(QByteArrayView text)
{
    const qsizetype space = text.lastIndexOf(' ');
    if (space >= 0) {
        m_seenSpace = true;
        m_figure.clear();
        m_blankAfterFigure = false;
        m_notANumber = false;
        text = text.sliced(space + 1);
    }
    for (const char c : text) {
        if (m_notANumber)
            return;
        if (isBlank(c)) {
            // Blanks around the figure are trimmed; only one inside it matters.
            m_blankAfterFigure = !m_figure.isEmpty();
            continue;
        }
        // A blank inside the text, or text past the longest figure, can only read as 1
        // until the next space, so nothing more of it needs keeping.
        if (m_blankAfterFigure || m_figure.size() >= MaxFigure) {
            m_notANumber = true;
            m_figure.clear();
            return;
        }
        m_figure.append(c);
    }
}
