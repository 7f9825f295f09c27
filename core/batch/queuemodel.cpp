/*
 * Keeps the queue of media files as a three-column table model. addFiles appends rows and keys
 * each file by its absolute path, so that one file is queued only once; removeWhere drops rows in
 * runs, forgets their keys and emits rowsGone. Each row carries an id that stays with it, and
 * rowOf maps ids back to row numbers through a cache that is rebuilt whenever its size no longer
 * matches the rows. The batch code writes state, progress, outputs, scripts and transcripts
 * through the setters, each of which ignores a row out of range, and data() builds the status text
 * and tooltips from that state when asked.
 */
#include "queuemodel.h"

#include "paths.h"
#include "subtitlefile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// One file has one key, however its path is written (relative, with "..", native).
QString fileKey(const QString& path)
{
    // Separators are made forward before QFileInfo resolves a relative path against the current
    // folder, so a relative and an absolute spelling of one file reach pathKey as the same
    // absolute path.
    return pathKey(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

} // namespace

int QueueModel::addFiles(const QStringList& paths)
{
    QList<Row> fresh;
    for (const QString& path : paths) {
        // An empty argument names no file at all.
        if (path.isEmpty())
            continue;
        const QString key = fileKey(path);
        // Each new key goes into m_keys at once, so a file named twice in the same call is also
        // added once; a duplicate is dropped silently and not counted in the returned number.
        if (m_keys.contains(key))
            continue;
        Row row;
        row.id = m_nextId++;
        m_keys.insert(key, row.id);
        row.path = path;
        const QFileInfo info(path);
        // A missing path still gets a row and a key, so it can be shown as not found; sizeBytes
        // stays -1 for a missing path and for a folder.
        if (!info.exists())
            row.state = State::Missing;
        else if (info.isFile())
            row.sizeBytes = info.size();
        fresh.append(std::move(row));
    }
    if (fresh.isEmpty())
        return 0;
    // One insertion for the lot: a folder of thousands of files is queued at once.
    const int first = int(m_rows.size());
    // The new rows run from the old count to the old count plus the fresh count minus one: with 3
    // rows queued and 2 fresh, rows 3 and 4 are announced.
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    m_rows.append(std::move(fresh));
    endInsertRows();
    return int(m_rows.size()) - first;
}

// A row that keep rejects is removed. With six rows where rows 2, 3 and 5 are rejected, row 5 goes
// alone, then the run from 3 down to 2 goes in one call, then rows 1 and 0 are kept: two removal
// signals, and 3 is returned.
template <typename Keep> int QueueModel::removeWhere(Keep keep)
{
    int removed = 0;
    // From the end, a run of neighbouring rows at a time, so that each removal leaves the
    // rows still to look at in place and clearing thousands of rows stays quick.
    int row = int(m_rows.size()) - 1;
    while (row >= 0) {
        if (keep(row, m_rows.at(row))) {
            --row;
            continue;
        }
        const int last = row;
        // The scan stops at row 0 or at the first kept row below, so row ends as the lowest index
        // of the run.
        while (row > 0 && !keep(row - 1, m_rows.at(row - 1)))
            --row;
        beginRemoveRows({}, row, last);
        for (int i = row; i <= last; ++i)
            m_keys.remove(fileKey(m_rows.at(i).path));
        m_rows.remove(row, last - row + 1);
        // The id cache is emptied rather than patched; rowOf rebuilds it on its next call.
        m_rowOfId.clear();
        endRemoveRows();
        removed += last - row + 1;
        // The row below the run was already found kept (or row is now -1); the next pass tests it
        // again and moves past it.
        --row;
    }
    if (removed > 0)
        emit rowsGone();
    return removed;
}

int QueueModel::removeRows(QList<int> rows)
{
    // Sorted for binary_search. Because removal works from the end, the row numbers given still
    // match the rows being tested.
    std::sort(rows.begin(), rows.end());
    return removeWhere([&rows](int row, const Row& r) {
        // A running row is kept even when its number is listed.
        return r.state == State::Running || !std::binary_search(rows.begin(), rows.end(), row);
    });
}

int QueueModel::clearFinished()
{
    return removeWhere(
        [](int, const Row& r) { return r.state != State::Completed && r.state != State::Skipped; });
}

int QueueModel::clearAll()
{
    return removeWhere([](int, const Row& r) { return r.state == State::Running; });
}

int QueueModel::rowOf(quint64 id) const
{
    // The index is made again after a removal, on the first look.
    if (m_rowOfId.size() != m_rows.size()) {
        m_rowOfId.clear();
        m_rowOfId.reserve(m_rows.size());
        for (int row = 0; row < m_rows.size(); ++row)
            m_rowOfId.insert(m_rows.at(row).id, row);
    }
    // Ids start at 1, so the 0 that id() gives for a bad row is never found and yields -1.
    return m_rowOfId.value(id, -1);
}

int QueueModel::rowOfPath(const QString& path) const
{
    const auto found = m_keys.constFind(fileKey(path));
    // m_keys holds ids rather than row numbers, since row numbers shift as earlier rows are
    // removed; rowOf turns the id into the current row.
    return found == m_keys.constEnd() ? -1 : rowOf(found.value());
}

QString QueueModel::status(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Row& r = m_rows.at(row);
    QString text = stateText(r.state, r.percent);
    // A failed row adds the first line of its detail, cut short; a completed row adds the whole
    // detail; other states show the state text alone, whatever the detail holds.
    if (r.state == State::Failed && !r.detail.isEmpty())
        text += QStringLiteral(": ") + shortReason(r.detail);
    // An aligned row says how much of its script was heard.
    if (r.state == State::Completed && !r.detail.isEmpty())
        text += QStringLiteral(": ") + r.detail;
    return text;
}

void QueueModel::setState(int row, State state, const QString& detail)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Row& r = m_rows[row];
    r.state = state;
    r.detail = detail;
    // Any change of state resets the percentage to 0. Outputs survive only Completed and Skipped,
    // and the transcript only Completed, so a row set back to Queued keeps no stale files or cues.
    r.percent = 0;
    if (state != State::Completed && state != State::Skipped)
        r.outputs.clear();
    if (state != State::Completed)
        r.transcript.clear();
    statusChanged(row);
}

