#pragma once

#include "cues.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// Reading subtitle files: one reader per format, beside its writer in the format table
// (formats.h). A reader takes the whole text of a file, already decoded, and gives the cues it
// found and what it had to skip or repair on the way. It reads what common producers write,
// not only this program's own files; it never throws, its time and memory grow linearly with
// the text, and hostile text only ever costs problems, never a crash.
//
// Every reader takes CR LF, LF and CR as line ends, a missing final line end, and one U+FEFF
// before the first line. A cue's text has its lines joined by '\n', without empty lines. A
// time before 0 is set to 0, and an end before its start is set to the start, each with a
// problem noted. The files of this program's writers read back as the cues that were written,
// to each format's precision.

// Something a reader skipped or repaired: the line it is about, numbered from 1 (0 for the
// whole file), and what, in plain English.
struct ReadProblem
{
    qsizetype line = 0;
    QString what;
};

// What a reader found: the cues, in the order of the file (LRC and TMPlayer: in order of
// time), and the problems, the first MaxReadProblems of them and then one line 0 entry
// "and N more problems".
struct SubtitleRead
{
    TSubs cues;
    QList<ReadProblem> problems;
};

constexpr qsizetype MaxReadProblems = 100;

// How long a cue lasts when the file gives it no end: the last cue of an LRC or TMPlayer file.
constexpr double OpenEndSeconds = 5.0;

using SubtitleReader = SubtitleRead (*)(QStringView text);

// SubRip: an optional counter line, a timing line "H:MM:SS,mmm --> H:MM:SS,mmm" (a '.' taken
// for the ',', anything after the times, such as X1:... coordinates, ignored), then text lines.
// A timing line starts a cue wherever it is; the cue's text runs up to the next one, blank
// lines dropped, and a line of digits alone just before a timing line (or after a blank line)
// is that cue's counter. A line with "-->" whose times cannot be read is a problem, and the
// lines up to the next timing line are skipped with it.
SubtitleRead readSrt(QStringView text);

// WebVTT: the "WEBVTT" line and the header lines after it, then blocks separated by blank
// lines. NOTE, STYLE and REGION blocks are skipped; a cue is an optional identifier line, a
// timing line "[HH:]MM:SS.mmm --> [HH:]MM:SS.mmm [settings]", then its text up to an empty
// line (a line of spaces is text, as in YouTube's files, and is left out).
// Markup tags (<i>, <c.x>, <v Name>, <00:01.000>, ...) are dropped keeping their text, except
// the ruby annotations (<rt>...</rt>), which are dropped whole; the entities &amp; &lt; &gt;
// &nbsp; &lrm; &rlm; and numeric ones are decoded.
SubtitleRead readVtt(QStringView text);

// LRC: lines of one or more time tags "[mm:ss]", "[mm:ss.xx]", "[mm:ss.xxx]" (or "[mm:ss:xx]",
// as some players write the hundredths; the minutes run on past 59) then text; each tag makes a cue
// of the line's text, and a cue lasts until the next tag in time. A tag with no text ends the cue
// before it and makes none. [offset:+/-ms] moves every time (a positive offset makes the lyrics
// come sooner); other metadata tags
// ([ar:], [ti:], [length:], ...) are ignored, and enhanced LRC's word tags <mm:ss.xx> are
// dropped. The last cue, with no tag after it, lasts OpenEndSeconds, with a problem noted.
SubtitleRead readLrc(QStringView text);

// Tab-separated values as this program and the speech engine write them: a header line
// "start\tend\ttext", then a line a cue of start and end in whole milliseconds and its text.
// A missing header and blank lines are fine; the fields follow the engine's result reader
// (tsvreader.h), and a line without a text field is a cue without text.
SubtitleRead readTsv(QStringView text);

// TMPlayer: "HH:MM:SS:text" with '|' between the text's lines, and the variants "H:MM:SS:",
// "HH:MM:SS=text", "HH:MM:SS text" and TMPlayer+ "HH:MM:SS,N=text" (the lines of a cue, N
// from 1). A cue lasts until the next starts; a time with no text ends the cue before it and
// makes none; the last cue lasts OpenEndSeconds.
SubtitleRead readTxt(QStringView text);

// SubViewer: a timing line "HH:MM:SS.cc,HH:MM:SS.cc" then its text, "[br]" between lines,
// up to the next timing line. SubViewer 2's header ([INFORMATION] ... [END INFORMATION],
// [SUBTITLE], [COLF]... and other bracketed lines before the first cue) is skipped.
SubtitleRead readSub(QStringView text);

// The text of a subtitle file's bytes: UTF-8 with or without a byte-order mark, UTF-16 LE or
// BE with one (or without, when the bytes plainly are UTF-16), the mark removed. Bytes that
// are not valid UTF-8 are read as Windows-1252, with a line 0 problem appended to *problems
// (when not null); so are the other guesses.
QString decodeSubtitleText(const QByteArray& bytes, QList<ReadProblem>* problems);
