#include "waveformview.h"

#include "reviewdocument.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double MinVisibleSeconds = 2;
constexpr double MaxVisibleSeconds = 600;
// How near a region's edge, in pixels, a press takes hold of the edge.
constexpr int EdgeGrip = 4;
// One notch of the wheel zooms by this factor, or scrolls by this share of the width.
constexpr double ZoomStep = 1.25;
constexpr double ScrollShare = 0.1;
// Steps of the waveform summed up by one byte of the coarse level.
constexpr qsizetype CoarseSteps = 64;
// Ruler ticks, in seconds: the first that leaves room for its label is taken.
constexpr double TickSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};

// M:SS, minutes counting on past the hour.
QString minutesSeconds(double seconds)
{
    const auto whole = static_cast<qint64>(std::floor(seconds + 1e-6));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QColor mixed(const QColor& a, const QColor& b, double shareOfA)
{
    return QColor::fromRgbF(float(a.redF() * shareOfA + b.redF() * (1 - shareOfA)),
                            float(a.greenF() * shareOfA + b.greenF() * (1 - shareOfA)),
                            float(a.blueF() * shareOfA + b.blueF() * (1 - shareOfA)));
}

// Fills coarse with the loudest of each CoarseSteps steps of peaks, from block fromBlock on
// (the blocks before are kept as they are).
void buildCoarse(const QByteArray& peaks, QByteArray& coarse, qsizetype fromBlock)
{
    const auto* data = reinterpret_cast<const unsigned char*>(peaks.constData());
    const qsizetype blocks = (peaks.size() + CoarseSteps - 1) / CoarseSteps;
    coarse.resize(blocks);
    for (qsizetype block = fromBlock; block < blocks; ++block) {
        const qsizetype end = std::min(peaks.size(), (block + 1) * CoarseSteps);
        unsigned char loudest = 0;
        for (qsizetype i = block * CoarseSteps; i < end; ++i)
            loudest = std::max(loudest, data[i]);
        coarse[block] = static_cast<char>(loudest);
    }
}

// The same as Waveform::peak(from, to), the highest peak of the steps the span touches, but
// read from the coarse level for the whole blocks inside a long span: a column's cost stays
// within two blocks' worth of steps and its share of the coarse level.
int peakOver(const Waveform& waveform, const QByteArray& coarse, double from, double to)
{
    const QByteArray& peaks = waveform.peaks;
    if (peaks.isEmpty() || !(to > 0) || !(from < waveform.duration()))
        return 0;
    const double step = Waveform::StepSeconds;
    const auto first = static_cast<qsizetype>(std::max(0.0, std::floor(from / step)));
    const auto last =
        std::clamp(static_cast<qsizetype>(std::ceil(to / step)), first + 1, peaks.size());
    const auto* data = reinterpret_cast<const unsigned char*>(peaks.constData());
    if (last - first < CoarseSteps || coarse.size() * CoarseSteps < last)
        return *std::max_element(data + first, data + last);
    // The steps before the first whole block, the whole blocks, the steps after them.
    const qsizetype firstBlock = (first + CoarseSteps - 1) / CoarseSteps;
    const qsizetype endBlock = last / CoarseSteps;
    const auto* blocks = reinterpret_cast<const unsigned char*>(coarse.constData());
    unsigned char loudest = 0;
    for (qsizetype i = first; i < firstBlock * CoarseSteps; ++i)
        loudest = std::max(loudest, data[i]);
    for (qsizetype block = firstBlock; block < endBlock; ++block)
        loudest = std::max(loudest, blocks[block]);
    for (qsizetype i = endBlock * CoarseSteps; i < last; ++i)
        loudest = std::max(loudest, data[i]);
    return loudest;
}

// The first cue that ends after t, in cues kept in time order without overlaps.
int firstEndingAfter(const ReviewDocument& doc, double t)
{
    int low = 0;
    int high = doc.cueCount();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (doc.cue(mid).EndTime <= t)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The cue being shown at t, -1 between cues.
int cueUnder(const ReviewDocument& doc, double t)
{
    const int row = firstEndingAfter(doc, t);
    return row < doc.cueCount() && doc.cue(row).StartTime <= t ? row : -1;
}

// The region edge within EdgeGrip pixels of x, the nearest; where two cues meet, the edge of
// the one the pointer is over. False when there is none.
template <typename XOf>
bool edgeAt(const ReviewDocument* doc, double x, double t, double secondsPerPixel, XOf xOf,
            int* row, bool* startEdge)
{
    if (!doc)
        return false;
    double best = EdgeGrip + 0.5;
    const int first = firstEndingAfter(*doc, t - EdgeGrip * secondsPerPixel);
    for (int r = first; r < doc->cueCount(); ++r) {
        const TDialog& cue = doc->cue(r);
        if (cue.StartTime > t + EdgeGrip * secondsPerPixel)
            break;
        for (const bool isStart : {true, false}) {
            const double edge = xOf(isStart ? cue.StartTime : cue.EndTime);
            // Ties go to the cue on the pointer's side of the edge.
            const bool inside = isStart ? x >= edge : x <= edge;
            const double distance = std::abs(x - edge) - (inside ? 0.25 : 0.0);
            if (distance < best) {
                best = distance;
                *row = r;
                *startEdge = isStart;
            }
        }
    }
    return best <= EdgeGrip;
}

} // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true); // the pointer shows where an edge can be taken hold of
    setFocusPolicy(Qt::ClickFocus);
    setMinimumHeight(60);
}

