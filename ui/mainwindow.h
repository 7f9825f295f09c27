#pragma once

#include "choices.h"
#include "settings.h"
#include "shaping.h"

#include <QLocale>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>

class BatchRunner;
class MediaProber;
struct MediaInfo;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QueueModel;
class QueueView;
class RingProgress;
class TLangForm;
struct BatchSummary;

namespace Ui {
class TForm1;
}

// The main window: toolbar, output settings, the two progress rings and the queue.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    struct Options
    {
        QString settingsPath; // empty: config.txt beside the executable, or per user
        QStringList files;    // queued when the window is first shown
        // Choices given on the command line; they win over the saved settings.
        ChoiceOverrides choices = {};
        // The desktop's language, taken for the interface when there are no settings yet.
        QLocale locale = QLocale::system();
    };

    explicit TForm1(const Options& options, QWidget* parent = nullptr);
    ~TForm1() override;

    // True when no engine was found at start; the program then tells so and ends.
    bool engineMissing() const { return m_engineMissing; }

    // The windows behind "Options", "About" and "Language"; shown without being modal.
    void setSecondaryWindows(QWidget* configDlg, QWidget* aboutDlg, TLangForm* langForm);

    // Makes code the interface language: translates the window and lays out the toolbar.
    void chooseLanguage(const QString& code);
    // English captions fit buttons of one width; other languages size buttons to their
    // captions with room on both sides.
    void UpdateButtonLayout();

    void AddFile(const QString& path);
    // Queues files and the media files inside folders; returns how many rows were added.
    int addPaths(const QStringList& paths);
    // Files handed over by another start of the program: queued, and the window comes
    // to the front.
    void queueForwarded(const QStringList& paths);
    // The standard error box: the message, OK to go on, Abort to end the program.
    void showError(const QString& message);
    void LoadConfig();
    void SaveConfig();

    QueueModel* queue() const { return m_queue; }
    BatchRunner* runner() const { return m_runner; }
    QString settingsPath() const { return m_settingsPath; }

    QString Lang;
    bool Stop = false;
    QString WhisperPath;

    // How the next batch shapes the subtitles; the Options dialog shows and changes it.
    ShapingRules subtitleLayout() const { return m_layout; }
    void setSubtitleLayout(const ShapingRules& rules) { m_layout = rules; }
    // The engine chosen in Options; empty for the built-in one. Remembered in the settings.
    QString enginePath() const { return m_enginePath; }
    void setEnginePath(const QString& path);

    // The spoken languages the list offers: "*original*" and those the engine knows (every
    // language when it cannot say).
    void setEngineLanguages(const std::optional<QStringList>& known);

    // The formats a batch writes now: the list's, then the ones chosen to go with it.
    QStringList chosenFormats() const;
    // The texts of the two status-bar panels.
    QString statusText() const;
    // The failed files of the last batch, one a line with the reason.
    QString failedFilesText() const;
    QString lastFileText() const;

