#pragma once

#include "cues.h"

#include <QStringList>

// Reads the lines of an engine result file into cues. The first line is a header and is
// skipped; blank lines are skipped. Each other line is start ms, tab, end ms, tab, text.
// Returns false with *error naming the line number and the offending field when a start
// or end field is not a whole number; `subs` is then left as it was.
bool LoadTsv(const QStringList& lines, TSubs& subs, QString* error = nullptr);

// One line of the result after the header, numbered from 1 for messages: its cue is appended
// to subs; a blank line adds nothing. False with *error set as LoadTsv sets it.
bool parseTsvLine(QStringView line, qsizetype lineNumber, TSubs& subs, QString* error = nullptr);

// One start or end field: an optional sign, then ASCII digits only, within an int; false
// otherwise (value then unchanged). The subtitle reader of TSV files takes fields by the same
// rule (readers.h).
bool parseTsvMilliseconds(QStringView field, int& value);
