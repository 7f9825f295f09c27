#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "batchrunner.h"
#include "engine.h"
#include "formats.h"
#include "langform.h"
#include "languages.h"
#include "pictures.h"
#include "queuemodel.h"
#include "ringprogress.h"
#include "settings.h"
#include "translator.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

namespace {

constexpr int StatusColumnWidth = 100;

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
      SelectDirectoryDialog1(new QFileDialog(this)), m_files(options.files)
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
    m_queueView = m_ui->SG;
    setWindowIcon(pictureIcon(QStringLiteral("appicon")));
    const std::pair<QToolButton*, const char*> toolbarPictures[] = {
        {m_addFilesButton, "addfiles"}, {m_languageButton, "language"},
        {m_optionsButton, "options"},   {m_aboutButton, "about"},
        {m_startButton, "start"},       {m_stopButton, "stop"}};
    for (const auto& [button, picture] : toolbarPictures)
        button->setIcon(pictureIcon(QString::fromLatin1(picture)));

    // The language names are shown in the interface language; the English item stays with
    // each, as the settings file and the engine know it.
    for (const QString& label : languageLabels())
        m_languageBox->addItem(label, label);
    m_formatBox->addItems(formatLabels());
    for (QToolButton* button : m_ui->Panel1->findChildren<QToolButton*>())
        setPixelFont(button, 12);
    m_fileRing->setLineWidth(3);
    setPixelFont(m_fileRing, 16);
    m_queueRing->setLineWidth(3);
    setPixelFont(m_queueRing, 20);

    for (int width : {300, 50}) {
        auto* panel = new QLabel(m_ui->StatusBar1);
        panel->setFixedWidth(width);
        m_ui->StatusBar1->addWidget(panel);
    }

    m_queueView->setModel(m_queue);
    m_queueView->horizontalHeader()->setStretchLastSection(false);
    m_queueView->installEventFilter(this);

    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setViewMode(QFileDialog::Detail);
    SelectDirectoryDialog1->setObjectName(QStringLiteral("SelectDirectoryDialog1"));
    SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);
    SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly);

    connect(OpenDialog1, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        for (const QString& file : files)
            AddFile(QDir::toNativeSeparators(file));
    });
    connect(SelectDirectoryDialog1, &QFileDialog::fileSelected, this,
            [this](const QString& folder) {
                m_outputDirEdit->setText(QDir::toNativeSeparators(folder));
            });

    connect(m_browseButton, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_addFilesButton, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(m_languageButton, &QToolButton::clicked, this, [this] { showSecondary(m_langForm); });
    connect(m_aboutButton, &QToolButton::clicked, this, [this] { showSecondary(m_aboutDlg); });
    connect(m_optionsButton, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(m_startButton, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(m_stopButton, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);

    connect(m_runner, &BatchRunner::runningChanged, this, &TForm1::onBatchRunning);
    connect(m_runner, &BatchRunner::fileProgress, m_fileRing, &RingProgress::setValue);
    connect(m_runner, &BatchRunner::overallProgress, m_queueRing, &RingProgress::setValue);
    connect(m_runner, &BatchRunner::failed, this,
            [this](int, const QString& message) { showError(message); });

    // FormCreate: the engine test, then the settings.
    WhisperPath = options.enginePath.isEmpty() ? defaultEnginePath() : options.enginePath;
    m_engineMissing = !QFileInfo::exists(WhisperPath);
    m_settingsPath = options.settingsPath.isEmpty() ? defaultSettingsPath() : options.settingsPath;
    retranslate();
    LoadConfig();
    applyChoices(options);
    QString error;
    if (TranslateForm(Lang, this, &error))
        UpdateButtonLayout();
    else // shown once the window is up, as any other error
        QTimer::singleShot(0, this, [this, error] { showError(error); });
    FirstShow = true;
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
    // The filters keep their patterns whatever the language.
    const int chosen = OpenDialog1->nameFilters().indexOf(OpenDialog1->selectedNameFilter());
    OpenDialog1->setNameFilters(
        {tr("All supported") + QStringLiteral(" (*.mp4 *.avi *.webm *.mkv *.mp3 *.wav *.m4a)"),
         tr("Video files") + QStringLiteral(" (*.mp4 *.avi *.webm *.mkv)"),
         tr("Audio files") + QStringLiteral(" (*.mp3 *.wav *.m4a)")});
    if (chosen >= 0)
        OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().value(chosen));
    for (int i = 0; i < m_languageBox->count(); ++i)
        m_languageBox->setItemText(i, languageDisplayName(m_languageBox->itemData(i).toString()));
    m_queue->retranslate();
}

void TForm1::applyChoices(const Options& options)
{
    if (options.formatCode)
        if (const SubtitleFormat* format = formatForCode(*options.formatCode))
            m_formatBox->setCurrentText(format->label);
    if (options.languageLabel)
        m_languageBox->setCurrentIndex(m_languageBox->findData(*options.languageLabel));
    if (options.outputDir)
        m_outputDirEdit->setText(*options.outputDir);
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

void TForm1::queueForwarded(const QStringList& paths)
{
    for (const QString& path : paths)
        AddFile(QDir::toNativeSeparators(path));
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TForm1::LoadConfig()
{
    const Settings s = loadSettings(m_settingsPath);
    m_outputDirEdit->setText(s.outputDir);
    // A line that names no item keeps the design's selection, the first item.
    if (const OutputLanguage* language = languageForLabel(s.outputLanguage))
        m_languageBox->setCurrentIndex(m_languageBox->findData(language->label));
    if (const SubtitleFormat* format = formatForLabel(s.outputFormat))
        m_formatBox->setCurrentText(format->label);
    Lang = s.Lang;
}

void TForm1::SaveConfig()
{
    saveSettings(m_settingsPath,
                 Settings{m_outputDirEdit->text(), m_languageBox->currentData().toString(),
                          m_formatBox->currentText(), Lang});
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
    for (const QString& file : m_files)
        AddFile(file);
    FirstShow = false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_queueView && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormResize()
{
    QHeaderView* header = m_queueView->horizontalHeader();
    header->resizeSection(QueueModel::StatusColumn, StatusColumnWidth);
    const int pathWidth = m_queueView->width() - (StatusColumnWidth + 20);
    // Too narrow a grid gives the path column its default width instead.
    header->resizeSection(QueueModel::PathColumn, pathWidth > 0 ? pathWidth : 200);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << QDir::toNativeSeparators(url.toLocalFile());
    FormDropFiles(files);
    event->acceptProposedAction();
}

void TForm1::FormDropFiles(const QStringList& FileNames)
{
    // Every dropped file is queued, in the order dropped.
    for (const QString& file : FileNames)
        AddFile(file);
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
    Stop = false;
    m_fileRing->setValue(0);
    BatchOptions options;
    options.formatCodes = {subtitleFormats().value(m_formatBox->currentIndex()).code};
    options.language = outputLanguages().value(m_languageBox->currentIndex()).engineName;
    options.outputDir = m_outputDirEdit->text();
    options.enginePath = WhisperPath;
    m_runner->start(options);
}

void TForm1::SpeedButton8Click()
{
    Stop = true;
    m_runner->stop();
}

void TForm1::onBatchRunning(bool running)
{
    m_startButton->setEnabled(!running);
    m_stopButton->setVisible(running);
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

void TForm1::closeEvent(QCloseEvent* event)
{
    // Ends the engine and removes its working folder; no engine outlives the window.
    m_runner->stop();
    QMainWindow::closeEvent(event);
}