signals:
    // A batch error was shown to the user (for tests: the box is not modal).
    void errorShown(const QString& message);
    // The summary of a batch with failures was shown.
    void summaryShown(const QString& summary);
    // Files left out of the queue were named to the user, each with why.
    void filesRefused(const QStringList& files);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in the order it takes them.

    // The design's widgets, under the names of what they do.
    void takeWidgets();
    // The window's icon, the toolbar's pictures and its captions' size.
    void setUpToolbar();
    // The items of the spoken language and format lists.
    void setUpLists();
    // The lines and figures of the two progress rings.
    void setUpRings();
    // The settings panel in a scroll area, for a window too short to show it whole.
    void setUpSettingsScroll();
    // The menu of the formats written besides the list's own.
    void setUpAlsoFormats();
    // The status bar's two panels and the clock that refreshes them while a batch runs.
    void setUpStatusBar();
    // The queue's grid, and what the window does when the user acts on it.
    void setUpQueue();
    // The dialogs for media files, a media folder and the output folder.
    void setUpDialogs();
    // What the toolbar's buttons, its Add files menu and the Browse button do.
    void connectToolbar();
    // The keys a user tries first.
    void setUpShortcuts();
    // The batch's progress and outcome, shown as they come.
    void connectBatch();
    // The engine's look into each file queued, and the box that names the files left out.
    void setUpProbes();
    // The saved settings, the command line's choices over them, and the interface language.
    void loadChoices(const Options& options);
    // The engine for the probes, the language list and the batch, and whether it is there.
    void setUpEngine();
    // The window in the interface language, its toolbar laid out for it.
    void applyLanguage();

    void FormShow();
    void FormDropFiles(const QStringList& FileNames);
    void Button1Click();
    void SpeedButton2Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton6Click();
    void showSecondary(QWidget* window);
    void onBatchRunning(bool running);
    void onBatchFinished(const BatchSummary& summary);
    void showStatus();
    void onProbed(const QString& path, const MediaInfo& info);
    void showRefused();
    // The status's parts; *failedPart is the index of the one about failures, or -1.
    QStringList statusParts(qsizetype* failedPart = nullptr) const;
    void showFailedRows();
    void showLastFile();
    void addFolder();
    // Opens the review window on a finished row's media and cues (one window per row).
    void openReview(int row);
    // Asks for the text file whose words the row's speech is aligned with.
    void chooseScript(int row);
    void updateAlsoFormats();
    void askBeforeClosing();
    // Runs the engine chosen on the command line, or else in Options, or else the built-in
    // one: for the probes, the language list and the batch.
    void useEngine();
    // The settings as the controls show them.
    Settings currentSettings() const;
    void fitSettingsPanel();
    void fitToScreen();
    void fitSettingsScroll();
    // The texts the design does not hold, in the interface language.
    void retranslate();

    std::unique_ptr<Ui::TForm1> m_ui;
    // The design's numbered widgets, by what they do.
    QToolButton* m_addFilesButton; // SpeedButton2
    QToolButton* m_languageButton; // SpeedButton3
    QToolButton* m_optionsButton;  // SpeedButton6
    QToolButton* m_aboutButton;    // SpeedButton4
    QToolButton* m_startButton;    // SpeedButton7
    QToolButton* m_stopButton;     // SpeedButton8
    QLineEdit* m_outputDirEdit;    // Edit1
    QPushButton* m_browseButton;   // Button1
    QComboBox* m_languageBox;      // ComboBox1
    QComboBox* m_formatBox;        // ComboBox2
    RingProgress* m_fileRing;      // Bar1
    RingProgress* m_queueRing;     // Bar2
    QueueView* m_queueView;        // around SG
    QLabel* m_statusPanel;         // the status bar's first panel
    QLabel* m_lastFilePanel;       // and its second
    QCheckBox* m_skipExistingBox;
    QCheckBox* m_keepGoingBox;
    QToolButton* m_alsoFormatsButton;
    QMenu* m_alsoFormatsMenu;
    QScrollArea* m_settingsScroll;
    QFileDialog* m_folderDialog;
    QString m_lastFile;
    QTimer* m_statusTimer;
    MediaProber* m_prober;
    QStringList m_refused; // files left out since the box saying so last closed
    QTimer* m_refusedTimer;
    bool m_closeConfirmed = false;
    ShapingRules m_layout;
    QueueModel* m_queue;
    BatchRunner* m_runner;
    QFileDialog* OpenDialog1;
    QFileDialog* SelectDirectoryDialog1;
    QString m_settingsPath;
    ChoiceOverrides m_choices;
    QString m_enginePath; // chosen in Options; empty for the built-in engine
    QStringList m_files;
    bool FirstShow = false;
    bool m_engineMissing = false;
    QWidget* m_configDlg = nullptr;
    QWidget* m_aboutDlg = nullptr;
    TLangForm* m_langForm = nullptr;
};
