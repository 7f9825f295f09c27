#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "batchrunner.h"
#include "engine.h"
#include "enginelanguages.h"
#include "formats.h"
#include "langform.h"
#include "languages.h"
#include "mediafiles.h"
#include "mediaprobe.h"
#include "pathdelegate.h"
#include "pictures.h"
#include "queuemodel.h"
#include "queueview.h"
#include "reviewwindow.h"
#include "ringprogress.h"
#include "settings.h"
#include "shaping.h"
#include "timestamps.h"
#include "translator.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

void setPixelFont(QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace

TForm1::TForm1(const Options& options, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TForm1>()), m_queue(new QueueModel(this)),
      m_runner(new BatchRunner(m_queue, this)), OpenDialog1(new QFileDialog(this)),
      SelectDirectoryDialog1(new QFileDialog(this)), m_choices(options.choices),
      m_files(options.files)
{
    takeWidgets();
    setUpToolbar();
    setUpLists();
    setUpRings();
    setUpSettingsScroll();
    setUpAlsoFormats();
    setUpStatusBar();
    setUpQueue();
    setUpDialogs();
    connectToolbar();
    setUpShortcuts();
    connectBatch();
    // What FormCreate did: the probes, the saved settings, the engine test, the language.
    setUpProbes();
    loadChoices(options);
    setUpEngine();
    applyLanguage();
    // The files of the command line are queued when the window is first shown.
    FirstShow = true;
}

void TForm1::takeWidgets()
{
    m_ui->setupUi(this);
    m_addFilesButton = m_ui->SpeedButton2;
    m_languageButton = m_ui->SpeedButton3;
    m_optionsButton = m_ui->SpeedButton6;
    m_aboutButton = m_ui->SpeedButton4;
    m_startButton = m_ui->SpeedButton7;
    m_stopButton = m_ui->SpeedButton8;
    m_outputDirEdit = m_ui->Edit1;
    m_browseButton = m_ui->Button1;
    m_languageBox = m_ui->ComboBox1;
    m_formatBox = m_ui->ComboBox2;
    m_fileRing = m_ui->Bar1;
    m_queueRing = m_ui->Bar2;
    m_skipExistingBox = m_ui->skipExistingBox;
    m_keepGoingBox = m_ui->keepGoingBox;
    m_alsoFormatsButton = m_ui->alsoFormatsButton;
}

void TForm1::setUpToolbar()
{
    setWindowIcon(pictureIcon(QStringLiteral("appicon")));
    const std::pair<QToolButton*, const char*> toolbarPictures[] = {
        {m_addFilesButton, "addfiles"}, {m_languageButton, "language"},
        {m_optionsButton, "options"},   {m_aboutButton, "about"},
        {m_startButton, "start"},       {m_stopButton, "stop"}};
    for (const auto& [button, picture] : toolbarPictures)
        button->setIcon(pictureIcon(QString::fromLatin1(picture)));
    for (QToolButton* button : m_ui->Panel1->findChildren<QToolButton*>())
        setPixelFont(button, 12);
}

void TForm1::setUpLists()
{
    // The language names are shown in the interface language; the English item stays with
    // each, as the settings file and the engine know it.
    for (const QString& label : languageLabels())
        m_languageBox->addItem(label, label);
    // Each item carries its format's code; the label is what the settings file keeps.
    for (const SubtitleFormat& format : subtitleFormats())
        m_formatBox->addItem(format.label, format.code);
    // The list opens wide enough for its longest item.
    m_formatBox->view()->setMinimumWidth(m_formatBox->view()->sizeHintForColumn(0) + 24);
}

void TForm1::setUpRings()
{
    m_fileRing->setLineWidth(3);
    setPixelFont(m_fileRing, 16);
    m_queueRing->setLineWidth(3);
    setPixelFont(m_queueRing, 20);
}

void TForm1::setUpSettingsScroll()
{
    // The settings panel scrolls when the window is short (a small screen, a large scale),
    // so that every control stays within reach.
    auto* settingsScroll = new QScrollArea(this);
    settingsScroll->setObjectName(QStringLiteral("settingsScroll"));
    settingsScroll->setFrameShape(QFrame::NoFrame);
    settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settingsScroll->setFixedWidth(m_ui->Panel2->minimumWidth());
    // The layout item that held the panel comes back to be deleted.
    delete m_ui->bodyLayout->replaceWidget(m_ui->Panel2, settingsScroll);
    m_ui->Panel2->setFixedSize(m_ui->Panel2->minimumSize());
    settingsScroll->setWidget(m_ui->Panel2);
    settingsScroll->installEventFilter(this);
    m_settingsScroll = settingsScroll;
}

void TForm1::setUpAlsoFormats()
{
    // Every format but the list's own can be written as well.
    m_alsoFormatsMenu = new QMenu(m_alsoFormatsButton);
    for (const SubtitleFormat& format : subtitleFormats()) {
        QAction* action = m_alsoFormatsMenu->addAction(format.label);
        action->setCheckable(true);
        action->setData(format.code);
    }
    m_alsoFormatsButton->setMenu(m_alsoFormatsMenu);
    connect(m_alsoFormatsMenu, &QMenu::triggered, this, &TForm1::updateAlsoFormats);
    connect(m_formatBox, &QComboBox::currentIndexChanged, this, &TForm1::updateAlsoFormats);
}

void TForm1::setUpStatusBar()
{
    m_statusPanel = new QLabel(m_ui->StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("statusPanel"));
    m_statusPanel->setMinimumWidth(300);
    // "1 failed" is a link to the failed rows.
    m_statusPanel->setTextFormat(Qt::RichText);
    m_statusPanel->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    connect(m_statusPanel, &QLabel::linkActivated, this, &TForm1::showFailedRows);
    m_ui->StatusBar1->addWidget(m_statusPanel);
    m_lastFilePanel = new QLabel(m_ui->StatusBar1);
    m_lastFilePanel->setObjectName(QStringLiteral("lastFilePanel"));
    m_lastFilePanel->setMinimumWidth(50);
    // Shortened to its width, so it never asks for more.
    m_lastFilePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_lastFilePanel->installEventFilter(this);
    m_ui->StatusBar1->addWidget(m_lastFilePanel, 1);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(1000);
    connect(m_statusTimer, &QTimer::timeout, this, &TForm1::showStatus);
}

void TForm1::setUpQueue()
{
    m_queueView = new QueueView(m_ui->SG, m_queue);
    // The counts of the status bar follow rows that go.
    connect(m_queue, &QueueModel::rowsGone, this, &TForm1::showStatus);
    // Files dropped anywhere on the window are queued, not only those dropped on the grid.
    m_queueView->acceptDropsOn(this);
    connect(m_queueView, &QueueView::filesDropped, this, &TForm1::FormDropFiles);
    connect(m_queueView, &QueueView::removeRowsRequested, this,
            [this](const QList<int>& rows) { m_queue->removeRows(rows); });
    connect(m_queueView, &QueueView::clearFinishedRequested, this,
            [this] { m_queue->clearFinished(); });
    connect(m_queueView, &QueueView::clearAllRequested, this, [this] { m_queue->clearAll(); });
    connect(m_queueView, &QueueView::addFilesRequested, this, &TForm1::SpeedButton2Click);
    connect(m_queueView, &QueueView::addFolderRequested, this, &TForm1::addFolder);
    connect(m_queueView, &QueueView::reviewRequested, this, &TForm1::openReview);
    connect(m_queueView, &QueueView::scriptRequested, this, &TForm1::chooseScript);
    connect(m_queueView, &QueueView::removeScriptRequested, this,
            [this](int row) { m_queue->setScript(row, QString()); });
    connect(m_queueView, &QueueView::scriptDropped, m_queue, &QueueModel::setScript);
}

void TForm1::setUpDialogs()
{
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setViewMode(QFileDialog::Detail);
    SelectDirectoryDialog1->setObjectName(QStringLiteral("SelectDirectoryDialog1"));
    SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);
    SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly);
    m_folderDialog = new QFileDialog(this);
    m_folderDialog->setObjectName(QStringLiteral("folderDialog"));
    m_folderDialog->setFileMode(QFileDialog::Directory);
    m_folderDialog->setOption(QFileDialog::ShowDirsOnly);

    connect(OpenDialog1, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        QStringList native;
        for (const QString& file : files)
            native << QDir::toNativeSeparators(file);
        addPaths(native);
    });
    connect(m_folderDialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        OpenDialog1->setDirectory(folder);
        addPaths({QDir::toNativeSeparators(folder)});
    });
    connect(SelectDirectoryDialog1, &QFileDialog::fileSelected, this,
            [this](const QString& folder) {
                m_outputDirEdit->setText(QDir::toNativeSeparators(folder));
            });
}