void WaveformView::setDocument(ReviewDocument* document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    m_dragRow = -1;
    if (m_document) {
        connect(m_document, &ReviewDocument::cuesChanged, this, [this] {
            // A drag of a cue that is gone or moved would land on the wrong one.
            if (m_dragRow >= m_document->cueCount())
                m_dragRow = -1;
            updateDescription();
            update();
        });
        connect(m_document, &QObject::destroyed, this, [this] {
            m_document = nullptr;
            m_dragRow = -1;
            updateDescription();
            update();
        });
    }
    updateDescription();
    update();
}

void WaveformView::setWaveform(const Waveform& waveform)
{
    // While the waveform is computed it arrives again and again, each time longer: only the
    // blocks from the last, unfinished one on are summed up again.
    const qsizetype before = m_waveform.peaks.size();
    const bool grown = before > 0 && waveform.peaks.size() >= before &&
                       std::memcmp(waveform.peaks.constData(), m_waveform.peaks.constData(),
                                   static_cast<size_t>(before)) == 0;
    m_waveform = waveform;
    if (!grown)
        m_coarse.clear();
    buildCoarse(m_waveform.peaks, m_coarse, grown ? before / CoarseSteps : 0);
    update();
}

void WaveformView::setPosition(double seconds)
{
    const double before = m_position;
    m_position = std::max(0.0, seconds);
    const double end = m_viewStart + m_visibleSeconds;
    const bool wasInView = before >= m_viewStart && before <= end;
    const bool inView = m_position >= m_viewStart && m_position <= end;
    // Playback that runs off the view turns the page, and a jump goes along; while the user
    // looks elsewhere, playback creeping on does not pull the view back.
    if (!inView && (wasInView || std::abs(m_position - before) > m_visibleSeconds)) {
        m_viewStart = std::max(0.0, m_position - m_visibleSeconds * 0.05);
    }
    update();
}

void WaveformView::setCurrentCue(int row)
{
    if (m_currentCue == row)
        return;
    m_currentCue = row;
    updateDescription();
    update();
}

void WaveformView::updateDescription()
{
    // Told when the current cue or the cues change, not as playback moves on: a description
    // changing many times a second would only be noise to a screen reader.
    QString description;
    if (m_document && m_currentCue >= 0 && m_currentCue < m_document->cueCount()) {
        const TDialog& cue = m_document->cue(m_currentCue);
        description = tr("Cue %1 of %2, from %3 to %4")
                          .arg(m_currentCue + 1)
                          .arg(m_document->cueCount())
                          .arg(minutesSeconds(cue.StartTime), minutesSeconds(cue.EndTime));
    } else if (m_document) {
        description = tr("No current cue");
    }
    if (description != accessibleDescription())
        setAccessibleDescription(description);
}

void WaveformView::setVisibleSeconds(double seconds)
{
    m_visibleSeconds = std::clamp(seconds, MinVisibleSeconds, MaxVisibleSeconds);
    update();
}

