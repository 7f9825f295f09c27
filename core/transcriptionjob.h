#pragma once

#include "progressparser.h"

#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>

class QSocketNotifier;
class QTemporaryDir;

// Turns one media file into one subtitle file: runs the speech engine in a fresh working
// folder, follows its progress, reads its result and writes the subtitle file atomically.
// Everything happens on QProcess signals; ProcessFile returns at once, and exactly one of
// finished, failed or stopped ends each job.
class TranscriptionJob final : public QObject
{
    Q_OBJECT

public:
    explicit TranscriptionJob(QObject* parent = nullptr);
    ~TranscriptionJob() override;

    // The engine program; defaults to the engine in the bin folder beside the executable.
    void setEnginePath(const QString& path) { m_enginePath = path; }
    QString enginePath() const { return m_enginePath; }

    // Starts transcribing FileName. The subtitle file is named after it with FormatCode as
    // its extension, in outputDir when that is not empty, otherwise beside the media file.
    // An empty Language lets the engine find the spoken language. Ignored while running.
    void ProcessFile(const QString& FileName, const QString& FormatCode, const QString& Language,
                     const QString& outputDir = {});

    // Ends the engine at once, writes nothing and emits stopped().
    void stop();

    bool isRunning() const { return m_running; }

signals:
    void progress(int percent);
    void finished(const QString& outPath);
    void failed(const QString& message);
    void stopped();

private:
    void onStandardOutput();
    bool attachOutputPipe();
    void closeChildEndOfPipe();
    bool readStandardOutput(); // true once standard output has closed
    void closeOutputPipe();
    void onStandardError();
    void onOutputClosed();
    void onProcessError(QProcess::ProcessError error);
    void failLater(const QString& message);
    void fail(const QString& message);
    void finishRun();
    void releaseProcess(bool kill);
    QString standardErrorTail() const;

    QString m_enginePath;
    bool m_running = false;
    quint64 m_generation = 0;
    QProcess* m_process = nullptr;
    std::unique_ptr<QTemporaryDir> m_workDir;
    QString m_tsvPath;
    QString m_outPath;
    QString m_formatCode;
    ProgressParser m_parser;
    int m_lastProgress = -1;
    QByteArray m_stderrTail;
    int m_outputFd = -1;
    int m_childOutputFd = -1;
    QSocketNotifier* m_outputNotifier = nullptr;
};