void QueueModel::setProgress(int row, int percent)
{
    // An unchanged percentage emits nothing, so repeated reports of the same value do not redraw
    // the row.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).percent == percent)
        return;
    m_rows[row].percent = percent;
    statusChanged(row);
}

bool QueueModel::hasScripts() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row& row) { return !row.script.isEmpty(); });
}

void QueueModel::setScript(int row, const QString& path)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].script == path)
        return;
    m_rows[row].script = path;
    // All three columns are reported, because the script column's name and tooltip change with it.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void QueueModel::setOutputs(int row, const QStringList& outputs)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].outputs = outputs;
    statusChanged(row);
}

const TSubs& QueueModel::transcript(int row) const
{
    // The static empty list gives a row out of range a reference that stays valid after the call.
    static const TSubs none;
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).transcript : none;
}

void QueueModel::setTranscript(int row, TSubs cues)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].transcript = std::move(cues);
}

void QueueModel::setDuration(int row, qint64 durationMs)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].durationMs = durationMs;
}

double QueueModel::weight(int row, double msPerByte) const
{
    constexpr double Least = 1000;
    const Row& r = m_rows.at(row);
    // With the length unknown, 4,800,000 bytes at the typical 1/16 ms a byte weigh 300,000 ms; a
    // size that could not be read is -1, so the product is negative and the 1000 ms floor applies.
    if (r.durationMs > 0)
        return std::max(Least, double(r.durationMs));
    return std::max(Least, r.sizeBytes * msPerByte);
}

double QueueModel::millisecondsPerByte() const
{
    // 128 kbit/s is 16 bytes a millisecond.
    constexpr double Typical = 1.0 / 16;
    double ms = 0;
    double bytes = 0;
    // Total milliseconds over total bytes, so a long file counts for more than a short one: 60,000
    // ms in 960,000 bytes and 30,000 ms in 240,000 bytes give 90,000 / 1,200,000 = 0.075.
    for (const Row& r : m_rows)
        if (r.durationMs > 0 && r.sizeBytes > 0) {
            ms += double(r.durationMs);
            bytes += double(r.sizeBytes);
        }
    return bytes > 0 ? ms / bytes : Typical;
}

QString QueueModel::stateText(State state, int percent)
{
    switch (state) {
    case State::None:
        return {};
    case State::Queued:
        return tr("queued");
    case State::Running:
        return tr("running %1%").arg(percent);
    case State::Completed:
        return tr("completed");
    case State::Failed:
        return tr("failed");
    case State::Skipped:
        return tr("skipped");
    case State::Stopped:
        return tr("stopped");
    case State::Missing:
        return tr("not found");
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return {};
}

QString QueueModel::shortReason(const QString& message)
{
    constexpr qsizetype Longest = 60;
    // A message's first line says what went wrong in the user's words; the lines after it
    // (often the engine's own) are for the tooltip and the details.
    const QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
    // Empty lines are skipped, so a message that begins with a blank line still yields its first
    // text; an empty message gives an empty reason.
    QString reason = lines.isEmpty() ? QString() : lines.constFirst().trimmed();
    if (reason.size() > Longest)
        reason = reason.left(Longest - 1).trimmed() + QChar(0x2026);
    return reason;
}

void QueueModel::statusChanged(int row)
{
    // The path and status columns both change, because the tooltip of each shows the outputs or
    // the failure; the script column is left out.
    emit dataChanged(index(row, PathColumn), index(row, StatusColumn),
                     {Qt::DisplayRole, Qt::ToolTipRole});
}

void QueueModel::retranslate()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, StatusColumn), index(int(m_rows.size()) - 1, StatusColumn));
    emit headerDataChanged(Qt::Horizontal, PathColumn, StatusColumn);
}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no rows and no columns below it.
    return parent.isValid() ? 0 : 3;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    if (index.column() == ScriptColumn) {
        if (role == Qt::DisplayRole)
            return row.script.isEmpty() ? QString() : QFileInfo(row.script).fileName();
        if (role == Qt::ToolTipRole && !row.script.isEmpty())
            return QDir::toNativeSeparators(row.script);
        return {};
    }
    if (role == Qt::DisplayRole)
        return index.column() == PathColumn ? row.path : status(index.row());
    if (role != Qt::ToolTipRole)
        return {};
    // The tooltip tells what the status column has no room for: the whole failure, or the
    // files written.
    if (row.state == State::Failed && !row.detail.isEmpty())
        return row.detail;
    // Tooltip precedence: a failed row's full detail, then the files written one per line, then
    // the cell's own display text.
    if (!row.outputs.isEmpty()) {
        QStringList native;
        for (const QString& path : row.outputs)
            native << QDir::toNativeSeparators(path);
        return native.join(u'\n');
    }
    return index.column() == PathColumn ? row.path : status(index.row());
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section == PathColumn     ? tr("File")
           : section == ScriptColumn ? tr("Script")
                                     : tr("Status");
}
