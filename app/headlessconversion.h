#pragma once

#include "batchrunner.h"
#include "commandline.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <cstdio>

// Subtitle files read and written again in other formats, without a window: one line per
// file and a summary to standard error, the path of each file written to standard output,
// as the headless batch does it.
class HeadlessConversion final : public QObject
{
    Q_OBJECT

public:
    explicit HeadlessConversion(const CommandLine& commandLine, QObject* parent = nullptr);

    void setStreams(FILE* out, FILE* err);
    // Converts the files one after another; emits done with the exit code.
    void start();
    // Ends after the file being converted (Ctrl-C).
    void interrupt();

signals:
    void done(int exitCode);

private:
    void convertNext();
    void finish(int exitCode);
    void print(FILE* stream, const QString& text);

    CommandLine m_commandLine;
    ShapingRules m_rules;
    QSet<QString> m_taken; // the inputs and the files written, by pathKey
    QStringList m_failed;  // "name: reason" of each file that failed
    BatchSummary m_summary;
    QElapsedTimer m_clock;
    qsizetype m_next = 0;
    bool m_interrupted = false;
    FILE* m_out = stdout;
    FILE* m_err = stderr;
};
