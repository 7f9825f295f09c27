/*
 * Keeps the queue's rows and serves them to views. The setters change a row and signal its status
 * cell. data builds the status text from the row's state each time it is asked, so tr always uses
 * the current language.
 */
#include "queuemodel.h"

void QueueModel::addFile(const QString& path)
{
    // The new row's index is the old size, announced before and after the append so attached views
    // insert it.
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append({path, State::None, 0, {}});
    endInsertRows();
}

QString QueueModel::status(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Row& r = m_rows.at(row);
    return stateText(r.state, r.percent);
}

void QueueModel::setState(int row, State state, const QString& detail)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Row& r = m_rows[row];
    r.state = state;
    r.detail = detail;
    // A new state starts again at 0%, so a row run a second time does not show the old percent.
    r.percent = 0;
    statusChanged(row);
}

void QueueModel::setProgress(int row, int percent)
{
    // An unchanged percent emits nothing, so repeated progress reports do not redraw the cell.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).percent == percent)
        return;
    m_rows[row].percent = percent;
    statusChanged(row);
}

QString QueueModel::stateText(State state, int percent)
{
    switch (state) {
    case State::None:
        return {};
    case State::Queued:
        return tr("queued");
    case State::Running:
        return tr("running %1%").arg(percent);
    case State::Completed:
        return tr("completed");
    case State::Failed:
        return tr("failed");
    case State::Skipped:
        return tr("skipped");
    case State::Stopped:
        return tr("stopped");
    case State::Missing:
        return tr("not found");
    }
    return {};
}

void QueueModel::statusChanged(int row)
{
    const QModelIndex cell = index(row, StatusColumn);
    // Both roles change together because the status tool tip falls back to the same text.
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
}

void QueueModel::retranslate()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, StatusColumn), index(int(m_rows.size()) - 1, StatusColumn));
    emit headerDataChanged(Qt::Horizontal, 0, StatusColumn);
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
    if (index.column() == PathColumn)
        return row.path;
    // In the status column the tool tip prefers the row's detail, such as why it failed. The path
    // column gives the path for both roles.
    if (role == Qt::ToolTipRole && !row.detail.isEmpty())
        return row.detail;
    return stateText(row.state, row.percent);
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
