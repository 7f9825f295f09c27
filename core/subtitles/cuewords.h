#pragma once

#include "cues.h"

#include <QString>
#include <QStringView>

#include <vector>

// How a cue's words line up with its text. Every step that changes a cue's text and every
// writer that places the words in it goes by the same rule, so that words either match the
// text they are written with or are not used at all.

// Whether a line may break at c: white space, but not a no-break space, which belongs to its
// word.
bool isBreakingSpace(QChar c);

// The text trimmed, each run of white space one space; a no-break space belongs to its word
// and stays. Text that is like that already comes back shared, without a copy.
QString normalisedSpaces(const QString& text);

// Where each word starts in text (in UTF-16 units), or nothing when the words do not make the
// text: the words in order, each as it is, apart by white space, with white space before the
// first and after the last allowed too. A line break may also cut a word, as line breaking
// cuts a word longer than a line. No words make no positions.
std::vector<qsizetype> wordPositions(QStringView text, const QList<CueWord>& words);

// Whether the cue's words make its text (by the rule of wordPositions); false without words.
inline bool wordsMatchText(const TDialog& cue)
{
    return !wordPositions(cue.Text, cue.words).empty();
}
