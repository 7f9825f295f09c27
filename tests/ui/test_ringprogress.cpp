/*
 * Tests RingProgress and the about dialog with Qt Test: the value is clamped to 0–100,
 * valueChanged fires only when the clamped value differs, the painted arc grows clockwise from 12
 * o'clock, and the about dialog keeps a fixed size with its icon and credits. Each test builds its
 * own widget, so no state passes between them.
 */
#include "aboutdialog.h"
#include "ringprogress.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

class TestRingProgress : public QObject
{
    Q_OBJECT

private slots:
    void clampsValue_data();
    void clampsValue();
    void signalsOnlyOnChange();
    void arcGrowsClockwiseFromTop();
    void aboutBoxLayout();
};

void TestRingProgress::clampsValue_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("expected");

    QTest::addRow("below range") << -5 << 0;
    QTest::addRow("zero") << 0 << 0;
    QTest::addRow("inside") << 42 << 42;
    QTest::addRow("full") << 100 << 100;
    QTest::addRow("above range") << 250 << 100;
}

void TestRingProgress::clampsValue()
{
    QFETCH(int, input);
    QFETCH(int, expected);

    RingProgress ring;
    ring.setValue(50); // start away from every expected result
    ring.setValue(input);
    QCOMPARE(ring.value(), expected);
}

void TestRingProgress::signalsOnlyOnChange()
{
    RingProgress ring;
    QSignalSpy spy(&ring, &RingProgress::valueChanged);

    ring.setValue(0);
    ring.setValue(-5); // clamps to the current value
    QCOMPARE(spy.count(), 0);

    ring.setValue(42);
    ring.setValue(42);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 42);

    // 250 clamps to 100 and emits. The following 100 and 101, which also clamps to 100, leave the
    // value unchanged and emit nothing, so there are two signals in all.
    ring.setValue(250);
    ring.setValue(100);
    ring.setValue(101);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 100);
}

// At 42 % the arc covers 3 o'clock (25 %) but not 9 o'clock (75 %) and not
// the left side just before 12 (95 %).
void TestRingProgress::arcGrowsClockwiseFromTop()
{
    RingProgress ring;
    ring.resize(120, 120);
    ring.setLineWidth(6);
    ring.setArcColor(Qt::red);
    ring.setTrackColor(Qt::blue);
    ring.setValue(42);
    const QImage image = ring.grab().toImage();

    const qreal dpr = image.devicePixelRatio();
    // The probe circle has radius (120 - 6 - 2) / 2 = 56 around the centre (60, 60), which the
    // test takes as lying on the painted stroke.
    const qreal radius = (120 - 6 - 2) / 2.0;
    const auto colourAt = [&](qreal fraction) {
        const qreal angle = fraction * 2 * M_PI; // clockwise from 12 o'clock
        const qreal x = 60 + radius * std::sin(angle);
        const qreal y = 60 - radius * std::cos(angle);
        // grab() returns an image in device pixels, so logical coordinates are scaled by the
        // device pixel ratio before reading a pixel.
        return image.pixelColor(int(x * dpr), int(y * dpr));
    };

    // 0.05, 0.25 and 0.37 all lie below 0.42, so they must show the red arc.
    for (qreal fraction : {0.05, 0.25, 0.37}) {
        const QColor c = colourAt(fraction);
        QVERIFY2(c.red() > 200 && c.blue() < 60, qPrintable(c.name()));
    }
    // 0.5, 0.75 and 0.95 lie beyond 0.42, so they must show the blue track.
    for (qreal fraction : {0.5, 0.75, 0.95}) {
        const QColor c = colourAt(fraction);
        QVERIFY2(c.blue() > 200 && c.red() < 60, qPrintable(c.name()));
    }
}

void TestRingProgress::aboutBoxLayout()
{
    TAboutDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    // The design's size, taller only where the fonts need it; never resized by hand.
    QCOMPARE(dialog.width(), 544);
    QVERIFY(dialog.height() >= 432);
    // Minimum and maximum both equal to the current size means the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.size());
    QCOMPARE(dialog.maximumSize(), dialog.size());

    // The pictures come from the compiled-in resources.
    const auto* icon = dialog.findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(icon);
    QCOMPARE(icon->geometry(), QRect(24, 24, 128, 128));
    QVERIFY(!icon->pixmap().isNull());
    const QImage iconImage = icon->pixmap().toImage();
    // A visible centre pixel shows that the pixmap holds a real picture and is not merely
    // allocated.
    QVERIFY(iconImage.pixelColor(iconImage.rect().center()).alpha() > 0);

    const auto* credits = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(credits);
    QVERIFY(credits->isReadOnly());
    const QString text = credits->toPlainText();
    for (const char* name : {"Qt", "FFmpeg", "PocketSphinx", "Faster Whisper"})
        QVERIFY2(text.contains(QLatin1String(name)), name);
}

QTEST_MAIN(TestRingProgress)
#include "test_ringprogress.moc"
