/*
 * Turns raw file bytes into a list of lines and back, and loads or saves whole text files through
 * these two.
 */
#include "linelist.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

QStringList decodeLines(QByteArrayView data)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    // A byte-order mark picks the encoding and is dropped; without one the bytes are read as
    // UTF-8.
    if (data.startsWith("\xEF\xBB\xBF")) {
        data = data.sliced(3);
    } else if (data.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        data = data.sliced(2);
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        data = data.sliced(2);
    }
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);

    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Each CR, LF or CR LF pair ends one line. Example: "a\r\n\nb" gives "a", "" and "b", while
    // "a\n" gives only "a". Empty data gives no lines.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QByteArray encodeLines(const QStringList& lines)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    // The reserve is only an estimate: the characters plus two per line end, and a quarter more
    // for characters that take several bytes in UTF-8.
    out.reserve(size + size / 4);
    // Example: "ab" and "c" give "ab\r\nc\r\n", seven bytes.
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

bool loadLineFile(const QString& path, QStringList& lines, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    // A read error after opening fails too; on any failure, lines keeps its old content.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    lines = decodeLines(data);
    return true;
}

bool saveLineFile(const QString& path, const QStringList& lines, QString* error)
{
    const QByteArray data = encodeLines(lines);
    // QSaveFile writes to a temporary file, and only commit puts it in place of path.
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk) is seen here and the old file kept.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: the data did not fit (is the disk full?)")
                         .arg(path);
        // Drops the temporary file, leaving any existing file untouched.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
