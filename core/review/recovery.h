#pragma once

#include "cues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>

class QTimer;
class ReviewDocument;

// What a recovery file holds: the subtitle file being reviewed, its media, when the edits
// were kept, and the cues as they were then (with their words).
struct RecoveryData
{
    QString subtitlePath;
    QString mediaPath;
    QDateTime kept;
    TSubs cues;
};

// The folder the recovery files are kept in: "recovery" in the program's per-user data folder.
QString defaultRecoveryFolder();
// The recovery file of a subtitle file in folder: one name per subtitle file, however its
// path is written.
QString recoveryFilePath(const QString& subtitlePath,
                         const QString& folder = defaultRecoveryFolder());
// The recovery file's bytes for data, and back. Parsing takes any bytes: false with *error
// (plain English) for what is not a recovery file or is damaged, never a crash; at most
// MaxRecoveryBytes are read.
QByteArray recoveryBytes(const RecoveryData& data);
bool parseRecovery(QByteArrayView bytes, RecoveryData* data, QString* error = nullptr);
constexpr qint64 MaxRecoveryBytes = 128 * 1024 * 1024;
// Writes data atomically; false with *error naming the file.
bool writeRecoveryFile(const QString& path, const RecoveryData& data, QString* error = nullptr);
bool readRecoveryFile(const QString& path, RecoveryData* data, QString* error = nullptr);

// Keeps a document's edits in its recovery file while it is modified: written within
// MaxDelayMs of a change (at most that much typing is lost to a crash), removed when the
// document is saved, is back to how it was opened, or discard() is called.
class RecoveryKeeper final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DelayMs = 500;     // after the last change
    static constexpr int MaxDelayMs = 2000; // after the first unkept change, while typing on

    RecoveryKeeper(ReviewDocument* document, const QString& recoveryPath,
                   const QString& subtitlePath, const QString& mediaPath,
                   QObject* parent = nullptr);
    ~RecoveryKeeper() override;
    QString path() const { return m_path; }
    // Writes the edits now when any are unkept (before a risky step, and when quitting with
    // the user's leave to keep them).
    void flush();
    // Removes the recovery file and keeps nothing more until the next change.
    void discard();

signals:
    // Writing the recovery file failed; the reason names the file.
    void failed(const QString& reason);

private:
    void onChanged();

    ReviewDocument* m_document;
    QString m_path;
    QString m_subtitlePath;
    QString m_mediaPath;
    QTimer* m_timer;
    qint64 m_firstUnkeptMs = -1;
};
