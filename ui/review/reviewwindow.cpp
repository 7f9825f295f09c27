/*
 * A window for reviewing the cues of a subtitle file against their media. It holds a cue table, a
 * waveform, the player's picture, a transport row and a find bar, all over one ReviewDocument. The
 * document's cuesChanged drives the problem counter, the title and the current cue. The player's
 * position drives the time label, the waveform and the overlay, and while playing, the table's
 * selection. The table's current row drives the overlay only while paused. openSource must run
 * before save, since it sets up the RecoveryKeeper and the file stamps that save uses. Edits go
 * through document methods that return an empty string when they succeed, or a reason shown in the
 * status bar.
 */
#include "reviewwindow.h"

#include "cuetableview.h"
#include "engine.h"
#include "formats.h"
#include "recovery.h"
#include "reviewdocument.h"
#include "reviewplayer.h"
#include "subtitlefile.h"
#include "timestamps.h"
#include "waveform.h"
#include "waveformview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "1:02:03.4" for the position display.
QString positionText(double seconds)
{
    // Seconds are truncated to tenths, not rounded, and negative values count as 0. For 3723.49
    // there are 37234 tenths and s is 3723, giving "1:02:03.4". Hours are not padded.
    const qint64 tenths = static_cast<qint64>(std::max(0.0, seconds) * 10.0);
    const qint64 s = tenths / 10;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QChar('0'))
        .arg(s % 60, 2, 10, QChar('0'))
        .arg(tenths % 10);
}

} // namespace

