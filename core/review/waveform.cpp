#include "waveform.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The first bytes of a cache file; a file without them is not ours, or from another layout.
constexpr char CacheHeader[] = "KSGPEAKS1\n";
constexpr qsizetype CacheHeaderSize = sizeof CacheHeader - 1;
// A cache file larger than this is damaged (it would be over a hundred hours of sound).
constexpr qint64 MaxCacheBytes = 50 * 1024 * 1024;
// The shortest time between two progress signals: often enough to see the waveform grow,
// rarely enough that drawing it costs nothing.
constexpr int ProgressIntervalMs = 200;
// The name of a pending queued result (see deliverLater): cancel() finds them by it.
const QString PendingName = QStringLiteral("pendingWaveformResult");

// What identifies a version of a media file: where it is, how long it is and when it last
// changed. A file that changes gets a new key, so an old waveform is never drawn for it.
QString cacheKey(const QFileInfo& info)
{
    const QByteArray identity = info.absoluteFilePath().toUtf8() + '\n' +
                                QByteArray::number(info.size()) + '\n' +
                                QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(
        QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex());
}

// The waveform in a cache file, or an empty one when it is missing, not ours or damaged.
QByteArray readCache(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxCacheBytes + CacheHeaderSize ||
        file.read(CacheHeaderSize) != QByteArrayView(CacheHeader, CacheHeaderSize))
        return {};
    return file.readAll();
}

// Writes the cache file whole or not at all, so that a reader never finds half of one.
void writeCache(const QString& path, const QByteArray& peaks)
{
    if (peaks.size() > MaxCacheBytes || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(CacheHeader, CacheHeaderSize);
    file.write(peaks);
    file.commit(); // a cache that cannot be written only costs the next computation
}

// The engine's last words on standard error, without its name in front.
QString lastLine(const QByteArray& err)
{
    const QList<QByteArray> lines = err.trimmed().split('\n');
    QString line = QString::fromLocal8Bit(lines.last()).trimmed();
    if (const qsizetype colon = line.indexOf(QStringLiteral(": "));
        colon > 0 && !line.left(colon).contains(u' '))
        line = line.mid(colon + 2);
    return line;
}

// Reads what the engine has written straight into the waveform: nothing but the pipe's
// buffer holds the bytes on the way.
void appendOutput(QProcess* process, QByteArray& peaks)
{
    const qint64 available = process->bytesAvailable();
    if (available <= 0)
        return;
    const qsizetype before = peaks.size();
    peaks.resize(before + available);
    const qint64 got = process->read(peaks.data() + before, available);
    peaks.resize(before + std::max<qint64>(got, 0));
}

// Calls deliver from the event loop, through a child of owner's that cancelPending() deletes
// to take the call back.
void deliverLater(QObject* owner, const std::function<void()>& deliver)
{
    auto* pending = new QObject(owner);
    pending->setObjectName(PendingName);
    QMetaObject::invokeMethod(
        pending,
        [pending, deliver] {
            // Out of cancelPending()'s reach before anyone it reaches can call load() again.
            pending->setObjectName(QString());
            pending->deleteLater();
            deliver();
        },
        Qt::QueuedConnection);
}

void cancelPending(QObject* owner)
{
    qDeleteAll(owner->findChildren<QObject*>(PendingName, Qt::FindDirectChildrenOnly));
}

} // namespace

int Waveform::peak(double from, double to) const
{
    if (peaks.isEmpty() || !(to > 0) || !(from < duration()))
        return 0;
    const auto first = static_cast<qsizetype>(std::max(0.0, std::floor(from / StepSeconds)));
    // A span shorter than a step still shows the step it lies in.
    const auto last =
        std::clamp(static_cast<qsizetype>(std::ceil(to / StepSeconds)), first + 1, peaks.size());
    const auto* data = reinterpret_cast<const unsigned char*>(peaks.constData());
    return *std::max_element(data + first, data + last);
}

