/*
 * Tests WaveformView with Qt Test against a ReviewDocument of four cues. It covers clicks that
 * seek and pick a cue, edge drags that propose times through timesDragged only on release, wheel
 * zoom and scroll, keeping the playhead in view, repaints after document edits, bars drawn from a
 * Waveform's peaks, and the accessible description. init gives every test a fresh document and an
 * 800×120 view showing 0–20 s, so at() turns seconds into pixels at 40 a second. cleanup destroys
 * the view before the document it points to.
 */
#include "reviewdocument.h"
#include "waveform.h"
#include "waveformview.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// The view under test: 800 pixels showing 20 seconds from 0, so 40 pixels a second.
constexpr int ViewWidth = 800;
constexpr int ViewHeight = 120;
constexpr double ViewSeconds = 20.0;
// 800 / 20 = 40 pixels a second, so for example x = 240 is 6.0 s.
constexpr double PixelsPerSecond = ViewWidth / ViewSeconds;
// Halfway down the view, below the time line, over the sound and the regions.
constexpr int ProbeY = ViewHeight - 30;

QPoint at(double seconds)
{
    // The result is rounded to the nearest pixel, so at(2.5) is (100, 90) and at(15.0) is (600,
    // 90).
    return {int(std::lround(seconds * PixelsPerSecond)), ProbeY};
}

// Silence of so many steps, with full-scale peaks at the given steps.
Waveform silenceWithPeaks(qsizetype steps, const QList<qsizetype>& loud = {})
{
    Waveform waveform;
    // Each step is one byte of peak level: zero is silence, and 255 written below is full scale.
    waveform.peaks = QByteArray(steps, '\0');
    for (const qsizetype step : loud)
        waveform.peaks[step] = char(255);
    return waveform;
}

void sendWheel(QWidget* widget, QPoint pos, int notches, Qt::KeyboardModifiers modifiers)
{
    // The angle delta is 120 per notch, one standard wheel notch, with positive meaning away from
    // the user; no pixel delta is given.
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // sendEvent delivers the event synchronously, so the view has zoomed or scrolled before this
    // returns.
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestWaveformView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickSeeksAndSelects_data();
    void clickSeeksAndSelects();
    void dragEdge_data();
    void dragEdge();
    void wheel_data();
    void wheel();
    void playheadKeptInSight_data();
    void playheadKeptInSight();
    void playbackLeavesAScrolledViewAlone();
    void editedCueRedrawnAndTakenHoldOfWhereItIs();
    void barsShowTheLoudestOfEachColumn_data();
    void barsShowTheLoudestOfEachColumn();
    void descriptionFollowsTheCurrentCue();

private:
    std::unique_ptr<ReviewDocument> m_document;
    std::unique_ptr<WaveformView> m_view;
};

void TestWaveformView::init()
{
    m_document = std::make_unique<ReviewDocument>();
    // Two cues that meet at 6 s, gaps elsewhere.
    m_document->setCues(
        {{1.0, 3.0, "one"}, {4.0, 6.0, "two"}, {6.0, 9.0, "three"}, {12.0, 15.0, "four"}});
    m_view = std::make_unique<WaveformView>();
    // The view keeps only a raw pointer to this document, which is why cleanup resets the view
    // first.
    m_view->setDocument(m_document.get());
    m_view->setFixedSize(ViewWidth, ViewHeight);
    // With the fixed 800-pixel width this gives the 40 pixels a second that at() and the data rows
    // assume.
    m_view->setVisibleSeconds(ViewSeconds);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QCOMPARE(m_view->viewStart(), 0.0);
}

void TestWaveformView::cleanup()
{
    m_view.reset();
    m_document.reset();
}

void TestWaveformView::clickSeeksAndSelects_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("row");

    // x 80 is 2 s, inside cue 0 (1–3). x 140 is 3.5 s, in the 3–4 gap. x 300 is 7.5 s, inside cue
    // 2 (6–9). x 700 is 17.5 s, after cue 3 ends at 15.
    QTest::newRow("inside the first cue") << 80 << 0;
    QTest::newRow("in the gap between two cues") << 140 << -1;
    QTest::newRow("inside a cue that starts where another ends") << 300 << 2;
    QTest::newRow("after the last cue") << 700 << -1;
}

