#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;

// How loud a media file's sound is over time: for each step of StepSeconds, the highest
// absolute sample in it, from 0 (silence) to 255 (full scale).
struct Waveform
{
    static constexpr double StepSeconds = 0.01;
    QByteArray peaks;

    bool isEmpty() const { return peaks.isEmpty(); }
    double duration() const { return static_cast<double>(peaks.size()) * StepSeconds; }
    // The highest peak from one time to another (0 outside the sound).
    int peak(double from, double to) const;
};

// Computes a media file's waveform in the background with the built-in engine
// ("whisper-faster --peaks FILE"), and keeps it in a per-user cache folder keyed by the file's
// path, size and time of change, so that opening the file again costs nothing. The caller's
// thread never waits: progress and the result arrive as signals.
class WaveformLoader final : public QObject
{
    Q_OBJECT

public:
    explicit WaveformLoader(QObject* parent = nullptr);
    ~WaveformLoader() override;
    // The engine to run, and the folder for the cache (the program's cache folder when empty).
    void setEnginePath(const QString& path) { m_enginePath = path; }
    void setCacheFolder(const QString& folder) { m_cacheFolder = folder; }
    // Starts computing (or reading from the cache); any earlier load is abandoned.
    void load(const QString& mediaPath);
    void cancel();

signals:
    // Part of the waveform, from the start, as it is computed (for drawing while it grows).
    void progress(const Waveform& soFar);
    void ready(const Waveform& waveform);
    // It cannot be had: the reason, in the interface language.
    void failed(const QString& reason);

private:
    QString m_enginePath;
    QString m_cacheFolder;
    QString m_mediaPath;
    QString m_cachePath;
    QProcess* m_process = nullptr;
    Waveform m_partial;
};
