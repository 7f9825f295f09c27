#pragma once

#include "shaping.h"

#include <QString>
#include <QStringList>

// What one batch does with every file of the queue; built by the window from its controls
// and by the headless mode from its command line.
struct BatchOptions
{
    // Codes of the format table; every file gets one subtitle file per code, all from one
    // run of the engine.
    QStringList formatCodes{QStringLiteral("SRT")};
    // The engine's name of the spoken language; empty lets the engine find it.
    QString language;
    // Where the subtitle files go; empty puts each beside its media file.
    QString outputDir;
    // The engine program; empty for the engine beside the executable.
    QString enginePath;
    // Whether the engine can align a script with the speech: the built-in engine can, and
    // another one is taken not to.
    bool engineAligns = false;
    // A file that fails is marked and the batch goes on; otherwise the batch ends there.
    bool keepGoing = false;
    // A file whose subtitle files (every chosen format) are all there already is skipped.
    bool skipExisting = false;
    // How the cues are shaped for reading, and whether WebVTT and LRC carry each word's time;
    // every format but TSV, which keeps the engine's result as it is.
    ShapingRules shaping;
};
