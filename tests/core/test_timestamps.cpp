/*
 * Checks the five timestamp formatters and the split into hours, minutes, seconds and fraction
 * they appear to share. A table gives one time in seconds and the string each of the SRT, SUB,
 * VTT, TMPlayer and LRC formatters must return, covering carries, ties, clamping, infinity and
 * negative input. A second test sweeps every millisecond up to 10,000 seconds. For each one it
 * checks that splitTime and roundHalfEven give back the exact count.
 */
#include "timestamps.h"

#include <QTest>

#include <limits>

class TestTimestamps : public QObject
{
    Q_OBJECT

private slots:
    void formatters_data();
    void formatters();
    void everyMillisecondSplitsExactly();
};

void TestTimestamps::formatters_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<QString>("srt");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("vtt");
    QTest::addColumn<QString>("tmp");
    QTest::addColumn<QString>("lrc");

    QTest::addRow("zero") << 0.0 << "00:00:00,000"
                          << "00:00:00.00"
                          << "00:00.000"
                          << "00:00:00"
                          << "00:00.000";
    QTest::addRow("two minutes") << 125.5 << "00:02:05,500"
                                 << "00:02:05.50"
                                 << "02:05.500"
                                 << "00:02:05"
                                 << "02:05.500";
    // 3725.5 s is 1 h 2 min 5.5 s. LRC has no hours field, so its minutes run past 59: 1 × 60 + 2
    // = 62.
    QTest::addRow("past an hour") << 3725.5 << "01:02:05,500"
                                  << "01:02:05.50"
                                  << "01:02:05.500"
                                  << "01:02:05"
                                  << "62:05.500";
    // Only SUB shows hundredths: 59.999 s is 5999.9 hundredths, which rounds to 6000 and carries
    // into the minute. The millisecond formats keep 59.999.
    QTest::addRow("just under a minute") << 59.999 << "00:00:59,999"
                                         << "00:01:00.00"
                                         << "00:59.999"
                                         << "00:00:59"
                                         << "00:59.999";
    QTest::addRow("a minute") << 60.0 << "00:01:00,000"
                              << "00:01:00.00"
                              << "01:00.000"
                              << "00:01:00"
                              << "01:00.000";
    QTest::addRow("minutes within the hour") << 75.5 << "00:01:15,500"
                                             << "00:01:15.50"
                                             << "01:15.500"
                                             << "00:01:15"
                                             << "01:15.500";
    QTest::addRow("hundred hours") << 360000.0 << "100:00:00,000"
                                   << "100:00:00.00"
                                   << "100:00:00.000"
                                   << "100:00:00"
                                   << "6000:00.000";
    // 1.125 s is 112.5 hundredths, a tie that goes to the even 112. Row 67's 137.5 goes up to the
    // even 138.
    QTest::addRow("half hundredth down to even") << 1.125 << "00:00:01,125"
                                                 << "00:00:01.12"
                                                 << "00:01.125"
                                                 << "00:00:01"
                                                 << "00:01.125";
    QTest::addRow("half hundredth up to even") << 1.375 << "00:00:01,375"
                                               << "00:00:01.38"
                                               << "00:01.375"
                                               << "00:00:01"
                                               << "00:01.375";
    QTest::addRow("fraction dropped by TMPlayer") << 5.9 << "00:00:05,900"
                                                  << "00:00:05.90"
                                                  << "00:05.900"
                                                  << "00:00:05"
                                                  << "00:05.900";
    // 59.9996 s rounds to 60,000 ms and carries into the minute. TMPlayer shows whole seconds only
    // and stays at 59.
    QTest::addRow("half millisecond carries") << 59.9996 << "00:01:00,000"
                                              << "00:01:00.00"
                                              << "01:00.000"
                                              << "00:00:59"
                                              << "01:00.000";
    QTest::addRow("carry into the hour") << 3599.9999 << "01:00:00,000"
                                         << "01:00:00.00"
                                         << "01:00:00.000"
                                         << "00:59:59"
                                         << "60:00.000";
    // The hours are held at the 32-bit limits with the rest of the hour fixed. LRC folds those
    // hours into minutes: 2147483647 × 60 + 59 = 128849018879 and -2147483648 × 60 =
    // -128849018880.
    QTest::addRow("held at the last hour") << 1e13 << "2147483647:59:59,000"
                                           << "2147483647:59:59.00"
                                           << "2147483647:59:59.000"
                                           << "2147483647:59:59"
                                           << "128849018879:59.000";
    QTest::addRow("held at the first hour") << -1e13 << "-2147483648:00:00,000"
                                            << "-2147483648:00:00.00"
                                            << "00:00.000"
                                            << "-2147483648:00:00"
                                            << "-128849018880:00.000";
    QTest::addRow("infinity") << std::numeric_limits<double>::infinity() << "00:00:00,000"
                              << "00:00:00.00"
                              << "00:00.000"
                              << "00:00:00"
                              << "00:00.000";
    // The expected splits floor toward minus infinity and keep the other fields non-negative: -1 h
    // + 59 min 59.5 s = -0.5 s.
    QTest::addRow("negative") << -0.5 << "-01:59:59,500"
                              << "-01:59:59.50"
                              << "59:59.500"
                              << "-01:59:59"
                              << "-01:59.500";
}

void TestTimestamps::formatters()
{
    QFETCH(double, t);
    QFETCH(QString, srt);
    QFETCH(QString, sub);
    QFETCH(QString, vtt);
    QFETCH(QString, tmp);
    QFETCH(QString, lrc);
    QCOMPARE(SecToSrtTime(t), srt);
    QCOMPARE(SecToSubTime(t), sub);
    QCOMPARE(SecToVttTime(t), vtt);
    QCOMPARE(SecToTmpTime(t), tmp);
    QCOMPARE(SecToLrcTime(t), lrc);
}

void TestTimestamps::everyMillisecondSplitsExactly()
{
    // Covers 0 to 10,000 s in 1 ms steps. Most of these k / 1000 values are inexact in binary, so
    // a split that truncated instead of rounding would land one millisecond short.
    for (std::int64_t k = 0; k <= 10'000'000; ++k) {
        const double t = double(k) / 1000.0;
        const TimeParts p = splitTime(t, 1000);
        // Rebuilds the millisecond count from the parts; for example, k = 3,725,500 must split to
        // 1, 2, 5, 500. The range checks then catch a split that balances only because a field
        // reached 60 or 1000.
        const std::int64_t back =
            3'600'000 * p.hours + 60'000 * p.minutes + 1000 * p.seconds + p.fraction;
        if (back != k || p.minutes >= 60 || p.seconds >= 60 || p.fraction >= 1000 ||
            roundHalfEven(1000.0 * t) != k)
            QFAIL(qPrintable(QStringLiteral("k = %1 splits to %2:%3:%4.%5")
                                 .arg(k)
                                 .arg(p.hours)
                                 .arg(p.minutes)
                                 .arg(p.seconds)
                                 .arg(p.fraction)));
    }
}

QTEST_APPLESS_MAIN(TestTimestamps)
#include "test_timestamps.moc"
