#pragma once

#include "engine.h"
#include "progressparser.h"

#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>

class EngineOutput;
class WorkDir;

// Runs the speech engine on one media file in a fresh working folder, follows its progress
// and hands over its result file. Everything happens on QProcess signals: ProcessFile
// returns at once, and exactly one of finished, failed or stopped ends each run, always
// after ProcessFile has returned.
class TranscriptionJob final : public QObject
{
    Q_OBJECT

public:
    explicit TranscriptionJob(QObject* parent = nullptr);
    ~TranscriptionJob() override;

    // The engine program; defaults to the engine in the bin folder beside the executable.
    void setEnginePath(const QString& path) { m_enginePath = path; }
    QString enginePath() const { return m_enginePath; }

    // The script to align with the speech of the next runs instead of recognising it
    // (empty: recognise). Only the built-in engine can align.
    void setScript(const QString& path) { m_scriptPath = path; }
    QString script() const { return m_scriptPath; }
    // What the engine told of the script in the last run (nothing known when it told nothing).
    ScriptWordsFound scriptWords() const { return m_scriptWords; }
    // Starts the engine on FileName. An empty Language lets the engine find the spoken
    // language. Ignored while a run is going on.
    void ProcessFile(const QString& FileName, const QString& Language);

    // Ends the engine at once, removes its working folder and emits stopped().
    void stop();

    // Called from a slot of finished: leaves the working folder and the result in place,
    // for the user to inspect a result that could not be read.
    void keepResult();

    bool isRunning() const { return m_running; }

signals:
    void progress(int percent);
    // The engine's result file, with its words file beside it where the engine wrote one
    // (wordsFilePath). They exist while the slots connected here run; the working folder
    // goes once they have returned, unless one of them called keepResult().
    void finished(const QString& resultPath);
    void failed(const QString& message);
    void stopped();

private:
    void startEngine(quint64 run);
    void onReceived(const QByteArray& data);
    void onStandardError();
    void onOutputClosed();
    void onProcessError(QProcess::ProcessError error);
    void failLater(const QString& message);
    void fail(const QString& message);
    void finishRun();
    // Lets go of the engine; one still running is returned, and stays a child until it ends.
    QProcess* releaseProcess(bool kill);
    // Ends the run after a failure or a stop: the engine is killed, its folder removed.
    void endRun();
    QString standardErrorTail() const;

    QString m_enginePath;
    bool m_running = false;
    quint64 m_run = 0; // counts runs, so that a late call never acts on the next one
    QProcess* m_process = nullptr;
    EngineOutput* m_output = nullptr;
    std::unique_ptr<WorkDir> m_workDir;
    std::unique_ptr<WorkDir> m_finishedWorkDir; // while finished is being emitted
    QString m_resultPath;
    ProgressParser m_parser;
    int m_lastProgress = -1;
    QByteArray m_stderrTail;
    QString m_scriptPath;
    ScriptWordsFound m_scriptWords;
    // The output line being received, for the engine's line about the script; a line longer
    // than any such line is not kept.
    QByteArray m_line;
    static constexpr qsizetype MaxLine = 200;
};
