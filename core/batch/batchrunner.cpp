#include "batchrunner.h"

#include "engine.h"
#include "linelist.h"
#include "paths.h"
#include "queuemodel.h"
#include "resultfile.h"
#include "subtitlefile.h"
#include "timestamps.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

#include <algorithm>

namespace {

bool isDone(QueueModel::State state)
{
    return state == QueueModel::State::Completed || state == QueueModel::State::Skipped;
}

} // namespace

BatchRunner::BatchRunner(QueueModel* queue, QObject* parent) : QObject(parent), m_queue(queue)
{
    connect(&m_job, &TranscriptionJob::progress, this, &BatchRunner::onProgress);
    connect(&m_job, &TranscriptionJob::finished, this, &BatchRunner::onResult);
    connect(&m_job, &TranscriptionJob::failed, this, &BatchRunner::onFailure);
    connect(&m_job, &TranscriptionJob::stopped, this, [this] {
        const int row = m_queue->rowOf(m_current);
        m_queue->setState(row, QueueModel::State::Stopped);
        end();
        emit stopped();
    });
}

bool BatchRunner::start(const BatchOptions& options)
{
    if (m_running || m_queue->rowCount() == 0 || options.formatCodes.isEmpty())
        return false;
    m_options = options;
    m_job.setEnginePath(enginePathOrDefault(options.enginePath));
    // The rows not done yet; when every row is done, all of them again.
    QList<int> rows;
    for (int row = 0; row < m_queue->rowCount(); ++row)
        if (!isDone(m_queue->state(row)))
            rows << row;
    if (rows.isEmpty())
        for (int row = 0; row < m_queue->rowCount(); ++row)
            rows << row;
    m_ids.clear();
    for (int row : rows)
        m_ids << m_queue->id(row);
    m_next = 0;
    m_current = 0;
    m_written.clear();
    m_clock.start();
    m_endedAfterMs = -1;
    m_running = true;
    ++m_batch;
    emit runningChanged(true);
    m_lastOverall = -1;

    // A folder that cannot be made would fail every file the same way: the batch fails once,
    // before any row is touched.
    const QString& outputDir = m_options.outputDir;
    if (!outputDir.isEmpty() && !QFileInfo(outputDir).isDir() && !QDir().mkpath(outputDir)) {
        const QString message =
            tr("Cannot create the output folder %1").arg(QDir::toNativeSeparators(outputDir));
        QMetaObject::invokeMethod(
            this,
            [this, message, batch = m_batch] {
                if (!m_running || batch != m_batch)
                    return;
                end();
                emit failed(-1, message);
            },
            Qt::QueuedConnection);
        return true;
    }

    for (int row : rows) {
        // A file still missing keeps saying so; every other row's old status goes.
        if (m_queue->state(row) != QueueModel::State::Missing ||
            QFileInfo::exists(m_queue->path(row)))
            m_queue->setState(row, QueueModel::State::Queued);
    }
    reportOverall(0);
    // The first row starts from the event loop, so that even a failure found before the
    // engine runs reaches the caller after start() has returned.
    scheduleNextRow();
    return true;
}

void BatchRunner::stop()
{
    if (!m_running)
        return;
    if (m_job.isRunning()) {
        m_job.stop();
        return;
    }
    // Stopped between two engines.
    end();
    emit stopped();
}

int BatchRunner::currentRow() const
{
    return m_running && m_current ? m_queue->rowOf(m_current) : -1;
}

BatchSummary BatchRunner::summary() const
{
    BatchSummary s;
    for (qsizetype i = 0; i < m_ids.size(); ++i) {
        const int row = m_queue->rowOf(m_ids.at(i));
        if (row < 0)
            continue;
        ++s.total;
        // Only the rows the batch has been through count: a missing file waiting for its
        // turn has not failed yet.
        if (i >= m_next || m_ids.at(i) == m_current)
            continue;
        switch (m_queue->state(row)) {
        case QueueModel::State::Completed:
            ++s.done;
            break;
        case QueueModel::State::Skipped:
            ++s.skipped;
            break;
        case QueueModel::State::Failed:
        case QueueModel::State::Missing:
            ++s.failed;
            break;
        default:
            break;
        }
    }
    s.elapsedMs = m_endedAfterMs >= 0 ? m_endedAfterMs : m_clock.isValid() ? m_clock.elapsed() : 0;
    return s;
}

