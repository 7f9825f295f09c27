#pragma once

#include "cues.h"
#include "shaping.h"

#include <QSet>
#include <QString>

// Where the subtitle file of a media file goes: named like the media file with the format's
// extension in place of its own, in outputDir when that is not empty, otherwise beside the
// media file. A relative media path counts from the working directory. The result is an
// absolute path with '/' separators.
QString subtitlePath(const QString& mediaPath, const QString& formatCode,
                     const QString& outputDir = {});

// The same, but never a path whose key (below) is in taken: of two media files with one
// name the later keeps its own extension in the subtitle's name ("clip.wav.SRT"), and a
// number follows when even that is taken ("clip.wav (2).SRT").
QString subtitlePathAvoiding(const QString& mediaPath, const QString& formatCode,
                             const QString& outputDir, const QSet<QString>& taken);

// Writes the cues as a subtitle file of formatCode, atomically, a block at a time; an
// unknown code writes an empty file. False with *error naming the file.
bool writeCues(const TSubs& subs, const QString& outPath, const QString& formatCode,
               QString* error);

// One subtitle file to write: the code of its format and its path.
struct SubtitleOutput
{
    QString formatCode;
    QString path;
};

// Writes the cues into each output in turn, atomically: formats that keep the raw cues get
// them as they are, the others get them shaped by rules (once for all of them). Stops at the
// first file that cannot be written, false with *error naming it; *written gets the paths
// written so far either way.
bool writeSubtitles(const TSubs& cues, const QList<SubtitleOutput>& outputs,
                    const ShapingRules& rules, QStringList* written, QString* error);
