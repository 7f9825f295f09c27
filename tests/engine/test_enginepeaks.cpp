// The engine's loudness mode as the review window runs it: "--peaks FILE", a byte for each
// 10 ms on standard output, on sound files whose loud and silent stretches are known.

#include "support/wavfile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run peaksOf(const QString& path)
{
    Run r;
    QProcess p;
    p.start(QStringLiteral(KSG_ENGINE), {QStringLiteral("--peaks"), path});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.err = "the engine did not end in time";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Seconds of a 440 Hz tone of the given amplitude, or of silence (amplitude 0).
void append(std::vector<qint16>& samples, int rate, double seconds, double amplitude)
{
    const auto n = static_cast<size_t>(std::lround(seconds * rate));
    for (size_t i = 0; i < n; ++i)
        samples.push_back(static_cast<qint16>(
            std::lround(amplitude * std::sin(2 * M_PI * 440 * double(i) / rate))));
}

int highest(const QByteArray& peaks, double from, double to)
{
    int h = 0;
    for (qsizetype i = qsizetype(from * 100); i < qsizetype(to * 100) && i < peaks.size(); ++i)
        h = std::max(h, int(quint8(peaks[i])));
    return h;
}

} // namespace

class TestEnginePeaks : public QObject
{
    Q_OBJECT

private slots:
    void loudAndSilentStretches_data();
    void loudAndSilentStretches();
    void scaleEnds_data();
    void scaleEnds();
    void unreadableFails_data();
    void unreadableFails();

private:
    QTemporaryDir m_dir;
};

void TestEnginePeaks::loudAndSilentStretches_data()
{
    QTest::addColumn<int>("rate");
    // 16 kHz is the decoder's own rate: every sample reaches a step as it is. Another rate is
    // resampled first, which blurs the edges of the stretches a little.
    QTest::addRow("16 kHz") << 16000;
    QTest::addRow("44.1 kHz") << 44100;
    QTest::addRow("8 kHz") << 8000;
}

void TestEnginePeaks::loudAndSilentStretches()
{
    QFETCH(int, rate);
    // 1 s silence, 2 s loud (-4 dBFS), 1.5 s silence, 1 s quiet (-40 dBFS), 0.505 s silence:
    // 6.005 s, the last step half full.
    std::vector<qint16> samples;
    append(samples, rate, 1.0, 0);
    append(samples, rate, 2.0, 20000);
    append(samples, rate, 1.5, 0);
    append(samples, rate, 1.0, 330);
    append(samples, rate, 0.505, 0);
    const QString path = m_dir.filePath(QStringLiteral("stretches %1.wav").arg(rate));
    QVERIFY(writeMonoWav(path, samples, rate));

    const Run r = peaksOf(path);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    const double duration = double(samples.size()) / rate;
    const auto expected = qsizetype(std::ceil(duration * 100 - 1e-9));
    QVERIFY2(std::abs(r.out.size() - expected) <= 1,
             qPrintable(QStringLiteral("%1 bytes for %2 s").arg(r.out.size()).arg(duration)));
    if (rate == 16000)
        QCOMPARE(r.out.size(), 601); // 96080 samples: 600 whole steps and a half one

    // A little margin at each edge for the resampler's ringing.
    QCOMPARE(highest(r.out, 0.0, 0.95), 0);
    QCOMPARE(highest(r.out, 3.05, 4.45), 0);
    QCOMPARE(highest(r.out, 5.55, 6.01), 0);
    // 20000 of 32768 is 155.6 of 255, and each 10 ms of a 440 Hz tone holds its crest.
    for (qsizetype i = 105; i < 295; ++i)
        QVERIFY2(std::abs(int(quint8(r.out[i])) - 156) <= 3,
                 qPrintable(QStringLiteral("step %1: %2").arg(i).arg(quint8(r.out[i]))));
    // 330 of 32768 is 2.6: quiet, but not nothing.
    for (qsizetype i = 455; i < 545; ++i)
        QVERIFY2(quint8(r.out[i]) == 3,
                 qPrintable(QStringLiteral("step %1: %2").arg(i).arg(quint8(r.out[i]))));
}

void TestEnginePeaks::scaleEnds_data()
{
    QTest::addColumn<int>("sample"); // the one sound in a step of silence
    QTest::addColumn<int>("peak");
    QTest::addRow("the faintest sound is not silence") << 1 << 1;
    QTest::addRow("just below a whole level") << 128 << 1;
    QTest::addRow("just above it, rounded up") << 129 << 2;
    QTest::addRow("negative") << -5000 << 39;
    QTest::addRow("highest positive") << 32767 << 255;
    QTest::addRow("lowest negative") << -32768 << 255;
}

void TestEnginePeaks::scaleEnds()
{
    QFETCH(int, sample);
    QFETCH(int, peak);
    // Three steps: silence, the sample alone in the middle of the second, silence.
    std::vector<qint16> samples(480, 0);
    samples[240] = static_cast<qint16>(sample);
    const QString path = m_dir.filePath(QStringLiteral("one sample %1.wav").arg(sample));
    QVERIFY(writeMonoWav(path, samples, 16000));
    const Run r = peaksOf(path);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out.size(), 3);
    QCOMPARE(int(quint8(r.out[0])), 0);
    QCOMPARE(int(quint8(r.out[1])), peak);
    QCOMPARE(int(quint8(r.out[2])), 0);
}

void TestEnginePeaks::unreadableFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // the file is not made when empty
    QTest::addRow("missing") << "absent.wav" << QByteArray();
    QTest::addRow("text named wav") << "notes.wav" << QByteArray("Not a sound file at all.\n");
}

void TestEnginePeaks::unreadableFails()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(name);
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const Run r = peaksOf(path);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("whisper-faster: ") && r.err.contains(name.toUtf8()),
             r.err.constData());
}

QTEST_GUILESS_MAIN(TestEnginePeaks)
#include "test_enginepeaks.moc"
