/*
 * Keeps unsaved review edits on disk and reads them back. recoveryBytes and parseRecovery convert
 * a subtitle path, a media path, a time and the cues with their words to the line format below and
 * back. The parse is strict, so a damaged or cut-short file is refused whole. recoveryFilePath
 * names the file after a hash of the subtitle path. RecoveryKeeper watches one document, writes
 * its cues after a pause in editing and removes the file once the document is no longer modified.
 */
#include "recovery.h"

#include "paths.h"
#include "reviewdocument.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <chrono>
#include <cmath>

// The file, one record a line, fields apart by tabs, text fields escaped (\\ \t \n \r):
//   KSG-RECOVERY 1
//   subtitle <path>
//   media    <path>
//   kept     <ISO 8601 time, UTC, with milliseconds>
//   cues     <N>
//   then N times: cue <start> <end> <number of words> <text>
//                 and that many: w <start> <end> <confidence> <word>
//   end
// Times are seconds written to round trip exactly. The closing "end" tells a whole file from
// one cut short.

namespace {

// parseRecovery refuses a file whose first line is anything else.
constexpr QByteArrayView Magic = "KSG-RECOVERY 1";
// The fewest bytes a cue or a word takes ("cue\t0\t0\t0\t\n", "w\t0\t0\t0\t\n"): a count
// that many bytes cannot hold is a damaged count.
constexpr qsizetype MinRecordBytes = 9;

// Escapes UTF-8 bytes, not characters. Bytes inside multi-byte sequences are never ASCII, so only
// these four are rewritten and no field holds a tab or a line end. Example: a, tab, b becomes the
// four bytes a, \, t, b.
void appendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Shortest digits that read back as the same double: 0.1 is written as 0.1.
void appendNumber(QByteArray& out, double value)
{
    out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// Splits a line at its tabs, without copies.
QList<QByteArrayView> fields(QByteArrayView line)
{
    // n tabs give n + 1 fields, so a cue with empty text still has five.
    QList<QByteArrayView> out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', from);
        if (tab < 0) {
            out << line.sliced(from);
            return out;
        }
        out << line.sliced(from, tab - from);
        from = tab + 1;
    }
}

// Undoes appendEscaped. A backslash that ends the field, or that comes before anything but \, t, n
// or r, fails, and so do bytes that are not valid UTF-8.
bool unescape(QByteArrayView field, QString* text)
{
    QByteArray raw;
    raw.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            raw += c;
            continue;
        }
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case '\\':
            raw += '\\';
            break;
        case 't':
            raw += '\t';
            break;
        case 'n':
            raw += '\n';
            break;
        case 'r':
            raw += '\r';
            break;
        default:
            return false;
        }
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decode(raw);
    return !decode.hasError();
}

bool number(QByteArrayView field, double* value)
{
    bool ok = false;
    // toDouble takes "inf" and "nan" too; neither is a time.
    *value = field.toByteArray().toDouble(&ok);
    return ok && std::isfinite(*value);
}

// Fails on text that is not a whole number, on one too large for qint64, and on a negative one.
bool count(QByteArrayView field, qint64* value)
{
    bool ok = false;
    *value = field.toByteArray().toLongLong(&ok);
    return ok && *value >= 0;
}

// The lines of the bytes, one at a time, each without its line end.
class LineReader
{
public:
    explicit LineReader(QByteArrayView bytes) : m_bytes(bytes) {}

    // Cuts at LF and drops one CR before it, so CR LF files read the same. A last line without LF
    // is still returned, and a final LF yields no extra empty line.
    bool next(QByteArrayView* line)
    {
        if (m_at >= m_bytes.size())
            return false;
        const qsizetype end = m_bytes.indexOf('\n', m_at);
        const qsizetype stop = end < 0 ? m_bytes.size() : end;
        *line = m_bytes.sliced(m_at, stop - m_at);
        if (line->endsWith('\r'))
            line->chop(1);
        m_at = stop + 1;
        ++m_number;
        return true;
    }
    // The 1-based number of the line last read, used in the damage messages.
    qsizetype number() const { return m_number; }
    // After a last line without LF, m_at is one past the end, hence the floor of 0.
    qsizetype left() const { return std::max<qsizetype>(0, m_bytes.size() - m_at); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    qsizetype m_number = 0;
};

} // namespace

QString defaultRecoveryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/recovery");
}

QString recoveryFilePath(const QString& subtitlePath, const QString& folder)
{
    // pathKey folds letter case where the file system ignores it.
    const QString key = pathKey(QDir::cleanPath(QFileInfo(subtitlePath).absoluteFilePath()));
    // The name is the 40 hex digits of SHA-1 over the key. A subtitle file reached through a
    // relative path or through .. therefore maps to the same recovery file.
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir::cleanPath(folder + u'/' + QString::fromLatin1(digest) +
                           QStringLiteral(".recovery"));
}

