#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// Writes text to a standard stream: as UTF-8 to pipes and files, and to a Windows console
// through its wide-character interface, so that every file name reads right everywhere.
void printText(FILE* stream, const QString& text);

// Whether the stream is a terminal (a console on Windows) rather than a pipe or a file.
bool isTerminal(FILE* stream);

// On Windows, a program of the window subsystem has no standard streams of its own: when
// started from a console without redirection, this attaches to that console for the texts
// of the command line. Elsewhere it does nothing.
void attachParentConsole();

// The text with tabs as spaces and other control characters as '?': a name or a message
// must not move the cursor or colour the terminal, and has no place in a log either.
QString printable(QStringView text);

// A message's lines, printable and without empty ones; carriage returns end lines too.
QStringList messageLines(QString message);
