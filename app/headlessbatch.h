#pragma once

#include "batchoptions.h"
#include "batchrunner.h"
#include "commandline.h"
#include "queuemodel.h"
#include "settings.h"
#include "timestamps.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>

class QProcess;

// What the line of the file being done tells.
struct FileProgress
{
    int index = 1; // the file's place in the batch, from 1
    int count = 1; // files in the batch
    QString name;  // the file's name, without its folder
    int percent = 0;
    qint64 elapsedMs = 0;   // since the file started
    qint64 durationMs = -1; // the media's length; -1 when not known
};

// How many times real time the engine went: "2.3x", "0.85x".
QString speedText(qint64 mediaMs, qint64 elapsedMs);
// The terminal's line of a running file:
// "[2/8] talk show.mp4  [########------------]  42%  0:12 elapsed  about 0:17 left  2.3x".
// The time left needs some progress, the speed the media's length. With a width above 0
// the line stays shorter than the width, the name giving way first.
QString progressLine(const FileProgress& progress, int width = 0);
// "[2/8] talk show.mp4: " followed by the outcome.
QString fileLine(const FileProgress& progress, const QString& outcome);
// "done in 0:29 (2.1x)"; the speed only with the media's length.
QString doneText(const FileProgress& progress);
// "3 done, 1 failed, 2 skipped in 4:12", and how many were not reached if any.
QString summaryLine(const BatchSummary& summary);

// The batch without a window: the files of the command line, one after another. Progress
// goes to standard error, one line per written subtitle file to standard output.
class HeadlessBatch final : public QObject
{
    Q_OBJECT

public:
    // The files of the command line, run with the options given.
    HeadlessBatch(const CommandLine& commandLine, const BatchOptions& options,
                  QObject* parent = nullptr);
    ~HeadlessBatch() override;

    // The options as the batch will run them: those given on the command line, the rest from
    // the window's settings. A spoken language of the settings that the engine does not know
    // (engineLanguages, when it can say) leaves the language to the engine.
    static BatchOptions batchOptions(const CommandLine& commandLine, const Settings& defaults,
                                     const std::optional<QStringList>& engineLanguages = {});
    // The choices the command line left to the settings, as one line for the user; empty
    // when it named them all.
    static QString settingsNote(const CommandLine& commandLine, const BatchOptions& options);

    void setStreams(FILE* out, FILE* err, bool errIsTerminal);

    // Runs the files one after another; emits done with the exit code.
    void start();
    // Ends the running engine and the batch (Ctrl-C).
    void interrupt();

signals:
    void done(int exitCode);

private:
    void onRowStarted(int row);
    void beginFile();
    void onProgress(int percent);
    void endFile(const QString& outcome, const QString& detail = {});
    void onBatchFailed(int row, const QString& message);
    void finish(int exitCode);
    FileProgress currentFile() const;
    void showLine(const QString& line, bool final);
    void startProbe(const QString& media);
    void stopProbe();
    void print(FILE* stream, const QString& text);

    QueueModel m_queue;
    BatchRunner m_runner{&m_queue};
    BatchOptions m_options;
    QStringList m_emptyFolders;
    // A command line that cannot be carried out once its folders are read (a script for
    // several files); said at start, with the exit code of bad options.
    QString m_setupError;
    bool m_interrupted = false;
    bool m_finished = false; // a Ctrl-C from then on would only change the exit code
    FILE* m_out = stdout;
    FILE* m_err = stderr;
    bool m_terminal = false;
    bool m_canErase = true;  // the terminal understands "erase to the end of the line"
    int m_shownLength = 0;   // of the unfinished line on the terminal
    QTimer m_ticker;         // keeps the elapsed time going between progress reports
    int m_row = -1;          // the file being done
    quint64 m_fileCount = 0; // files begun, so that a late call knows its file
    int m_percent = 0;
    QElapsedTimer m_fileClock;
    qint64 m_durationMs = -1;
    QString m_probePath; // ffprobe, which tells the media's length; empty without it
    QProcess* m_probe = nullptr;
};
