/*
 * Binds a QTableView to a QueueModel and turns what the user does on the grid into signals that
 * carry row numbers or paths, leaving the changes to the window. The view reads the queue's paths,
 * states, outputs, scripts and details, and sizes the columns with fitColumns. A viewport resize
 * runs fitColumns at once; model changes and scrolling run it through a zero-interval single-shot
 * timer, so a burst of changes gives one pass. One event filter serves the grid, its viewport and
 * the drop area, for Enter, the empty-queue hint and drops.
 */
#include "queueview.h"

#include "pathdelegate.h"
#include "queuemodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// The least width of the status column, even when its texts need less.
constexpr int StatusColumnWidth = 100;
// The file column keeps at least this much when the status needs room.
constexpr int LeastPathWidth = 160;

} // namespace

QueueView::QueueView(QTableView* grid, QueueModel* queue)
    : QObject(grid), m_grid(grid), m_viewport(grid->viewport()), m_queue(queue)
{
    m_grid->setModel(m_queue);
    m_grid->setItemDelegateForColumn(QueueModel::PathColumn, new PathDelegate(m_grid));
    // Without stretching, the widths fitColumns sets are the widths shown.
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // The status column takes the room its texts need: a new status may be wider.
    m_fitColumnsTimer = new QTimer(this);
    m_fitColumnsTimer->setSingleShot(true);
    // Signals that come in the same pass of the event loop only restart the timer, so fitColumns
    // runs once after control goes back to the loop.
    m_fitColumnsTimer->setInterval(0);
    connect(m_fitColumnsTimer, &QTimer::timeout, this, &QueueView::fitColumns);
    const auto fitColumnsSoon = [this] {
        // Runs first because fitColumns sizes the script column only while it is shown.
        showScriptColumn();
        m_fitColumnsTimer->start();
    };
    // Hidden from the start; showScriptColumn shows it once the queue reports scripts.
    m_grid->setColumnHidden(QueueModel::ScriptColumn, true);
    connect(m_queue, &QAbstractItemModel::dataChanged, this, fitColumnsSoon);
    connect(m_queue, &QAbstractItemModel::rowsInserted, this, fitColumnsSoon);
    connect(m_queue, &QAbstractItemModel::rowsRemoved, this, fitColumnsSoon);
    connect(m_queue, &QAbstractItemModel::headerDataChanged, this, fitColumnsSoon);
    // Scrolling counts as a change, so the columns are measured again with the rows now in view.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, fitColumnsSoon);

    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->installEventFilter(this);
    m_viewport->installEventFilter(this);
    connect(m_grid, &QTableView::customContextMenuRequested, this, &QueueView::showMenu);
    connect(m_grid, &QTableView::doubleClicked, this, &QueueView::activateRow);

    auto* remove = new QAction(m_grid);
    remove->setShortcut(QKeySequence::Delete);
    // Fires only while the grid has focus. The action emits the sorted selection, and the removing
    // is left to the window.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this,
            [this] { emit removeRowsRequested(selectedRows()); });
    m_grid->addAction(remove);
}

void QueueView::acceptDropsOn(QWidget* area)
{
    // Only the last area given is matched in eventFilter.
    m_dropArea = area;
    area->setAcceptDrops(true);
    area->installEventFilter(this);
}

