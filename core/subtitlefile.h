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

// What makes two paths the same file: letter case on Windows, the path elsewhere.
QString pathKey(const QString& path);

enum class SubtitleWrite
{
    Written,
    BadResult,   // the engine's result file is missing, unreadable or malformed
    CannotWrite, // the subtitle file could not be written; an old one keeps its content
};

// Reads the engine's result file into cues, a block at a time. False with *error naming the
// file (and the line) when it is missing, unreadable or malformed.
bool readResultFile(const QString& resultPath, TSubs& subs, QString* error);

// Writes the cues as a subtitle file of formatCode, atomically, a block at a time; an
// unknown code writes an empty file. False with *error naming the file.
bool writeCues(const TSubs& subs, const QString& outPath, const QString& formatCode,
               QString* error);

// Whether a format's file is written from the cues as the engine gave them rather than from
// the shaped ones: TSV keeps the engine's result as it is.
bool writesRawCues(QStringView formatCode);

// Reads the engine's result file, shapes its cues by rules (unless formatCode writes the raw
// cues), turns them into the lines of formatCode and writes them to outPath atomically. An
// unknown code writes an empty file. On failure *error says what went wrong, naming the file.
SubtitleWrite writeSubtitleFile(const QString& resultPath, const QString& outPath,
                                const QString& formatCode, const ShapingRules& rules,
                                QString* error);
