/*
 * Runs a transcription batch without a window and reports its progress on standard error.
 * HeadlessBatch expands the command line's paths into a QueueModel, attaches the scripts, and
 * hands the options to a BatchRunner, whose signals it turns into lines. On a terminal, one
 * progress line per file is rewritten in place every second and on each change of percent, then
 * replaced by a final outcome line; on a pipe or a file, only the final lines appear. While a file
 * runs, an ffprobe child, when one is found on the path, is asked for the media's duration so that
 * progress can show speed. finish prints the failed files and a summary, then emits done with an
 * exit code.
 */
#include "headlessbatch.h"

#include "choices.h"
#include "consoletext.h"
#include "enginelanguages.h"
#include "formats.h"
#include "languages.h"
#include "mediafiles.h"
#include "timestamps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Defined here for Windows headers that lack it, so canErase can ask for escape sequences.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// Width of the progress bar between its brackets; progressLine shortens it to no less than
// ShortestBar.
constexpr int BarWidth = 20;
constexpr int ShortestBar = 10;
// The name keeps at least this many characters, even when the line must then lose its end.
constexpr qsizetype ShortestName = 12;
// Carriage return, then the ANSI erase-to-end-of-line sequence: the next text overwrites the
// current line from its start.
const QString Erase = QStringLiteral("\r\x1b[K");

// Drops a lone half of a character of two UTF-16 units left at the end by a cut.
void chopBrokenPair(QString& text)
{
    // Cutting a name with left() can end between the two UTF-16 halves of one character; printing
    // that lone high half would show garbage.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
}

// The name in room characters, its middle given up first so that the extension stays.
QString elided(const QString& name, qsizetype room)
{
    // The room after the three dots is split with the head taking the smaller half: a 30-character
    // name in room 16 keeps 6 characters of head and 7 of tail, 6 + 3 + 7 = 16. Dropping a broken
    // surrogate pair can make the result one character shorter.
    const QString dots = QStringLiteral("...");
    if (name.size() <= room)
        return name;
    QString head = name.left((room - dots.size()) / 2);
    chopBrokenPair(head);
    QString tail = name.right(room - dots.size() - (room - dots.size()) / 2);
    if (!tail.isEmpty() && tail.front().isLowSurrogate())
        tail.remove(0, 1);
    return head + dots + tail;
}

