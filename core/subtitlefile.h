#pragma once

#include <QString>

// Where the subtitle file of a media file goes: named like the media file with the format's
// extension in place of its own, in outputDir when that is not empty, otherwise beside the
// media file. A relative media path counts from the working directory. The result is an
// absolute path with '/' separators.
QString subtitlePath(const QString& mediaPath, const QString& formatCode,
                     const QString& outputDir = {});

enum class SubtitleWrite
{
    Written,
    BadResult,   // the engine's result file is missing, unreadable or malformed
    CannotWrite, // the subtitle file could not be written; an old one keeps its content
};

// Reads the engine's result file, turns it into the lines of formatCode and writes them to
// outPath atomically. An unknown code writes an empty file. On failure *error says what went
// wrong, naming the file.
SubtitleWrite writeSubtitleFile(const QString& resultPath, const QString& outPath,
                                const QString& formatCode, QString* error);
