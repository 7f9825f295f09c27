#pragma once

#include "cues.h"
#include "reviewfiles.h"
#include "shaping.h"

#include <QMainWindow>
#include <QStringList>
#include <optional>

class CueTableView;
class QAction;
class QLabel;
class QLineEdit;
class QCheckBox;
class QToolButton;
class QWidget;
class RecoveryKeeper;
class ReviewDocument;
class ReviewPlayer;
class WaveformLoader;
class WaveformView;

// What a review starts from: the media, the subtitle files to save into (the first is the one
// reviewed; the others are the same cues in other formats), and the cues (read from the first
// file when not given).
struct ReviewSource
{
    QString mediaPath;
    QStringList subtitlePaths;
    std::optional<TSubs> cues;
    ShapingRules rules;
};

// The review window: the video (or for sound alone, nothing but the waveform) with the current
// cue over it as a viewer sees it, the waveform with the cues on a time line, and the cue
// list. The user plays the media, fixes the cues' text and times, jumps from problem to
// problem, and saves; edits are kept in a recovery file while they are unsaved.
class ReviewWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit ReviewWindow(QWidget* parent = nullptr);
    ~ReviewWindow() override;

    // The engine that computes the waveform (the built-in engine by default), and the folders
    // of the recovery files and the waveform cache (the program's own when empty).
    void setEnginePath(const QString& path);
    void setRecoveryFolder(const QString& folder) { m_recoveryFolder = folder; }
    void setCacheFolder(const QString& folder);

    // Opens a review; false with *error when the subtitle cannot be read. Offers the kept
    // edits back when a recovery file of the same subtitle holds some.
    bool openSource(const ReviewSource& source, QString* error = nullptr);
    // Opens a subtitle file with its media (found beside it, or none).
    bool openSubtitle(const QString& subtitlePath, const QString& mediaPath, QString* error);
    // Writes the cues into every subtitle file of the review; false (having told the user
    // why) when they were not written.
    bool save();

    ReviewDocument* document() const { return m_document; }
    CueTableView* cueTable() const { return m_table; }
    WaveformView* waveformView() const { return m_waveformView; }
    QString mediaPath() const { return m_source.mediaPath; }
    QStringList subtitlePaths() const { return m_source.subtitlePaths; }
    // The text shown over the video: the current cue's, with its line breaks.
    QString overlayText() const;
    // The last message shown (a refusal's reason, a save); for tests as well.
    QString messageText() const;
    // Whether this build can play media.
    static bool canPlay();
    // Where playback is, in seconds, and whether it plays.
    double position() const;
    bool isPlaying() const;
    // Whether the sound is heard: false on a machine without a sound output device, where the
    // picture plays alone.
    bool hasSound() const;

public slots:
    void playPause();
    void playCurrentCue();
    void nextProblem();
    void seek(double seconds);

signals:
    // A box asking the user was opened (for tests: the boxes are not modal).
    void askingUser(QWidget* box);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildActions();
    void retranslate();
    void showMessage(const QString& text, bool problem = false);
    // Says that the media plays without sound, when it does.
    void tellIfSilent();
    QString silentText() const;
    // Asks what to do with unsaved changes (question: what comes next); false to stay.
    bool settleUnsaved(const QString& question);
    void updateTitle();
    void updateProblemCounter();
    void onPositionChanged(double seconds);
    void setCurrentCue(int row);
    void moveTime(bool start, double seconds);
    void splitCurrent();
    void mergeCurrent();
    void insertCue();
    void removeCurrent();
    void showFind();
    void findNext();
    void replaceOne();
    void replaceAll();
    void openFile();
    void showKeys();
    void offerRecovery();
    void startWaveform();
    // After a change of the document: the overlay, the counter, the title.
    void onCuesChanged();
    int currentRow() const;

    ReviewSource m_source;
    QList<FileStamp> m_stamps;
    ReviewDocument* m_document;
    CueTableView* m_table;
    WaveformView* m_waveformView;
    WaveformLoader* m_waveformLoader;
    ReviewPlayer* m_player;
    RecoveryKeeper* m_keeper = nullptr;
    QString m_recoveryFolder;
    QString m_enginePath;
    QLabel* m_overlay;
    QLabel* m_messageLabel;
    QLabel* m_problemLabel;
    QLabel* m_timeLabel;
    QToolButton* m_playButton;
    QToolButton* m_nextProblemButton;
    QWidget* m_findBar;
    QLineEdit* m_findEdit;
    QLineEdit* m_replaceEdit;
    QCheckBox* m_matchCaseBox;
    int m_currentCue = -1;
    double m_playUntil = -1.0; // playing one cue: pause here
    QList<QAction*> m_actions;
};
