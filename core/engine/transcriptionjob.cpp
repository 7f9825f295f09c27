#include "transcriptionjob.h"

#include "engine.h"
#include "engineoutput.h"
#include "paths.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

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
        endRun();
    // Engines still alive (stopped, or lingering after their output closed) are children of
    // this object; end them so that none outlives the program.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->kill();
        process->waitForFinished(2000);
        // Deleting it now also removes a working folder that waited for its end.
        delete process;
    }
}

void TranscriptionJob::ProcessFile(const QString& FileName, const QString& Language)
{
    if (m_running)
        return;
    m_running = true;
    ++m_run;
    m_parser.reset();
    m_lastProgress = -1;
    m_scriptWords = ScriptWordsFound();
    m_line.clear();
    m_stderrTail.clear();

    // The engine gets the absolute path, so a name beginning with '-' is never an option.
    const QString mediaPath = QFileInfo(QDir::fromNativeSeparators(FileName)).absoluteFilePath();
    const QFileInfo engine(m_enginePath);
    if (!engine.isFile() || !engine.isExecutable()) {
        failLater(tr("The speech engine is missing or cannot be run: %1")
                      .arg(QDir::toNativeSeparators(m_enginePath)));
        return;
    }

    m_workDir = std::make_unique<WorkDir>();
    if (!m_workDir->isValid()) {
        const QString why = m_workDir->errorString();
        m_workDir.reset();
        failLater(tr("Cannot create a working folder in %1: %2")
                      .arg(QDir::toNativeSeparators(QDir::tempPath()), why));
        return;
    }
    m_resultPath = engineResultPath(mediaPath, m_workDir->path());
    const QString workDirArg = QDir::toNativeSeparators(m_workDir->path()) + QDir::separator();

    m_process = new QProcess(this);
    m_process->setProgram(m_enginePath);
    m_process->setArguments(engineArguments(
        QDir::toNativeSeparators(mediaPath), Language, workDirArg,
        m_scriptPath.isEmpty()
            ? QString()
            : QDir::toNativeSeparators(QFileInfo(m_scriptPath).absoluteFilePath())));
    connect(m_process, &QProcess::readyReadStandardError, this, &TranscriptionJob::onStandardError);
    // An engine that ends without its output being seen to close is caught here.
    connect(m_process, &QProcess::finished, this, &TranscriptionJob::onOutputClosed);
    connect(m_process, &QProcess::errorOccurred, this, &TranscriptionJob::onProcessError);
    m_output = new EngineOutput(m_process);
    connect(m_output, &EngineOutput::received, this, &TranscriptionJob::onReceived);
    connect(m_output, &EngineOutput::ended, this, &TranscriptionJob::onOutputClosed);
    QString error;
    if (!m_output->attach(&error)) {
        releaseProcess(false);
        failLater(error);
        return;
    }
    // Started from the event loop: QProcess::start() reports a failed fork before it
    // returns, and the caller must hear of it only after this call.
    QMetaObject::invokeMethod(
        this, [this, run = m_run] { startEngine(run); }, Qt::QueuedConnection);
}

void TranscriptionJob::startEngine(quint64 run)
{
    if (!m_running || run != m_run || !m_process)
        return;
    emit progress(0);
    m_process->start(QIODevice::ReadWrite);
    // A failure to start has already been reported and the process released.
    if (!m_process)
        return;
    m_output->started();
    // The engine never reads its input; closing it spares one that tries from waiting.
    m_process->closeWriteChannel();
}

void TranscriptionJob::stop()
{
    if (!m_running)
        return;
    endRun();
    emit stopped();
}

void TranscriptionJob::onReceived(const QByteArray& data)
{
    m_parser.feed(data);
    for (const char c : data) {
        if (c == '\n' || c == '\r') {
            if (const ScriptWordsFound told = parseScriptWordsLine(m_line); told.known())
                m_scriptWords = told;
            m_line.clear();
        } else if (m_line.size() <= MaxLine) {
            m_line.append(c);
        }
    }
    if (m_parser.value() != m_lastProgress) {
        m_lastProgress = m_parser.value();
        emit progress(m_lastProgress);
    }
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
    QProcess* const process = m_process;
    if (!process)
        return;
    // Reading the rest may see the end itself and finish the run, and a slot of finished
    // may already have started the next one.
    m_output->drain();
    if (m_process != process)
        return;
    onStandardError();
    if (m_process->state() != QProcess::NotRunning && !QFileInfo::exists(m_resultPath)) {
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

    if (!QFileInfo::exists(m_resultPath)) {
        // What a user can act on first, then the engine's own words, then how it ended. The
        // working folder is gone by now, so its path would tell nobody anything.
        QString headline;
        if (ended && !crashed && exitCode == NotEnglishExitCode)
            headline = tr("The speech does not seem to be English");
        else if (crashed)
            headline = tr("The speech engine crashed on this file.");
        else if (ended && exitCode != 0)
            headline = tr("The speech engine could not transcribe this file.");
        else
            headline = tr("The speech engine ended without a result.");
        QStringList message{headline};
        const QString tail = standardErrorTail();
        if (!tail.isEmpty())
            message << tail;
        if (ended && !crashed && exitCode != 0)
            message << tr("The engine ended with exit code %1.").arg(exitCode);
        fail(message.join(u'\n'));
        return;
    }

    m_running = false;
    // Held apart from the run's own members: a slot may well start the next run.
    m_finishedWorkDir = std::move(m_workDir);
    const QString resultPath = m_resultPath;
    emit finished(resultPath);
    // The slots have taken what they need; the folder goes unless one of them kept it.
    m_finishedWorkDir.reset();
}

void TranscriptionJob::keepResult()
{
    if (m_finishedWorkDir)
        m_finishedWorkDir->keep();
}

QProcess* TranscriptionJob::releaseProcess(bool kill)
{
    if (!m_process)
        return nullptr;
    if (kill && m_process->state() != QProcess::NotRunning)
        m_output->kill();
    m_output->close();
    m_output->disconnect(this);
    m_output = nullptr;
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return nullptr;
    }
    // A process still running stays a child of the job until it ends, so that a lingering
    // engine neither holds up the next file nor outlives the program.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return process;
}

void TranscriptionJob::endRun()
{
    QProcess* const lingering = releaseProcess(true);
    if (lingering && m_workDir) {
        // A killed engine may hold its files for a moment: the folder goes with the process
        // object, once the engine has really ended.
        std::shared_ptr<WorkDir> dir(m_workDir.release());
        connect(lingering, &QProcess::finished, lingering, [dir] {});
    }
    m_workDir.reset();
    m_running = false;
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
        [this, message, run = m_run] {
            if (m_running && m_run == run)
                fail(message);
        },
        Qt::QueuedConnection);
}

void TranscriptionJob::fail(const QString& message)
{
    endRun();
    emit failed(message);
}