// On Windows this is the width of the visible window, not of the buffer. A pipe or file, where
// neither call succeeds, or a width of 0, falls back to 80.
int terminalWidth(FILE* stream)
{
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO info;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(handle, &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

// Whether the terminal takes "\x1b[K"; a Windows console does once asked to.
bool canErase(FILE* stream)
{
#ifdef Q_OS_WIN
    // Turns escape-sequence processing on when it is off. A console that refuses returns false,
    // and showLine then pads with spaces instead.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) &&
           ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
            SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
#else
    Q_UNUSED(stream);
    return true;
#endif
}

} // namespace

// Media time per wall time: 60000 ms of media in 30000 ms gives "2.0x", and 30000 ms in 60000 ms
// gives "0.50x". Elapsed time is taken as at least 1 ms, to avoid dividing by zero.
QString speedText(qint64 mediaMs, qint64 elapsedMs)
{
    const double speed = double(mediaMs) / double(qMax<qint64>(elapsedMs, 1));
    // Below real time, one decimal would say 0.0x for a slow engine.
    return QString::number(speed, 'f', speed < 1 ? 2 : 1) + u'x';
}

QString progressLine(const FileProgress& progress, int width)
{
    // The percent is clamped, so a runner reporting outside 0..100 cannot overfill the bar.
    const int percent = qBound(0, progress.percent, 100);
    const auto tailWithBar = [&](int bar) {
        // At 45% with a 20-character bar, 9 '#' and 11 '-' are drawn. The percent is right-aligned
        // in three columns, so the line does not shift as it grows.
        const int filled = percent * bar / 100;
        QString tail = QStringLiteral("  [%1%2] %3%  %4 elapsed")
                           .arg(QString(filled, u'#'), QString(bar - filled, u'-'))
                           .arg(percent, 3)
                           .arg(clockText(progress.elapsedMs));
        // Guesses from less than a second of work would jump about.
        const bool measured = percent > 0 && progress.elapsedMs >= 1000;
        // The time left is shown whenever timeLeftMs gives a value of zero or more; the one-second
        // rule below governs only the speed.
        if (const qint64 left = timeLeftMs(progress.elapsedMs, percent / 100.0); left >= 0)
            tail += QStringLiteral("  about %1 left").arg(clockText(left));
        // Speed counts only the media covered so far: 600000 ms of media at 25% gives 150000 ms,
        // set against the time elapsed.
        if (measured && progress.durationMs > 0)
            tail += QStringLiteral("  ") +
                    speedText(progress.durationMs * percent / 100, progress.elapsedMs);
        return tail;
    };
    const QString head = QStringLiteral("[%1/%2] ").arg(progress.index).arg(progress.count);
    const QString name = printable(progress.name);
    QString tail = tailWithBar(BarWidth);
    // A width of 0 or less means no limit, and the line is returned whole.
    if (width <= 0)
        return head + name + tail;
    // A line as wide as the terminal would wrap, and "\r" would then rewrite only its end.
    // Too long, the bar shortens first, then the name, then the line loses its end.
    const qsizetype room = width - 1 - head.size() - tail.size();
    if (room < name.size()) {
        // The bar loses as many characters as the name overflows, within 10 to 20. An overflow of
        // 4 gives a bar of 16; an overflow of 15 gives 10.
        tail = tailWithBar(int(
            qBound(qsizetype(ShortestBar), BarWidth - (name.size() - room), qsizetype(BarWidth))));
    }
    QString line =
        head + elided(name, qMax(width - 1 - head.size() - tail.size(), ShortestName)) + tail;
    // On a terminal too narrow even for that, the line is cut to width - 1, and any half character
    // left by the cut is dropped.
    if (line.size() >= width) {
        line.truncate(qMax(width - 1, 0));
        chopBrokenPair(line);
    }
    return line;
}

// Starts with the same "[i/n] " as progressLine, so this final line replaces the progress line of
// the same file.
QString fileLine(const FileProgress& progress, const QString& outcome)
{
    return QStringLiteral("[%1/%2] ").arg(progress.index).arg(progress.count) +
           printable(progress.name) + QStringLiteral(": ") + outcome;
}

// Speed is added only when both the duration and the elapsed time are known and positive.
QString doneText(const FileProgress& progress)
{
    QString text = QStringLiteral("done in ") + clockText(progress.elapsedMs);
    if (progress.durationMs > 0 && progress.elapsedMs > 0)
        text += QStringLiteral(" (%1)").arg(speedText(progress.durationMs, progress.elapsedMs));
    return text;
}

// Files neither done, failed nor skipped were never reached. With 10 in total, 3 done and 1
// failed, a batch ended by the failure reports "6 not processed".
QString summaryLine(const BatchSummary& summary)
{
    QString text = QStringLiteral("%1 done, %2 failed, %3 skipped")
                       .arg(summary.done)
                       .arg(summary.failed)
                       .arg(summary.skipped);
    const int notReached = summary.total - summary.done - summary.failed - summary.skipped;
    if (notReached > 0)
        text += QStringLiteral(", %1 not processed").arg(notReached);
    return text + QStringLiteral(" in ") + clockText(summary.elapsedMs);
}

// How many of the files done were aligned with their scripts, for the summary.
QString alignedNote(const QueueModel& queue)
{
    int aligned = 0;
    for (int row = 0; row < queue.rowCount(); ++row)
        aligned += !queue.script(row).isEmpty() && queue.state(row) == QueueModel::State::Completed;
    return aligned > 0 ? QStringLiteral(" (%1 aligned with their scripts)").arg(aligned)
                       : QString();
}

HeadlessBatch::HeadlessBatch(const CommandLine& commandLine, const BatchOptions& options,
                             QObject* parent)
    : QObject(parent), m_options(options),
      m_probePath(QStandardPaths::findExecutable(QStringLiteral("ffprobe")))
{
    // Each path is expanded on its own, so a folder that yields nothing can be named in a warning;
    // the files are queued in the order given.
    for (const QString& path : commandLine.files) {
        // Only a folder without media files gives nothing; a missing path stays, to fail.
        const QStringList files = expandMediaPaths({path});
        if (files.isEmpty())
            m_emptyFolders << path;
        m_queue.addFiles(files);
    }
    // The scripts the files are aligned with: the one given, for the one media file; or each
    // file's own in the scripts' folder, where there is one.
    if (!commandLine.script.isEmpty()) {
        // Checked again after expansion, because parseCommandLine counted a folder as a single
        // file.
        if (m_queue.rowCount() == 1)
            m_queue.setScript(0, QFileInfo(commandLine.script).absoluteFilePath());
        else
            m_setupError = QStringLiteral("--script goes with exactly one media file, and %1 "
                                          "were given; --script-dir takes a folder of scripts "
                                          "for many")
                               .arg(m_queue.rowCount());
    }
    // A missing folder sets the error, but the loop still runs and finds no scripts.
    // completeBaseName drops only the last extension: "talk.final.mp4" looks for "talk.final.txt".
    if (!commandLine.scriptDir.isEmpty()) {
        const QDir scripts(commandLine.scriptDir);
        if (!scripts.exists())
            m_setupError = QStringLiteral("the scripts' folder does not exist: %1")
                               .arg(QDir::toNativeSeparators(commandLine.scriptDir));
        for (int row = 0; row < m_queue.rowCount(); ++row) {
            const QString script = scripts.absoluteFilePath(
                QFileInfo(m_queue.path(row)).completeBaseName() + QStringLiteral(".txt"));
            if (QFileInfo(script).isFile())
                m_queue.setScript(row, script);
        }
    }

    // A one-second tick keeps the elapsed time moving on a terminal even while the percent stands
    // still.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this,
            [this] { showLine(progressLine(currentFile(), terminalWidth(m_err)), false); });
    connect(&m_runner, &BatchRunner::rowStarted, this, &HeadlessBatch::onRowStarted);
    connect(&m_runner, &BatchRunner::fileProgress, this, &HeadlessBatch::onProgress);
    // The outcome line goes to standard error before the paths go to standard output, so on a
    // shared terminal each file's paths follow its line.
    connect(&m_runner, &BatchRunner::rowCompleted, this,
            [this](int row, const QStringList& outPaths) {
                // An aligned file says how much of its script was heard.
                const QString detail = m_queue.detail(row);
                endFile(doneText(currentFile()) +
                        (detail.isEmpty() ? QString() : QStringLiteral(", ") + detail));
                for (const QString& path : outPaths)
                    print(m_out, QDir::toNativeSeparators(path) + u'\n');
            });
    connect(&m_runner, &BatchRunner::rowSkipped, this,
            [this] { endFile(QStringLiteral("skipped, subtitles exist")); });
    connect(&m_runner, &BatchRunner::rowFailed, this,
            [this](int, const QString& message) { endFile(QStringLiteral("failed"), message); });
    connect(&m_runner, &BatchRunner::failed, this, &HeadlessBatch::onBatchFailed);
    connect(&m_runner, &BatchRunner::finished, this, [this](const BatchSummary& summary) {
        finish(summary.failed > 0 ? FailedExit : DoneExit);
    });
    // A row still set means a file was underway and gets its own "interrupted" line before the
    // summary.
    connect(&m_runner, &BatchRunner::stopped, this, [this] {
        if (m_row >= 0)
            endFile(QStringLiteral("interrupted"));
        finish(InterruptedExit);
    });
}