ReviewWindow::ReviewWindow(QWidget* parent)
    : QMainWindow(parent), m_document(new ReviewDocument(this)),
      m_waveformLoader(new WaveformLoader(this)), m_player(new ReviewPlayer(this))
{
    setObjectName(QStringLiteral("ReviewWindow"));
    // Closing deletes the window. When closeEvent ignores the event, the window stays.
    setAttribute(Qt::WA_DeleteOnClose);
    // This path holds until setEnginePath changes it. It is used only when a waveform starts
    // loading.
    m_enginePath = defaultEnginePath();

    m_table = new CueTableView;
    m_table->setDocument(m_document);
    m_waveformView = new WaveformView;
    m_waveformView->setObjectName(QStringLiteral("waveformView"));
    m_waveformView->setDocument(m_document);
    m_waveformView->setFocusPolicy(Qt::ClickFocus);
    // The overlay belongs to the player's picture area. The window reads its text and names it for
    // accessibility.
    m_overlay = m_player->overlay();

    // The transport: play, where playback is, the problems.
    auto* transport = new QWidget;
    auto* row = new QHBoxLayout(transport);
    row->setContentsMargins(4, 2, 4, 2);
    m_playButton = new QToolButton;
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_timeLabel = new QLabel(positionText(0));
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    m_problemLabel = new QLabel;
    m_problemLabel->setObjectName(QStringLiteral("problemCounter"));
    m_nextProblemButton = new QToolButton;
    m_nextProblemButton->setObjectName(QStringLiteral("nextProblemButton"));
    m_nextProblemButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(m_playButton);
    row->addWidget(m_timeLabel);
    row->addStretch();
    row->addWidget(m_problemLabel);
    row->addWidget(m_nextProblemButton);

    // Find and replace, shown on demand above the list.
    m_findBar = new QWidget;
    m_findBar->setObjectName(QStringLiteral("findBar"));
    auto* findRow = new QHBoxLayout;
    m_findEdit = new QLineEdit;
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    m_replaceEdit = new QLineEdit;
    m_replaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    m_matchCaseBox = new QCheckBox;
    m_matchCaseBox->setObjectName(QStringLiteral("matchCaseBox"));
    auto* findButton = new QPushButton;
    findButton->setObjectName(QStringLiteral("findNextButton"));
    auto* replaceButton = new QPushButton;
    replaceButton->setObjectName(QStringLiteral("replaceButton"));
    auto* replaceAllButton = new QPushButton;
    replaceAllButton->setObjectName(QStringLiteral("replaceAllButton"));
    auto* closeFind = new QToolButton;
    closeFind->setObjectName(QStringLiteral("closeFindButton"));
    closeFind->setText(QStringLiteral("\u2715"));
    // Two rows, so that the fields keep their room on a narrow or scaled screen.
    findRow->addWidget(m_findEdit, 1);
    findRow->addWidget(findButton);
    findRow->addWidget(m_matchCaseBox);
    findRow->addWidget(closeFind);
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addWidget(m_replaceEdit, 1);
    replaceRow->addWidget(replaceButton);
    replaceRow->addWidget(replaceAllButton);
    auto* findColumn = new QVBoxLayout(m_findBar);
    findColumn->setContentsMargins(4, 2, 4, 2);
    findColumn->setSpacing(2);
    findColumn->addLayout(findRow);
    findColumn->addLayout(replaceRow);
    // The find bar is hidden until showFind is called.
    m_findBar->hide();
    connect(findButton, &QPushButton::clicked, this, &ReviewWindow::findNext);
    connect(m_findEdit, &QLineEdit::returnPressed, this, &ReviewWindow::findNext);
    connect(replaceButton, &QPushButton::clicked, this, &ReviewWindow::replaceOne);
    connect(m_replaceEdit, &QLineEdit::returnPressed, this, &ReviewWindow::replaceOne);
    connect(replaceAllButton, &QPushButton::clicked, this, &ReviewWindow::replaceAll);
    // Closing the bar gives the focus back to the list, so the list keys go on working.
    connect(closeFind, &QToolButton::clicked, this, [this] {
        m_findBar->hide();
        m_table->setFocus();
    });

    auto* lower = new QWidget;
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    lowerColumn->addWidget(transport);
    lowerColumn->addWidget(m_waveformView);
    lowerColumn->addWidget(m_findBar);
    // Only the list stretches. The transport, waveform and find bar keep their own heights.
    lowerColumn->addWidget(m_table, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("reviewSplitter"));
    splitter->addWidget(m_player->widget());
    splitter->addWidget(lower);
    // When the splitter grows, the extra space is shared 2 to 3 between the picture and the lower
    // part.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    setCentralWidget(splitter);

    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(m_messageLabel, 1);

    // buildActions runs before retranslate, because retranslate finds the menus and actions by
    // object name to give them their text.
    buildActions();
    retranslate();

    connect(m_document, &ReviewDocument::cuesChanged, this, &ReviewWindow::onCuesChanged);
    connect(m_document, &ReviewDocument::editRefused, this,
            [this](const QString& reason) { showMessage(reason, true); });
    connect(m_document->undoStack(), &QUndoStack::cleanChanged, this, &ReviewWindow::updateTitle);
    // This only acts while paused. During playback, onPositionChanged chooses the current cue and
    // selects its row itself.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !m_player->isPlaying())
                    setCurrentCue(current.row());
            });
    connect(m_waveformView, &WaveformView::seekRequested, this, &ReviewWindow::seek);
    // A click on a cue selects its row in the list. While paused, the currentRowChanged connection
    // above then sets the overlay.
    connect(m_waveformView, &WaveformView::cueClicked, m_table, &CueTableView::selectRow);
    connect(m_waveformView, &WaveformView::timesDragged, this,
            [this](int row, double start, double end) {
                const QString refused = m_document->setTimes(row, start, end);
                if (!refused.isEmpty())
                    showMessage(refused, true);
            });
    connect(m_player, &ReviewPlayer::positionChanged, this, &ReviewWindow::onPositionChanged);
    connect(m_player, &ReviewPlayer::playingChanged, this, [this](bool playing) {
        m_playButton->setText(playing ? tr("Pause") : tr("Play"));
        // Any pause or stop ends a "play cue" run. Otherwise a later Play would stop at the old
        // cue's end.
        if (!playing)
            m_playUntil = -1.0;
    });
    connect(m_player, &ReviewPlayer::hasVideoChanged, this, [this, splitter](bool video) {
        // Without multimedia the area stays visible, carrying the tooltip that retranslate sets on
        // it.
        m_player->widget()->setVisible(video || !ReviewPlayer::available());
        // The picture takes the larger share once there is one.
        if (video) {
            const int height = splitter->height();
            // For example, a splitter 500 high gives 200 to the picture and 300 to the rest.
            splitter->setSizes({height * 2 / 5, height * 3 / 5});
        }
    });
    connect(m_player, &ReviewPlayer::hasSoundChanged, this, [this](bool sound) {
        // The message is cleared only while it is still the note about silence, so a message shown
        // since then is kept.
        if (!sound)
            tellIfSilent();
        else if (messageText() == silentText())
            showMessage(QString());
    });
    connect(m_player, &ReviewPlayer::failed, this, [this](const QString& reason) {
        showMessage(tr("The media cannot be played: %1").arg(reason), true);
    });
    // Both progress and ready go to setWaveform, so the waveform is drawn as it loads.
    connect(m_waveformLoader, &WaveformLoader::progress, m_waveformView,
            &WaveformView::setWaveform);
    connect(m_waveformLoader, &WaveformLoader::ready, m_waveformView, &WaveformView::setWaveform);
    connect(m_waveformLoader, &WaveformLoader::failed, this,
            [this](const QString& reason) { showMessage(reason, true); });
    connect(m_playButton, &QToolButton::clicked, this, &ReviewWindow::playPause);
    connect(m_nextProblemButton, &QToolButton::clicked, this, &ReviewWindow::nextProblem);

    // The design size, or what the screen has room for (a small or scaled screen).
    QSize size(1000, 760);
    // For example, with 1280x720 available, the bound is 1152x648 and the window opens at
    // 1000x648.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    m_table->setFocus();
}

ReviewWindow::~ReviewWindow()
{
    // The parts go after this object's own members: what they announce while going (the list
    // losing its model, playback stopping) must not reach a window that is half gone.
    for (QObject* part : findChildren<QObject*>())
        part->disconnect(this);
    // The loader is cancelled before it is destroyed along with the other children.
    m_waveformLoader->cancel();
}

