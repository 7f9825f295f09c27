#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One subtitle cue: times in seconds from the start of the media, one line of text.
struct TDialog
{
    double StartTime = 0.0;
    double EndTime = 0.0;
    QString Text;
};

// The cues of one media file, in the order the engine reported them.
using TSubs = QList<TDialog>;

Q_DECLARE_METATYPE(TDialog)
