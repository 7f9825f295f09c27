#pragma once

#include "cues.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The queue of media files: column 0 the path as received, column 1 its status. A row holds
// its state, and the status column shows that state in the interface language when it is
// drawn, so that a change of language relabels every row at once. Each row has an id that
// stays with it while rows before it come and go.
class QueueModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        PathColumn = 0,
        StatusColumn = 1,
        ScriptColumn = 2, // the name of the row's script, if any
    };

    enum class State
    {
        None,      // added, not yet part of a batch
        Queued,    // waiting for its turn in the running batch
        Running,   // the engine works on it
        Completed, // its subtitle files are written
        Failed,    // the detail says why
        Skipped,   // its subtitle files were there already
        Stopped,   // the batch was stopped on it
        Missing,   // the path names nothing
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Appends a row for each path that is not queued already (the same file, however
    // written); a path that names nothing is marked at once. Returns how many were added.
    int addFiles(const QStringList& paths);
    bool addFile(const QString& path) { return addFiles({path}) == 1; }

    // Removes the rows, by row number, that are not running; returns how many went.
    int removeRows(QList<int> rows);
    // Removes the rows whose subtitles are there (completed or skipped); a failed row stays
    // until it is removed itself, so that its reason can still be read.
    int clearFinished();
    // Removes every row but a running one.
    int clearAll();

    QString path(int row) const { return m_rows.value(row).path; }
    quint64 id(int row) const { return m_rows.value(row).id; }
    // The row of an id, or -1 once it is gone.
    int rowOf(quint64 id) const;
    // The row of a file, however its path is written, or -1.
    int rowOfPath(const QString& path) const;
    State state(int row) const { return m_rows.value(row).state; }
    // The status as the column shows it now, in the interface language.
    QString status(int row) const;
    // Why a row failed, in full.
    QString detail(int row) const { return m_rows.value(row).detail; }
    // The script whose words the row's speech is aligned with (empty: the speech is
    // recognised).
    QString script(int row) const { return m_rows.value(row).script; }
    void setScript(int row, const QString& path);
    // Whether any row has a script (the view shows the script column only then).
    bool hasScripts() const;
    // The subtitle files written for a completed (or skipped) row.
    QStringList outputs(int row) const { return m_rows.value(row).outputs; }
    // The engine's cues for a completed row, as it gave them (words included where it gave
    // them), before they were shaped for reading; kept for the session after the working
    // folder is gone. Empty for other rows.
    const TSubs& transcript(int row) const;
    void setTranscript(int row, TSubs cues);
    // The file's size in bytes when it was queued, -1 when it could not be read.
    qint64 sizeBytes(int row) const { return m_rows.value(row).sizeBytes; }
    // How long the media lasts, once known; -1 until then.
    qint64 durationMs(int row) const { return m_rows.value(row).durationMs; }
    void setDuration(int row, qint64 durationMs);

    // How much of a batch a row stands for: its media's length, or where that is not known,
    // its size at msPerByte; never less than a second, as every file costs some time.
    double weight(int row, double msPerByte) const;
    // Milliseconds of media per byte of file over the rows whose length is known, or a
    // typical figure (an audio file at 128 kbit/s) when none is.
    double millisecondsPerByte() const;

    void setState(int row, State state, const QString& detail = {});
    void setProgress(int row, int percent);
    void setOutputs(int row, const QStringList& outputs);

    // The state's words in the interface language.
    static QString stateText(State state, int percent = 0);
    // What a failure message is called in the status column: its last line, cut short.
    static QString shortReason(const QString& message);

    // Tells the views that every status text changed: they are made when drawn, so a new
    // interface language needs nothing more.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // Rows were removed; a running batch forgets them.
    void rowsGone();

private:
    void statusChanged(int row);
    template <typename Keep> int removeWhere(Keep keep);

    struct Row
    {
        quint64 id = 0;
        QString path;
        State state = State::None;
        int percent = 0;
        QString detail;
        QStringList outputs;
        QString script;
        TSubs transcript;
        qint64 sizeBytes = -1;
        qint64 durationMs = -1;
    };
    QList<Row> m_rows;
    QHash<QString, quint64> m_keys; // the ids of the files queued, to keep each to one row
    mutable QHash<quint64, int> m_rowOfId;
    quint64 m_nextId = 1;
};