void ReviewWindow::setEnginePath(const QString& path)
{
    m_enginePath = path;
}

void ReviewWindow::setCacheFolder(const QString& folder)
{
    m_waveformLoader->setCacheFolder(folder);
}

bool ReviewWindow::canPlay()
{
    return ReviewPlayer::available();
}

void ReviewWindow::buildActions()
{
    // Each action is also added to the window itself, so its shortcut works wherever the focus is.
    // m_actions keeps the order of building for showKeys.
    auto add = [this](const char* name, QMenu* menu, const QList<QKeySequence>& keys, auto slot) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        // The keys work wherever the focus is in the window, the text editor included.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        if (menu)
            menu->addAction(action);
        addAction(action);
        m_actions << action;
        return action;
    };
    // Menu titles start empty. retranslate fills them, finding each menu by its object name.
    QMenu* file = menuBar()->addMenu(QString());
    file->setObjectName(QStringLiteral("fileMenu"));
    add("openAction", file, {QKeySequence::Open}, &ReviewWindow::openFile);
    // save returns a bool, so it is wrapped in a lambda for the slot.
    add("saveAction", file, {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { save(); });
    file->addSeparator();
    add("closeAction", file, {QKeySequence(Qt::CTRL | Qt::Key_W)}, [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QString());
    edit->setObjectName(QStringLiteral("editMenu"));
    add("undoAction", edit, {QKeySequence(Qt::CTRL | Qt::Key_Z)},
        [this] { m_document->undoStack()->undo(); });
    add("redoAction", edit,
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        [this] { m_document->undoStack()->redo(); });
    edit->addSeparator();
    add("splitAction", edit, {QKeySequence(Qt::CTRL | Qt::Key_K)}, &ReviewWindow::splitCurrent);
    add("mergeAction", edit, {QKeySequence(Qt::CTRL | Qt::Key_J)}, &ReviewWindow::mergeCurrent);
    // This action works with no current row as well: insertCue passes -1 on to the document.
    add("insertAction", edit, {QKeySequence(Qt::CTRL | Qt::Key_Insert)}, &ReviewWindow::insertCue);
    add("deleteAction", edit, {QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        &ReviewWindow::removeCurrent);
    edit->addSeparator();
    add("findAction", edit,
        {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_H)},
        &ReviewWindow::showFind);
    add("findNextAction", edit, {QKeySequence(Qt::Key_F3)}, &ReviewWindow::findNext);

    QMenu* play = menuBar()->addMenu(QString());
    play->setObjectName(QStringLiteral("playMenu"));
    add("playAction", play, {QKeySequence(Qt::CTRL | Qt::Key_Space)}, &ReviewWindow::playPause);
    add("playCueAction", play, {QKeySequence(Qt::CTRL | Qt::Key_R)}, &ReviewWindow::playCurrentCue);
    add("nextProblemAction", play, {QKeySequence(Qt::Key_F8)}, &ReviewWindow::nextProblem);
    play->addSeparator();
    // Alt with an arrow moves the start by ReviewDocument::TimeStep. Alt+Shift with an arrow moves
    // the end.
    add("startEarlierAction", play, {QKeySequence(Qt::ALT | Qt::Key_Left)},
        [this] { moveTime(true, -ReviewDocument::TimeStep); });
    add("startLaterAction", play, {QKeySequence(Qt::ALT | Qt::Key_Right)},
        [this] { moveTime(true, ReviewDocument::TimeStep); });
    add("endEarlierAction", play, {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left)},
        [this] { moveTime(false, -ReviewDocument::TimeStep); });
    add("endLaterAction", play, {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right)},
        [this] { moveTime(false, ReviewDocument::TimeStep); });

    QMenu* help = menuBar()->addMenu(QString());
    help->setObjectName(QStringLiteral("helpMenu"));
    add("keysAction", help, {QKeySequence(Qt::Key_F1)}, &ReviewWindow::showKeys);
}