// stopProbe kills a running probe but leaves it as a child until it finishes. This loop kills and
// waits up to one second for it and for any other probe still alive.
HeadlessBatch::~HeadlessBatch()
{
    stopProbe();
    // Waited for here, or Qt would warn about each on standard error.
    for (QProcess* probe : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        probe->kill();
        probe->waitForFinished(1000);
    }
}

// The window's keep-going and skip-existing settings are cleared here; only the command line's own
// flags, carried in commandLine.choices, turn them back on.
BatchOptions HeadlessBatch::batchOptions(const CommandLine& commandLine, const Settings& defaults,
                                         const std::optional<QStringList>& engineLanguages)
{
    // Not the window's: a script gets the documented behaviour unless it asks otherwise.
    Settings settings = defaults;
    settings.keepGoing = false;
    settings.skipExisting = false;
    return resolveBatchOptions(settings, commandLine.choices, engineLanguages);
}

// Reports only the format, the language and the output folder, and only those the command line did
// not give. An empty language is shown as "original". The result is empty when all three were
// given.
QString HeadlessBatch::settingsNote(const CommandLine& commandLine, const BatchOptions& options)
{
    QStringList parts;
    const ChoiceOverrides& chosen = commandLine.choices;
    if (!chosen.formatCodes)
        parts << QStringLiteral("format %1").arg(options.formatCodes.join(QStringLiteral(", ")));
    if (!chosen.languageLabel)
        parts << QStringLiteral("language %1")
                     .arg(options.language.isEmpty() ? QStringLiteral("original")
                                                     : options.language);
    if (!chosen.outputDir)
        parts << (options.outputDir.isEmpty()
                      ? QStringLiteral("subtitles beside each media file")
                      : QStringLiteral("output folder %1")
                            .arg(QDir::toNativeSeparators(options.outputDir)));
    if (parts.isEmpty())
        return {};
    return QStringLiteral("kestrava-subtitles: from the window's settings: %1")
        .arg(parts.join(QStringLiteral("; ")));
}

