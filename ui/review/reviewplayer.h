#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QWidget;

// Plays the media of a review: the picture area (black, with the current cue over it as a
// viewer sees it) and the sound. Built without Qt Multimedia it plays nothing and says so.
// Without a sound output device it plays the picture alone, in time.
class ReviewPlayer final : public QObject
{
    Q_OBJECT

public:
    explicit ReviewPlayer(QObject* parent = nullptr);
    ~ReviewPlayer() override;
    // Whether this build plays media at all.
    static bool available();
    // The picture area, with the cue text over it; owned by the caller's layout.
    QWidget* widget() const { return m_area; }
    QLabel* overlay() const { return m_overlay; }
    // The text over the picture (empty: none), laid out across the bottom of the picture.
    void setOverlayText(const QString& text);
    void setSource(const QString& mediaPath);
    void play();
    void pause();
    bool isPlaying() const;
    double position() const; // seconds
    void setPosition(double seconds);
    double duration() const; // seconds, 0 while unknown
    bool hasVideo() const;
    // Whether the sound is heard: false while the machine has no sound output device.
    bool hasSound() const;

signals:
    void positionChanged(double seconds);
    void playingChanged(bool playing);
    void hasVideoChanged(bool hasVideo);
    void hasSoundChanged(bool hasSound);
    // The media cannot be played: why, for the user.
    void failed(const QString& reason);

private:
    void updateSoundOutput();

    struct Private;
    Private* d;
    QWidget* m_area;
    QLabel* m_overlay;
};
