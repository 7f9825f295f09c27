#pragma once

#include "batchrunner.h"
#include "queuemodel.h"
#include "settings.h"

#include <QObject>
#include <QStringList>

#include <cstdio>

// The batch without a window, for the command line:
//   --batch [--format CODE] [--language NAME|original] [--output-dir DIR] [--engine PATH] FILE...
// Progress goes to standard error, one line per written subtitle file to standard output.
class HeadlessBatch final : public QObject
{
    Q_OBJECT

public:
    enum ExitCode
    {
        Done = 0,
        Failed = 1,
        BadOptions = 2,
        Interrupted = 130,
    };

    explicit HeadlessBatch(QObject* parent = nullptr);

    // Reads the arguments that follow --batch, with defaults from the settings. Returns
    // false with a message for the user when they are not usable. --help sets helpWanted().
    bool parse(const QStringList& args, const Settings& defaults, QString* error);
    bool helpWanted() const { return m_help; }
    static QString usage();

    void setStreams(FILE* out, FILE* err, bool errIsTerminal);

    // Runs the files one after another; emits done with the exit code.
    void start();
    // Ends the running engine and the batch (Ctrl-C).
    void interrupt();

    QString formatCode() const { return m_formatCode; }
    QString language() const { return BatchRunner::languageOf(m_languageItem); }

signals:
    void done(int exitCode);

private:
    void showProgress(int percent);
    void print(FILE* stream, const QString& text);

    QueueModel m_queue;
    BatchRunner m_runner{&m_queue};
    QString m_formatCode;
    QString m_languageItem; // as the window's language list holds it
    QString m_outputDir;
    bool m_help = false;
    bool m_interrupted = false;
    FILE* m_out = stdout;
    FILE* m_err = stderr;
    bool m_terminal = false;
    int m_lastPercent = -1;
};