void ReviewWindow::retranslate()
{
    // Only the menus that are direct children of the bar are searched, and only the four known
    // names get a title.
    const QList<QMenu*> menus =
        menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    for (QMenu* menu : menus) {
        const QString name = menu->objectName();
        if (name == QLatin1String("fileMenu"))
            menu->setTitle(tr("&File"));
        else if (name == QLatin1String("editMenu"))
            menu->setTitle(tr("&Edit"));
        else if (name == QLatin1String("playMenu"))
            menu->setTitle(tr("&Playback"));
        else if (name == QLatin1String("helpMenu"))
            menu->setTitle(tr("&Help"));
    }
    const QList<std::pair<const char*, QString>> texts = {
        {"openAction", tr("&Open subtitle file…")},
        {"saveAction", tr("&Save")},
        {"closeAction", tr("&Close")},
        {"undoAction", tr("&Undo")},
        {"redoAction", tr("&Redo")},
        {"splitAction", tr("&Split cue at cursor")},
        {"mergeAction", tr("&Merge with next cue")},
        {"insertAction", tr("&Insert cue after")},
        {"deleteAction", tr("&Delete cue")},
        {"findAction", tr("&Find and replace…")},
        {"findNextAction", tr("Find &next")},
        {"playAction", tr("&Play or pause")},
        {"playCueAction", tr("Play &cue")},
        {"nextProblemAction", tr("&Next problem")},
        {"startEarlierAction", tr("Start earlier")},
        {"startLaterAction", tr("Start later")},
        {"endEarlierAction", tr("End earlier")},
        {"endLaterAction", tr("End later")},
        {"keysAction", tr("&Keys")},
    };
    // A name with no matching child is skipped silently.
    for (const auto& [name, text] : texts)
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name)))
            action->setText(text);

    m_playButton->setText(m_player->isPlaying() ? tr("Pause") : tr("Play"));
    m_playButton->setAccessibleName(tr("Play or pause"));
    m_playButton->setToolTip(tr("Play or pause (Ctrl+Space)"));
    m_timeLabel->setAccessibleName(tr("Position"));
    m_nextProblemButton->setText(tr("Next problem"));
    m_nextProblemButton->setAccessibleName(tr("Next problem"));
    m_nextProblemButton->setToolTip(tr("Go to the next problem and play it (F8)"));
    m_problemLabel->setAccessibleName(tr("Problems"));
    m_table->setAccessibleName(tr("Cues"));
    // The captions may have changed width, so the columns are fitted again.
    m_table->fitColumns();
    m_waveformView->setAccessibleName(tr("Waveform"));
    m_waveformView->setToolTip(tr("Click to play from there; drag a cue's edge to move it. "
                                  "Ctrl+wheel zooms."));
    m_overlay->setAccessibleName(tr("Current cue"));
    m_messageLabel->setAccessibleName(tr("Message"));
    m_findEdit->setPlaceholderText(tr("Find"));
    m_findEdit->setAccessibleName(tr("Find"));
    m_replaceEdit->setPlaceholderText(tr("Replace with"));
    m_replaceEdit->setAccessibleName(tr("Replace with"));
    m_matchCaseBox->setText(tr("Match case"));
    if (auto* b = findChild<QPushButton*>(QStringLiteral("findNextButton")))
        b->setText(tr("Find next"));
    if (auto* b = findChild<QPushButton*>(QStringLiteral("replaceButton")))
        b->setText(tr("Replace"));
    if (auto* b = findChild<QPushButton*>(QStringLiteral("replaceAllButton")))
        b->setText(tr("Replace all"));
    if (auto* b = findChild<QToolButton*>(QStringLiteral("closeFindButton")))
        b->setAccessibleName(tr("Close find"));
    if (!ReviewPlayer::available())
        m_player->widget()->setToolTip(tr("This build cannot play media: the cues are "
                                          "reviewed without sound or picture."));
    // The counter and the title hold translated text, so they are rebuilt as well.
    updateProblemCounter();
    updateTitle();
}