void TForm1::connectToolbar()
{
    // "Add files" opens the file dialog; its arrow offers a folder too.
    auto* addMenu = new QMenu(m_addFilesButton);
    addMenu->setObjectName(QStringLiteral("addMenu"));
    QAction* addFilesAction = addMenu->addAction(QString(), this, &TForm1::SpeedButton2Click);
    addFilesAction->setObjectName(QStringLiteral("addFilesAction"));
    QAction* addFolderAction = addMenu->addAction(QString(), this, &TForm1::addFolder);
    addFolderAction->setObjectName(QStringLiteral("addFolderAction"));
    m_addFilesButton->setMenu(addMenu);
    m_addFilesButton->setPopupMode(QToolButton::MenuButtonPopup);

    connect(m_browseButton, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_addFilesButton, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(m_languageButton, &QToolButton::clicked, this, [this] {
        showSecondary(m_langForm);
        // The keys start from the language the window speaks.
        if (m_langForm)
            m_langForm->focusLanguage(Lang);
    });
    connect(m_aboutButton, &QToolButton::clicked, this, [this] { showSecondary(m_aboutDlg); });
    connect(m_optionsButton, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(m_startButton, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(m_stopButton, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
}

void TForm1::setUpShortcuts()
{
    // Delete in the grid is the queue view's own.
    const auto shortcut = [this](const QKeySequence& keys, auto handler) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    shortcut(QKeySequence::Open, [this] { SpeedButton2Click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { SpeedButton7Click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { SpeedButton7Click(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { SpeedButton8Click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}

void TForm1::connectBatch()
{
    connect(m_runner, &BatchRunner::runningChanged, this, &TForm1::onBatchRunning);
    // The file being worked on is kept in sight.
    connect(m_runner, &BatchRunner::rowStarted, m_queueView, &QueueView::scrollToRow);
    connect(m_runner, &BatchRunner::fileProgress, m_fileRing, &RingProgress::setValue);
    connect(m_runner, &BatchRunner::overallProgress, m_queueRing, &RingProgress::setValue);
    connect(m_runner, &BatchRunner::overallProgress, this, &TForm1::showStatus);
    connect(m_runner, &BatchRunner::rowCompleted, this, [this](int, const QStringList& outPaths) {
        m_lastFile = outPaths.value(outPaths.size() - 1);
        showStatus();
    });
    connect(m_runner, &BatchRunner::failed, this,
            [this](int, const QString& message) { showError(message); });
    connect(m_runner, &BatchRunner::finished, this, &TForm1::onBatchFinished);
}

void TForm1::setUpProbes()
{
    // Queued files are looked into by the engine, where it can: how long each lasts, and
    // whether it has sound at all. An engine that lists its languages speaks that part of
    // the contract too; another is not asked.
    m_prober = new MediaProber(this);
    connect(m_prober, &MediaProber::probed, this, &TForm1::onProbed);
    m_refusedTimer = new QTimer(this);
    m_refusedTimer->setSingleShot(true);
    m_refusedTimer->setInterval(300);
    connect(m_refusedTimer, &QTimer::timeout, this, &TForm1::showRefused);
}

void TForm1::loadChoices(const Options& options)
{
    m_settingsPath = options.settingsPath.isEmpty() ? defaultSettingsPath() : options.settingsPath;
    retranslate();
    LoadConfig();
    // A first start speaks the desktop's language, when it is one of the program's.
    if (!QFileInfo::exists(m_settingsPath))
        Lang = interfaceLanguageOf(options.locale);
}

void TForm1::setUpEngine()
{
    // FormCreate's engine test: the engine beside the program, or the one the command line
    // names, must be there. One chosen in Options is checked at Start instead, so that the
    // window opens to choose another.
    useEngine();
    m_engineMissing =
        (m_choices.enginePath || m_enginePath.isEmpty()) && !QFileInfo::exists(WhisperPath);
}

void TForm1::applyLanguage()
{
    QString error;
    if (TranslateForm(Lang, this, &error))
        UpdateButtonLayout();
    else // shown once the window is up, as any other error
        QTimer::singleShot(0, this, [this, error] { showError(error); });
}

TForm1::~TForm1()
{
    SaveConfig();
}

void TForm1::setSecondaryWindows(QWidget* configDlg, QWidget* aboutDlg, TLangForm* langForm)
{
    m_configDlg = configDlg;
    m_aboutDlg = aboutDlg;
    m_langForm = langForm;
    if (m_langForm)
        connect(m_langForm, &TLangForm::languageChosen, this, &TForm1::chooseLanguage);
}

void TForm1::chooseLanguage(const QString& code)
{
    Lang = code;
    QString error;
    if (!TranslateForm(code, this, &error)) {
        showError(error);
        return;
    }
    UpdateButtonLayout();
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        retranslate();
    }
    QMainWindow::changeEvent(event);
}

void TForm1::retranslate()
{
    // The filters keep their patterns whatever the language; "All files" because the engine
    // reads more types than these.
    const int chosen = OpenDialog1->nameFilters().indexOf(OpenDialog1->selectedNameFilter());
    const auto patterns = [](const QStringList& extensions) {
        QStringList list;
        for (const QString& extension : extensions)
            list << QStringLiteral("*.") + extension;
        return QStringLiteral(" (%1)").arg(list.join(u' '));
    };
    OpenDialog1->setNameFilters({tr("All supported") + patterns(mediaExtensions()),
                                 tr("Video files") + patterns(videoExtensions()),
                                 tr("Audio files") + patterns(audioExtensions()),
                                 tr("All files") + QStringLiteral(" (*)")});
    if (chosen >= 0)
        OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().value(chosen));
    for (int i = 0; i < m_languageBox->count(); ++i)
        m_languageBox->setItemText(i, languageDisplayName(m_languageBox->itemData(i).toString()));
    if (auto* action = findChild<QAction*>(QStringLiteral("addFilesAction")))
        action->setText(tr("Add files…"));
    if (auto* action = findChild<QAction*>(QStringLiteral("addFolderAction")))
        action->setText(tr("Add folder…"));
    m_queue->retranslate();
    updateAlsoFormats();
    showStatus();
    fitSettingsPanel();
}

void TForm1::useEngine()
{
    WhisperPath = enginePathOrDefault(m_choices.enginePath.value_or(m_enginePath));
    m_prober->setEnginePath(WhisperPath);
    setEngineLanguages(std::nullopt);
    // The language list offers what the engine can do, once it has said so; an answer from
    // an engine no longer chosen is not taken.
    if (QFileInfo(WhisperPath).isFile()) {
        const QString asked = WhisperPath;
        askEngineLanguages(WhisperPath, this,
                           [this, asked](const std::optional<QStringList>& known) {
                               if (asked != WhisperPath)
                                   return;
                               setEngineLanguages(known);
                               m_prober->setEngineCanProbe(known.has_value());
                           });
    }
}

void TForm1::setEnginePath(const QString& path)
{
    // A choice made in Options takes the place of one made on the command line.
    m_enginePath = path;
    m_choices.enginePath.reset();
    useEngine();
}

void TForm1::UpdateButtonLayout()
{
    // The lower-case default "en" of a fresh settings file is English too.
    const bool english = Lang == QStringLiteral("EN") || Lang == QStringLiteral("en");
    constexpr int EnglishWidth = 90;
    constexpr int SideSpacing = 21;
    for (QToolButton* button : {m_addFilesButton, m_languageButton, m_optionsButton, m_aboutButton,
                                m_startButton, m_stopButton}) {
        if (english) {
            button->setFixedWidth(EnglishWidth);
        } else {
            button->setMinimumWidth(0);
            button->setMaximumWidth(QWIDGETSIZE_MAX);
            button->setFixedWidth(button->sizeHint().width());
        }
    }
    // Side spacing of each button: half of the gap between two, and the edges.
    m_ui->toolbarLayout->setSpacing(english ? 0 : 2 * SideSpacing);
    const int edge = english ? 1 : SideSpacing;
    m_ui->toolbarLayout->setContentsMargins(edge, 1, edge, 1);
}

void TForm1::AddFile(const QString& path)
{
    m_queue->addFile(path);
}

int TForm1::addPaths(const QStringList& paths)
{
    const int first = m_queue->rowCount();
    const int added = m_queue->addFiles(expandMediaPaths(paths));
    if (!m_engineMissing && m_prober->isAvailable()) {
        QStringList files;
        for (int row = first; row < first + added; ++row)
            if (m_queue->sizeBytes(row) >= 0)
                files << m_queue->path(row);
        m_prober->probe(files);
    }
    return added;
}

void TForm1::onProbed(const QString& path, const MediaInfo& info)
{
    const int row = m_queue->rowOfPath(path);
    if (row < 0)
        return;
    if (info.audioStreams > 0) {
        m_queue->setDuration(row, info.durationMs);
        return;
    }
    // A file without sound is no work for the engine; one in a running batch is left to it.
    if (m_queue->state(row) != QueueModel::State::None)
        return;
    m_refused << QStringLiteral("%1: %2").arg(
        QDir::toNativeSeparators(path),
        info.audioStreams == 0 ? tr("no sound in it") : tr("not readable as audio or video"));
    m_queue->removeRows({row});
    m_refusedTimer->start();
}

void TForm1::showRefused()
{
    if (m_refused.isEmpty())
        return;
    // One box for the files of one drop, however many.
    const QString text = tr("Left out of the queue:");
    auto* box = findChild<QMessageBox*>(QStringLiteral("refusedBox"));
    if (!box) {
        box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("refusedBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this] { m_refused.clear(); });
        box->open();
    }
    // The first few in the box, every one behind "Show Details".
    constexpr qsizetype Shown = 8;
    QStringList shown = m_refused.mid(0, Shown);
    if (m_refused.size() > Shown)
        shown << tr("and %1 more").arg(m_refused.size() - Shown);
    box->setInformativeText(shown.join(u'\n'));
    box->setDetailedText(m_refused.size() > Shown ? m_refused.join(u'\n') : QString());
    emit filesRefused(m_refused);
}

void TForm1::queueForwarded(const QStringList& paths)
{
    QStringList native;
    for (const QString& path : paths)
        native << QDir::toNativeSeparators(path);
    addPaths(native);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TForm1::setEngineLanguages(const std::optional<QStringList>& known)
{
    // The choice stays when the engine knows it; otherwise the engine finds the language.
    const QString chosen = m_languageBox->currentData().toString();
    const QSignalBlocker blocker(m_languageBox);
    m_languageBox->clear();
    for (const OutputLanguage& language : outputLanguages())
        if (engineKnows(known, language.engineName))
            m_languageBox->addItem(languageDisplayName(language.label), language.label);
    m_languageBox->setCurrentIndex(std::max(0, m_languageBox->findData(chosen)));
}

QStringList TForm1::chosenFormats() const
{
    QStringList codes{m_formatBox->currentData().toString()};
    for (const QAction* action : m_alsoFormatsMenu->actions())
        if (action->isChecked() && !codes.contains(action->data().toString()))
            codes << action->data().toString();
    return codes;
}

void TForm1::updateAlsoFormats()
{
    // The list's own format is written anyway; the others may go with it.
    const QString main = m_formatBox->currentData().toString();
    QStringList also;
    for (QAction* action : m_alsoFormatsMenu->actions()) {
        const bool isMain = action->data().toString() == main;
        action->setEnabled(!isMain);
        if (action->isChecked() && !isMain)
            also << action->data().toString();
    }
    const QString text =
        also.isEmpty() ? tr("Also write…") : tr("Also: %1").arg(also.join(QStringLiteral(", ")));
    // Many formats shorten to what fits beside the menu arrow; the menu shows them all.
    const int room = m_alsoFormatsButton->width() - 24;
    m_alsoFormatsButton->setText(
        m_alsoFormatsButton->fontMetrics().elidedText(text, Qt::ElideRight, room));
}

void TForm1::LoadConfig()
{
    const Settings saved = loadSettings(m_settingsPath);
    // The engine chosen on the command line is used, not remembered.
    m_enginePath = saved.enginePath;
    const Settings s = withOverrides(saved, m_choices);
    m_outputDirEdit->setText(s.outputDir);
    // A line that names no item keeps the design's selection, the first item.
    if (const OutputLanguage* language = languageForLabel(s.outputLanguage))
        m_languageBox->setCurrentIndex(m_languageBox->findData(language->label));
    // A line that names no format gives the list's first item.
    m_formatBox->setCurrentIndex(
        std::max(0, m_formatBox->findData(formatCodeForLabel(s.outputFormat))));
    Lang = s.Lang;
    m_keepGoingBox->setChecked(s.keepGoing);
    m_skipExistingBox->setChecked(s.skipExisting);
    m_layout = shapingRules(s);
    for (QAction* action : m_alsoFormatsMenu->actions())
        action->setChecked(s.extraFormats.contains(action->data().toString()));
    if (!s.windowGeometry.isEmpty())
        restoreGeometry(s.windowGeometry);
    if (!s.mediaFolder.isEmpty()) {
        OpenDialog1->setDirectory(s.mediaFolder);
        m_folderDialog->setDirectory(s.mediaFolder);
    }
    if (!s.outputFolder.isEmpty())
        SelectDirectoryDialog1->setDirectory(s.outputFolder);
}

Settings TForm1::currentSettings() const
{
    Settings s{m_outputDirEdit->text(), m_languageBox->currentData().toString(),
               m_formatBox->currentText(), Lang};
    s.keepGoing = m_keepGoingBox->isChecked();
    s.skipExisting = m_skipExistingBox->isChecked();
    s.shaping = m_layout.enabled;
    s.lineLength = m_layout.lineLength;
    s.lines = m_layout.lines;
    s.wordTiming = m_layout.wordTiming;
    s.extraFormats = chosenFormats().mid(1);
    s.windowGeometry = saveGeometry();
    s.mediaFolder = OpenDialog1->directory().absolutePath();
    s.outputFolder = SelectDirectoryDialog1->directory().absolutePath();
    s.enginePath = m_enginePath;
    return s;
}

void TForm1::SaveConfig()
{
    saveSettings(m_settingsPath, currentSettings());
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TForm1::FormShow()
{
    if (!FirstShow)
        return;
    // A file manager hands all selected files to one start; every one is queued.
    addPaths(m_files);
    FirstShow = false;
    // Fitted to the screen before it appears, with a guess at the window manager's frame,
    // and again once the frame is there and known.
    fitToScreen();
    for (const int ms : {0, 250, 1000})
        QTimer::singleShot(ms, this, &TForm1::fitToScreen);
}

void TForm1::fitToScreen()
{
    // The design size is too large for a small screen or a large scale: the window then
    // shrinks (the settings scroll) and moves so that all of it, its title bar first, is on
    // the screen.
    const QScreen* display = screen();
    if (!display || isMaximized() || isFullScreen())
        return;
    const QRect available = display->availableGeometry();
    QMargins frame(geometry().left() - frameGeometry().left(),
                   geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(),
                   frameGeometry().bottom() - geometry().bottom());
    // Not framed yet: a title bar of two lines of text and thin edges are likely.
    if (frame.isNull())
        frame = QMargins(4, 2 * fontMetrics().height() + 4, 4, 4);
    const QRect outer = geometry().marginsAdded(frame);
    if (available.contains(outer))
        return;
    const QSize room = available.size().shrunkBy(frame);
    const QSize fitted = size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room));
    if (fitted != size())
        resize(fitted);
    // Inside the screen where it can be, its top left corner first.
    QRect placed(outer.topLeft(), fitted.grownBy(frame));
    placed.moveRight(std::min(placed.right(), available.right()));
    placed.moveBottom(std::min(placed.bottom(), available.bottom()));
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    move(placed.topLeft());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_settingsScroll && event->type() == QEvent::Resize)
        fitSettingsScroll();
    if (watched == m_lastFilePanel && event->type() == QEvent::Resize)
        showLastFile();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::fitSettingsPanel()
{
    // The panel keeps its design width unless a caption in the interface language needs
    // more; then it widens rather than cut the caption off.
    int width = m_ui->Panel2->minimumWidth();
    for (QWidget* control : {m_skipExistingBox, m_keepGoingBox}) {
        control->resize(std::max(control->width(), control->sizeHint().width()), control->height());
        width = std::max(width, control->geometry().right() + 3);
    }
    m_ui->Panel2->setFixedWidth(width);
    // The rings stay in the middle of a panel that widened.
    for (QWidget* ring : {static_cast<QWidget*>(m_fileRing), static_cast<QWidget*>(m_queueRing)})
        ring->move((width - ring->width()) / 2, ring->y());
    fitSettingsScroll();
}

void TForm1::fitSettingsScroll()
{
    // The panel widens by its scroll bar only while the window is too short to show it all.
    const bool scrolls = m_settingsScroll->height() < m_ui->Panel2->height();
    m_settingsScroll->setFixedWidth(
        m_ui->Panel2->width() +
        (scrolls ? m_settingsScroll->verticalScrollBar()->sizeHint().width() : 0));
}

void TForm1::FormDropFiles(const QStringList& FileNames)
{
    // Every dropped file is queued, in the order dropped; a folder brings its media files.
    addPaths(FileNames);
}

void TForm1::Button1Click()
{
    SelectDirectoryDialog1->open();
}

void TForm1::SpeedButton2Click()
{
    OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().constFirst());
    OpenDialog1->open();
}

void TForm1::addFolder()
{
    m_folderDialog->setDirectory(OpenDialog1->directory());
    m_folderDialog->open();
}

void TForm1::SpeedButton6Click()
{
    if (!m_configDlg)
        return;
    // The dialog follows the interface language, so it is translated before every showing.
    QString error;
    if (!TranslateForm(Lang, m_configDlg, &error)) {
        showError(error);
        return;
    }
    showSecondary(m_configDlg);
}

void TForm1::SpeedButton7Click()
{
    if (m_runner->isRunning())
        return;
    Stop = false;
    m_fileRing->setValue(0);
    // The controls show every choice but an engine named on the command line; the language
    // list offers only what the engine knows.
    ChoiceOverrides engineOnly;
    engineOnly.enginePath = m_choices.enginePath;
    const BatchOptions options = resolveBatchOptions(currentSettings(), engineOnly, std::nullopt);
    const QFileInfo engine(WhisperPath);
    if (m_queue->rowCount() > 0 && (!engine.isFile() || !engine.isExecutable())) {
        showError(tr("The speech engine %1 is missing or cannot be run. Choose another one "
                     "in Options.")
                      .arg(QDir::toNativeSeparators(WhisperPath)));
        return;
    }
    // A folder that is not there yet is made, once the user agrees; the batch makes it.
    if (options.outputDir.isEmpty() || QFileInfo(options.outputDir).isDir() ||
        m_queue->rowCount() == 0) {
        m_runner->start(options);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                tr("The output folder %1 does not exist. Create it?")
                                    .arg(QDir::toNativeSeparators(options.outputDir)),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("createFolderBox"));
    box->setDefaultButton(QMessageBox::Yes);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, options] {
        if (box->clickedButton() == box->button(QMessageBox::Yes) && !m_runner->isRunning())
            m_runner->start(options);
    });
    box->open();
}

void TForm1::SpeedButton8Click()
{
    if (!m_runner->isRunning())
        return;
    Stop = true;
    m_runner->stop();
}

void TForm1::onBatchRunning(bool running)
{
    m_startButton->setEnabled(!running);
    m_stopButton->setVisible(running);
    if (running)
        m_statusTimer->start();
    else
        m_statusTimer->stop();
    showStatus();
}

void TForm1::onBatchFinished(const BatchSummary& summary)
{
    showStatus();
    // One summary when something went wrong, instead of a box for each file.
    if (summary.failed == 0)
        return;
    const QString text = statusText();
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                text + u'\n' +
                                    tr("A failed row tells why in its tooltip; its menu shows the "
                                       "whole message."),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("summaryBox"));
    box->setInformativeText(failedFilesText());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit summaryShown(text);
}

QStringList TForm1::statusParts(qsizetype* failedPart) const
{
    // The time left is only a guess from the pace so far: it is shown once the batch has
    // run a while and come some way, when it no longer jumps about.
    constexpr qint64 GuessAfterMs = 10000;
    constexpr double GuessAfterShare = 0.05;
    if (failedPart)
        *failedPart = -1;
    const BatchSummary s = m_runner->summary();
    if (s.total == 0)
        return {};
    QStringList parts{tr("%1 of %2 done").arg(s.done).arg(s.total)};
    if (s.failed > 0) {
        // The failed files by name, the first few of them.
        constexpr qsizetype Named = 3;
        const QList<int> rows = m_runner->failedRows();
        QStringList names;
        for (qsizetype i = 0; i < std::min(Named, rows.size()); ++i)
            names << QFileInfo(QDir::fromNativeSeparators(m_queue->path(rows.at(i)))).fileName();
        if (rows.size() > Named)
            names << QString(QChar(0x2026));
        if (failedPart)
            *failedPart = parts.size();
        parts << tr("%1 failed").arg(s.failed) +
                     (names.isEmpty()
                          ? QString()
                          : QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", "))));
    }
    if (s.skipped > 0)
        parts << tr("%1 skipped").arg(s.skipped);
    parts << tr("%1 elapsed").arg(clockText(s.elapsedMs));
    const double progress = m_runner->progress();
    const qint64 left = timeLeftMs(s.elapsedMs, progress);
    if (m_runner->isRunning() && left >= 0 && s.elapsedMs >= GuessAfterMs &&
        progress >= GuessAfterShare)
        parts << tr("about %1 left").arg(clockText(left));
    return parts;
}

QString TForm1::statusText() const
{
    return statusParts().join(QStringLiteral(" · "));
}

QString TForm1::failedFilesText() const
{
    QStringList lines;
    for (int row : m_runner->failedRows())
        lines << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_queue->path(row)),
                                              QueueModel::shortReason(m_queue->detail(row)));
    return lines.join(u'\n');
}