// Off a terminal, m_canErase is simply true, because showLine erases nothing there.
void HeadlessBatch::setStreams(FILE* out, FILE* err, bool errIsTerminal)
{
    m_out = out;
    m_err = err;
    m_terminal = errIsTerminal;
    m_canErase = !errIsTerminal || canErase(err);
}

// A setup error ends the run with BadOptionsExit before any file is tried. A folder without media
// files is only warned about.
void HeadlessBatch::start()
{
    if (!m_setupError.isEmpty()) {
        print(m_err, QStringLiteral("kestrava-subtitles: %1 (see --help)\n").arg(m_setupError));
        finish(BadOptionsExit);
        return;
    }
    for (const QString& folder : std::as_const(m_emptyFolders))
        print(m_err, QStringLiteral("kestrava-subtitles: no media files in %1\n")
                         .arg(QDir::toNativeSeparators(folder)));
    // Nothing to do is no failure.
    if (!m_runner.start(m_options))
        finish(DoneExit);
}

// A second interrupt, or one after finish, is ignored. While running, stop() leads to the stopped
// signal, and from there to finish with its summary; otherwise done is emitted directly, without a
// summary.
void HeadlessBatch::interrupt()
{
    if (m_interrupted || m_finished)
        return;
    m_interrupted = true;
    if (m_runner.isRunning())
        m_runner.stop();
    else
        emit done(InterruptedExit);
}

// The per-file state is reset at once. beginFile is queued, and the counter makes a queued call
// from an earlier row do nothing once a later row has started.
void HeadlessBatch::onRowStarted(int row)
{
    m_row = row;
    m_percent = 0;
    m_durationMs = -1;
    m_fileClock.start();
    // A file skipped, or failed before its engine, has ended before this runs.
    QMetaObject::invokeMethod(
        this,
        [this, file = ++m_fileCount] {
            // m_row is -1 when endFile has already run for this row, so a skipped file gets no
            // probe and no progress line.
            if (file == m_fileCount && m_row >= 0)
                beginFile();
        },
        Qt::QueuedConnection);
}

// The probe runs even off a terminal, because doneText uses the duration. Off a terminal no
// progress line is shown and the ticker stays off.
void HeadlessBatch::beginFile()
{
    startProbe(m_queue.path(m_row));
    if (!m_terminal)
        return;
    showLine(progressLine(currentFile(), terminalWidth(m_err)), false);
    m_ticker.start();
}

// Progress between files, and repeats of the same percent, are ignored. The percent is still
// stored off a terminal, though only terminals show it.
void HeadlessBatch::onProgress(int percent)
{
    if (m_row < 0 || percent == m_percent)
        return;
    m_percent = percent;
    if (m_terminal)
        showLine(progressLine(currentFile(), terminalWidth(m_err)), false);
}

// The ticker and the probe stop first, so no progress line is printed after the final one. The
// first line of the detail joins the outcome; the rest follows indented by four spaces.
void HeadlessBatch::endFile(const QString& outcome, const QString& detail)
{
    m_ticker.stop();
    stopProbe();
    const QStringList lines = messageLines(detail);
    showLine(fileLine(currentFile(),
                      lines.isEmpty() ? outcome : outcome + QStringLiteral(": ") + lines.first()),
             true);
    // The rest of a message is often the engine's own account of what went wrong.
    for (qsizetype i = 1; i < lines.size(); ++i)
        print(m_err, QStringLiteral("    ") + lines.at(i) + u'\n');
    // -1 marks that no file is underway, which onProgress, the queued beginFile and the stopped
    // handler all test.
    m_row = -1;
}

// A negative row means the batch failed before its first file, so there is no file line to end;
// each message line is printed with the program's name.
void HeadlessBatch::onBatchFailed(int row, const QString& message)
{
    if (row >= 0) {
        endFile(QStringLiteral("failed"), message);
    } else {
        // Before the first file: nothing was tried.
        for (const QString& line : messageLines(message))
            print(m_err, QStringLiteral("kestrava-subtitles: ") + line + u'\n');
    }
    finish(FailedExit);
}