QByteArray recoveryBytes(const RecoveryData& data)
{
    QByteArray out;
    out.reserve(256 + data.cues.size() * 64);
    out += Magic;
    out += "\nsubtitle\t";
    appendEscaped(out, data.subtitlePath);
    out += "\nmedia\t";
    appendEscaped(out, data.mediaPath);
    out += "\nkept\t";
    out += data.kept.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    out += "\ncues\t";
    // The reader takes this count, and the word count of each cue, as the number of records that
    // follow, so they must match the lines written.
    out += QByteArray::number(data.cues.size());
    out += '\n';
    for (const TDialog& cue : data.cues) {
        out += "cue\t";
        appendNumber(out, cue.StartTime);
        out += '\t';
        appendNumber(out, cue.EndTime);
        out += '\t';
        out += QByteArray::number(cue.words.size());
        out += '\t';
        appendEscaped(out, cue.Text);
        out += '\n';
        for (const CueWord& word : cue.words) {
            out += "w\t";
            appendNumber(out, word.start);
            out += '\t';
            appendNumber(out, word.end);
            out += '\t';
            appendNumber(out, word.confidence);
            out += '\t';
            appendEscaped(out, word.text);
            out += '\n';
        }
    }
    out += "end\n";
    return out;
}

bool parseRecovery(QByteArrayView bytes, RecoveryData* data, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (bytes.size() > MaxRecoveryBytes)
        return fail(QStringLiteral("it is larger than %1 MiB").arg(MaxRecoveryBytes >> 20));
    LineReader lines(bytes);
    QByteArrayView line;
    if (!lines.next(&line) || line != Magic)
        return fail(QStringLiteral("it is not a recovery file"));
    // Names the line last read; for a missing line, that is the one before it.
    const auto damaged = [&](const char* what) {
        return fail(QStringLiteral("it is damaged at line %1: %2")
                        .arg(lines.number())
                        .arg(QLatin1String(what)));
    };

    // Filled apart from *data, which changes only when the whole file has parsed. data may be null
    // to check a file alone.
    RecoveryData read;
    // The header records, each once and in this order.
    const auto header = [&](QByteArrayView name, QList<QByteArrayView>* parts) {
        if (!lines.next(&line))
            return false;
        *parts = fields(line);
        return parts->size() == 2 && parts->at(0) == name;
    };
    QList<QByteArrayView> parts;
    if (!header("subtitle", &parts) || !unescape(parts[1], &read.subtitlePath))
        return damaged("no subtitle file");
    if (!header("media", &parts) || !unescape(parts[1], &read.mediaPath))
        return damaged("no media file");
    if (!header("kept", &parts))
        return damaged("no time kept");
    read.kept = QDateTime::fromString(QString::fromLatin1(parts[1]), Qt::ISODateWithMs);
    if (!read.kept.isValid())
        return damaged("not a time");
    qint64 cueCount = 0;
    if (!header("cues", &parts) || !count(parts[1], &cueCount))
        return damaged("no count of cues");
    // Each cue takes at least MinRecordBytes, so the count is checked against the bytes left
    // before reserve uses it. With 90 bytes left, at most 10 cues fit, and a damaged count in the
    // billions is refused instead of allocated.
    if (cueCount > lines.left() / MinRecordBytes)
        return damaged("more cues than the file can hold");

    read.cues.reserve(cueCount);
    for (qint64 c = 0; c < cueCount; ++c) {
        if (!lines.next(&line))
            return damaged("cut short");
        parts = fields(line);
        TDialog cue;
        qint64 wordCount = 0;
        if (parts.size() != 5 || parts[0] != "cue")
            return damaged("not a cue");
        // A cue may have zero length, its end equal to its start, but its end may not come before
        // its start, nor its start before 0.
        if (!number(parts[1], &cue.StartTime) || !number(parts[2], &cue.EndTime) ||
            cue.StartTime < 0 || cue.EndTime < cue.StartTime)
            return damaged("not the times of a cue");
        // This bound uses every byte left in the file, not this cue's share, so it stops only
        // counts no file could hold.
        if (!count(parts[3], &wordCount) || wordCount > lines.left() / MinRecordBytes)
            return damaged("not a count of words");
        if (!unescape(parts[4], &cue.Text))
            return damaged("not the text of a cue");
        cue.words.reserve(wordCount);
        for (qint64 w = 0; w < wordCount; ++w) {
            if (!lines.next(&line))
                return damaged("cut short");
            parts = fields(line);
            CueWord word;
            if (parts.size() != 5 || parts[0] != "w")
                return damaged("not a word");
            if (!number(parts[1], &word.start) || !number(parts[2], &word.end) || word.start < 0 ||
                word.end < word.start)
                return damaged("not the times of a word");
            if (!number(parts[3], &word.confidence) || word.confidence < -1 || word.confidence > 1)
                return damaged("not a confidence");
            if (!unescape(parts[4], &word.text))
                return damaged("not the text of a word");
            cue.words << std::move(word);
        }
        read.cues << std::move(cue);
    }
    // Without the end line, a file cut exactly after a whole record would pass.
    if (!lines.next(&line) || line != "end")
        return damaged("cut short");
    // Nothing but an empty last line may follow.
    while (lines.next(&line))
        if (!line.isEmpty())
            return damaged("more after the end");
    if (data)
        *data = std::move(read);
    return true;
}