void TForm1::showFailedRows()
{
    m_queueView->selectRows(m_runner->failedRows());
}

QString TForm1::lastFileText() const
{
    return m_lastFile.isEmpty() ? QString() : QDir::toNativeSeparators(m_lastFile);
}

void TForm1::showStatus()
{
    qsizetype failedPart = -1;
    QStringList parts = statusParts(&failedPart);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        parts[i] = parts.at(i).toHtmlEscaped();
        if (i == failedPart)
            parts[i] = QStringLiteral("<a href=\"failed\">%1</a>").arg(parts.at(i));
    }
    m_statusPanel->setText(parts.join(QStringLiteral(" · ")));
    m_statusPanel->setToolTip(failedPart >= 0 ? tr("Click to select the failed files") : QString());
    showLastFile();
    // The title tells how far the batch has come, also from the task bar.
    const QString title = tr("Kestrava Subtitles Generator");
    if (m_runner->isRunning())
        setWindowTitle(QStringLiteral("%1% · %2").arg(m_queueRing->value()).arg(title));
    else
        setWindowTitle(title);
}

void TForm1::showLastFile()
{
    // The panel shortens the path as the queue does, keeping the file's name.
    const QString path = lastFileText();
    m_lastFilePanel->setText(
        elidedPath(path, m_lastFilePanel->fontMetrics(), m_lastFilePanel->contentsRect().width()));
    m_lastFilePanel->setToolTip(path);
}

