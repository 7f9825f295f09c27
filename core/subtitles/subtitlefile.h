#pragma once

#include "cues.h"
#include "readers.h"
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
// them as they are, the others get them shaped by rules (once for all of them), with the times
// of their words only when rules.wordTiming is on. Stops at the first file that cannot be
// written, false with *error naming it; *written gets the paths written so far either way.
bool writeSubtitles(const TSubs& cues, const QList<SubtitleOutput>& outputs,
                    const ShapingRules& rules, QStringList* written, QString* error);

// Reading subtitle files back (the readers themselves are in readers.h).

// The largest subtitle file read: far beyond any real one (a feature film's SubRip file is
// some 100 KB), and bounds what a wrong or hostile file can cost.
constexpr qint64 MaxSubtitleFileBytes = 64 * 1024 * 1024;

struct SubtitleFormat;

// The format of a subtitle file, from its name and its text: each format's reader tries the
// start of the text, and the one that reads most cues with fewest problems wins, the format of
// the file's extension (letter case ignored) on a tie. So an SRT file named .txt reads as SRT,
// and a file with an unknown extension is still recognised. A text that no reader makes a cue
// of is taken by its extension; with no known extension either, nullptr and *error (plain
// English) naming the file.
const SubtitleFormat* detectSubtitleFormat(const QString& path, QStringView text,
                                           QString* error = nullptr);

// Reads a subtitle file: its bytes (at most MaxSubtitleFileBytes), their text
// (decodeSubtitleText), its format (detectSubtitleFormat) and its cues by that format's reader,
// the decoding problems first. False with *error (plain English) naming the file when it
// cannot be read, is too large, is of no format known, or holds problems and not a single cue;
// *read and *format are still set once the format is known. Any pointer may be null.
bool readSubtitleFile(const QString& path, SubtitleRead* read,
                      const SubtitleFormat** format = nullptr, QString* error = nullptr);
