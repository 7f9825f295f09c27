#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One recognised word of a cue: its times in seconds from the start of the media, its text
// as it appears in the cue, and how sure the engine was of it, from 0 to 1 (-1 when the
// engine did not say).
struct CueWord
{
    double start = 0.0;
    double end = 0.0;
    QString text;
    double confidence = -1.0;
};

// One subtitle cue: times in seconds from the start of the media, its text (lines joined by
// '\n'), and the words it is made of where the engine gave them (empty otherwise).
struct TDialog
{
    // Braces take the times and the text alone, as before there were words.
    TDialog(double start = 0.0, double end = 0.0, QString text = {}, QList<CueWord> cueWords = {})
        : StartTime(start), EndTime(end), Text(std::move(text)), words(std::move(cueWords))
    {}

    double StartTime = 0.0;
    double EndTime = 0.0;
    QString Text;
    QList<CueWord> words;
};

// The cues of one media file, in the order the engine reported them.
using TSubs = QList<TDialog>;

Q_DECLARE_METATYPE(TDialog)
