#include "batchrunner.h"

#include "queuemodel.h"
#include "timestamps.h"

BatchRunner::BatchRunner(QueueModel* queue, QObject* parent)
    : QObject(parent), m_queue(queue), m_translate([](const QString& text) { return text; })
{
    connect(&m_job, &TranscriptionJob::progress, this, &BatchRunner::fileProgress);
    connect(&m_job, &TranscriptionJob::finished, this, &BatchRunner::onFileFinished);
    connect(&m_job, &TranscriptionJob::failed, this, [this](const QString& message) {
        const int row = m_row;
        end();
        emit failed(row, message);
    });
    connect(&m_job, &TranscriptionJob::stopped, this, [this] {
        end();
        emit stopped();
    });
}

void BatchRunner::setTranslator(std::function<QString(const QString&)> translate)
{
    m_translate = std::move(translate);
}

QString BatchRunner::formatCodeOf(const QString& formatItem)
{
    return formatItem.left(3);
}

QString BatchRunner::languageOf(const QString& languageItem)
{
    return languageItem.startsWith(u'*') ? QString() : languageItem;
}

bool BatchRunner::start(const QString& formatItem, const QString& languageItem,
                        const QString& outputDir)
{
    if (m_running || m_queue->rowCount() == 0)
        return false;
    m_formatCode = formatCodeOf(formatItem);
    m_language = languageOf(languageItem);
    m_outputDir = outputDir;
    m_rowsToRun = m_queue->rowCount();
    m_row = 0;
    m_running = true;
    emit runningChanged(true);
    emit overallProgress(0);
    runRow();
    return true;
}

void BatchRunner::stop()
{
    if (m_running)
        m_job.stop();
}

void BatchRunner::runRow()
{
    emit rowStarted(m_row);
    m_job.ProcessFile(m_queue->path(m_row), m_formatCode, m_language, m_outputDir);
}

void BatchRunner::onFileFinished(const QString& outPath)
{
    const int row = m_row;
    // Rows added during the batch count in the divisor, as the queue's length is read now.
    emit overallProgress(int(roundHalfEven(100.0 * (row + 1) / m_queue->rowCount())));
    m_queue->setStatus(row, m_translate(QStringLiteral("completed")));
    emit rowCompleted(row, outPath);
    if (++m_row < m_rowsToRun) {
        runRow();
        return;
    }
    emit overallProgress(100);
    end();
    emit finished();
}

void BatchRunner::end()
{
    m_running = false;
    emit runningChanged(false);
}
