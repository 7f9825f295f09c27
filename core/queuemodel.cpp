#include "queuemodel.h"

void QueueModel::addFile(const QString& path)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append({path, {}});
    endInsertRows();
}

void QueueModel::setStatus(int row, const QString& status)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].status = status;
    const QModelIndex cell = index(row, StatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const Row& row = m_rows.at(index.row());
    return index.column() == PathColumn ? row.path : row.status;
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The column headers stay empty; rows are numbered from 1.
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return QString();
}