void TForm1::showSecondary(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void TForm1::showError(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), message,
                                QMessageBox::Ok | QMessageBox::Abort, this);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Abort))
            close();
    });
    box->open();
    emit errorShown(message);
}

void TForm1::askBeforeClosing()
{
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                tr("A batch is running. Stop it and close the window?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("closeBox"));
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        m_closeConfirmed = true;
        close();
    });
    box->open();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A running batch is not given up without a word.
    if (m_runner->isRunning() && !m_closeConfirmed) {
        event->ignore();
        askBeforeClosing();
        return;
    }
    // A review with unsaved changes asks first, and may keep the program open.
    for (ReviewWindow* review : findChildren<ReviewWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (!review->close()) {
            event->ignore();
            return;
        }
    // Ends the engine and removes its working folder; no engine outlives the window.
    m_runner->stop();
    QMainWindow::closeEvent(event);
}

void TForm1::chooseScript(int row)
{
    const quint64 id = m_queue->id(row);
    const QString current = m_queue->script(row);
    auto* dialog =
        new QFileDialog(this, tr("The script of %1").arg(QFileInfo(m_queue->path(row)).fileName()),
                        current.isEmpty() ? QFileInfo(m_queue->path(row)).absolutePath()
                                          : QFileInfo(current).absolutePath());
    dialog->setObjectName(QStringLiteral("scriptDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({tr("Text files (*.txt)"), tr("All files (*)")});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The row is found again by its id: rows may come and go while the dialog is open.
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, id](const QString& path) { m_queue->setScript(m_queue->rowOf(id), path); });
    dialog->open();
}