void ReviewWindow::changeEvent(QEvent* event)
{
    // Qt sends LanguageChange when the translators change. The texts are redone before the base
    // class handles the event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

bool ReviewWindow::openSource(const ReviewSource& source, QString* error)
{
    // Without a subtitle path nothing changes. The error pointer may be null.
    if (source.subtitlePaths.isEmpty()) {
        if (error)
            *error = tr("No subtitle file to review.");
        return false;
    }
    TSubs cues;
    // Cues handed in by the caller are used as given, and the file is not read. Otherwise only the
    // first path is read.
    if (source.cues) {
        cues = *source.cues;
    } else {
        SubtitleRead read;
        QString readError;
        if (!readSubtitleFile(source.subtitlePaths.first(), &read, nullptr, &readError)) {
            if (error)
                *error = readError;
            return false;
        }
        cues = std::move(read.cues);
    }
    m_source = source;
    // m_source keeps no cues from here on. The document holds them.
    m_source.cues.reset();
    m_stamps.clear();
    // One stamp per path, in the same order, taken at open. save compares against these.
    for (const QString& path : m_source.subtitlePaths)
        m_stamps << FileStamp::of(path);
    m_document->setRules(source.rules);
    m_document->setCues(std::move(cues));
    // Any previous keeper goes before a new one is made for this file. On the first open, the
    // pointer is deleted while still null.
    delete m_keeper;
    // The recovery path comes from the first subtitle path, placed in m_recoveryFolder when one is
    // set.
    m_keeper =
        new RecoveryKeeper(m_document,
                           m_recoveryFolder.isEmpty()
                               ? recoveryFilePath(m_source.subtitlePaths.first())
                               : recoveryFilePath(m_source.subtitlePaths.first(), m_recoveryFolder),
                           m_source.subtitlePaths.first(), m_source.mediaPath, this);
    connect(m_keeper, &RecoveryKeeper::failed, this,
            [this](const QString& reason) { showMessage(reason, true); });
    m_player->setSource(m_source.mediaPath);
    // The picture shows only once the player reports video. Right after setSource this may still
    // be false, and hasVideoChanged shows the picture later. Without multimedia, the next line
    // shows it anyway.
    m_player->widget()->setVisible(!m_source.mediaPath.isEmpty() && ReviewPlayer::available() &&
                                   m_player->hasVideo());
    if (!ReviewPlayer::available())
        m_player->widget()->setVisible(true);
    // The old waveform is cleared before the new one loads, so a previous file's waveform is never
    // drawn under the new cues.
    m_waveformView->setWaveform(Waveform{});
    startWaveform();
    m_currentCue = -1;
    onCuesChanged();
    // An empty file leaves no row selected.
    if (m_document->cueCount() > 0)
        m_table->selectRow(0);
    if (!ReviewPlayer::available())
        showMessage(tr("This build cannot play media: the cues are reviewed without sound or "
                       "picture."));
    else if (m_source.mediaPath.isEmpty())
        showMessage(tr("No media file goes with this subtitle file: nothing to play."));
    else
        tellIfSilent();
    // Recovery is offered last, once the keeper for this file exists and the window holds the
    // file's cues.
    offerRecovery();
    return true;
}

bool ReviewWindow::openSubtitle(const QString& subtitlePath, const QString& mediaPath,
                                QString* error)
{
    ReviewSource source;
    source.subtitlePaths = {QFileInfo(subtitlePath).absoluteFilePath()};
    // When no media is given, the media beside the subtitle is used. That may be empty, which
    // means no media.
    source.mediaPath = mediaPath.isEmpty() ? mediaBesideSubtitle(subtitlePath)
                                           : QFileInfo(mediaPath).absoluteFilePath();
    // The rules in use carry over to the newly opened file.
    source.rules = m_document->rules();
    return openSource(source, error);
}

void ReviewWindow::startWaveform()
{
    // The earlier load is cancelled first, so it cannot deliver into a different file. Without
    // media, nothing loads and the waveform stays empty.
    m_waveformLoader->cancel();
    if (m_source.mediaPath.isEmpty())
        return;
    m_waveformLoader->setEnginePath(m_enginePath);
    m_waveformLoader->load(m_source.mediaPath);
}

void ReviewWindow::offerRecovery()
{
    RecoveryData kept;
    // A recovery file that is missing, unreadable or has no cues offers nothing.
    if (!readRecoveryFile(m_keeper->path(), &kept) || kept.cues.isEmpty())
        return;
    auto* box = new QMessageBox(
        QMessageBox::Question, windowTitle(),
        tr("Edits to this file were not saved when the program last ended (kept %1). "
           "Restore them?")
            .arg(QLocale().toString(kept.kept.toLocalTime(), QLocale::ShortFormat)),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("recoveryBox"));
    // Esc keeps the edits too: restoring loses nothing, and Ctrl+Z takes them back.
    box->setEscapeButton(box->addButton(tr("Restore"), QMessageBox::AcceptRole));
    QPushButton* discard = box->addButton(tr("Discard them"), QMessageBox::DestructiveRole);
    // open() leaves the box non-modal, and the box deletes itself when closed. The answer is
    // handled in finished, after openSource has returned.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // kept is captured by value, since this function has returned before the answer comes.
    connect(box, &QMessageBox::finished, this, [this, box, discard, kept] {
        // Any answer but Discard, Esc included, restores the edits.
        if (box->clickedButton() == discard) {
            m_keeper->discard();
            return;
        }
        const QString refused = m_document->restoreCues(kept.cues);
        if (!refused.isEmpty())
            showMessage(refused, true);
        else
            showMessage(tr("The kept edits are restored; Ctrl+Z undoes them."));
    });
    box->open();
    // The box is announced through askingUser after it opens.
    emit askingUser(box);
}

bool ReviewWindow::save()
{
    // Another program may have changed the files since they were opened.
    QStringList changed;
    for (int i = 0; i < m_source.subtitlePaths.size(); ++i)
        if (!(FileStamp::of(m_source.subtitlePaths[i]) == m_stamps.value(i)))
            changed << QDir::toNativeSeparators(m_source.subtitlePaths[i]);
    if (!changed.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        tr("The file was changed by another program since it was opened:"),
                        QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("changedOnDiskBox"));
        box.setInformativeText(changed.join(u'\n') + QStringLiteral("\n\n") +
                               tr("Overwrite it with your version?"));
        QPushButton* overwrite = box.addButton(tr("Overwrite"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        emit askingUser(&box);
        box.exec();
        // Cancel, or closing the box, saves nothing and reports failure to the caller.
        if (box.clickedButton() != overwrite)
            return false;
    }
    m_keeper->flush();
    QString error;
    if (!saveReviewedCues(m_document->cues(), m_source.subtitlePaths, m_source.rules.wordTiming,
                          &error)) {
        showMessage(error, true);
        QMessageBox box(QMessageBox::Warning, windowTitle(), error, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("saveFailedBox"));
        emit askingUser(&box);
        box.exec();
        return false;
    }
    // The stamps are taken again after writing, so the next save does not take this window's own
    // write for another program's.
    m_stamps.clear();
    for (const QString& path : m_source.subtitlePaths)
        m_stamps << FileStamp::of(path);
    m_document->setUnmodified();
    // The recovery file goes only after the save succeeded. A failed save keeps it.
    m_keeper->discard();
    QStringList names;
    for (const QString& path : m_source.subtitlePaths)
        names << QFileInfo(path).fileName();
    showMessage(tr("Saved: %1").arg(names.join(QStringLiteral(", "))));
    return true;
}

void ReviewWindow::closeEvent(QCloseEvent* event)
{
    // If the user cancels or the save fails, the window stays open.
    if (!settleUnsaved(tr("Save them before closing?"))) {
        event->ignore();
        return;
    }
    m_player->pause();
    m_waveformLoader->cancel();
    // If nothing was modified, settleUnsaved returns without touching the keeper, so the recovery
    // file is discarded here in that case too.
    if (m_keeper)
        m_keeper->discard();
    event->accept();
}

bool ReviewWindow::settleUnsaved(const QString& question)
{
    // With no unsaved changes, nothing is asked.
    if (!m_document->isModified())
        return true;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    tr("The cues have changes that are not saved."), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("unsavedBox"));
    box.setInformativeText(question);
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    emit askingUser(&box);
    const int answer = box.exec();
    // A failed Save counts as Cancel, so the caller does not go on to close or open another file.
    // Discard goes on.
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save()))
        return false;
    // Changes let go of are not offered back later.
    if (m_keeper)
        m_keeper->discard();
    return true;
}

