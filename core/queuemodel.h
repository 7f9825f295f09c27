#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The queue of media files: column 0 the path exactly as received, column 1 its status.
// Rows are only ever appended; nothing removes one during a run.
class QueueModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        PathColumn = 0,
        StatusColumn = 1,
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Appends one row for the path; no check of the path and no test for duplicates.
    void addFile(const QString& path);

    QString path(int row) const { return m_rows.value(row).path; }
    QString status(int row) const { return m_rows.value(row).status; }
    void setStatus(int row, const QString& status);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        QString path;
        QString status;
    };
    QList<Row> m_rows;
};