void TForm1::openReview(int row)
{
    const QStringList outputs = m_queue->outputs(row);
    if (outputs.isEmpty())
        return;
    for (ReviewWindow* open : findChildren<ReviewWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (open->subtitlePaths().value(0) == outputs.first()) {
            open->raise();
            open->activateWindow();
            return;
        }
    ReviewSource source;
    source.mediaPath = m_queue->path(row);
    source.subtitlePaths = outputs;
    source.rules = m_layout;
    // The cues the subtitle files were written from: the engine's, shaped as for reading
    // unless every file keeps them raw. Without them (a row skipped because its subtitle
    // was there) the first file is read.
    const TSubs& transcript = m_queue->transcript(row);
    if (!transcript.isEmpty()) {
        bool shaped = false;
        for (const QString& path : outputs) {
            const SubtitleFormat* format = formatForCodeIgnoringCase(QFileInfo(path).suffix());
            shaped = shaped || (format && !format->keepsRawCues);
        }
        source.cues = shaped ? shapeCues(transcript, m_layout) : transcript;
    }
    auto* review = new ReviewWindow(this);
    review->setWindowFlag(Qt::Window);
    QString error;
    if (!review->openSource(source, &error)) {
        delete review;
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(), error, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("reviewFailedBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    review->show();
}
