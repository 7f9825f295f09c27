#include "transcriptionjob.h"

#include "engine.h"
#include "linelist.h"
#include "tsvreader.h"
#include "writers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// How much of the engine's standard error is kept for error messages.
constexpr qsizetype StderrKeep = 8 * 1024;
constexpr int StderrLines = 15;
// How long an engine that closed its output without a result may take to exit.
constexpr int ExitGraceMs = 2000;

} // namespace

TranscriptionJob::TranscriptionJob(QObject* parent)
    : QObject(parent), m_enginePath(defaultEnginePath())
{}

TranscriptionJob::~TranscriptionJob()
{
    if (m_process)
        releaseProcess(true);
    // Engines still alive (stopped, or lingering after their output closed) are children of
    // this object; end them so that none outlives the program.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->kill();
        process->waitForFinished(2000);
    }
}

void TranscriptionJob::ProcessFile(const QString& FileName, const QString& FormatCode,
                                   const QString& Language, const QString& outputDir)
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    m_parser.reset();
    m_lastProgress = -1;
    m_stderrTail.clear();
    m_formatCode = FormatCode;

    // The engine gets the absolute path, so a name beginning with '-' is never an option.
    const QFileInfo media(FileName);
    const QString mediaPath = media.absoluteFilePath();
    const QString name = fileNamePart(QDir::fromNativeSeparators(mediaPath));
    const QString outDir = outputDir.isEmpty() ? media.absolutePath() : outputDir;
    if (!outputDir.isEmpty() && !QFileInfo(outputDir).isDir()) {
        failLater(
            tr("The output folder does not exist: %1").arg(QDir::toNativeSeparators(outputDir)));
        return;
    }
    m_outPath = QDir(outDir).filePath(replaceExtension(name, FormatCode));

    const QFileInfo engine(m_enginePath);
    if (!engine.isFile() || !engine.isExecutable()) {
        failLater(tr("The speech engine is missing or cannot be run: %1")
                      .arg(QDir::toNativeSeparators(m_enginePath)));
        return;
    }

    m_workDir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrava-XXXXXX"));
    if (!m_workDir->isValid()) {
        const QString why = m_workDir->errorString();
        m_workDir.reset();
        failLater(tr("Cannot create a working folder in %1: %2")
                      .arg(QDir::toNativeSeparators(QDir::tempPath()), why));
        return;
    }
    m_tsvPath = QDir(m_workDir->path()).filePath(replaceExtension(name, QStringLiteral("tsv")));
    const QString workDirArg = QDir::toNativeSeparators(m_workDir->path()) + QDir::separator();

    m_process = new QProcess(this);
    m_process->setProgram(m_enginePath);
    m_process->setArguments(
        engineArguments(QDir::toNativeSeparators(mediaPath), Language, workDirArg));
    connect(m_process, &QProcess::readyReadStandardError, this, &TranscriptionJob::onStandardError);
    // The result is complete once standard output closes, which may come well before the
    // engine exits; an engine that ends without closing it first is caught by finished.
    connect(m_process, &QProcess::finished, this, &TranscriptionJob::onOutputClosed);
    connect(m_process, &QProcess::errorOccurred, this, &TranscriptionJob::onProcessError);
    if (!attachOutputPipe()) {
        releaseProcess(false);
        failLater(tr("Cannot create a pipe for the speech engine's output."));
        return;
    }

    emit progress(0);
    m_process->start(QIODevice::ReadWrite);
    closeChildEndOfPipe();
    // The engine never reads its input; closing it spares one that tries from waiting.
    m_process->closeWriteChannel();
}

#ifdef Q_OS_UNIX
// QProcess reports the end of standard output only when the process exits, so the job
// gives the engine a pipe of its own as standard output and watches it for the end.
bool TranscriptionJob::attachOutputPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    m_outputFd = fds[0];
    m_childOutputFd = fds[1];
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setChildProcessModifier([fd = fds[1]] { ::dup2(fd, STDOUT_FILENO); });
    m_outputNotifier = new QSocketNotifier(m_outputFd, QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this,
            &TranscriptionJob::onStandardOutput);
    return true;
}

void TranscriptionJob::closeChildEndOfPipe()
{
    if (m_childOutputFd >= 0)
        ::close(m_childOutputFd);
    m_childOutputFd = -1;
}

