#include "headlessbatch.h"

#include "consoletext.h"
#include "formats.h"
#include "languages.h"

#include <QDir>
#include <QFileInfo>

HeadlessBatch::HeadlessBatch(const CommandLine& commandLine, const Settings& defaults,
                             QObject* parent)
    : QObject(parent), m_options(batchOptions(commandLine, defaults))
{
    for (const QString& file : commandLine.files)
        m_queue.addFile(file);

    connect(&m_runner, &BatchRunner::rowStarted, this, [this] { m_lastPercent = -1; });
    connect(&m_runner, &BatchRunner::fileProgress, this, &HeadlessBatch::showProgress);
    connect(&m_runner, &BatchRunner::rowCompleted, this, [this](int, const QStringList& outPaths) {
        if (m_terminal)
            print(m_err, QStringLiteral("\r\x1b[K"));
        for (const QString& path : outPaths)
            print(m_out, QDir::toNativeSeparators(path) + u'\n');
    });
    connect(&m_runner, &BatchRunner::finished, this, [this] { emit done(DoneExit); });
    connect(&m_runner, &BatchRunner::failed, this, [this](int row, const QString& message) {
        print(m_err, QStringLiteral("%1%2: %3\n")
                         .arg(m_terminal ? QStringLiteral("\r\x1b[K") : QString(),
                              QDir::toNativeSeparators(m_queue.path(row)), message));
        emit done(FailedExit);
    });
    connect(&m_runner, &BatchRunner::stopped, this, [this] {
        if (m_terminal)
            print(m_err, QStringLiteral("\n"));
        print(m_err, QStringLiteral("Interrupted.\n"));
        emit done(InterruptedExit);
    });
}

BatchOptions HeadlessBatch::batchOptions(const CommandLine& commandLine, const Settings& defaults)
{
    BatchOptions options;
    // The settings name list items; one that names none gives the list's first item.
    const SubtitleFormat* format = formatForLabel(defaults.outputFormat);
    options.formatCodes = {
        commandLine.formatCode.value_or(format ? format->code : subtitleFormats().first().code)};
    const OutputLanguage* language =
        languageForLabel(commandLine.languageLabel.value_or(defaults.outputLanguage));
    options.language = language ? language->engineName : QString();
    options.outputDir = commandLine.outputDir.value_or(defaults.outputDir);
    options.enginePath = commandLine.enginePath;
    return options;
}

void HeadlessBatch::setStreams(FILE* out, FILE* err, bool errIsTerminal)
{
    m_out = out;
    m_err = err;
    m_terminal = errIsTerminal;
}

void HeadlessBatch::start()
{
    m_runner.start(m_options);
}

void HeadlessBatch::interrupt()
{
    if (m_interrupted)
        return;
    m_interrupted = true;
    if (m_runner.isRunning())
        m_runner.stop();
    else
        emit done(InterruptedExit);
}

void HeadlessBatch::showProgress(int percent)
{
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    const int row = m_runner.currentRow();
    const QString line = QStringLiteral("[%1/%2] %3: %4%")
                             .arg(row + 1)
                             .arg(m_queue.rowCount())
                             .arg(QFileInfo(m_queue.path(row)).fileName())
                             .arg(percent);
    print(m_err, m_terminal ? QStringLiteral("\r\x1b[K") + line : line + u'\n');
}

void HeadlessBatch::print(FILE* stream, const QString& text)
{
    printText(stream, text);
}
