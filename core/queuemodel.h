#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The queue of media files: column 0 the path exactly as received, column 1 its status.
// A row holds its state, and the status column shows that state in the interface language
// when it is drawn, so that a change of language relabels every row at once.
class QueueModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        PathColumn = 0,
        StatusColumn = 1,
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

    // Appends one row for the path; no check of the path and no test for duplicates.
    void addFile(const QString& path);

    QString path(int row) const { return m_rows.value(row).path; }
    State state(int row) const { return m_rows.value(row).state; }
    // The status as the column shows it now, in the interface language.
    QString status(int row) const;
    void setState(int row, State state, const QString& detail = {});
    void setProgress(int row, int percent);

    // The state's words in the interface language.
    static QString stateText(State state, int percent = 0);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Tells the views that every status text changed: they are made when drawn, so a new
    // interface language needs nothing more.
    void retranslate();

private:
    void statusChanged(int row);

    struct Row
    {
        QString path;
        State state = State::None;
        int percent = 0;
        QString detail;
    };
    QList<Row> m_rows;
};
