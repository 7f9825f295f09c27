#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Text files as lists of lines. Reading honours a byte-order mark (UTF-8, UTF-16 LE/BE),
// reads UTF-8 otherwise, and takes CR LF, LF and CR as line ends; a final line end does
// not start another line. Writing puts CR LF after every line, the last one included,
// as UTF-8 without a byte-order mark.

QStringList decodeLines(QByteArrayView data);
QByteArray encodeLines(const QStringList& lines);

// False with *error set when the file cannot be opened or read.
bool loadLineFile(const QString& path, QStringList& lines, QString* error = nullptr);

// Writes atomically: on failure an existing file keeps its old content.
bool saveLineFile(const QString& path, const QStringList& lines, QString* error = nullptr);