void ReviewWindow::showMessage(const QString& text, bool problem)
{
    m_messageLabel->setText(text);
    QPalette p = m_messageLabel->palette();
    p.setColor(QPalette::WindowText,
               problem ? QColor(180, 0, 0) : palette().color(QPalette::WindowText));
    m_messageLabel->setPalette(p);
    // The text is also set as the accessible description, so it is given with the label to
    // assistive tools.
    m_messageLabel->setAccessibleDescription(text);
}

QString ReviewWindow::messageText() const
{
    return m_messageLabel->text();
}

// The hasSoundChanged handler compares the current message against this same text, so both must
// come from this method.
QString ReviewWindow::silentText() const
{
    return tr("No sound output device was found: the media plays without sound.");
}

void ReviewWindow::tellIfSilent()
{
    // The note is shown only when media can play, there is a media file, and the player has no
    // sound device.
    if (ReviewPlayer::available() && !m_source.mediaPath.isEmpty() && !m_player->hasSound())
        showMessage(silentText());
}

QString ReviewWindow::overlayText() const
{
    return m_overlay->text();
}

void ReviewWindow::updateTitle()
{
    const QString name = m_source.subtitlePaths.isEmpty()
                             ? QString()
                             : QFileInfo(m_source.subtitlePaths.first()).fileName();
    // Qt shows "[*]" as the modification mark while the window is modified, and hides it
    // otherwise. With no file, the title is "Review: " followed by the mark.
    setWindowTitle(tr("Review: %1").arg(name) + QStringLiteral("[*]"));
    setWindowModified(m_document->isModified());
}

void ReviewWindow::updateProblemCounter()
{
    const int count = m_document->problemCount();
    m_problemLabel->setText(tr("Problems: %1").arg(count));
    // The "Next problem" button is disabled when the count is zero.
    m_nextProblemButton->setEnabled(count > 0);
}

void ReviewWindow::onCuesChanged()
{
    updateProblemCounter();
    updateTitle();
    m_waveformView->update();
    // The current cue's text may have changed, or the cue itself moved under playback.
    const int row = m_player->isPlaying() ? m_document->cueAt(m_player->position()) : currentRow();
    // Resetting to -1 makes setCurrentCue skip its early return, so the waveform and overlay are
    // set again even for the same row.
    m_currentCue = -1;
    setCurrentCue(row);
}

int ReviewWindow::currentRow() const
{
    return m_table->currentRow();
}

void ReviewWindow::setCurrentCue(int row)
{
    // A row past the last cue counts as none. Negative rows, such as cueAt's -1 between cues, pass
    // through as none.
    if (row >= m_document->cueCount())
        row = -1;
    // The call is skipped only when the same cue already shows its own text. A changed text still
    // goes through.
    if (row == m_currentCue && row >= 0 && m_overlay->text() == m_document->cue(row).Text)
        return;
    m_currentCue = row;
    m_waveformView->setCurrentCue(row);
    m_player->setOverlayText(row >= 0 ? m_document->cue(row).Text : QString());
}

