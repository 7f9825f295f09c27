#include "batchrunner.h"

#include "engine.h"
#include "linelist.h"
#include "queuemodel.h"
#include "subtitlefile.h"
#include "timestamps.h"

#include <QDir>
#include <QFileInfo>

BatchRunner::BatchRunner(QueueModel* queue, QObject* parent) : QObject(parent), m_queue(queue)
{
    connect(&m_job, &TranscriptionJob::progress, this, &BatchRunner::fileProgress);
    connect(&m_job, &TranscriptionJob::finished, this, &BatchRunner::onResult);
    connect(&m_job, &TranscriptionJob::failed, this, &BatchRunner::failRow);
    connect(&m_job, &TranscriptionJob::stopped, this, [this] {
        end();
        emit stopped();
    });
}

bool BatchRunner::start(const BatchOptions& options)
{
    if (m_running || m_queue->rowCount() == 0 || options.formatCodes.isEmpty())
        return false;
    m_options = options;
    m_job.setEnginePath(options.enginePath.isEmpty() ? defaultEnginePath() : options.enginePath);
    m_rowsToRun = m_queue->rowCount();
    m_written.clear();
    m_row = 0;
    m_running = true;
    ++m_batch;
    emit runningChanged(true);
    emit overallProgress(0);
    // The first row starts from the event loop, so that even a failure found before the
    // engine runs reaches the caller after start() has returned.
    QMetaObject::invokeMethod(
        this,
        [this, batch = m_batch] {
            if (m_running && batch == m_batch)
                runRow();
        },
        Qt::QueuedConnection);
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
    // Stopped before the first engine started.
    end();
    emit stopped();
}

void BatchRunner::runRow()
{
    emit rowStarted(m_row);
    const QString& outputDir = m_options.outputDir;
    if (!outputDir.isEmpty() && !QFileInfo(outputDir).isDir()) {
        failRow(
            tr("The output folder does not exist: %1").arg(QDir::toNativeSeparators(outputDir)));
        return;
    }
    // Where the files go is settled, and checked, before the engine spends its time.
    const QString media = m_queue->path(m_row);
    m_targets.clear();
    for (const QString& code : m_options.formatCodes) {
        const QString target = subtitlePathAvoiding(media, code, outputDir, m_written);
        QString error;
        if (!canWriteFile(target, &error)) {
            failRow(error);
            return;
        }
        m_targets << target;
    }
    m_job.ProcessFile(media, m_options.language);
}

void BatchRunner::onResult(const QString& resultPath)
{
    const int row = m_row;
    // The result is read once, whatever the number of formats.
    TSubs subs;
    QString error;
    if (!readResultFile(resultPath, subs, &error)) {
        // A result that cannot be read stays where it is, for the user to look at.
        m_job.keepResult();
        failRow(error);
        return;
    }
    QStringList written;
    for (qsizetype i = 0; i < m_options.formatCodes.size(); ++i) {
        const QString& outPath = m_targets.at(i);
        if (!writeCues(subs, outPath, m_options.formatCodes.at(i), &error)) {
            failRow(error);
            return;
        }
        written << outPath;
        m_written.insert(pathKey(outPath));
    }
    emit fileProgress(100);
    // Rows added during the batch count in the divisor, as the queue's length is read now.
    emit overallProgress(int(roundHalfEven(100.0 * (row + 1) / m_queue->rowCount())));
    m_queue->setState(row, QueueModel::State::Completed);
    emit rowCompleted(row, written);
    if (++m_row < m_rowsToRun) {
        runRow();
        return;
    }
    emit overallProgress(100);
    end();
    emit finished();
}

void BatchRunner::failRow(const QString& message)
{
    const int row = m_row;
    end();
    emit failed(row, message);
}

void BatchRunner::end()
{
    m_running = false;
    emit runningChanged(false);
}
