#include "mediaprobe.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

// Files a run: enough that a folder of thousands needs few runs, few enough that the first
// answers come at once.
constexpr qsizetype FilesPerRun = 48;
// A run that takes longer than this is given up; the engine is asked no more.
constexpr int RunTimeoutMs = 60000;

} // namespace

std::optional<QList<MediaInfo>> parseProbeOutput(int exitCode, const QByteArray& output,
                                                 qsizetype files)
{
    if (exitCode != 0)
        return std::nullopt;
    QList<QByteArray> lines = output.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != files)
        return std::nullopt;
    QList<MediaInfo> infos;
    for (QByteArray line : std::as_const(lines)) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        bool durationOk = false;
        bool streamsOk = false;
        MediaInfo info;
        if (fields.size() == 2) {
            info.durationMs = fields.at(0).toLongLong(&durationOk);
            info.audioStreams = fields.at(1).toInt(&streamsOk);
        }
        if (!durationOk || !streamsOk || info.durationMs < -1 || info.audioStreams < -1)
            return std::nullopt;
        infos << info;
    }
    return infos;
}

MediaProber::MediaProber(QObject* parent) : QObject(parent) {}

MediaProber::~MediaProber()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void MediaProber::setEnginePath(const QString& path)
{
    if (path == m_enginePath)
        return;
    // Another engine: what the last one could do says nothing of this one, which is asked
    // again once it has said what it speaks.
    giveUp();
    m_enginePath = path;
    m_available = true;
    m_allowed = false;
}

void MediaProber::setEngineCanProbe(bool can)
{
    if (!can) {
        giveUp();
        return;
    }
    m_allowed = true;
    if (!m_process && !m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &MediaProber::askNext, Qt::QueuedConnection);
}

void MediaProber::probe(const QStringList& paths)
{
    if (!m_available || paths.isEmpty())
        return;
    m_waiting << paths;
    // Asked from the event loop, so that the caller hears of nothing before this returns.
    if (!m_process && m_allowed)
        QMetaObject::invokeMethod(this, &MediaProber::askNext, Qt::QueuedConnection);
}

void MediaProber::askNext()
{
    if (m_process || m_waiting.isEmpty() || !m_available || !m_allowed)
        return;
    m_asked = m_waiting.mid(0, FilesPerRun);
    m_waiting.remove(0, m_asked.size());
    QStringList args{QStringLiteral("--probe"), QStringLiteral("--")};
    // Absolute, so that no name is taken for an option.
    for (const QString& path : std::as_const(m_asked))
        args << QDir::toNativeSeparators(
            QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
    m_process = new QProcess(this);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    auto* timer = new QTimer(m_process);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &MediaProber::giveUp);
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                onFinished(exitCode, status == QProcess::NormalExit);
            });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            giveUp();
    });
    timer->start(RunTimeoutMs);
    m_process->start(m_enginePath, args);
}

void MediaProber::onFinished(int exitCode, bool normalExit)
{
    QProcess* const process = std::exchange(m_process, nullptr);
    process->deleteLater();
    const std::optional<QList<MediaInfo>> infos =
        normalExit ? parseProbeOutput(exitCode, process->readAllStandardOutput(), m_asked.size())
                   : std::nullopt;
    if (!infos) {
        giveUp();
        return;
    }
    const QStringList asked = std::exchange(m_asked, {});
    askNext();
    for (qsizetype i = 0; i < asked.size(); ++i)
        emit probed(asked.at(i), infos->at(i));
}

void MediaProber::giveUp()
{
    m_available = false;
    m_asked.clear();
    m_waiting.clear();
    if (QProcess* const process = std::exchange(m_process, nullptr)) {
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return;
        }
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }
}