QList<int> QueueView::selectedRows() const
{
    QList<int> rows;
    // Only rows selected in every column are listed. The list is sorted, so ctrl-clicking row 5
    // and then row 2 gives [2, 5].
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QueueView::selectRows(const QList<int>& rows)
{
    // An empty list leaves the selection as it was.
    if (rows.isEmpty())
        return;
    QItemSelection selection;
    for (int row : rows)
        selection.select(m_queue->index(row, 0), m_queue->index(row, m_queue->columnCount() - 1));
    // Replaces the whole selection. The current index and the scroll then go to the first row as
    // given, not to the smallest.
    m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_grid->setCurrentIndex(m_queue->index(rows.first(), QueueModel::PathColumn));
    scrollToRow(rows.first());
    m_grid->setFocus();
}

void QueueView::scrollToRow(int row)
{
    m_grid->scrollTo(m_queue->index(row, QueueModel::PathColumn));
}

void QueueView::fitColumns()
{
    QHeaderView* header = m_grid->horizontalHeader();
    const int room = m_viewport->width();
    const QAbstractItemView* view = m_grid; // where the size hint is public
    const int wanted =
        std::max({StatusColumnWidth, header->sectionSizeHint(QueueModel::StatusColumn),
                  view->sizeHintForColumn(QueueModel::StatusColumn)});
    // With room 800 and texts needing 180, status is max(100, min(180, 640)) = 180. With room 200
    // it is max(100, min(180, 40)) = 100.
    const int status = std::max(StatusColumnWidth, std::min(wanted, room - LeastPathWidth));
    header->resizeSection(QueueModel::StatusColumn, status);
    // The scripts' names take what they need, up to a quarter of the room.
    int script = 0;
    if (!m_grid->isColumnHidden(QueueModel::ScriptColumn)) {
        script = std::min(std::max(header->sectionSizeHint(QueueModel::ScriptColumn),
                                   view->sizeHintForColumn(QueueModel::ScriptColumn)),
                          room / 4);
        header->resizeSection(QueueModel::ScriptColumn, script);
    }
    // Continuing: room 800 with no scripts leaves the path 620. Room 200 gives max(100, 160) =
    // 160, so the columns total 260 and the grid scrolls sideways.
    header->resizeSection(QueueModel::PathColumn, std::max(room - status - script, LeastPathWidth));
}

bool QueueView::eventFilter(QObject* watched, QEvent* event)
{
    // The event's type is looked at first: a grid going away still sends some events.
    switch (event->type()) {
    case QEvent::Resize:
        // The viewport's size is the room the columns share, scroll bar or not.
        if (watched == m_viewport)
            fitColumns();
        break;
    case QEvent::KeyPress:
        if (watched == m_grid) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                key->modifiers() == Qt::NoModifier) {
                activateRow(m_grid->currentIndex());
                // Taken here, so the grid never sees the key. With a modifier held, Enter passes
                // on as usual.
                return true;
            }
        }
        break;
    case QEvent::Paint:
        if (watched == m_viewport && m_queue->rowCount() == 0) {
            paintEmptyHint();
            // Returning true skips the table's own painting of the empty viewport.
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::Drop:
        if (watched == m_dropArea)
            return takeDrop(event);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void QueueView::showScriptColumn()
{
    const bool shown = m_queue->hasScripts();
    // Only a change is applied, not every call.
    if (m_grid->isColumnHidden(QueueModel::ScriptColumn) == shown)
        m_grid->setColumnHidden(QueueModel::ScriptColumn, !shown);
}

bool QueueView::takeDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    if (event->type() == QEvent::DragEnter) {
        if (drop->mimeData()->hasUrls())
            drop->acceptProposedAction();
        // Consumed even without URLs, so the area's own drag handling never runs.
        return true;
    }
    // Every dropped file is handed on, in the order dropped.
    QStringList files;
    for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile())
            files << QDir::toNativeSeparators(url.toLocalFile());
    // One text file dropped on a row is that row's script.
    if (files.size() == 1 && files.first().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
        const auto* area = qobject_cast<QWidget*>(m_dropArea);
        // The position is in the drop area's coordinates and is mapped into the viewport's before
        // the row is looked up.
        const QPoint at = m_viewport->mapFrom(area, drop->position().toPoint());
        const QModelIndex index = m_grid->indexAt(at);
        if (m_viewport->rect().contains(at) && index.isValid()) {
            // Sent with '/' separators, whereas filesDropped gets native ones.
            emit scriptDropped(index.row(), QDir::fromNativeSeparators(files.first()));
            drop->acceptProposedAction();
            return true;
        }
    }
    emit filesDropped(files);
    drop->acceptProposedAction();
    return true;
}

void QueueView::paintEmptyHint()
{
    QPainter painter(m_viewport);
    painter.setPen(m_grid->window()->palette().color(QPalette::Disabled, QPalette::Text));
    // A 24-pixel margin on every side, word-wrapped, in the window's disabled text colour.
    painter.drawText(m_viewport->rect().adjusted(24, 24, -24, -24),
                     Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Drop media files or folders here, or use \"Add files\"."));
}

void QueueView::activateRow(const QModelIndex& index)
{
    // Enter pressed with no current row ends here.
    if (!index.isValid())
        return;
    // A row with outputs opens for review. A failed row without outputs shows its details. Any
    // other row does nothing.
    if (!m_queue->outputs(index.row()).isEmpty()) {
        emit reviewRequested(index.row());
        return;
    }
    if (m_queue->state(index.row()) == QueueModel::State::Failed)
        showDetails(index.row());
}

