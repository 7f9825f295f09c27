#pragma once

#include "cues.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What a subtitle file was like when it was opened, so that saving can tell whether another
// program changed it since.
struct FileStamp
{
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    QByteArray digest; // of the contents

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp& other) const = default;
};

// The media file that goes with a subtitle file: one beside it with the same name before the
// extension (or the whole name, for "clip.mp4.srt") and a media file type's extension;
// empty when there is none.
QString mediaBesideSubtitle(const QString& subtitlePath);

// Writes the cues into each path, atomically, each in the format its extension names (letter
// case ignored), word times included when wordTiming is on. Stops at the first that cannot
// be written: false with *error naming it.
bool saveReviewedCues(const TSubs& cues, const QStringList& paths, bool wordTiming, QString* error);
