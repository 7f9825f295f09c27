#pragma once

#include "batchoptions.h"
#include "transcriptionjob.h"

#include <QObject>
#include <QSet>
#include <QStringList>

class QueueModel;

// Runs the transcription job over the queue, one row after another, from the first row
// down, and writes each row's subtitle files from the engine's result. The options and the
// number of rows are taken once at the start, so rows added meanwhile wait for the next
// batch. A failure or a stop ends the batch at the current row and leaves that row unmarked.
// Every outcome is reported after start() has returned.
class BatchRunner final : public QObject
{
    Q_OBJECT

public:
    explicit BatchRunner(QueueModel* queue, QObject* parent = nullptr);

    // Starts the batch and returns at once. Nothing starts when the queue is empty or a
    // batch is already running; then it returns false.
    bool start(const BatchOptions& options);

    // Ends the running engine at once and the batch with it.
    void stop();

    bool isRunning() const { return m_running; }
    int currentRow() const { return m_running ? m_row : -1; }

signals:
    void runningChanged(bool running);
    void rowStarted(int row);
    void fileProgress(int percent);
    void overallProgress(int percent);
    void rowCompleted(int row, const QStringList& outPaths);
    void finished();
    void failed(int row, const QString& message);
    void stopped();

private:
    void runRow();
    void onResult(const QString& resultPath);
    void failRow(const QString& message);
    void end();

    QueueModel* m_queue;
    // The subtitle files of the current row, and the keys of every one written in the batch.
    QStringList m_targets;
    QSet<QString> m_written;
    TranscriptionJob m_job;
    BatchOptions m_options;
    bool m_running = false;
    quint64 m_batch = 0; // counts batches, so that a late call never acts on the next one
    int m_row = 0;
    int m_rowsToRun = 0;
};
