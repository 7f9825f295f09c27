#pragma once

#include "batchoptions.h"
#include "batchrunner.h"
#include "commandline.h"
#include "queuemodel.h"
#include "settings.h"

#include <QObject>

#include <cstdio>

// The batch without a window: the files of the command line, one after another. Progress
// goes to standard error, one line per written subtitle file to standard output.
class HeadlessBatch final : public QObject
{
    Q_OBJECT

public:
    // The options given on the command line, the rest from the window's settings.
    HeadlessBatch(const CommandLine& commandLine, const Settings& defaults,
                  QObject* parent = nullptr);

    // The options as the batch will run them.
    static BatchOptions batchOptions(const CommandLine& commandLine, const Settings& defaults);

    void setStreams(FILE* out, FILE* err, bool errIsTerminal);

    // Runs the files one after another; emits done with the exit code.
    void start();
    // Ends the running engine and the batch (Ctrl-C).
    void interrupt();

signals:
    void done(int exitCode);

private:
    void showProgress(int percent);
    void print(FILE* stream, const QString& text);

    QueueModel m_queue;
    BatchRunner m_runner{&m_queue};
    BatchOptions m_options;
    bool m_interrupted = false;
    FILE* m_out = stdout;
    FILE* m_err = stderr;
    bool m_terminal = false;
    int m_lastPercent = -1;
};