void ReviewWindow::onPositionChanged(double seconds)
{
    m_timeLabel->setText(positionText(seconds));
    m_waveformView->setPosition(seconds);
    // This ends a "play cue" run. For a cue ending at 12.5, a report of 12.52 pauses playback and
    // sets m_playUntil back to -1.
    if (m_playUntil >= 0 && seconds >= m_playUntil) {
        m_playUntil = -1.0;
        m_player->pause();
    }
    // cueAt may return -1 between cues, which clears the overlay.
    const int row = m_document->cueAt(seconds);
    if (row != m_currentCue) {
        setCurrentCue(row);
        // The list follows playback, unless the user is typing into it.
        if (row >= 0 && !m_table->isEditing() && m_player->isPlaying())
            m_table->selectRow(row);
    }
}

double ReviewWindow::position() const
{
    return m_player->position();
}

bool ReviewWindow::isPlaying() const
{
    return m_player->isPlaying();
}

bool ReviewWindow::hasSound() const
{
    return m_player->hasSound();
}

void ReviewWindow::playPause()
{
    // The message is shown in the problem colour.
    if (!ReviewPlayer::available()) {
        showMessage(tr("This build cannot play media: the cues are reviewed without sound or "
                       "picture."),
                    true);
        return;
    }
    if (m_player->isPlaying()) {
        m_player->pause();
    } else {
        m_player->play();
        tellIfSilent();
    }
}

void ReviewWindow::seek(double seconds)
{
    // The time line runs on past the media's end (a click there, a cue ending later): the
    // media goes to its end, not to wherever its back end would take a position it lacks.
    if (const double end = m_player->duration(); end > 0)
        seconds = std::min(seconds, end);
    m_player->setPosition(seconds);
    // The waveform and label are set at once rather than waiting for the player's report. This
    // also works in a build that cannot play.
    m_waveformView->setPosition(seconds);
    m_timeLabel->setText(positionText(seconds));
    const int row = m_document->cueAt(seconds);
    setCurrentCue(row);
}

void ReviewWindow::playCurrentCue()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const TDialog& cue = m_document->cue(row);
    seek(cue.StartTime);
    // The row asked for is set again after seek, because cueAt at the start time can return a
    // different row or -1.
    setCurrentCue(row);
    if (!ReviewPlayer::available())
        return;
    m_player->play();
    tellIfSilent();
    // m_playUntil is set last. onPositionChanged pauses when the position passes it.
    m_playUntil = cue.EndTime;
}

void ReviewWindow::nextProblem()
{
    // The search starts from the current row, which may be -1. A result of -1 means no problem
    // remains.
    const int row = m_document->nextProblem(currentRow());
    if (row < 0) {
        showMessage(tr("No problems left."));
        return;
    }
    m_table->selectRow(row);
    // The problems of the cue are shown joined, in the problem colour, and the cue is then played.
    showMessage(m_document->problems(row).join(QStringLiteral("; ")), true);
    // playCurrentCue uses the row that selectRow has just made current.
    playCurrentCue();
}

void ReviewWindow::moveTime(bool start, double seconds)
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString refused =
        start ? m_document->moveStart(row, seconds) : m_document->moveEnd(row, seconds);
    if (!refused.isEmpty())
        showMessage(refused, true);
}

void ReviewWindow::splitCurrent()
{
    const int row = currentRow();
    if (row < 0)
        return;
    QString text;
    // A value of 0 or more means an editor is open, and text then holds what it contains.
    int cursor = m_table->editorCursor(&text);
    if (cursor >= 0) {
        // What was typed so far counts, then the cue splits where the cursor stands.
        m_table->setFocus();
        // The typed text goes into the document first, so the split cuts the text that the cursor
        // position counts in. A refused text stops the split.
        if (text != m_document->cue(row).Text) {
            const QString refused = m_document->setText(row, text);
            if (!refused.isEmpty()) {
                showMessage(refused, true);
                return;
            }
        }
    } else {
        // Outside the editor: at the space nearest the middle.
        text = m_document->cue(row).Text;
        // Offsets are tried outward from the middle, the earlier offset first at each distance. In
        // "Hello there world", the middle is 8 and the space at 5 is found at distance 3. Offset 0
        // is never chosen. With no space found, -1 is passed on to split.
        const int middle = static_cast<int>(text.size() / 2);
        cursor = -1;
        for (int d = 0; d <= middle + 1 && cursor < 0; ++d) {
            for (int at : {middle - d, middle + d})
                if (at > 0 && at < text.size() && text.at(at).isSpace()) {
                    cursor = at;
                    // The break leaves only the pair of offsets. The outer loop stops on its
                    // cursor < 0 test.
                    break;
                }
        }
    }
    const QString refused = m_document->split(row, cursor);
    if (!refused.isEmpty())
        showMessage(refused, true);
}

void ReviewWindow::mergeCurrent()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString refused = m_document->mergeWithNext(row);
    if (!refused.isEmpty())
        showMessage(refused, true);
}

void ReviewWindow::insertCue()
{
    const int row = currentRow();
    // row may be -1 here. The new cue then sits at row + 1, which is 0, and its text editor opens.
    const QString refused = m_document->insertCue(row);
    if (!refused.isEmpty()) {
        showMessage(refused, true);
        return;
    }
    m_table->selectRow(row + 1);
    m_table->editText();
}

