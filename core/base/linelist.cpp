#include "linelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

namespace {

// Splits text into lines as it arrives, a block at a time; a CR at the end of one block
// and an LF at the start of the next make one line end.
class LineSplitter
{
public:
    explicit LineSplitter(const std::function<bool(QStringView)>& onLine) : m_onLine(onLine) {}

    // The bytes of the file, in order; false once onLine asked to stop.
    bool feed(QByteArrayView data)
    {
        if (!m_decoder.isValid()) {
            m_head.append(data.data(), data.size());
            if (m_head.size() < 3 && !data.isEmpty())
                return true; // a byte-order mark may not be complete yet
            data = chooseEncoding();
        }
        return split(m_decoder.decode(data));
    }

    // The end of the file: a last line without a line end.
    bool finish()
    {
        if (!m_decoder.isValid() && !split(m_decoder.decode(chooseEncoding())))
            return false;
        if (!m_pending.isEmpty())
            return m_onLine(std::exchange(m_pending, {}));
        return true;
    }

private:
    QByteArrayView chooseEncoding()
    {
        QByteArrayView data = m_head;
        QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
        if (data.startsWith("\xEF\xBB\xBF")) {
            data = data.sliced(3);
        } else if (data.startsWith("\xFF\xFE")) {
            encoding = QStringDecoder::Utf16LE;
            data = data.sliced(2);
        } else if (data.startsWith("\xFE\xFF")) {
            encoding = QStringDecoder::Utf16BE;
            data = data.sliced(2);
        }
        // The mark was taken off above; one more U+FEFF is the text's own and stays.
        m_decoder = QStringDecoder(encoding, QStringDecoder::Flag::ConvertInitialBom);
        return data;
    }

    bool split(const QString& text)
    {
        qsizetype start = 0;
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            if (c == u'\n' && i == 0 && m_afterCr) {
                start = 1; // the LF of a CR LF split between blocks
                m_afterCr = false;
                continue;
            }
            m_afterCr = false;
            if (c != u'\r' && c != u'\n')
                continue;
            QStringView line = QStringView(text).mid(start, i - start);
            if (!m_pending.isEmpty()) {
                m_pending += line;
                if (!m_onLine(std::exchange(m_pending, {})))
                    return false;
            } else if (!m_onLine(line)) {
                return false;
            }
            if (c == u'\r') {
                if (i + 1 < n && text.at(i + 1) == u'\n')
                    ++i;
                else if (i + 1 == n)
                    m_afterCr = true;
            }
            start = i + 1;
        }
        if (start < n)
            m_pending += QStringView(text).mid(start);
        return true;
    }

    const std::function<bool(QStringView)>& m_onLine;
    QStringDecoder m_decoder;
    QByteArray m_head;
    QString m_pending; // the start of a line whose end has not come yet
    bool m_afterCr = false;
};

constexpr qsizetype BlockSize = 1 << 20;

void appendEncoded(QByteArray& out, QStringView line, bool first)
{
    // A first line that starts with U+FEFF would read back as a byte-order mark and lose
    // it; a real mark in front keeps it.
    if (first && line.startsWith(QChar(0xFEFF)))
        out += "\xEF\xBB\xBF";
    out += line.toUtf8();
    out += "\r\n";
}

} // namespace

QStringList decodeLines(QByteArrayView data)
{
    QStringList lines;
    const std::function<bool(QStringView)> collect = [&lines](QStringView line) {
        lines.append(line.toString());
        return true;
    };
    LineSplitter splitter(collect);
    splitter.feed(data);
    splitter.finish();
    return lines;
}

QByteArray encodeLines(const QStringList& lines)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    out.reserve(size + size / 4 + 3);
    for (qsizetype i = 0; i < lines.size(); ++i)
        appendEncoded(out, lines.at(i), i == 0);
    return out;
}

bool readLineFile(const QString& path, const std::function<bool(QStringView line)>& onLine,
                  QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QCoreApplication::translate("LineFile", "Cannot open %1: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    LineSplitter splitter(onLine);
    QByteArray block(BlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) {
            if (error)
                *error = QCoreApplication::translate("LineFile", "Cannot read %1: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString());
            return false;
        }
        if (n == 0)
            break;
        if (!splitter.feed(QByteArrayView(block.constData(), n)))
            return true;
    }
    splitter.finish();
    return true;
}

bool loadLineFile(const QString& path, QStringList& lines, QString* error)
{
    QStringList read;
    if (!readLineFile(
            path,
            [&read](QStringView line) {
                read.append(line.toString());
                return true;
            },
            error))
        return false;
    lines = std::move(read);
    return true;
}

bool saveLineFile(const QString& path, const QStringList& lines, QString* error)
{
    LineFileWriter writer(path);
    if (!writer.open(error))
        return false;
    for (const QString& line : lines)
        writer.line(line);
    return writer.commit(error);
}

LineFileWriter::LineFileWriter(const QString& path) : m_path(path), m_file(path) {}

bool LineFileWriter::open(QString* error)
{
    // Unbuffered, so that a short write (a full disk) is seen here and the old file kept.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(m_file.errorString(), error);
    m_block.reserve(BlockSize + 4096);
    return true;
}

void LineFileWriter::line(QStringView text)
{
    appendEncoded(m_block, text, std::exchange(m_first, false));
    if (m_block.size() >= BlockSize)
        flush();
}

void LineFileWriter::flush()
{
    if (!m_writeFailed && !m_block.isEmpty() &&
        m_file.write(m_block.constData(), m_block.size()) != m_block.size())
        m_writeFailed = true;
    m_block.clear();
}

bool LineFileWriter::commit(QString* error)
{
    flush();
    if (m_writeFailed) {
        m_file.cancelWriting();
        m_file.commit();
        return fail(
            QCoreApplication::translate("LineFile", "the data did not fit (is the disk full?)"),
            error);
    }
    if (!m_file.commit())
        return fail(m_file.errorString(), error);
    return true;
}

bool LineFileWriter::fail(const QString& why, QString* error)
{
    if (error)
        *error = QCoreApplication::translate("LineFile", "Cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(m_path), why);
    return false;
}

bool canWriteFile(const QString& path, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QCoreApplication::translate("LineFile", "Cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    const QFileInfo target(path);
    if (target.isDir())
        return fail(QCoreApplication::translate("LineFile", "a folder of that name is in the way"));
    if (target.exists() && !target.isWritable())
        return fail(QCoreApplication::translate("LineFile", "the file there may not be changed"));
    if (!target.absoluteDir().exists())
        return fail(QCoreApplication::translate("LineFile", "the folder does not exist"));
    // Only trying tells: permissions, read-only mounts and access lists all have their say.
    QTemporaryFile probe(target.absoluteDir().filePath(QStringLiteral(".kestrava-XXXXXX")));
    if (!probe.open())
        return fail(probe.errorString());
    return true;
}
