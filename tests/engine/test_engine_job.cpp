// The application's batch with the built-in engine: media in, subtitles out.

#include "batchrunner.h"
#include "queuemodel.h"
#include "speechfixtures.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Runs one queued file through the batch, using the engine program whose path the build gives in
// KSG_ENGINE.
class TestEngineJob : public QObject
{
    Q_OBJECT

private slots:
    void mp4BecomesSrt();
};

void TestEngineJob::mp4BecomesSrt()
{
    namespace fx = speechfixtures;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The short fixture the engine's own tests use, under a name with a space.
    QString error;
    // The cached helpers call make only when the fixture is missing, so this reuses the same wav
    // and mp4 as other tests.
    const QString wav = fx::cached(
        QStringLiteral("short.wav"),
        [](const QString& path) { return fx::speak(path, fx::kShort); }, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The lambda captures wav, whose make step already passed the check above, and packs it only
    // when talk.mp4 is not yet cached.
    const QString packed = fx::cached(
        QStringLiteral("talk.mp4"), [&](const QString& path) { return fx::pack(wav, path); },
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString media = dir.filePath(QStringLiteral("my talk.mp4"));
    // The copy sits in a fresh temporary folder, so the subtitle is written beside it and not into
    // the shared cache.
    QVERIFY(QFile::copy(packed, media));

    QueueModel queue;
    queue.addFile(media);
    BatchRunner runner(&queue);
    BatchOptions options;
    options.enginePath = QStringLiteral(KSG_ENGINE);
    // The spies are made before start, so that no signal emitted during the run is missed.
    QSignalSpy completed(&runner, &BatchRunner::rowCompleted);
    QSignalSpy failed(&runner, &BatchRunner::failed);
    QSignalSpy progress(&runner, &BatchRunner::fileProgress);
    QVERIFY(runner.start(options));
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty() || !failed.isEmpty(), 90000);
    // value(0) gives an empty list when nothing failed, so the message expression is valid either
    // way.
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(1).toString()));

    // The second argument of rowCompleted is a list of written files; the first one must be the
    // subtitle.
    const QString srt = completed.first().at(1).toStringList().value(0);
    // The subtitle keeps the media's name and folder, with the extension in upper case.
    QCOMPARE(srt, dir.filePath(QStringLiteral("my talk.SRT")));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toInt(), 100);

    QFile f(srt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Numbered cues with SubRip time ranges, the first starting the file.
    static const QRegularExpression cue(QStringLiteral(
        "(\\d+)\\r\\n\\d\\d:\\d\\d:\\d\\d,\\d{3} --> \\d\\d:\\d\\d:\\d\\d,\\d{3}\\r\\n"
        "[^\\r\\n]+\\r\\n"));
    QStringList numbers;
    for (const auto& m : cue.globalMatch(text))
        numbers << m.captured(1);
    QVERIFY2(numbers.size() >= 2, qPrintable(text));
    QCOMPARE(numbers.first(), QStringLiteral("1"));
    QVERIFY(text.startsWith(QStringLiteral("1\r\n")));
    // At least half the spoken words must come back in order; recognition need not be exact.
    const double share = fx::recovered(fx::words(fx::sentences(fx::kShort)), fx::words(text));
    QVERIFY2(share >= 0.5, qPrintable(text));
}

QTEST_GUILESS_MAIN(TestEngineJob)
#include "test_engine_job.moc"
