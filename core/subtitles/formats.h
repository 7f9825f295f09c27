#pragma once

#include "readers.h"
#include "writers.h"

#include <QList>
#include <QString>
#include <QStringList>

// One subtitle format and every fact about it: the code that names it, the item that stands
// for it in the format list (and in the settings file), the writer that makes its lines, the
// reader that takes a file of it back into cues, the extension of its files, the finest time
// step it keeps, and whether it is written from the engine's cues as they came rather than
// from the cues shaped for reading.
struct SubtitleFormat
{
    QString code;  // "SRT"
    QString label; // "SRT - SubRip"; the code is always its first three characters
    SubtitleWriter writer;
    SubtitleReader reader;
    QString extension;         // without the dot; the code itself, upper case
    double precision = 0.0;    // seconds: 0.001 for SRT, 0.01 for SubViewer, 1 for TMPlayer
    bool keepsRawCues = false; // TSV keeps the engine's result as it is
};

// The six formats, in the order of the format list; the first is the default.
const QList<SubtitleFormat>& subtitleFormats();

// The format with exactly this code (letter case counts), or nullptr.
const SubtitleFormat* formatForCode(QStringView code);
// The format a code typed by a user names, letter case ignored ("vtt"), or nullptr.
const SubtitleFormat* formatForCodeIgnoringCase(QStringView code);
// The format of a list item or settings line, letter case ignored, or nullptr.
const SubtitleFormat* formatForLabel(QStringView label);

// The code of the format a settings line or list item names; the first format's code for
// a line that names none, as the format list then shows its first item.
QString formatCodeForLabel(QStringView label);

QStringList formatCodes();
QStringList formatLabels();
