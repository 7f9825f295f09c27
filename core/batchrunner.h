#pragma once

#include "transcriptionjob.h"

#include <QObject>

#include <functional>

class QueueModel;

// Runs the transcription job over the queue, one row after another, from the first row
// down. The format, the language and the number of rows are taken once at the start, so
// rows added meanwhile wait for the next batch. A failure or a stop ends the batch at the
// current row and leaves that row unmarked.
class BatchRunner final : public QObject
{
    Q_OBJECT

public:
    explicit BatchRunner(QueueModel* queue, QObject* parent = nullptr);

    TranscriptionJob& job() { return m_job; }

    // Translates the status text of finished rows; returns its argument until set.
    void setTranslator(std::function<QString(const QString&)> translate);

    // The format code of a format item ("SRT - SubRip" gives "SRT").
    static QString formatCodeOf(const QString& formatItem);
    // The engine's language for a language item: empty for "*original*".
    static QString languageOf(const QString& languageItem);

    // Starts the batch and returns at once. Nothing starts when the queue is empty or a
    // batch is already running; then it returns false.
    bool start(const QString& formatItem, const QString& languageItem,
               const QString& outputDir = {});

    // Ends the running engine at once and the batch with it.
    void stop();

    bool isRunning() const { return m_running; }
    int currentRow() const { return m_running ? m_row : -1; }

signals:
    void runningChanged(bool running);
    void rowStarted(int row);
    void fileProgress(int percent);
    void overallProgress(int percent);
    void rowCompleted(int row, const QString& outPath);
    void finished();
    void failed(int row, const QString& message);
    void stopped();

private:
    void runRow();
    void onFileFinished(const QString& outPath);
    void end();

    QueueModel* m_queue;
    TranscriptionJob m_job;
    std::function<QString(const QString&)> m_translate;
    bool m_running = false;
    int m_row = 0;
    int m_rowsToRun = 0;
    QString m_formatCode;
    QString m_language;
    QString m_outputDir;
};