bool TranscriptionJob::readStandardOutput()
{
    char buffer[64 * 1024];
    while (m_outputFd >= 0) {
        const ssize_t n = ::read(m_outputFd, buffer, sizeof buffer);
        if (n > 0) {
            m_parser.feed(QByteArrayView(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        closeOutputPipe();
        return true;
    }
    return true;
}

void TranscriptionJob::closeOutputPipe()
{
    delete std::exchange(m_outputNotifier, nullptr);
    if (m_outputFd >= 0)
        ::close(m_outputFd);
    m_outputFd = -1;
    closeChildEndOfPipe();
}
#else
bool TranscriptionJob::attachOutputPipe()
{
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            &TranscriptionJob::onStandardOutput);
    return true;
}

void TranscriptionJob::closeChildEndOfPipe() {}

bool TranscriptionJob::readStandardOutput()
{
    if (m_process)
        m_parser.feed(m_process->readAllStandardOutput());
    return false;
}

void TranscriptionJob::closeOutputPipe() {}
#endif

void TranscriptionJob::stop()
{
    if (!m_running)
        return;
    releaseProcess(true);
    m_workDir.reset();
    m_running = false;
    emit stopped();
}

void TranscriptionJob::onStandardOutput()
{
    if (!m_process)
        return;
    const bool closed = readStandardOutput();
    if (m_parser.value() != m_lastProgress) {
        m_lastProgress = m_parser.value();
        emit progress(m_lastProgress);
    }
    if (closed)
        onOutputClosed();
}

void TranscriptionJob::onStandardError()
{
    if (!m_process)
        return;
    // Drained on every signal so that a talkative engine never blocks on a full pipe.
    m_stderrTail += m_process->readAllStandardError();
    if (m_stderrTail.size() > StderrKeep)
        m_stderrTail.remove(0, m_stderrTail.size() - StderrKeep);
}

void TranscriptionJob::onProcessError(QProcess::ProcessError error)
{
    if (!m_process || error != QProcess::FailedToStart)
        return;
    fail(tr("Cannot start the speech engine %1: %2")
             .arg(QDir::toNativeSeparators(m_enginePath), m_process->errorString()));
}

void TranscriptionJob::onOutputClosed()
{
    if (!m_process)
        return;
    readStandardOutput();
    onStandardError();
    if (m_process->state() != QProcess::NotRunning && !QFileInfo::exists(m_tsvPath)) {
        // No result: the engine is most likely on its way out. Give it a moment so that its
        // exit status and last words on standard error make it into the message.
        QTimer::singleShot(ExitGraceMs, m_process, [this, process = m_process] {
            if (m_process == process)
                finishRun();
        });
        return;
    }
    finishRun();
}

void TranscriptionJob::finishRun()
{
    const bool ended = m_process->state() == QProcess::NotRunning;
    const bool crashed = ended && m_process->exitStatus() == QProcess::CrashExit;
    const int exitCode = ended ? m_process->exitCode() : 0;
    releaseProcess(false);
    emit progress(100);

    if (!QFileInfo::exists(m_tsvPath)) {
        QString message = tr("The speech engine left no result file %1.")
                              .arg(QDir::toNativeSeparators(m_tsvPath));
        if (crashed)
            message += u' ' + tr("The engine crashed.");
        else if (ended && exitCode != 0)
            message += u' ' + tr("The engine ended with exit code %1.").arg(exitCode);
        const QString tail = standardErrorTail();
        if (!tail.isEmpty())
            message += u'\n' + tail;
        fail(message);
        return;
    }

    QStringList lines;
    QString error;
    if (!loadLineFile(m_tsvPath, lines, &error)) {
        fail(error);
        return;
    }
    TSubs subs;
    if (!LoadTsv(lines, subs, &error)) {
        // The result file stays for inspection, with its working folder.
        m_workDir->setAutoRemove(false);
        fail(tr("The result file %1 cannot be read, %2")
                 .arg(QDir::toNativeSeparators(m_tsvPath), error));
        return;
    }
    QFile::remove(m_tsvPath);

    QStringList out;
    if (const SubtitleWriter writer = writerForCode(m_formatCode))
        writer(subs, out);
    if (!saveLineFile(m_outPath, out, &error)) {
        fail(error);
        return;
    }
    m_workDir.reset();
    m_running = false;
    emit finished(m_outPath);
}

void TranscriptionJob::releaseProcess(bool kill)
{
    if (!m_process)
        return;
    closeOutputPipe();
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // A process still running stays a child of the job until it ends, so that a lingering
    // engine neither holds up the next file nor outlives the program.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (kill)
        process->kill();
}

QString TranscriptionJob::standardErrorTail() const
{
    QList<QByteArray> lines = m_stderrTail.trimmed().split('\n');
    if (lines.size() > StderrLines)
        lines = lines.mid(lines.size() - StderrLines);
    return QString::fromUtf8(lines.join('\n')).trimmed();
}

void TranscriptionJob::failLater(const QString& message)
{
    // Reported from the event loop, so every outcome reaches the caller after ProcessFile.
    QMetaObject::invokeMethod(
        this,
        [this, message, generation = m_generation] {
            if (m_running && m_generation == generation)
                fail(message);
        },
        Qt::QueuedConnection);
}

void TranscriptionJob::fail(const QString& message)
{
    releaseProcess(true);
    m_workDir.reset();
    m_running = false;
    emit failed(message);
}