void ReviewWindow::removeCurrent()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString refused = m_document->removeCue(row);
    if (!refused.isEmpty())
        showMessage(refused, true);
    else
        m_table->selectRow(std::min(row, m_document->cueCount() - 1));
}

void ReviewWindow::showFind()
{
    m_findBar->show();
    m_findEdit->setFocus();
    // The old search is selected, so that typing replaces it.
    m_findEdit->selectAll();
}

void ReviewWindow::findNext()
{
    const QString text = m_findEdit->text();
    // An empty search opens the find bar instead of searching.
    if (text.isEmpty()) {
        showFind();
        return;
    }
    const Qt::CaseSensitivity cs =
        m_matchCaseBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int row = m_document->findNext(text, currentRow(), cs);
    if (row < 0) {
        showMessage(tr("Not found: %1").arg(text), true);
        return;
    }
    m_table->selectRow(row);
    // Any earlier "Not found" message is cleared.
    showMessage(QString());
}

void ReviewWindow::replaceOne()
{
    const QString text = m_findEdit->text();
    const int row = currentRow();
    const Qt::CaseSensitivity cs =
        m_matchCaseBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (text.isEmpty())
        return;
    // Only the first match in the current cue is replaced, then the search moves on. With "a b a",
    // find "a" and replace "c", the text becomes "c b a". A cue with no match only moves on.
    if (row >= 0 && m_document->cue(row).Text.contains(text, cs)) {
        QString changed = m_document->cue(row).Text;
        changed.replace(changed.indexOf(text, 0, cs), text.size(), m_replaceEdit->text());
        const QString refused = m_document->setText(row, changed);
        if (!refused.isEmpty()) {
            showMessage(refused, true);
            return;
        }
    }
    findNext();
}

void ReviewWindow::replaceAll()
{
    const QString text = m_findEdit->text();
    if (text.isEmpty())
        return;
    const Qt::CaseSensitivity cs =
        m_matchCaseBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The document reports how many replacements it made, and that number is shown.
    const int count = m_document->replaceAll(text, m_replaceEdit->text(), cs);
    showMessage(tr("Replaced: %1").arg(count));
}

void ReviewWindow::openFile()
{
    // Unsaved changes are settled first. Cancel keeps the current file.
    if (!settleUnsaved(tr("Save them before opening another file?")))
        return;
    QStringList patterns;
    for (const SubtitleFormat& format : subtitleFormats())
        patterns << QStringLiteral("*.") + format.extension.toLower();
    const QString subtitle = QFileDialog::getOpenFileName(
        this, tr("Open subtitle file"), QFileInfo(m_source.subtitlePaths.value(0)).absolutePath(),
        tr("Subtitle files (%1)").arg(patterns.join(u' ')) + QStringLiteral(";;") +
            tr("All files (*)"));
    if (subtitle.isEmpty())
        return;
    QString media = mediaBesideSubtitle(subtitle);
    // If the user cancels this dialog, media is empty. openSubtitle then looks beside the subtitle
    // again, and opens the file without media.
    if (media.isEmpty())
        media = QFileDialog::getOpenFileName(this, tr("Choose the media file that goes with it"),
                                             QFileInfo(subtitle).absolutePath());
    QString error;
    // A failed open leaves the previous file in the window and shows why.
    if (!openSubtitle(subtitle, media, &error)) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), error, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("openFailedBox"));
        emit askingUser(&box);
        box.exec();
    }
}

void ReviewWindow::showKeys()
{
    // A table of two columns: the keys, and what they do.
    QList<std::pair<QString, QString>> rows;
    // Every action is listed with its keys in the platform's native text, and its menu text with
    // the & marks removed.
    for (QAction* action : std::as_const(m_actions)) {
        QStringList keys;
        for (const QKeySequence& key : action->shortcuts())
            keys << key.toString(QKeySequence::NativeText);
        rows.append({keys.join(QStringLiteral(", ")), action->text().remove(u'&')});
    }
    // These keys belong to the list and the editor, not to actions, so they are listed by hand.
    // Each translation must keep its tab, which splits the keys from what they do.
    for (const QString& line :
         {tr("Up, Down\tSelect a cue"), tr("F2, Enter\tEdit the cue's text"),
          tr("Enter (editing)\tEnd the edit"), tr("Shift+Enter (editing)\tBreak the line"),
          tr("Esc (editing)\tCancel the edit")})
        rows.append({line.section(u'\t', 0, 0), line.section(u'\t', 1)});
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    for (const auto& [keys, what] : std::as_const(rows))
        html +=
            QStringLiteral("<tr><td style=\"padding-right:16px\"><b>%1</b></td><td>%2</td></tr>")
                .arg(keys.toHtmlEscaped(), what.toHtmlEscaped());
    html += QStringLiteral("</table>");
    auto* box = new QMessageBox(QMessageBox::Information, tr("Keys"),
                                tr("Keys of the review window"), QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("keysBox"));
    box->setInformativeText(html);
    // The box is non-modal and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit askingUser(box);
}
