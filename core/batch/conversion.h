#pragma once

#include "shaping.h"

#include <QSet>
#include <QString>
#include <QStringList>

// What became of one subtitle file given to be converted.
struct Conversion
{
    enum class Outcome
    {
        Written,
        Skipped, // every output was there already
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    QStringList written; // the files written, or found when skipped
    QString error;       // Failed: why, naming the file
    // What the reader passed over or repaired, one line each ("line 12: ..."), at most a
    // few, then how many more.
    QStringList problems;
};

// Reads the subtitle file at inputPath (its format found from its name and content) and
// writes its cues in each format of formatCodes, atomically, named as a transcription of a
// media file at inputPath would name them, in outputDir or beside the input. No output is
// ever the input itself, nor a file this run wrote already (taken holds their keys, see
// pathKey, and gets the new ones). The cues are written as they are unless rules.enabled.
// With skipExisting, a file whose outputs are all there already is left alone.
Conversion convertSubtitleFile(const QString& inputPath, const QStringList& formatCodes,
                               const QString& outputDir, const ShapingRules& rules,
                               bool skipExisting, QSet<QString>& taken);
