#pragma once

#include "cues.h"

#include <QString>

// Reads the engine's result file into cues, a block at a time. False with *error naming the
// file (and the line) when it is missing, unreadable or malformed. The words file beside it
// (wordsFilePath), where the engine wrote one, gives the cues their words (readWordsFile).
bool readResultFile(const QString& resultPath, TSubs& subs, QString* error);

// The file of the recognised words the engine may write beside its result:
// "<name>.words.tsv" for "<name>.tsv".
QString wordsFilePath(const QString& resultPath);

// Gives the cues their words from a words file: a header, then one line a word in the order
// spoken, "start<TAB>end<TAB>word<TAB>confidence" (milliseconds, a confidence from 0 to 1).
// The words go to the cues in order, as many to a cue as make its text; a cue whose words do
// not make its text gets none, and the words said within its time are passed over. A file
// that is missing, unreadable, malformed or holds more words than the cues' text gives no
// words at all: the cues are good without them. Returns how many cues got words.
qsizetype readWordsFile(const QString& wordsPath, TSubs& subs);
