/*
 * Converts the subtitle files named on the command line one at a time, without a window. start
 * checks the output folder and then calls convertNext, which converts one file, prints its line
 * and any problems to the error stream and the written paths to the output stream, then schedules
 * itself again. m_taken is shared by every file, so no output lands on an input or on an earlier
 * output. finish lists the failures and the summary, then emits done with the exit code.
 */
#include "headlessconversion.h"

#include "consoletext.h"
#include "conversion.h"
#include "headlessbatch.h"
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

HeadlessConversion::HeadlessConversion(const CommandLine& commandLine, QObject* parent)
    : QObject(parent), m_commandLine(commandLine)
{
    // The cues are kept as they are, unless a layout is asked for.
    const ChoiceOverrides& chosen = commandLine.choices;
    // Layout is on when either line length or line count is given; the other keeps the rules'
    // default. Example: only a line count of 2 turns it on with 2 lines and the default length.
    m_rules.enabled = chosen.lineLength || chosen.lines;
    m_rules.lineLength = chosen.lineLength.value_or(m_rules.lineLength);
    m_rules.lines = chosen.lines.value_or(m_rules.lines);
    // No output lands on a file given to be converted, which may not have been read yet.
    for (const QString& file : std::as_const(m_commandLine.files))
        m_taken.insert(pathKey(QFileInfo(file).absoluteFilePath()));
    // Counted up front so that each file's line can show its place, as in "[2/5]".
    m_summary.total = int(m_commandLine.files.size());
}

void HeadlessConversion::setStreams(FILE* out, FILE* err)
{
    m_out = out;
    m_err = err;
}

void HeadlessConversion::start()
{
    m_clock.start();
    // A folder that cannot be made would fail every file the same way: the run fails once,
    // before any file is read.
    const QString outputDir = m_commandLine.choices.outputDir.value_or(QString());
    // An empty folder means beside each input, so nothing is made; a folder that already exists
    // skips mkpath.
    if (!outputDir.isEmpty() && !QFileInfo(outputDir).isDir() && !QDir().mkpath(outputDir)) {
        print(m_err, QStringLiteral("kestrava-subtitles: Cannot create the output folder %1\n")
                         .arg(QDir::toNativeSeparators(outputDir)));
        finish(FailedExit);
        return;
    }
    convertNext();
}

void HeadlessConversion::interrupt()
{
    m_interrupted = true;
}

void HeadlessConversion::convertNext()
{
    // interrupt only sets the flag, so the file being converted always finishes before the run
    // ends here.
    if (m_interrupted) {
        finish(InterruptedExit);
        return;
    }
    if (m_next >= m_commandLine.files.size()) {
        // Any failure makes the exit code a failure, even when keep-going let the rest run.
        finish(m_summary.failed > 0 ? FailedExit : DoneExit);
        return;
    }
    const QString path = m_commandLine.files.at(m_next++);
    FileProgress file;
    // m_next has already been advanced, so the index counts from 1: the first file has m_next 1.
    file.index = int(m_next);
    file.count = m_summary.total;
    file.name = QFileInfo(path).fileName();
    QElapsedTimer fileClock;
    fileClock.start();
    const Conversion result =
        convertSubtitleFile(path, m_commandLine.choices.formatCodes.value_or(QStringList{}),
                            m_commandLine.choices.outputDir.value_or(QString()), m_rules,
                            m_commandLine.choices.skipExisting.value_or(false), m_taken);
    // durationMs stays -1, so doneText gives the time without a speed.
    file.elapsedMs = fileClock.elapsed();
    switch (result.outcome) {
    case Conversion::Outcome::Written:
        ++m_summary.done;
        print(m_err, fileLine(file, doneText(file)) + u'\n');
        break;
    case Conversion::Outcome::Skipped:
        ++m_summary.skipped;
        print(m_err, fileLine(file, QStringLiteral("skipped, subtitles exist")) + u'\n');
        break;
    case Conversion::Outcome::Failed: {
        ++m_summary.failed;
        const QStringList lines = messageLines(result.error);
        // The error's first line goes on the file's line and the rest follow indented.
        print(m_err, fileLine(file, QStringLiteral("failed: ") + lines.value(0)) + u'\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            print(m_err, QStringLiteral("    ") + lines.at(i) + u'\n');
        m_failed << QDir::toNativeSeparators(path) + QStringLiteral(": ") + lines.value(0);
        break;
    }
    }
    // What the reader passed over or repaired, under the file's line.
    for (const QString& problem : result.problems)
        print(m_err, QStringLiteral("    ") + printable(problem) + u'\n');
    if (result.outcome == Conversion::Outcome::Written)
        for (const QString& written : result.written)
            print(m_out, QDir::toNativeSeparators(written) + u'\n');
    // Without keep-going, the first failure ends the run and the later files are not converted.
    if (result.outcome == Conversion::Outcome::Failed &&
        !m_commandLine.choices.keepGoing.value_or(false)) {
        finish(FailedExit);
        return;
    }
    // From the event loop, so that a Ctrl-C is heard between files.
    QTimer::singleShot(0, this, &HeadlessConversion::convertNext);
}

void HeadlessConversion::finish(int exitCode)
{
    for (const QString& failed : std::as_const(m_failed))
        print(m_err, QStringLiteral("failed: ") + failed + u'\n');
    // Measured from start, so it covers the whole run, including any failed folder check.
    m_summary.elapsedMs = m_clock.elapsed();
    print(m_err, summaryLine(m_summary) + u'\n');
    emit done(exitCode);
}

void HeadlessConversion::print(FILE* stream, const QString& text)
{
    printText(stream, text);
}
