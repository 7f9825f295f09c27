#pragma once

#include "linesink.h"

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <functional>

// Text files as lists of lines. Reading honours a byte-order mark (UTF-8, UTF-16 LE/BE),
// reads UTF-8 otherwise, and takes CR LF, LF and CR as line ends; a final line end does
// not start another line. Writing puts CR LF after every line, the last one included,
// as UTF-8 without a byte-order mark (unless the first line itself starts with U+FEFF, which
// only survives behind one).

QStringList decodeLines(QByteArrayView data);
QByteArray encodeLines(const QStringList& lines);

// False with *error set when the file cannot be opened or read.
bool loadLineFile(const QString& path, QStringList& lines, QString* error = nullptr);

// The same, a block at a time: each line goes to onLine as soon as it is complete, and
// reading stops early when onLine returns false. Memory stays small whatever the file's size.
bool readLineFile(const QString& path, const std::function<bool(QStringView line)>& onLine,
                  QString* error = nullptr);

// Writes atomically: on failure an existing file keeps its old content.
bool saveLineFile(const QString& path, const QStringList& lines, QString* error = nullptr);

// Writes a line file as saveLineFile does, one line at a time, holding only a block in
// memory: open, hand over the lines, commit.
class LineFileWriter final : public LineSink
{
public:
    explicit LineFileWriter(const QString& path);

    bool open(QString* error = nullptr);
    void line(QStringView text) override;
    // Puts the file in place; false (and the old file kept) when any write failed.
    bool commit(QString* error = nullptr);

private:
    void flush();
    bool fail(const QString& why, QString* error);

    QString m_path;
    QSaveFile m_file;
    QByteArray m_block;
    bool m_first = true;
    bool m_writeFailed = false;
};

// Whether saveLineFile could write path: its folder takes new files (the data goes to a
// file beside it first) and a file already there can be replaced. False with *error set as
// saveLineFile would set it.
bool canWriteFile(const QString& path, QString* error = nullptr);
