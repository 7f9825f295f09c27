#include "reviewplayer.h"

#include <QEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

#ifdef KSG_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioOutput>
#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QGraphicsView>
#include <QMediaDevices>
#include <QMediaPlayer>
#endif

namespace {

// The picture area: whatever shows the video fills it, and the cue text sits at its bottom,
// centred, over the picture.
class PictureArea final : public QWidget
{
public:
    explicit PictureArea(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setMinimumSize(160, 90);
    }
    void setPicture(QWidget* picture) { m_picture = picture; }
    void setOverlay(QLabel* overlay) { m_overlay = overlay; }
    // Called once the picture has its new size.
    std::function<void()> onPlaced;
    void place()
    {
        if (m_picture)
            m_picture->setGeometry(rect());
        if (onPlaced)
            onPlaced();
        if (m_overlay) {
            const int margin = height() / 20;
            const int width = std::max(40, this->width() - 2 * margin);
            const int height = m_overlay->heightForWidth(width);
            m_overlay->setGeometry(margin, this->height() - margin - height, width, height);
            m_overlay->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void showEvent(QShowEvent*) override { place(); }

private:
    QWidget* m_picture = nullptr;
    QLabel* m_overlay = nullptr;
};

#ifdef KSG_HAVE_MULTIMEDIA
// Without a sound output device, Qt's FFmpeg back end (the Windows build's) crashes on an audio
// output and plays in time without one; GStreamer (Linux) needs one to play sound alone.
#ifdef Q_OS_WIN
constexpr bool outputNeedsDevice = true;
#else
constexpr bool outputNeedsDevice = false;
#endif
#endif

} // namespace

struct ReviewPlayer::Private
{
#ifdef KSG_HAVE_MULTIMEDIA
    QMediaPlayer* player = nullptr;
    QAudioOutput* audio = nullptr;
    QMediaDevices* devices = nullptr;
    bool sound = false; // there is a sound output device
    QGraphicsView* view = nullptr;
    QGraphicsVideoItem* video = nullptr;
#endif
};

ReviewPlayer::ReviewPlayer(QObject* parent) : QObject(parent), d(new Private)
{
    auto* area = new PictureArea;
    area->setObjectName(QStringLiteral("pictureArea"));
    m_area = area;
    m_overlay = new QLabel(area);
    m_overlay->setObjectName(QStringLiteral("cueOverlay"));
    m_overlay->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_overlay->setWordWrap(true);
    m_overlay->setTextFormat(Qt::PlainText);
    // White on a dark band, as players show subtitles.
    m_overlay->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(0, 0, 0, 160); padding: 2px 6px; }"));
    QFont font = m_overlay->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    m_overlay->setFont(font);
    area->setOverlay(m_overlay);
#ifdef KSG_HAVE_MULTIMEDIA
    d->player = new QMediaPlayer(this);
    d->devices = new QMediaDevices(this);
    updateSoundOutput();
    connect(d->devices, &QMediaDevices::audioOutputsChanged, this,
            &ReviewPlayer::updateSoundOutput);
    auto* scene = new QGraphicsScene(this);
    d->video = new QGraphicsVideoItem;
    scene->addItem(d->video);
    d->view = new QGraphicsView(scene, area);
    d->view->setObjectName(QStringLiteral("videoView"));
    d->view->setFrameShape(QFrame::NoFrame);
    d->view->setBackgroundBrush(Qt::black);
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setFocusPolicy(Qt::NoFocus);
    d->player->setVideoOutput(d->video);
    area->setPicture(d->view);
    // The video item fills the view, keeping its shape.
    auto fit = [this] {
        const QSizeF size = d->view->size();
        d->video->setSize(size);
        d->view->setSceneRect(QRectF(QPointF(0, 0), size));
    };
    area->onPlaced = fit;
    connect(d->video, &QGraphicsVideoItem::nativeSizeChanged, this, fit);
    connect(d->player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // Sound alone without an audio output (the FFmpeg back end on a machine without a sound
        // device) plays on the system clock, which runs on past the end: stop there.
        const qint64 end = d->player->duration();
        if (!d->audio && !d->player->hasVideo() && end > 0 && ms > end) {
            d->player->stop();
            return;
        }
        emit positionChanged(static_cast<double>(ms) / 1000.0);
    });
    connect(d->player, &QMediaPlayer::playbackStateChanged, this,
            [this](auto state) { emit playingChanged(state == QMediaPlayer::PlayingState); });
    connect(d->player, &QMediaPlayer::hasVideoChanged, this, &ReviewPlayer::hasVideoChanged);
    connect(d->player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { emit failed(text); });
#endif
}