void TestWaveformView::clickSeeksAndSelects()
{
    QFETCH(int, x);
    QFETCH(int, row);
    QSignalSpy seeks(m_view.get(), &WaveformView::seekRequested);
    QSignalSpy clicks(m_view.get(), &WaveformView::cueClicked);
    QSignalSpy drags(m_view.get(), &WaveformView::timesDragged);

    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(x, ProbeY));

    QCOMPARE(seeks.size(), 1);
    // Every click seeks to x / 40 seconds, whether or not a cue is hit.
    QCOMPARE(seeks.at(0).at(0).toDouble(), x / PixelsPerSecond);
    QCOMPARE(clicks.size(), row >= 0 ? 1 : 0);
    if (row >= 0)
        QCOMPARE(clicks.at(0).at(0).toInt(), row);
    // A click without movement must never be taken as an edge drag.
    QCOMPARE(drags.size(), 0);
}

void TestWaveformView::dragEdge_data()
{
    QTest::addColumn<double>("waveformSeconds"); // 0: no waveform
    QTest::addColumn<int>("pressX");
    QTest::addColumn<double>("toSeconds");
    QTest::addColumn<int>("row"); // -1: nothing proposed
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");

    // Press x 40 is 1.0 s, the start edge of cue 0, and x 120 below is 3.0 s, its end edge.
    QTest::newRow("start edge later") << 0.0 << 40 << 1.5 << 0 << 1.5 << 3.0;
    // x 43 is three pixels past the edge at 40 and still takes hold of it.
    QTest::newRow("start edge taken a few pixels off") << 0.0 << 43 << 0.5 << 0 << 0.5 << 3.0;
    QTest::newRow("end edge earlier") << 0.0 << 120 << 2.5 << 0 << 1.0 << 2.5;
    QTest::newRow("end edge later into the gap") << 0.0 << 120 << 3.5 << 0 << 1.0 << 3.5;
    // x 160 is 4.0 s, cue 1's start. Dragged to 2.0 s it stops at cue 0's end, 3.0.
    QTest::newRow("start edge past the cue before stops at it")
        << 0.0 << 160 << 2.0 << 1 << 3.0 << 6.0;
    // x 360 is 9.0 s, cue 2's end. Dragged to 15 s it stops at cue 3's start, 12.0.
    QTest::newRow("end edge past the cue after stops at it")
        << 0.0 << 360 << 15.0 << 2 << 6.0 << 12.0;
    QTest::newRow("end edge past the cue after stops at it, waveform loaded")
        << 30.0 << 360 << 15.0 << 2 << 6.0 << 12.0;
    QTest::newRow("start edge before zero stops at zero") << 0.0 << 40 << -1.0 << 0 << 0.0 << 3.0;
    QTest::newRow("start edge past its own end keeps the shortest cue")
        << 0.0 << 40 << 5.0 << 0 << 3.0 - ReviewDocument::MinCueDuration << 3.0;
    // x 600 is 15.0 s, cue 3's end. With 16 s of waveform the end is held at 16.0; without one it
    // follows the pointer to 17.5.
    QTest::newRow("end edge of the last cue stops at the end of the sound")
        << 16.0 << 600 << 17.5 << 3 << 12.0 << 16.0;
    QTest::newRow("end edge of the last cue without a waveform goes on")
        << 0.0 << 600 << 17.5 << 3 << 12.0 << 17.5;
    // Where two cues meet, the side of the shared edge the pointer is on picks the cue.
    QTest::newRow("shared edge from the earlier cue's side moves its end")
        << 0.0 << 239 << 5.0 << 1 << 4.0 << 5.0;
    QTest::newRow("shared edge from the later cue's side moves its start")
        << 0.0 << 241 << 7.0 << 2 << 7.0 << 9.0;
    // Pressed and released on the same 1.0 s edge, the times are unchanged, so no signal is
    // expected; start and end are unused here.
    QTest::newRow("edge let go where it was taken proposes nothing")
        << 0.0 << 40 << 1.0 << -1 << 0.0 << 0.0;
}