void QueueView::showMenu(const QPoint& at)
{
    // The row is followed by a persistent index, should rows come or go while the menu is up.
    const QPersistentModelIndex index = m_grid->indexAt(at);
    // Made a child of the window, as the window's boxes are.
    auto* menu = new QMenu(m_grid->window());
    menu->setObjectName(QStringLiteral("queueMenu"));
    // popup does not block, so showMenu returns before a choice is made. The menu is deleted on
    // closing, and each right-click builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (index.isValid())
        addRowItems(menu, index);
    addQueueItems(menu);
    menu->popup(m_viewport->mapToGlobal(at));
}

void QueueView::addRowItems(QMenu* menu, const QPersistentModelIndex& index)
{
    const int row = index.row();
    // The outputs are copied as the menu is built, and the open and copy items use that copy. The
    // items that emit a row read the persistent index again and do nothing once its row is gone.
    const QStringList outputs = m_queue->outputs(row);
    if (!outputs.isEmpty()) {
        QAction* review = menu->addAction(tr("Review…"), this, [this, index] {
            if (index.isValid())
                emit reviewRequested(index.row());
        });
        menu->setDefaultAction(review);
        // Only the first output is opened, whereas Copy path puts all of them on the clipboard,
        // one a line.
        menu->addAction(tr("Open subtitle file"), this,
                        [this, outputs] { openOnDesktop(outputs.first()); });
        menu->addAction(tr("Open containing folder"), this, [this, outputs] {
            openOnDesktop(QFileInfo(outputs.first()).absolutePath());
        });
        menu->addAction(tr("Copy path"), this, [outputs] {
            QStringList native;
            for (const QString& path : outputs)
                native << QDir::toNativeSeparators(path);
            QApplication::clipboard()->setText(native.join(u'\n'));
        });
        menu->addSeparator();
    }
    // A script for the row, while it is not running.
    if (m_queue->state(row) != QueueModel::State::Running) {
        menu->addAction(tr("Use a script…"), this, [this, index] {
            if (index.isValid())
                emit scriptRequested(index.row());
        });
        if (!m_queue->script(row).isEmpty())
            menu->addAction(tr("Remove script"), this, [this, index] {
                if (index.isValid())
                    emit removeScriptRequested(index.row());
            });
        menu->addSeparator();
    }
    if (m_queue->state(row) == QueueModel::State::Failed) {
        menu->addAction(tr("Show details…"), this, [this, index] {
            if (index.isValid())
                showDetails(index.row());
        });
        menu->addSeparator();
    }
}

void QueueView::addQueueItems(QMenu* menu)
{
    QAction* remove =
        menu->addAction(tr("Remove"), this, [this] { emit removeRowsRequested(selectedRows()); });
    // Here the key is shown beside the item; the grid's own action handles pressing it.
    remove->setShortcut(QKeySequence::Delete);
    // Disabled when nothing was selected at the time the menu opened.
    remove->setEnabled(!selectedRows().isEmpty());
    // Each item re-emits the view's own signal, and the window acts on it.
    menu->addAction(tr("Clear finished"), this, &QueueView::clearFinishedRequested);
    menu->addAction(tr("Clear all"), this, &QueueView::clearAllRequested);
    menu->addSeparator();
    menu->addAction(tr("Add files…"), this, &QueueView::addFilesRequested);
    menu->addAction(tr("Add folder…"), this, &QueueView::addFolderRequested);
}

void QueueView::showDetails(int row)
{
    QWidget* window = m_grid->window();
    auto* box =
        new QMessageBox(QMessageBox::Information, window->windowTitle(),
                        QDir::toNativeSeparators(m_queue->path(row)), QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("detailsBox"));
    box->setInformativeText(m_queue->detail(row));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the box modal to the window and returns at once; the box deletes itself on
    // closing.
    box->open();
}

void QueueView::openOnDesktop(const QString& path)
{
    // Returns as soon as the desktop accepts the file or folder.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    // No program is set to open it: the path can at least be copied.
    const QString native = QDir::toNativeSeparators(path);
    QWidget* window = m_grid->window();
    auto* box =
        new QMessageBox(QMessageBox::Warning, window->windowTitle(),
                        tr("The desktop has no program to open this:"), QMessageBox::Close, window);
    box->setObjectName(QStringLiteral("cannotOpenBox"));
    box->setInformativeText(native);
    // The path can also be selected by hand.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box->addButton(tr("Copy path"), QMessageBox::ActionRole);
    // Copying leaves the box up, so that the path stays in sight.
    copy->disconnect();
    connect(copy, &QPushButton::clicked, box,
            [native] { QApplication::clipboard()->setText(native); });
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