bool writeRecoveryFile(const QString& path, const RecoveryData& data, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot keep the edits in %1: %2")
                         .arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = recoveryBytes(data);
    // After a short write, commit is not called and QSaveFile discards its temporary file, so an
    // older recovery file stays whole.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

bool readRecoveryFile(const QString& path, RecoveryData* data, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot recover the edits from %1: %2")
                         .arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The reported size gives an early refusal; the capped read below guards against a file that
    // grows in between.
    if (file.size() > MaxRecoveryBytes)
        return fail(QStringLiteral("it is larger than %1 MiB").arg(MaxRecoveryBytes >> 20));
    // One byte past the limit tells a file too large, whatever its size said.
    const QByteArray bytes = file.read(MaxRecoveryBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    QString why;
    if (!parseRecovery(bytes, data, &why))
        return fail(why);
    return true;
}

namespace {

// A steady clock, so wall-clock changes do not stretch or shorten the delays; only differences
// between its values carry meaning.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

RecoveryKeeper::RecoveryKeeper(ReviewDocument* document, const QString& recoveryPath,
                               const QString& subtitlePath, const QString& mediaPath,
                               QObject* parent)
    : QObject(parent), m_document(document), m_path(recoveryPath), m_subtitlePath(subtitlePath),
      m_mediaPath(mediaPath), m_timer(new QTimer(this))
{
    // Single-shot: each change restarts it.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RecoveryKeeper::flush);
    connect(document, &ReviewDocument::cuesChanged, this, &RecoveryKeeper::onChanged);
    // Saving changes no cue, only whether the document counts as modified.
    connect(document->undoStack(), &QUndoStack::cleanChanged, this, &RecoveryKeeper::onChanged);
    // Once the document is gone, the keeper does nothing more, and the recovery file stays in
    // place.
    connect(document, &QObject::destroyed, this, [this] {
        m_timer->stop();
        m_document = nullptr;
        m_firstUnkeptMs = -1;
    });
    // A document already modified when watching starts is scheduled for writing at once.
    if (document->isModified())
        onChanged();
}

RecoveryKeeper::~RecoveryKeeper() = default;

void RecoveryKeeper::onChanged()
{
    if (!m_document)
        return;
    // Unmodified again, by saving or by undoing to the saved state, means nothing needs
    // recovering, so the file goes.
    if (!m_document->isModified()) {
        discard();
        return;
    }
    const qint64 now = monotonicMs();
    if (m_firstUnkeptMs < 0)
        m_firstUnkeptMs = now;
    // A pause in the typing writes the file; typing on writes it all the same once the first
    // unkept change is MaxDelayMs old.
    const qint64 left = m_firstUnkeptMs + MaxDelayMs - now;
    // Each change restarts the timer at DelayMs until less than that remains before the first
    // unkept change is MaxDelayMs old. From then on the wait is what remains, or 0 once that
    // moment has passed. A steady stream of edits is therefore still written about every
    // MaxDelayMs.
    m_timer->start(int(std::clamp<qint64>(left, 0, DelayMs)));
}

void RecoveryKeeper::flush()
{
    m_timer->stop();
    if (!m_document || m_firstUnkeptMs < 0)
        return;
    // Cleared before writing, so a failed write is not retried until the next change.
    m_firstUnkeptMs = -1;
    if (!m_document->isModified()) {
        QFile::remove(m_path);
        return;
    }
    // A snapshot of the cues as they are now, stamped with the current UTC time.
    const RecoveryData data{m_subtitlePath, m_mediaPath, QDateTime::currentDateTimeUtc(),
                            m_document->cues()};
    QString error;
    if (!writeRecoveryFile(m_path, data, &error))
        emit failed(error);
}

void RecoveryKeeper::discard()
{
    m_timer->stop();
    m_firstUnkeptMs = -1;
    QFile::remove(m_path);
}
