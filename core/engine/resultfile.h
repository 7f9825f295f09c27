#pragma once

#include "cues.h"

#include <QString>

// Reads the engine's result file into cues, a block at a time. False with *error naming the
// file (and the line) when it is missing, unreadable or malformed.
bool readResultFile(const QString& resultPath, TSubs& subs, QString* error);