// The failed files are listed again, each with the first line of its detail, just before the
// summary line.
void HeadlessBatch::finish(int exitCode)
{
    m_ticker.stop();
    stopProbe();
    // The files to look at again, together where a long log ends.
    for (int row : m_runner.failedRows()) {
        const QStringList reason = messageLines(m_queue.detail(row));
        print(m_err,
              QStringLiteral("failed: %1%2\n")
                  .arg(printable(QDir::toNativeSeparators(m_queue.path(row))),
                       reason.isEmpty() ? QString() : QStringLiteral(": ") + reason.first()));
    }
    print(m_err, summaryLine(m_runner.summary()) + alignedNote(m_queue) + u'\n');
    m_finished = true;
    emit done(exitCode);
}

// The index is 1-based for display. A path without a file name, such as one ending in a separator,
// is shown whole.
FileProgress HeadlessBatch::currentFile() const
{
    FileProgress progress;
    progress.index = m_row + 1;
    progress.count = m_queue.rowCount();
    const QString path = m_queue.path(m_row);
    progress.name = QFileInfo(path).fileName();
    if (progress.name.isEmpty())
        progress.name = QDir::toNativeSeparators(path);
    progress.percent = m_percent;
    // Before the first file starts, the clock is invalid and the elapsed time reads as 0.
    progress.elapsedMs = m_fileClock.isValid() ? m_fileClock.elapsed() : 0;
    progress.durationMs = m_durationMs;
    return progress;
}

// With erasing, the text is "\r\x1b[K" plus the line. Without it, spaces cover the rest of a
// longer earlier line: after 50 characters, a 42-character line gets 8 spaces. A final line ends
// with a newline, so the next line starts with nothing shown.
void HeadlessBatch::showLine(const QString& line, bool final)
{
    QString text = line;
    if (m_terminal) {
        if (m_canErase)
            text.prepend(Erase);
        else
            text = QStringLiteral("\r") + text +
                   QString(qMax(0, m_shownLength - int(line.size())), u' ');
        m_shownLength = final ? 0 : int(line.size());
    }
    if (final)
        text += u'\n';
    print(m_err, text);
}

// Standard input is the null device, so the probe cannot read from the terminal; its standard
// error is discarded. m_probe holds only the current file's probe.
void HeadlessBatch::startProbe(const QString& media)
{
    if (m_probePath.isEmpty())
        return;
    auto* probe = new QProcess(this);
    m_probe = probe;
    probe->setStandardInputFile(QProcess::nullDevice());
    probe->setStandardErrorFile(QProcess::nullDevice());
    // Standard output should hold the duration in seconds: "12.5" gives 12500 ms. The value is
    // taken only from a normal exit with code 0, and only when it is positive and finite.
    connect(probe, &QProcess::finished, this,
            [this, probe](int exitCode, QProcess::ExitStatus status) {
                bool ok = false;
                const double seconds =
                    QString::fromUtf8(probe->readAllStandardOutput()).trimmed().toDouble(&ok);
                if (ok && status == QProcess::NormalExit && exitCode == 0 && seconds > 0 &&
                    std::isfinite(seconds))
                    m_durationMs = qRound64(seconds * 1000);
                stopProbe();
            });
    // Only a failure to start is handled here; a probe that crashes still reaches finished, where
    // its status is checked.
    connect(probe, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            stopProbe();
    });
    // An absolute path, so that a name starting with '-' is never taken for an option.
    probe->start(m_probePath,
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                  QStringLiteral("format=duration"), QStringLiteral("-of"),
                  QStringLiteral("default=noprint_wrappers=1:nokey=1"),
                  QDir::toNativeSeparators(QFileInfo(media).absoluteFilePath())});
}

// The exchange makes a second call for the same probe do nothing. Disconnecting keeps a late
// finished signal from setting m_durationMs while the next file runs. A killed probe deletes
// itself once it has finished.
void HeadlessBatch::stopProbe()
{
    QProcess* const probe = std::exchange(m_probe, nullptr);
    if (!probe)
        return;
    probe->disconnect(this);
    if (probe->state() == QProcess::NotRunning) {
        probe->deleteLater();
        return;
    }
    connect(probe, &QProcess::finished, probe, &QObject::deleteLater);
    probe->kill();
}

// Every line, progress and paths alike, goes through printText, so file names print correctly on a
// Windows console as well as on pipes.
void HeadlessBatch::print(FILE* stream, const QString& text)
{
    printText(stream, text);
}
