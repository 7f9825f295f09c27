#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

class QProcess;

// What an engine tells of a media file before it is transcribed.
struct MediaInfo
{
    qint64 durationMs = -1; // -1: the file does not say
    int audioStreams = -1;  // -1: the file cannot be read as audio or video
};

// An engine that can look into media files says so when run with --probe and the files'
// paths: a line for each file, in order, its length in milliseconds and its number of audio
// streams, separated by a tab ("-1" for what it cannot tell), and exit code 0.

// The files' information from the engine's answer; nullopt when the answer does not fit, as
// from an engine that cannot look into files.
std::optional<QList<MediaInfo>> parseProbeOutput(int exitCode, const QByteArray& output,
                                                 qsizetype files);

// Asks the engine about media files in the background, a few dozen files a run, one run at
// a time. Nothing is asked before the caller knows that the engine speaks this part of the
// contract (setEngineCanProbe): another engine might take the option for a file and the
// files for work. Once the engine has failed to answer, it is not asked again.
class MediaProber final : public QObject
{
    Q_OBJECT

public:
    explicit MediaProber(QObject* parent = nullptr);
    ~MediaProber() override;

    // Another engine forgets what the last one could do: it may be asked once it is known.
    void setEnginePath(const QString& path);
    // Whether the engine may be asked; files queued before it is known wait for it, and are
    // dropped when it may not.
    void setEngineCanProbe(bool can);
    // Queues the files; probed follows for each, unless the engine cannot tell.
    void probe(const QStringList& paths);
    // False once the engine has failed to answer.
    bool isAvailable() const { return m_available; }
    // Files still to be told about.
    qsizetype pending() const { return m_waiting.size() + m_asked.size(); }

signals:
    void probed(const QString& path, const MediaInfo& info);

private:
    void askNext();
    void onFinished(int exitCode, bool normalExit);
    void giveUp();

    QString m_enginePath;
    bool m_allowed = false;
    bool m_available = true;
    QStringList m_waiting;
    QStringList m_asked; // of the run under way
    QProcess* m_process = nullptr;
};