ReviewPlayer::~ReviewPlayer()
{
#ifdef KSG_HAVE_MULTIMEDIA
    if (d->player)
        d->player->stop();
#endif
    delete d;
}

// The sound goes to the default output device, and follows it when the device in use goes; a
// device that comes later is taken.
void ReviewPlayer::updateSoundOutput()
{
#ifdef KSG_HAVE_MULTIMEDIA
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    const bool sound = !device.isNull();
    if (!sound && outputNeedsDevice) {
        d->player->setAudioOutput(nullptr);
        delete d->audio;
        d->audio = nullptr;
    } else if (!d->audio) {
        d->audio = new QAudioOutput(device, this);
        d->player->setAudioOutput(d->audio);
    } else if (sound && !QMediaDevices::audioOutputs().contains(d->audio->device())) {
        d->audio->setDevice(device);
    }
    if (sound != d->sound) {
        d->sound = sound;
        emit hasSoundChanged(sound);
    }
#endif
}

void ReviewPlayer::setOverlayText(const QString& text)
{
    m_overlay->setText(text);
    m_overlay->setVisible(!text.isEmpty());
    static_cast<PictureArea*>(m_area)->place();
}

bool ReviewPlayer::available()
{
#ifdef KSG_HAVE_MULTIMEDIA
    return true;
#else
    return false;
#endif
}

void ReviewPlayer::setSource(const QString& mediaPath)
{
#ifdef KSG_HAVE_MULTIMEDIA
    d->player->setSource(mediaPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(mediaPath));
    // Paused, not stopped: the first picture shows before anything is played.
    if (!mediaPath.isEmpty())
        d->player->pause();
    static_cast<PictureArea*>(m_area)->place();
#else
    Q_UNUSED(mediaPath);
#endif
}

void ReviewPlayer::play()
{
#ifdef KSG_HAVE_MULTIMEDIA
    d->player->play();
#endif
}

void ReviewPlayer::pause()
{
#ifdef KSG_HAVE_MULTIMEDIA
    d->player->pause();
#endif
}

bool ReviewPlayer::isPlaying() const
{
#ifdef KSG_HAVE_MULTIMEDIA
    return d->player->playbackState() == QMediaPlayer::PlayingState;
#else
    return false;
#endif
}

double ReviewPlayer::position() const
{
#ifdef KSG_HAVE_MULTIMEDIA
    return static_cast<double>(d->player->position()) / 1000.0;
#else
    return 0.0;
#endif
}

void ReviewPlayer::setPosition(double seconds)
{
#ifdef KSG_HAVE_MULTIMEDIA
    d->player->setPosition(static_cast<qint64>(std::max(0.0, seconds) * 1000.0 + 0.5));
#else
    Q_UNUSED(seconds);
#endif
}

double ReviewPlayer::duration() const
{
#ifdef KSG_HAVE_MULTIMEDIA
    return static_cast<double>(d->player->duration()) / 1000.0;
#else
    return 0.0;
#endif
}

bool ReviewPlayer::hasVideo() const
{
#ifdef KSG_HAVE_MULTIMEDIA
    return d->player->hasVideo();
#else
    return false;
#endif
}

bool ReviewPlayer::hasSound() const
{
#ifdef KSG_HAVE_MULTIMEDIA
    return d->sound;
#else
    return false;
#endif
}