void TestWaveformView::dragEdge()
{
    QFETCH(double, waveformSeconds);
    QFETCH(int, pressX);
    QFETCH(double, toSeconds);
    QFETCH(int, row);
    QFETCH(double, start);
    QFETCH(double, end);
    if (waveformSeconds > 0)
        m_view->setWaveform(
            silenceWithPeaks(qsizetype(std::lround(waveformSeconds / Waveform::StepSeconds))));
    QSignalSpy seeks(m_view.get(), &WaveformView::seekRequested);
    QSignalSpy drags(m_view.get(), &WaveformView::timesDragged);
    const QPoint to = at(toSeconds);

    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(pressX, ProbeY));
    // A move to the midpoint first, so the drag passes through an intermediate position before
    // reaching its target.
    QTest::mouseMove(m_view.get(), QPoint((pressX + to.x()) / 2, ProbeY));
    QTest::mouseMove(m_view.get(), to);
    QCOMPARE(drags.size(), 0); // only when let go
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, to);

    QCOMPARE(seeks.size(), 0); // taking hold of an edge is no seek
    QCOMPARE(drags.size(), row >= 0 ? 1 : 0);
    if (row < 0)
        return;
    QCOMPARE(drags.at(0).at(0).toInt(), row);
    QCOMPARE(drags.at(0).at(1).toDouble(), start);
    QCOMPARE(drags.at(0).at(2).toDouble(), end);
    // The view proposes; the document is the window's to change.
    QVERIFY(m_document->cue(row).StartTime != start || m_document->cue(row).EndTime != end);
}

void TestWaveformView::wheel_data()
{
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<int>("notches"); // away from the user is positive
    QTest::addColumn<int>("times");
    QTest::addColumn<double>("visible");
    QTest::addColumn<double>("viewStart");

    // The pointer is at 15 s; zooming keeps that moment under it while it can.
    QTest::newRow("ctrl, one notch in") << true << 1 << 1 << 16.0 << 15.0 - 600 * 16.0 / 800;
    QTest::newRow("ctrl, far in stops at two seconds")
        << true << 1 << 30 << 2.0 << 15.0 - 600 * 2.0 / 800;
    // Keeping 15 s under x 600 at 25 s visible would need a start of -3.75, so the start is
    // clamped to 0.
    QTest::newRow("ctrl, one notch out") << true << -1 << 1 << 25.0 << 0.0;
    QTest::newRow("ctrl, far out stops at ten minutes") << true << -1 << 40 << 600.0 << 0.0;
    QTest::newRow("one notch down scrolls later") << false << -1 << 1 << 20.0 << 2.0;
    QTest::newRow("one notch up at the start stays there") << false << 1 << 1 << 20.0 << 0.0;
}

void TestWaveformView::wheel()
{
    QFETCH(bool, ctrl);
    QFETCH(int, notches);
    QFETCH(int, times);
    QFETCH(double, visible);
    QFETCH(double, viewStart);

    for (int i = 0; i < times; ++i)
        sendWheel(m_view.get(), at(15.0), notches, ctrl ? Qt::ControlModifier : Qt::NoModifier);

    QCOMPARE(m_view->visibleSeconds(), visible);
    // QCOMPARE on doubles is a relative fuzzy compare that fails near zero, so both sides are
    // shifted by 1.0.
    QCOMPARE(m_view->viewStart() + 1.0, viewStart + 1.0); // fuzzy compare near zero
    // What the pointer maps to follows the new zoom: a click seeks to the time drawn there.
    QSignalSpy seeks(m_view.get(), &WaveformView::seekRequested);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(500, ProbeY));
    QCOMPARE(seeks.size(), 1);
    // After the zoom, x 500 must map to viewStart + 500 * visible / 800. For one notch in, that is
    // 3.0 + 10.0 = 13.0 s.
    QCOMPARE(seeks.at(0).at(0).toDouble(), viewStart + 500 * visible / ViewWidth);
}

void TestWaveformView::playheadKeptInSight_data()
{
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<bool>("scrolls");

    // Both 5.0 and 19.5 lie inside 0–20, so the view must not move. Every other row puts the last
    // position outside it.
    QTest::newRow("within the view") << QList<double>{5.0, 19.5} << false;
    QTest::newRow("playback running off the right edge") << QList<double>{19.9, 20.1} << true;
    QTest::newRow("a jump beyond the right edge") << QList<double>{5.0, 25.0} << true;
    QTest::newRow("a jump far ahead") << QList<double>{5.0, 3000.0} << true;
    QTest::newRow("a jump back before the view") << QList<double>{25.0, 2.0} << true;
}