QList<int> BatchRunner::failedRows() const
{
    QList<int> rows;
    for (qsizetype i = 0; i < m_next && i < m_ids.size(); ++i) {
        const int row = m_queue->rowOf(m_ids.at(i));
        if (row < 0 || m_ids.at(i) == m_current)
            continue;
        const QueueModel::State state = m_queue->state(row);
        if (state == QueueModel::State::Failed || state == QueueModel::State::Missing)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

double BatchRunner::progress() const
{
    // Weighed by the media's length, so that a long file moves the figure as much as it
    // takes time; a file that failed counts as gone through, like one that was written.
    const double msPerByte = m_queue->millisecondsPerByte();
    double total = 0;
    double through = 0;
    for (qsizetype i = 0; i < m_ids.size(); ++i) {
        const int row = m_queue->rowOf(m_ids.at(i));
        if (row < 0)
            continue;
        const double weight = m_queue->weight(row, msPerByte);
        total += weight;
        if (m_ids.at(i) == m_current)
            through += weight * m_filePercent / 100.0;
        else if (i < m_next)
            through += weight;
    }
    return total > 0 ? std::min(1.0, through / total) : 0;
}

void BatchRunner::scheduleNextRow()
{
    // Each row starts from the event loop: a long run of rows that end at once (skipped or
    // missing) neither deepens the stack nor holds up the window.
    QMetaObject::invokeMethod(
        this,
        [this, batch = m_batch] {
            if (m_running && batch == m_batch)
                nextRow();
        },
        Qt::QueuedConnection);
}

void BatchRunner::reportOverall(int percent)
{
    if (percent == m_lastOverall)
        return;
    m_lastOverall = percent;
    emit overallProgress(percent);
}

void BatchRunner::nextRow()
{
    // Rows removed since the start are left out.
    while (m_next < m_ids.size()) {
        const quint64 id = m_ids.at(m_next);
        const int row = m_queue->rowOf(id);
        if (row >= 0) {
            m_current = id;
            runRow(row);
            return;
        }
        ++m_next;
    }
    finish();
}

void BatchRunner::runRow(int row)
{
    m_filePercent = 0;
    emit rowStarted(row);
    // The file's figure starts from nothing, whether or not its engine ever runs.
    emit fileProgress(0);
    const QString media = m_queue->path(row);
    if (!QFileInfo::exists(media)) {
        onFailure(tr("The file does not exist: %1").arg(QDir::toNativeSeparators(media)));
        return;
    }
    const QString& outputDir = m_options.outputDir;
    if (!outputDir.isEmpty() && !QFileInfo(outputDir).isDir()) {
        onFailure(
            tr("The output folder does not exist: %1").arg(QDir::toNativeSeparators(outputDir)));
        return;
    }
    // Skipped when every chosen format is there already.
    if (m_options.skipExisting) {
        QStringList existing;
        for (const QString& code : m_options.formatCodes)
            existing << subtitlePath(media, code, outputDir);
        if (std::all_of(existing.begin(), existing.end(),
                        [](const QString& path) { return QFileInfo::exists(path); })) {
            m_queue->setState(row, QueueModel::State::Skipped);
            m_queue->setOutputs(row, existing);
            m_filePercent = 100;
            emit fileProgress(100);
            emit rowSkipped(row, existing);
            rowDone();
            return;
        }
    }
    // Where the files go is settled, and checked, before the engine spends its time.
    m_targets.clear();
    for (const QString& code : m_options.formatCodes) {
        const QString target = subtitlePathAvoiding(media, code, outputDir, m_written);
        QString error;
        if (!canWriteFile(target, &error)) {
            onFailure(error);
            return;
        }
        m_targets << target;
    }
    // A row with a script is aligned with it instead of recognised, by an engine that can.
    const QString script = m_queue->script(row);
    if (!script.isEmpty()) {
        if (!m_options.engineAligns) {
            onFailure(tr("This speech engine cannot align a script with the speech; the "
                         "built-in engine can."));
            return;
        }
        if (!QFileInfo(script).isFile()) {
            onFailure(tr("The script does not exist: %1").arg(QDir::toNativeSeparators(script)));
            return;
        }
        // A subtitle file must never take the script's place: TMPlayer's "talk.TXT" is the
        // script "talk.txt" where letter case does not tell names apart.
        std::error_code ignored;
        for (const QString& target : std::as_const(m_targets))
            if (pathKey(target) == pathKey(script) ||
                std::filesystem::equivalent(target.toStdU16String(), script.toStdU16String(),
                                            ignored)) {
                onFailure(tr("The subtitle file would overwrite the script: %1")
                              .arg(QDir::toNativeSeparators(target)));
                return;
            }
    }
    m_job.setScript(script);
    m_queue->setState(row, QueueModel::State::Running);
    m_job.ProcessFile(media, m_options.language);
}

void BatchRunner::onProgress(int percent)
{
    if (percent == m_filePercent)
        return;
    m_filePercent = percent;
    m_queue->setProgress(m_queue->rowOf(m_current), percent);
    emit fileProgress(percent);
    reportOverall(int(roundHalfEven(100.0 * progress())));
}

void BatchRunner::onResult(const QString& resultPath)
{
    const int row = m_queue->rowOf(m_current);
    // The result is read once, whatever the number of formats.
    TSubs subs;
    QString error;
    if (!readResultFile(resultPath, subs, &error)) {
        // A result that cannot be read stays where it is, for the user to look at.
        m_job.keepResult();
        onFailure(error);
        return;
    }
    // An aligned script counts only when enough of its words were heard.
    if (!m_job.script().isEmpty()) {
        const ScriptWordsFound told = m_job.scriptWords();
        if (!told.known()) {
            onFailure(tr("The speech engine did not say how much of the script it found."));
            return;
        }
        if (!told.matches()) {
            onFailure(tr("The script does not seem to match the speech: %1 of its %2 words "
                         "were heard.")
                          .arg(told.found)
                          .arg(told.total));
            return;
        }
    }
    QList<SubtitleOutput> outputs;
    for (qsizetype i = 0; i < m_options.formatCodes.size(); ++i)
        outputs.append({m_options.formatCodes.at(i), m_targets.at(i)});
    QStringList written;
    const bool allWritten = writeSubtitles(subs, outputs, m_options.shaping, &written, &error);
    for (const QString& path : std::as_const(written))
        m_written.insert(pathKey(path));
    if (!allWritten) {
        onFailure(error);
        return;
    }
    m_filePercent = 100;
    emit fileProgress(100);
    const ScriptWordsFound told = m_job.scriptWords();
    m_queue->setState(row, QueueModel::State::Completed,
                      m_job.script().isEmpty()
                          ? QString()
                          : tr("%1 of %2 script words found").arg(told.found).arg(told.total));
    m_queue->setOutputs(row, written);
    m_queue->setTranscript(row, std::move(subs));
    emit rowCompleted(row, written);
    rowDone();
}

void BatchRunner::onFailure(const QString& message)
{
    const int row = m_queue->rowOf(m_current);
    m_queue->setState(row, QueueModel::State::Failed, message);
    // The file's figure ends where a written file's does: it has been gone through.
    m_filePercent = 100;
    emit fileProgress(100);
    if (!m_options.keepGoing) {
        // The failed row counts as gone through.
        m_current = 0;
        ++m_next;
        end();
        emit failed(row, message);
        return;
    }
    emit rowFailed(row, message);
    rowDone();
}

void BatchRunner::rowDone()
{
    m_current = 0;
    ++m_next;
    reportOverall(int(roundHalfEven(100.0 * progress())));
    scheduleNextRow();
}

void BatchRunner::finish()
{
    reportOverall(100);
    end();
    emit finished(summary());
}

void BatchRunner::end()
{
    // Rows the batch did not reach go back to waiting for the next one.
    for (qsizetype i = m_next; i < m_ids.size(); ++i) {
        const int row = m_queue->rowOf(m_ids.at(i));
        if (m_queue->state(row) == QueueModel::State::Queued)
            m_queue->setState(row, QueueModel::State::None);
    }
    m_current = 0;
    m_running = false;
    m_endedAfterMs = m_clock.elapsed();
    emit runningChanged(false);
}
