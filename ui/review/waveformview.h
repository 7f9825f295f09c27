#pragma once

#include "waveform.h"

#include <QWidget>

class ReviewDocument;

// The media's sound drawn along a time line, with the cues as regions over it, the current
// cue highlighted and a line where playback is. A click seeks there (on a region: selects its
// cue too); dragging a region's edge proposes new times for that cue, which the window
// applies (or refuses) when the button is let go. Drawn from the waveform in memory only, so
// it never waits; without a waveform the regions and the time line are drawn alone.
class WaveformView final : public QWidget
{
    Q_OBJECT

public:
    explicit WaveformView(QWidget* parent = nullptr);
    void setDocument(ReviewDocument* document);
    void setWaveform(const Waveform& waveform);
    // Where playback is; the view scrolls to keep it in sight.
    void setPosition(double seconds);
    void setCurrentCue(int row);
    // How many seconds the width shows (zoom).
    void setVisibleSeconds(double seconds);
    double visibleSeconds() const { return m_visibleSeconds; }
    double viewStart() const { return m_viewStart; }

    QSize sizeHint() const override;

signals:
    void seekRequested(double seconds);
    void cueClicked(int row);
    void timesDragged(int row, double start, double end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Tells assistive technology which cue is the current one and where it lies.
    void updateDescription();

    ReviewDocument* m_document = nullptr;
    Waveform m_waveform;
    // The loudest of each CoarseSteps steps of the waveform (the last block may be shorter),
    // so that a pixel column spanning many steps costs a few reads, whatever the zoom.
    QByteArray m_coarse;
    double m_position = 0.0;
    int m_currentCue = -1;
    double m_visibleSeconds = 20.0;
    double m_viewStart = 0.0;
    // A drag of a region's edge in progress.
    int m_dragRow = -1;
    bool m_dragStartEdge = false;
    double m_dragTime = 0.0;
};