void TestWaveformView::playheadKeptInSight()
{
    QFETCH(QList<double>, positions);
    QFETCH(bool, scrolls);
    const double startBefore = m_view->viewStart();

    for (const double position : positions) {
        m_view->setPosition(position);
        QVERIFY2(position >= m_view->viewStart() &&
                     position <= m_view->viewStart() + m_view->visibleSeconds(),
                 qPrintable(QStringLiteral("%1 outside %2 + %3")
                                .arg(position)
                                .arg(m_view->viewStart())
                                .arg(m_view->visibleSeconds())));
    }
    QCOMPARE(m_view->viewStart() != startBefore, scrolls);
    // A new page leaves most of the view for what follows.
    if (scrolls)
        QVERIFY(positions.last() - m_view->viewStart() < m_view->visibleSeconds() / 2);
}

void TestWaveformView::playbackLeavesAScrolledViewAlone()
{
    m_view->setPosition(2.0);
    // Ten notches down scroll the view later, away from the playhead at 2 s.
    for (int i = 0; i < 10; ++i)
        sendWheel(m_view.get(), at(10.0), -1, Qt::NoModifier);
    const double scrolledTo = m_view->viewStart();
    QVERIFY(scrolledTo > 2.0);

    m_view->setPosition(2.5); // playback creeping on, out of the view
    // Although 2.5 s is outside the scrolled view, a playhead that was already out of sight does
    // not pull the view back.
    QCOMPARE(m_view->viewStart(), scrolledTo);
}

void TestWaveformView::editedCueRedrawnAndTakenHoldOfWhereItIs()
{
    // Far enough into the first cue from its edges, and past its end once shortened.
    const QPoint probe = at(2.5);
    // 2.5 s lies inside cue 0 (1–3), so its region is drawn there and the pixel differs from the
    // Base colour.
    const QRgb base = m_view->palette().color(QPalette::Base).rgb();
    QVERIFY(m_view->grab().toImage().pixel(probe) != base);
    // Paints counted from here on; grab() paints too, so it comes after the count is read.
    int paints = 0;
    struct PaintCounter : QObject
    {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    QTest::qWait(50); // whatever paint was due
    m_view->installEventFilter(&counter);

    // Shortening cue 0 to 1–2 leaves 2.5 s outside every cue, so once repainted the probe shows
    // the Base colour.
    QCOMPARE(m_document->setTimes(0, 1.0, 2.0), QString());

    // Waits until the edit has made the view repaint on its own, without grab() forcing a paint.
    QTRY_VERIFY(paints > 0);
    m_view->removeEventFilter(&counter);
    QCOMPARE(m_view->grab().toImage().pixel(probe), base);
    // The end edge is taken hold of where it now is, and a press where it was is a seek.
    QSignalSpy drags(m_view.get(), &WaveformView::timesDragged);
    QSignalSpy seeks(m_view.get(), &WaveformView::seekRequested);
    // 3.0 s was cue 0's old end. With no edge there any more, the click only seeks.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, at(3.0));
    QCOMPARE(seeks.size(), 1);
    // The press at 2.0 s takes hold of the new end edge, and the release at 2.5 proposes 1.0–2.5
    // for row 0.
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, at(2.0));
    QTest::mouseMove(m_view.get(), at(2.5));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, at(2.5));
    QCOMPARE(drags.size(), 1);
    QCOMPARE(drags.at(0).at(0).toInt(), 0);
    QCOMPARE(drags.at(0).at(1).toDouble(), 1.0);
    QCOMPARE(drags.at(0).at(2).toDouble(), 2.5);

    QTest::qWait(50);
    paints = 0;
    m_view->installEventFilter(&counter);
    // Undo restores 1–3 through the document alone, and the view must repaint for that too.
    m_document->undoStack()->undo();
    QTRY_VERIFY(paints > 0);
    m_view->removeEventFilter(&counter);
    QVERIFY(m_view->grab().toImage().pixel(probe) != base);
}

