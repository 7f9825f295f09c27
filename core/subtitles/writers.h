#pragma once

#include "cues.h"
#include "linesink.h"

#include <QStringList>

// Each writer appends the lines of one subtitle file to `lines`; it never clears the list.
// A cue with words that make its text (cuewords.h) is written with the time of each word where
// the format has a place for it: WebVTT puts a timestamp tag before each word after the first,
// LRC becomes enhanced LRC with a time before every word. The other formats write the text.
void SaveSrt(const TSubs& subs, QStringList& lines); // SubRip
void SaveVtt(const TSubs& subs, QStringList& lines); // WebVTT
void SaveLrc(const TSubs& subs, QStringList& lines); // LRC lyrics
void SaveTsv(const TSubs& subs, QStringList& lines); // tab-separated, whole milliseconds
void SaveTxt(const TSubs& subs, QStringList& lines); // TMPlayer
void SaveSub(const TSubs& subs, QStringList& lines); // SubViewer

// The same writers, handing each line to a sink as it is made.
void writeSrt(const TSubs& subs, LineSink& out);
void writeVtt(const TSubs& subs, LineSink& out);
void writeLrc(const TSubs& subs, LineSink& out);
void writeTsv(const TSubs& subs, LineSink& out);
void writeTxt(const TSubs& subs, LineSink& out);
void writeSub(const TSubs& subs, LineSink& out);

using SubtitleWriter = void (*)(const TSubs&, LineSink&);