QSize WaveformView::sizeHint() const
{
    return {800, 120};
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const int w = width();
    const int rulerHeight = fontMetrics().height() + 4;
    const QRect area(0, rulerHeight, w, height() - rulerHeight);
    const double secondsPerPixel = m_visibleSeconds / std::max(1, w);
    const auto xOf = [&](double t) { return (t - m_viewStart) / secondsPerPixel; };

    painter.fillRect(rect(), pal.color(QPalette::Base));
    painter.fillRect(0, 0, w, rulerHeight, pal.color(QPalette::Window));

    // The sound: a bar for each pixel column, the loudest moment of its stretch of time. A
    // column spanning many steps reads the coarse level, so a paint costs about the same at
    // any zoom.
    if (!m_waveform.isEmpty()) {
        const double middle = area.top() + area.height() / 2.0;
        const double half = area.height() / 2.0 - 1;
        const int lastColumn = std::min(w, int(std::ceil(xOf(m_waveform.duration()))));
        QVector<QLineF> bars;
        bars.reserve(std::max(0, lastColumn));
        for (int x = std::max(0, int(std::floor(xOf(0)))); x < lastColumn; ++x) {
            const double from = m_viewStart + x * secondsPerPixel;
            const int peak = peakOver(m_waveform, m_coarse, from, from + secondsPerPixel);
            if (peak == 0)
                continue; // silence: nothing, not even a dot
            const double h = std::max(0.5, half * peak / 255.0);
            bars.append(QLineF(x + 0.5, middle - h, x + 0.5, middle + h));
        }
        painter.setPen(QPen(mixed(pal.color(QPalette::Text), pal.color(QPalette::Base), 0.6), 1));
        painter.drawLines(bars);
    }

    // The cues as translucent regions over the sound, their labels on a backdrop to stay
    // readable over it. Only those in view are looked at: the cues are in time order.
    const QColor accent = pal.color(QPalette::Highlight);
    if (m_document) {
        const double viewEnd = m_viewStart + m_visibleSeconds;
        painter.setFont(font());
        for (int row = firstEndingAfter(*m_document, m_viewStart);
             row < m_document->cueCount() && m_document->cue(row).StartTime < viewEnd; ++row) {
            const TDialog& cue = m_document->cue(row);
            double start = cue.StartTime;
            double end = cue.EndTime;
            if (row == m_dragRow)
                (m_dragStartEdge ? start : end) = m_dragTime;
            const int left = int(std::lround(xOf(start)));
            const int right = int(std::lround(xOf(end)));
            const QRect region(left, area.top(), std::max(1, right - left), area.height());
            const bool current = row == m_currentCue;
            painter.fillRect(region, withAlpha(accent, current ? 90 : 40));
            painter.setPen(withAlpha(accent, current ? 255 : 120));
            painter.drawLine(region.topLeft(), region.bottomLeft());
            painter.drawLine(region.topRight(), region.bottomRight());
            // Its number and first words, as many as fit.
            const QRect label = region.adjusted(3, 1, -3, 0);
            if (label.width() > 8) {
                const QString text = QStringLiteral("%1  %2").arg(row + 1).arg(
                    QString(cue.Text).replace(u'\n', u' '));
                const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, label.width());
                const QRect box = painter.boundingRect(label, Qt::AlignLeft | Qt::AlignTop, shown);
                painter.fillRect(box.adjusted(-2, 0, 2, 0),
                                 withAlpha(pal.color(QPalette::Base), 200));
                painter.setPen(pal.color(QPalette::Text));
                painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, shown);
            }
        }
    }

    // The time line: ticks far enough apart for their labels.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("000:00")) + 12;
    double tick = TickSteps[std::size(TickSteps) - 1];
    for (double step : TickSteps) {
        if (step / secondsPerPixel >= labelWidth) {
            tick = step;
            break;
        }
    }
    painter.setPen(pal.color(QPalette::WindowText));
    for (double t = std::floor(m_viewStart / tick) * tick; t <= m_viewStart + m_visibleSeconds;
         t += tick) {
        const int x = int(std::lround(xOf(t)));
        if (x < 0)
            continue;
        painter.drawLine(x, rulerHeight - 4, x, rulerHeight - 1);
        painter.drawText(QRect(x + 2, 0, labelWidth, rulerHeight - 2),
                         Qt::AlignLeft | Qt::AlignVCenter, minutesSeconds(t));
    }
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, rulerHeight - 1, w, rulerHeight - 1);

    // Where playback is.
    const double playhead = xOf(m_position);
    if (playhead >= -1 && playhead <= w + 1) {
        painter.setPen(QPen(accent, 2));
        painter.drawLine(QPointF(playhead, 0), QPointF(playhead, height()));
    }
}

void WaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    const double secondsPerPixel = m_visibleSeconds / std::max(1, width());
    const auto xOf = [&](double t) { return (t - m_viewStart) / secondsPerPixel; };
    const double t = std::max(0.0, m_viewStart + x * secondsPerPixel);
    int row = -1;
    bool startEdge = false;
    if (edgeAt(m_document, x, t, secondsPerPixel, xOf, &row, &startEdge)) {
        m_dragRow = row;
        m_dragStartEdge = startEdge;
        m_dragTime = startEdge ? m_document->cue(row).StartTime : m_document->cue(row).EndTime;
        update();
        return;
    }
    emit seekRequested(t);
    if (const int under = m_document ? cueUnder(*m_document, t) : -1; under >= 0)
        emit cueClicked(under);
}

void WaveformView::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    const double secondsPerPixel = m_visibleSeconds / std::max(1, width());
    const auto xOf = [&](double t) { return (t - m_viewStart) / secondsPerPixel; };
    const double t = m_viewStart + x * secondsPerPixel;
    if (m_dragRow < 0 || !m_document) {
        int row = -1;
        bool startEdge = false;
        setCursor(edgeAt(m_document, x, t, secondsPerPixel, xOf, &row, &startEdge)
                      ? Qt::SizeHorCursor
                      : Qt::ArrowCursor);
        return;
    }
    // The preview stays where the document would take it: not over a neighbour, not shorter
    // than the shortest cue, not before zero.
    const TDialog& cue = m_document->cue(m_dragRow);
    double low = 0;
    double high = 0;
    if (m_dragStartEdge) {
        low = m_dragRow > 0 ? m_document->cue(m_dragRow - 1).EndTime : 0.0;
        high = cue.EndTime - ReviewDocument::MinCueDuration;
    } else {
        low = cue.StartTime + ReviewDocument::MinCueDuration;
        // The last cue may end anywhere while the length of the sound is not known yet.
        if (m_dragRow + 1 < m_document->cueCount())
            high = m_document->cue(m_dragRow + 1).StartTime;
        else if (m_waveform.isEmpty())
            high = std::numeric_limits<double>::max();
        else
            high = std::max(low, m_waveform.duration());
    }
    m_dragTime = std::clamp(t, low, std::max(low, high));
    update();
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragRow < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int row = m_dragRow;
    m_dragRow = -1;
    update();
    if (!m_document || row >= m_document->cueCount())
        return;
    const TDialog& cue = m_document->cue(row);
    const double start = m_dragStartEdge ? m_dragTime : cue.StartTime;
    const double end = m_dragStartEdge ? cue.EndTime : m_dragTime;
    if (start != cue.StartTime || end != cue.EndTime)
        emit timesDragged(row, start, end);
}

void WaveformView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Zoom about the pointer: the moment under it stays under it.
        const double x = event->position().x();
        const double anchor = m_viewStart + x * m_visibleSeconds / std::max(1, width());
        setVisibleSeconds(m_visibleSeconds * std::pow(ZoomStep, -notches));
        m_viewStart = std::max(0.0, anchor - x * m_visibleSeconds / std::max(1, width()));
    } else {
        // Wheel away from the user (up) goes back in time, as a page scrolls up.
        m_viewStart = std::max(0.0, m_viewStart - notches * ScrollShare * m_visibleSeconds);
    }
    const double last = std::max({m_waveform.duration(), m_position,
                                  m_document && m_document->cueCount() > 0
                                      ? m_document->cue(m_document->cueCount() - 1).EndTime
                                      : 0.0});
    m_viewStart = std::min(m_viewStart, std::max(0.0, last - m_visibleSeconds * 0.5));
    event->accept();
    update();
}

#include "moc_waveformview.cpp"
