#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Follows the progress figures in the engine's standard output. The figure is the text
// between the last "%" written so far and the nearest space before it, trimmed of control
// characters and blanks. Fed chunk by chunk in any split, it keeps only the text since the
// last space, so its cost grows linearly with the output.
class ProgressParser
{
public:
    void feed(QByteArrayView chunk);

    // The value to show: the latest figure read as a whole number (its whole part when it
    // has decimals), or 1 while there is no figure yet or the latest one is not a number.
    int value() const { return m_value; }

    void reset() { *this = ProgressParser(); }

    // The value of a figure's text, as value() reads it.
    static int figureValue(QByteArrayView text);

    // The same rule applied by searching the whole output from its end, kept as the
    // reference the streaming parser is tested and measured against.
    static int rescan(QByteArrayView wholeOutput, int previous);

private:
    // Takes text that has no "%" of interest: resets at its last space, keeps what follows.
    void takeText(QByteArrayView text);

    // Figures longer than this are not numbers worth showing; longer text reads as 1.
    static constexpr int MaxFigure = 32;

    int m_value = 1;
    bool m_seenSpace = false;
    // The text since the last space, without the blanks around it.
    QByteArray m_figure;
    bool m_blankAfterFigure = false;
    bool m_notANumber = false;
};