void TestWaveformView::barsShowTheLoudestOfEachColumn_data()
{
    // The view is narrowed to 160 pixels at the widest zoom: 3.75 s, 375 steps a column, so a
    // column holds whole blocks of the coarse level and parts of blocks at both ends. The loud
    // steps lie well inside their columns.
    QTest::addColumn<QList<Waveform>>("waveforms"); // given in turn; the last is drawn
    QTest::addColumn<QList<int>>("columns");

    // At 600 s over 160 pixels and 0.01 s a step, a column holds 375 steps, so a loud step lands
    // in column step / 375, for example 4000 / 375 ≈ 10.7, column 10.
    QTest::newRow("loud step inside a block")
        << QList<Waveform>{silenceWithPeaks(50000, {4000})} << QList<int>{10};
    QTest::newRow("loud steps at the first and last step of a block")
        << QList<Waveform>{silenceWithPeaks(50000, {4032, 20479})} << QList<int>{10, 54};
    QTest::newRow("loud steps in a column's parts of blocks")
        << QList<Waveform>{silenceWithPeaks(50000, {3385, 4115})} << QList<int>{9, 10};
    // 50010 / 375 ≈ 133.4 gives column 133, near the end of the sound.
    QTest::newRow("loud step in the last, shorter block")
        << QList<Waveform>{silenceWithPeaks(50021, {50010})} << QList<int>{133};
    // 30120 and 45100 give columns 80 and 120. Both lie beyond the 30100 steps of the first
    // waveform, so only the second drawing can show them.
    QTest::newRow("grown: the new part and the block that was unfinished")
        << QList<Waveform>{silenceWithPeaks(30100), silenceWithPeaks(50000, {30120, 45100})}
        << QList<int>{80, 120};
    QTest::newRow("replaced by another of the same length")
        << QList<Waveform>{silenceWithPeaks(50000, {4000}), silenceWithPeaks(50000, {20000})}
        << QList<int>{53};
    QTest::newRow("replaced by a longer one that differs early on")
        << QList<Waveform>{silenceWithPeaks(30000, {4000}), silenceWithPeaks(50000, {20000})}
        << QList<int>{53};
    // 20000 / 375 ≈ 53.3 gives column 53. The earlier peak at 25000 would be column 66 and must
    // not be left behind from the first waveform.
    QTest::newRow("replaced by a shorter one")
        << QList<Waveform>{silenceWithPeaks(50000, {25000}), silenceWithPeaks(30000, {20000})}
        << QList<int>{53};
}

void TestWaveformView::barsShowTheLoudestOfEachColumn()
{
    QFETCH(QList<Waveform>, waveforms);
    QFETCH(QList<int>, columns);
    // With no document no cue regions are drawn, so any pixel that differs from Base at ProbeY is
    // a bar.
    m_view->setDocument(nullptr); // the sound alone
    m_view->setFixedWidth(160);
    // The new fixed width is applied through the layout, so the test waits until it takes effect
    // before painting.
    QTRY_COMPARE(m_view->width(), 160);
    // 600 s is the widest zoom that the wheel data stops at.
    m_view->setVisibleSeconds(600);
    for (const Waveform& waveform : waveforms)
        m_view->setWaveform(waveform);

    const QImage image = m_view->grab().toImage();
    const QRgb base = m_view->palette().color(QPalette::Base).rgb();
    QList<int> drawn;
    for (int x = 3; x < image.width(); ++x) // the playhead is at the left edge
        if (image.pixel(x, ProbeY) != base)
            drawn << x;
    QCOMPARE(drawn, columns);
}

void TestWaveformView::descriptionFollowsTheCurrentCue()
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_view.get());
    QVERIFY(accessible);
    const auto description = [&] { return accessible->text(QAccessible::Description); };

    // Row 1 is the second cue, and the description is expected to contain "2".
    m_view->setCurrentCue(1);
    const QString second = description();
    QVERIFY2(second.contains(QLatin1String("2")), qPrintable(second));
    m_view->setCurrentCue(2);
    const QString third = description();
    QVERIFY2(third.contains(QLatin1String("3")) && third != second, qPrintable(third));
    // Its times changed: so does what is told of it.
    QCOMPARE(m_document->setTimes(2, 6.0, 10.0), QString());
    QVERIFY(description() != third);
    // -1 leaves no current cue, and the third cue's number must drop out of the description.
    m_view->setCurrentCue(-1);
    QVERIFY(!description().contains(QLatin1String("3")));
}

QTEST_MAIN(TestWaveformView)
#include "test_waveformview.moc"
