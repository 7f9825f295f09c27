#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QEvent;
class QMenu;
class QModelIndex;
class QPersistentModelIndex;
class QPoint;
class QTableView;
class QTimer;
class QWidget;
class QueueModel;

// The queue as the window shows it: the design's grid (SG) over the queue model, and what
// the user does there: the rows' menu, opening a finished row's subtitle file, a failed
// row's details, removing rows, dropping files, the widths of the columns. The view only
// reads the queue; what changes it, or needs the window's dialogs, it asks of the window
// through its signals.
class QueueView final : public QObject
{
    Q_OBJECT

public:
    // Shows queue in grid and takes over the grid's behaviour; lives as long as the grid.
    QueueView(QTableView* grid, QueueModel* queue);

    QTableView* grid() const { return m_grid; }

    // Files and folders dropped anywhere on area are handed on by filesDropped. The window
    // gives itself, so that a drop beside the grid counts as well.
    void acceptDropsOn(QWidget* area);

    // The selected rows, in order.
    QList<int> selectedRows() const;
    // Selects these rows and no others, makes the first current and brings it into sight,
    // and gives the grid the focus, so that Delete or the menu acts on them at once.
    void selectRows(const QList<int>& rows);
    // Brings the row into sight.
    void scrollToRow(int row);

    // The status column is as wide as the widest status in sight (and its header); the file
    // column gives way, down to a width where a file name can still be read.
    void fitColumns();

signals:
    // Files or folders were dropped, as native paths in the order dropped.
    void filesDropped(const QStringList& paths);
    // The user asked for these rows to go (Delete, or Remove in the menu).
    void removeRowsRequested(const QList<int>& rows);
    void clearFinishedRequested();
    void clearAllRequested();
    // The menu's "Add files…" and "Add folder…".
    void addFilesRequested();
    void addFolderRequested();
    // The user asked to review a finished row's cues (double-click, Return, or "Review…").
    void reviewRequested(int row);
    // The user asked to choose a script for the row ("Use a script…"), or to take it away.
    void scriptRequested(int row);
    void removeScriptRequested(int row);
    // A text file was dropped on a row: the row's script.
    void scriptDropped(int row, const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a double-click or Return on a row lands: a finished row opens for review, a failed
    // row tells why.
    void activateRow(const QModelIndex& index);
    // The menu of the row under at (or of the queue alone, below the last row).
    void showMenu(const QPoint& at);
    // The items for the row itself, at the top of its menu.
    void addRowItems(QMenu* menu, const QPersistentModelIndex& index);
    // The items for the queue as a whole, below those of the row.
    void addQueueItems(QMenu* menu);
    // The full message of a failed row.
    void showDetails(int row);
    // Opens a file or folder with the desktop's program, or says it cannot, with the path.
    void openOnDesktop(const QString& path);
    // An empty queue says how to fill it.
    void paintEmptyHint();
    bool takeDrop(QEvent* event);
    // The script column is shown while a row has a script.
    void showScriptColumn();

    QTableView* m_grid;
    QWidget* m_viewport; // kept, so that the events of a grid going away are told apart safely
    QueueModel* m_queue;
    QWidget* m_dropArea = nullptr;
    QTimer* m_fitColumnsTimer;
};
