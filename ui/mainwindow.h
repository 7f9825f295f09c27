#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>

class BatchRunner;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QueueModel;
class RingProgress;
class TLangForm;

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
        QString enginePath;   // empty: the engine beside the executable
        QString settingsPath; // empty: config.txt beside the executable, or per user
        QStringList files;    // queued when the window is first shown
        // Choices given on the command line; they win over the saved settings.
        std::optional<QString> formatCode = {};
        std::optional<QString> languageLabel = {};
        std::optional<QString> outputDir = {};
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

signals:
    // A batch error was shown to the user (for tests: the box is not modal).
    void errorShown(const QString& message);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormResize();
    void FormDropFiles(const QStringList& FileNames);
    void Button1Click();
    void SpeedButton2Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton6Click();
    void showSecondary(QWidget* window);
    void onBatchRunning(bool running);
    void applyChoices(const Options& options);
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
    QTableView* m_queueView;       // SG
    QueueModel* m_queue;
    BatchRunner* m_runner;
    QFileDialog* OpenDialog1;
    QFileDialog* SelectDirectoryDialog1;
    QString m_settingsPath;
    QStringList m_files;
    bool FirstShow = false;
    bool m_engineMissing = false;
    QWidget* m_configDlg = nullptr;
    QWidget* m_aboutDlg = nullptr;
    TLangForm* m_langForm = nullptr;
};
