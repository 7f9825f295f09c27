#pragma once

#include "batchoptions.h"
#include "transcriptionjob.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QStringList>

class QueueModel;

// What a batch did, for its summary. The counts are of the batch's rows still in the queue.
struct BatchSummary
{
    int done = 0;         // files whose subtitles were written
    int failed = 0;       // files that failed, a missing one included
    int skipped = 0;      // files whose subtitles were there already
    int total = 0;        // files the batch set out to do
    qint64 elapsedMs = 0; // until now, or until the batch ended
};
Q_DECLARE_METATYPE(BatchSummary)

// Runs the transcription job over the queue, one row after another, from the first row
// down, and writes each row's subtitle files from the engine's result. A batch takes the
// rows not done yet (completed or skipped), or every row when all are done. The options and the
// rows to do are taken at the start, so rows added meanwhile wait for the next batch, and a
// row removed meanwhile is left out. A failure ends the batch at that row, or with
// keepGoing marks the row and goes on. An output folder that does not exist is made first;
// one that cannot be made fails the batch before its first row. Every outcome is reported
// after start() has returned.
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
    // The row being done, or -1.
    int currentRow() const;
    const BatchOptions& options() const { return m_options; }
    BatchSummary summary() const;
    // The rows of the batch that failed, in queue order.
    QList<int> failedRows() const;
    // How far the whole batch has come, from 0 to 1, counting the current file's progress.
    // Each file weighs as much as its media lasts (see QueueModel::weight).
    double progress() const;

signals:
    void runningChanged(bool running);
    void rowStarted(int row);
    // The current file's figure: from 0 when it starts to 100 when it is written, skipped or
    // has failed.
    void fileProgress(int percent);
    // The whole batch's progress, each figure once.
    void overallProgress(int percent);
    void rowCompleted(int row, const QStringList& outPaths);
    void rowSkipped(int row, const QStringList& existing);
    // A row failed and the batch goes on (keepGoing).
    void rowFailed(int row, const QString& message);
    // The batch is over, every row done, skipped or failed (with keepGoing).
    void finished(const BatchSummary& summary);
    // The batch ended at a failure (without keepGoing); row -1 when it failed before its
    // first row.
    void failed(int row, const QString& message);
    void stopped();

private:
    void scheduleNextRow();
    void nextRow();
    // Emits overallProgress when the figure changed.
    void reportOverall(int percent);
    void runRow(int row);
    void onProgress(int percent);
    void onResult(const QString& resultPath);
    void onFailure(const QString& message);
    void rowDone();
    void finish();
    void end();

    QueueModel* m_queue;
    TranscriptionJob m_job;
    BatchOptions m_options;
    bool m_running = false;
    quint64 m_batch = 0;   // counts batches, so that a late call never acts on the next one
    QList<quint64> m_ids;  // the rows to do, by id, in queue order
    qsizetype m_next = 0;  // the index in m_ids of the row being done or next
    quint64 m_current = 0; // the id of the row being done, 0 between rows
    int m_filePercent = 0;
    int m_lastOverall = -1;
    QElapsedTimer m_clock;
    qint64 m_endedAfterMs = -1; // the batch's length once it has ended
    // The subtitle files of the current row, and the keys of every one written in the batch.
    QStringList m_targets;
    QSet<QString> m_written;
};