WaveformLoader::WaveformLoader(QObject* parent) : QObject(parent) {}

WaveformLoader::~WaveformLoader()
{
    cancel();
}

void WaveformLoader::load(const QString& mediaPath)
{
    cancel();
    const QFileInfo info(mediaPath);
    m_mediaPath = info.absoluteFilePath();
    const auto fail = [this](const QString& reason) {
        deliverLater(this, [this, reason] { emit failed(reason); });
    };
    if (!info.isFile()) {
        fail(tr("%1 cannot be found.").arg(QDir::toNativeSeparators(m_mediaPath)));
        return;
    }
    const QString folder = m_cacheFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                     QStringLiteral("/waveforms")
                               : m_cacheFolder;
    m_cachePath = QDir(folder).filePath(cacheKey(info) + QStringLiteral(".peaks"));
    if (Waveform cached{readCache(m_cachePath)}; !cached.isEmpty()) {
        deliverLater(this, [this, cached] { emit ready(cached); });
        return;
    }
    if (m_enginePath.isEmpty()) {
        fail(tr("There is no engine to read the sound with."));
        return;
    }

    m_process = new QProcess(this);
    QProcess* process = m_process;
    // The process is done with: it is let go of at once, and deleted once out of its signals.
    const auto release = [this, process] {
        m_process = nullptr;
        process->disconnect(this);
        process->deleteLater();
    };
    auto* throttle = new QTimer(process);
    throttle->setSingleShot(true);
    throttle->setInterval(ProgressIntervalMs);
    // How much of the waveform the last progress signal showed.
    auto shown = std::make_shared<qsizetype>(0);
    const auto showProgress = [this, process, throttle, shown] {
        // The timer may fire once more after the process is let go of.
        if (m_process != process || m_partial.peaks.size() == *shown)
            return;
        *shown = m_partial.peaks.size();
        throttle->start();
        emit progress(m_partial);
    };
    connect(throttle, &QTimer::timeout, this, showProgress);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process, throttle, showProgress] {
                appendOutput(process, m_partial.peaks);
                if (!throttle->isActive())
                    showProgress();
            });
    connect(process, &QProcess::finished, this,
            [this, process, release](int exitCode, QProcess::ExitStatus status) {
                appendOutput(process, m_partial.peaks);
                const QByteArray err = process->readAllStandardError();
                release();
                if (status != QProcess::NormalExit || exitCode != 0) {
                    const QString why = status != QProcess::NormalExit
                                            ? tr("the engine stopped unexpectedly")
                                        : err.trimmed().isEmpty()
                                            ? tr("the engine ended with exit code %1").arg(exitCode)
                                            : lastLine(err);
                    m_partial = {};
                    emit failed(tr("The sound of %1 cannot be read: %2")
                                    .arg(QDir::toNativeSeparators(m_mediaPath), why));
                    return;
                }
                m_partial.peaks.squeeze();
                // A file changed while it was read is not cached under its old key.
                if (QFileInfo(m_cachePath).completeBaseName() == cacheKey(QFileInfo(m_mediaPath)))
                    writeCache(m_cachePath, m_partial.peaks);
                emit ready(m_partial);
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, release, fail](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return; // a crash or a kill ends in finished()
                const QString reason = process->errorString();
                release();
                fail(tr("The engine %1 cannot be started: %2")
                         .arg(QDir::toNativeSeparators(m_enginePath), reason));
            });
    // By absolute path and an argument list: no shell ever sees the media's name.
    process->start(m_enginePath, {QStringLiteral("--peaks"), m_mediaPath}, QIODevice::ReadOnly);
}

void WaveformLoader::cancel()
{
    cancelPending(this);
    if (QProcess* process = m_process) {
        m_process = nullptr;
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
        // cancel() may be called from a handler of one of the process's own signals.
        process->deleteLater();
    }
    m_partial = {};
}

#include "moc_waveform.cpp"
