#include "batchrunner.h"
#include "queuemodel.h"

#include "support/files.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The batch over a queue, with the scriptable fake engine.
class TestBatchRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyRowInOrder();
    void failureEndsBatchAtThatRow_data();
    void failureEndsBatchAtThatRow();
    void skipsExistingAndPassesMissing();
    void queueChangesDuringBatch();
    void progressFollowsTheMedia();
    void severalFormatsFromOneRun();
    void sameNameNeverOverwritten();
    void unwritableOutputFoundBeforeTheEngine_data();
    void unwritableOutputFoundBeforeTheEngine();
    void nothingToRun();
    void stopBeforeTheFirstEngine();
    void scriptAligned_data();
    void scriptAligned();

private:
    QString media(const QString& name);
    // Runs the batch to its end; the overall progress figures it reported.
    QList<int> runToEnd(const BatchOptions& options);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QueueModel> m_queueModel;
    QueueModel& queue() { return *m_queueModel; }
    std::unique_ptr<BatchRunner> m_runner;
};

namespace {

const QByteArray OneCue = "out  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n\n"
                          "words start\\tend\\tword\\tconfidence\\n100\\t800\\tHi\\t0.625\\n";

BatchOptions fakeEngine(QStringList codes = {"SRT"})
{
    BatchOptions options;
    options.formatCodes = codes;
    options.enginePath = KSG_FAKE_ENGINE;
    return options;
}

} // namespace

void TestBatchRunner::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_queueModel = std::make_unique<QueueModel>();
    m_runner = std::make_unique<BatchRunner>(m_queueModel.get());
    qputenv("KSG_FAKE_SCRIPT", OneCue);
}

void TestBatchRunner::cleanup()
{
    m_runner.reset();
    m_queueModel.reset();
    qunsetenv("KSG_FAKE_SCRIPT");
}

QString TestBatchRunner::media(const QString& name)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    queue().addFile(path);
    return path;
}

QList<int> TestBatchRunner::runToEnd(const BatchOptions& options)
{
    QSignalSpy overall(m_runner.get(), &BatchRunner::overallProgress);
    QSignalSpy running(m_runner.get(), &BatchRunner::runningChanged);
    if (!m_runner->start(options))
        return {-1};
    if (!QTest::qWaitFor([&] { return !m_runner->isRunning(); }, 20000))
        return {-2};
    QList<int> values;
    for (const auto& args : overall)
        values << args.first().toInt();
    return values;
}

void TestBatchRunner::everyRowInOrder()
{
    for (const char* name : {"a.mp4", "b.mp3", "c.wav"})
        media(name);
    QSignalSpy started(m_runner.get(), &BatchRunner::rowStarted);
    QSignalSpy completed(m_runner.get(), &BatchRunner::rowCompleted);
    QSignalSpy fileProgress(m_runner.get(), &BatchRunner::fileProgress);
    QSignalSpy finished(m_runner.get(), &BatchRunner::finished);
    // The overall figure moves within each file too, and names each figure once.
    QCOMPARE(runToEnd(fakeEngine()), (QList<int>{0, 17, 33, 50, 67, 83, 100}));
    QCOMPARE(finished.first().first().value<BatchSummary>().done, 3);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 3);
    QCOMPARE(completed.count(), 3);
    QCOMPARE(completed.at(1).at(0).toInt(), 1);
    QCOMPARE(completed.at(1).at(1).toStringList(), QStringList{m_dir->filePath("b.SRT")});
    for (int row = 0; row < 3; ++row)
        QCOMPARE(queue().status(row), "completed");
    QCOMPARE(readFile(m_dir->filePath("c.SRT")),
             QByteArray("1\r\n00:00:00,000 --> 00:00:01,000\r\nHi\r\n\r\n"));
    // Each file's ring runs from 0 through the engine's figure to 100.
    QList<int> ring;
    for (const auto& args : fileProgress)
        ring << args.first().toInt();
    QCOMPARE(ring, (QList<int>{0, 50, 100, 0, 50, 100, 0, 50, 100}));
}

void TestBatchRunner::failureEndsBatchAtThatRow_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<bool>("resultKept");
    QTest::addColumn<bool>("keepGoing");

    const QByteArray engineFails =
        QByteArray("ifmedia bad err no audio stream\\n\nifmedia bad exit 1\n") + OneCue;
    const QByteArray malformed =
        QByteArray("ifmedia bad result start\\tend\\ttext\\n1.5\\t2\\tx\\n\n"
                   "ifmedia bad exit 0\n") +
        OneCue;
    QTest::addRow("engine fails on the second file")
        << engineFails << "no audio stream" << false << false;
    QTest::addRow("malformed result is kept for a look") << malformed << "\"1.5\"" << true << false;
    QTest::addRow("keep going past a failing engine")
        << engineFails << "no audio stream" << false << true;
    QTest::addRow("keep going past a malformed result") << malformed << "\"1.5\"" << true << true;
}

void TestBatchRunner::failureEndsBatchAtThatRow()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, mentions);
    QFETCH(bool, resultKept);
    QFETCH(bool, keepGoing);
    // The arguments of the failing file's run, which name its work folder.
    qputenv("KSG_FAKE_SCRIPT",
            "ifmedia bad args " + m_dir->filePath("args").toUtf8() + '\n' + script);
    media("a.mp4");
    media("bad.mp4");
    media("c.mp4");
    QSignalSpy failed(m_runner.get(), &BatchRunner::failed);
    QSignalSpy rowFailed(m_runner.get(), &BatchRunner::rowFailed);
    QSignalSpy finished(m_runner.get(), &BatchRunner::finished);
    QSignalSpy fileProgress(m_runner.get(), &BatchRunner::fileProgress);
    BatchOptions options = fakeEngine();
    options.keepGoing = keepGoing;
    const QList<int> overall = runToEnd(options);
    QSignalSpy& failure = keepGoing ? rowFailed : failed;
    QCOMPARE(failure.count(), 1);
    QCOMPARE((keepGoing ? failed : rowFailed).count(), 0);
    QCOMPARE(failure.first().at(0).toInt(), 1);
    const QString message = failure.first().at(1).toString();
    QVERIFY2(message.contains(mentions), qPrintable(message));
    QCOMPARE(queue().status(0), "completed");
    // The row says it failed and why, in short; the whole message is kept for a look.
    QCOMPARE(queue().state(1), QueueModel::State::Failed);
    QVERIFY2(queue().status(1).startsWith("failed: "), qPrintable(queue().status(1)));
    QCOMPARE(queue().detail(1), message);
    QVERIFY(!QFileInfo::exists(m_dir->filePath("bad.SRT")));
    if (keepGoing) {
        QCOMPARE(overall.last(), 100);
        QCOMPARE(queue().status(2), "completed");
        QVERIFY(QFileInfo::exists(m_dir->filePath("c.SRT")));
        QCOMPARE(finished.count(), 1);
        const auto summary = finished.first().first().value<BatchSummary>();
        QCOMPARE((QList<int>{summary.done, summary.failed, summary.skipped, summary.total}),
                 (QList<int>{2, 1, 0, 3}));
    } else {
        QCOMPARE(overall, (QList<int>{0, 17, 33}));
        QCOMPARE(finished.count(), 0);
        // The row the batch did not reach waits for the next batch, as it did before.
        QCOMPARE(queue().state(2), QueueModel::State::None);
        QCOMPARE(queue().status(2), QString());
        QVERIFY(!QFileInfo::exists(m_dir->filePath("c.SRT")));
        // The file's ring ended full for both files gone through, the failed one too, and
        // started from nothing for each.
        QCOMPARE(std::count_if(fileProgress.begin(), fileProgress.end(),
                               [](const QList<QVariant>& args) { return args.first() == 100; }),
                 2);
        QCOMPARE(fileProgress.last().first().toInt(), 100);
    }
    const QList<QByteArray> args = readFile(m_dir->filePath("args")).split('\n');
    const QString workDir = QString::fromUtf8(args.value(args.indexOf("--output_dir") + 1));
    QCOMPARE(QFileInfo::exists(workDir + "bad.tsv"), resultKept);
    if (resultKept)
        QDir(workDir).removeRecursively();
}

void TestBatchRunner::skipsExistingAndPassesMissing()
{
    // a has both subtitle files, b only one of them: a is skipped, b done again.
    media("a.mp4");
    media("b.mp4");
    for (const char* name : {"a.SRT", "a.VTT", "b.SRT"}) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Named but not there: marked when added, and a failure when its turn comes.
    QVERIFY(queue().addFile(m_dir->filePath("gone.mp4")));
    QCOMPARE(queue().state(2), QueueModel::State::Missing);
    QSignalSpy skipped(m_runner.get(), &BatchRunner::rowSkipped);
    QSignalSpy rowFailed(m_runner.get(), &BatchRunner::rowFailed);
    QSignalSpy finished(m_runner.get(), &BatchRunner::finished);
    QSignalSpy fileProgress(m_runner.get(), &BatchRunner::fileProgress);
    BatchOptions options = fakeEngine({"SRT", "VTT"});
    options.skipExisting = true;
    options.keepGoing = true;
    qputenv("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("args").toUtf8() + '\n' + OneCue);
    QCOMPARE(runToEnd(options).last(), 100);
    // The file ring starts each file from nothing and ends it full, whether the file was
    // written, skipped or failed.
    QList<int> ring;
    for (const auto& args : fileProgress)
        ring << args.first().toInt();
    QCOMPARE(ring, (QList<int>{0, 100, 0, 50, 100, 0, 100}));
    QCOMPARE(m_runner->failedRows(), QList<int>{2});
    QCOMPARE(skipped.count(), 1);
    QCOMPARE(skipped.first().at(0).toInt(), 0);
    QCOMPARE(queue().state(0), QueueModel::State::Skipped);
    QCOMPARE(queue().outputs(0), (QStringList{m_dir->filePath("a.SRT"), m_dir->filePath("a.VTT")}));
    QCOMPARE(readFile(m_dir->filePath("a.SRT")), QByteArray("old"));
    QCOMPARE(queue().state(1), QueueModel::State::Completed);
    QVERIFY(readFile(m_dir->filePath("b.SRT")).contains("Hi"));
    // The row keeps the engine's cues after its working folder is gone; others keep none.
    QCOMPARE(queue().transcript(1).size(), 1);
    QVERIFY(queue().transcript(1).first().Text.contains("Hi"));
    // With the words the engine wrote beside its result, in the folder now gone.
    const QList<CueWord> words = queue().transcript(1).first().words;
    QCOMPARE(words.size(), 1);
    QCOMPARE(words.first().text, "Hi");
    QCOMPARE(words.first().end, 0.8);
    QCOMPARE(words.first().confidence, 0.625);
    const QList<QByteArray> args = readFile(m_dir->filePath("args")).split('\n');
    const QString workDir = QString::fromUtf8(args.value(args.indexOf("--output_dir") + 1));
    QVERIFY(!workDir.isEmpty());
    QVERIFY2(!QFileInfo::exists(workDir), qPrintable(workDir));
    QVERIFY(queue().transcript(0).isEmpty());
    QVERIFY(queue().transcript(2).isEmpty());
    QCOMPARE(rowFailed.count(), 1);
    QVERIFY(rowFailed.first().at(1).toString().startsWith("The file does not exist: "));
    const auto summary = finished.first().first().value<BatchSummary>();
    QCOMPARE((QList<int>{summary.done, summary.failed, summary.skipped, summary.total}),
             (QList<int>{1, 1, 1, 3}));
}

void TestBatchRunner::queueChangesDuringBatch()
{
    media("a.mp4");
    media("b.mp4");
    media("c.mp4");
    QSignalSpy started(m_runner.get(), &BatchRunner::rowStarted);
    QSignalSpy finished(m_runner.get(), &BatchRunner::finished);
    QVERIFY(m_runner->start(fakeEngine()));
    QVERIFY(started.wait(5000));
    // While a runs: b is taken out, and d comes in for the next batch.
    QCOMPARE(queue().removeRows({0, 1}), 1);
    QCOMPARE(queue().path(0), m_dir->filePath("a.mp4"));
    media("d.mp4");
    QVERIFY(finished.wait(10000));
    QCOMPARE(queue().rowCount(), 3);
    QCOMPARE(queue().state(0), QueueModel::State::Completed);
    QCOMPARE(queue().state(1), QueueModel::State::Completed);
    QCOMPARE(queue().state(2), QueueModel::State::None);
    QVERIFY(!QFileInfo::exists(m_dir->filePath("b.SRT")));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("d.SRT")));
    const auto summary = finished.first().first().value<BatchSummary>();
    QCOMPARE((QList<int>{summary.done, summary.total}), (QList<int>{2, 2}));

    // Start again: the row not done yet runs, and once every row is done, all of them.
    started.clear();
    QCOMPARE(runToEnd(fakeEngine()).last(), 100);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toInt(), 2);
    QCOMPARE(queue().state(2), QueueModel::State::Completed);
    started.clear();
    QCOMPARE(runToEnd(fakeEngine()).last(), 100);
    QCOMPARE(started.count(), 3);
}

void TestBatchRunner::progressFollowsTheMedia()
{
    // A minute, then a file of twice the size whose length is unknown (two minutes at the
    // bytes per minute of the others), then a minute: the ring moves by what each lasts.
    for (const auto& [name, bytes] : {std::pair{"a.mp4", 1000}, {"b.mkv", 2000}, {"c.mp4", 1000}}) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        f.close();
        queue().addFile(f.fileName());
    }
    queue().setDuration(0, 60000);
    queue().setDuration(2, 60000);
    QCOMPARE(queue().millisecondsPerByte(), 60.0);
    QSignalSpy finished(m_runner.get(), &BatchRunner::finished);
    // Each engine says 50 % once: half of a, all of a, half of b...
    QCOMPARE(runToEnd(fakeEngine()), (QList<int>{0, 12, 25, 50, 75, 88, 100}));
    QCOMPARE(m_runner->progress(), 1.0);

    // The time stops with the batch; the counts follow the rows that are left.
    const qint64 elapsed = m_runner->summary().elapsedMs;
    QTest::qWait(30);
    QCOMPARE(m_runner->summary().elapsedMs, elapsed);
    QCOMPARE(finished.first().first().value<BatchSummary>().elapsedMs, elapsed);
    QCOMPARE(queue().removeRows({1}), 1);
    const BatchSummary left = m_runner->summary();
    QCOMPARE((QList<int>{left.done, left.failed, left.skipped, left.total}),
             (QList<int>{2, 0, 0, 2}));
    QCOMPARE(queue().clearFinished(), 2);
    QCOMPARE(m_runner->summary().total, 0);
}

void TestBatchRunner::severalFormatsFromOneRun()
{
    const QString out = m_dir->filePath("out");
    QDir().mkpath(out);
    qputenv("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("runs").toUtf8() + "\n" + OneCue);
    media("a.mp4");
    QSignalSpy completed(m_runner.get(), &BatchRunner::rowCompleted);
    BatchOptions options = fakeEngine({"SRT", "VTT", "TXT"});
    options.outputDir = out;
    QCOMPARE(runToEnd(options), (QList<int>{0, 50, 100}));
    const QStringList written{out + "/a.SRT", out + "/a.VTT", out + "/a.TXT"};
    QCOMPARE(completed.first().at(1).toStringList(), written);
    QCOMPARE(readFile(written.at(2)), QByteArray("00:00:00:Hi\r\n"));
    QVERIFY(readFile(written.at(1)).startsWith("WEBVTT"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("a.SRT")));
}

void TestBatchRunner::sameNameNeverOverwritten()
{
    // Three files of one name: the later ones keep their own extension, then a number.
    QDir().mkpath(m_dir->filePath("other"));
    media("clip.mp3");
    media("clip.wav");
    media("other/clip.wav");
    const QString out = m_dir->filePath("out");
    QDir().mkpath(out);
    // A file from before the batch is replaced, as ever.
    QFile old(out + "/clip.SRT");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    QSignalSpy completed(m_runner.get(), &BatchRunner::rowCompleted);
    BatchOptions options = fakeEngine({"SRT", "VTT"});
    options.outputDir = out;
    QCOMPARE(runToEnd(options).last(), 100);
    QStringList written;
    for (const auto& args : completed)
        written += args.at(1).toStringList();
    QCOMPARE(written, (QStringList{out + "/clip.SRT", out + "/clip.VTT", out + "/clip.wav.SRT",
                                   out + "/clip.wav.VTT", out + "/clip.wav (2).SRT",
                                   out + "/clip.wav (2).VTT"}));
    for (const QString& path : written)
        QVERIFY2(readFile(path).contains("Hi"), qPrintable(path));
    // The next batch starts afresh and writes the first names again.
    completed.clear();
    QCOMPARE(runToEnd(options).last(), 100);
    QCOMPARE(completed.first().at(1).toStringList(),
             (QStringList{out + "/clip.SRT", out + "/clip.VTT"}));
}

void TestBatchRunner::unwritableOutputFoundBeforeTheEngine_data()
{
    QTest::addColumn<QString>("outputDir"); // empty: beside the media
    QTest::addColumn<QString>("blocker");   // a folder made where the file would go
    QTest::addColumn<QString>("mentions");
#ifdef Q_OS_LINUX
    // Read-only for everyone, root included.
    QTest::addRow("folder that takes no files") << "/proc"
                                                << ""
                                                << "/proc/a.SRT";
#endif
    QTest::addRow("a folder where the file goes") << ""
                                                  << "a.SRT"
                                                  << "a.SRT";
}

void TestBatchRunner::unwritableOutputFoundBeforeTheEngine()
{
    QFETCH(QString, outputDir);
    QFETCH(QString, blocker);
    QFETCH(QString, mentions);
    qputenv("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("args").toUtf8() + "\n" + OneCue);
    media("a.mp4");
    if (!blocker.isEmpty())
        QVERIFY(QDir().mkpath(m_dir->filePath(blocker)));
    QSignalSpy failed(m_runner.get(), &BatchRunner::failed);
    BatchOptions options = fakeEngine();
    options.outputDir = outputDir;
    QCOMPARE(runToEnd(options), (QList<int>{0}));
    QCOMPARE(failed.count(), 1);
    const QString message = failed.first().at(1).toString();
    QVERIFY2(message.startsWith("Cannot write ") && message.contains(mentions),
             qPrintable(message));
    QVERIFY2(!QFileInfo::exists(m_dir->filePath("args")), "the engine did not run");
}

void TestBatchRunner::nothingToRun()
{
    QSignalSpy running(m_runner.get(), &BatchRunner::runningChanged);
    QVERIFY(!m_runner->start(fakeEngine()));
    media("a.mp4");
    QVERIFY(!m_runner->start(fakeEngine({})));
    QCOMPARE(running.count(), 0);
    // An output folder that cannot be made fails the batch once, before any row is touched
    // and after start() returned, even when the batch would go on after a failure.
    media("b.mp4");
    qputenv("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("args").toUtf8() + "\n" + OneCue);
    QSignalSpy failed(m_runner.get(), &BatchRunner::failed);
    QSignalSpy rowFailed(m_runner.get(), &BatchRunner::rowFailed);
    QFile inTheWay(m_dir->filePath("file"));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    BatchOptions options = fakeEngine();
    options.keepGoing = true;
    options.outputDir = m_dir->filePath("file/subtitles");
    QVERIFY(m_runner->start(options));
    QCOMPARE(failed.count(), 0);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().at(0).toInt(), -1);
    QCOMPARE(failed.first().at(1).toString(),
             "Cannot create the output folder " + QDir::toNativeSeparators(options.outputDir));
    QCOMPARE(rowFailed.count(), 0);
    QVERIFY(!m_runner->isRunning());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("args")));
    for (int row = 0; row < 2; ++row)
        QCOMPARE(queue().state(row), QueueModel::State::None);

    // A folder that is not there yet is made, at any depth.
    options.outputDir = m_dir->filePath("not/there");
    QCOMPARE(runToEnd(options), (QList<int>{0, 25, 50, 75, 100}));
    QVERIFY(QFileInfo::exists(m_dir->filePath("not/there/a.SRT")));
    QVERIFY(QFileInfo::exists(m_dir->filePath("not/there/b.SRT")));
}

void TestBatchRunner::stopBeforeTheFirstEngine()
{
    media("a.mp4");
    QSignalSpy stopped(m_runner.get(), &BatchRunner::stopped);
    QSignalSpy started(m_runner.get(), &BatchRunner::rowStarted);
    QVERIFY(m_runner->start(fakeEngine()));
    m_runner->stop();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!m_runner->isRunning());
    QTest::qWait(200);
    QCOMPARE(started.count(), 0);
    QVERIFY(!QFileInfo::exists(m_dir->filePath("a.SRT")));
}

void TestBatchRunner::scriptAligned_data()
{
    QTest::addColumn<QByteArray>("told"); // what the engine says of the script
    QTest::addColumn<QString>("script");  // the script's name beside the media, or empty
    QTest::addColumn<bool>("aligns");     // whether the engine can align
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("failure"); // part of the row's failure, empty when it completes

    const QByteArray nine = "out script words found: 9 of 10\\n\n";
    QTest::addRow("enough words heard") << nine << "talk.txt" << true << "SRT"
                                        << "";
    QTest::addRow("exactly 60 percent heard")
        << QByteArray("out script words found: 6 of 10\\n\n") << "talk.txt" << true << "SRT"
        << "";
    QTest::addRow("too few words heard")
        << QByteArray("out script words found: 5 of 10\\n\n") << "talk.txt" << true << "SRT"
        << "does not seem to match the speech: 5 of its 10";
    QTest::addRow("the engine does not say") << QByteArray() << "talk.txt" << true << "SRT"
                                             << "did not say how much of the script";
    QTest::addRow("an engine that cannot align") << nine << "talk.txt" << false << "SRT"
                                                 << "cannot align a script";
    QTest::addRow("no such script") << nine << "gone.txt" << true << "SRT"
                                    << "does not exist";
    QTest::addRow("TMPlayer's file would take the script's place")
        << nine << "talk.TXT" << true << "TXT"
        << "would overwrite the script";
    QTest::addRow("no script: recognised as ever")
        << QByteArray("out script words found: 1 of 10\\n\n") << "" << false << "SRT"
        << "";
}

void TestBatchRunner::scriptAligned()
{
    QFETCH(QByteArray, told);
    QFETCH(QString, script);
    QFETCH(bool, aligns);
    QFETCH(QString, format);
    QFETCH(QString, failure);
    const QString args = m_dir->filePath("args");
    qputenv("KSG_FAKE_SCRIPT", "args " + args.toUtf8() + "\n" + told + OneCue);
    media("talk.mp4");
    const QString scriptPath = script.isEmpty() ? QString() : m_dir->filePath(script);
    if (!script.isEmpty() && script != "gone.txt") {
        QFile f(scriptPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Hi.\n");
    }
    queue().setScript(0, scriptPath);
    BatchOptions options = fakeEngine({format});
    options.engineAligns = aligns;
    options.keepGoing = true;
    QSignalSpy failed(m_runner.get(), &BatchRunner::rowFailed);
    QCOMPARE(runToEnd(options).value(0, 0) >= 0, true);
    if (failure.isEmpty()) {
        QCOMPARE(queue().state(0), QueueModel::State::Completed);
        // The row tells how much of its script was heard.
        QCOMPARE(queue().status(0).contains("script words found"), !script.isEmpty());
        QVERIFY(QFileInfo::exists(m_dir->filePath("talk." + format)));
    } else {
        QCOMPARE(queue().state(0), QueueModel::State::Failed);
        QCOMPARE(failed.count(), 1);
        QVERIFY2(failed.first().at(1).toString().contains(failure),
                 qPrintable(failed.first().at(1).toString()));
        QVERIFY(!QFileInfo::exists(m_dir->filePath("talk." + format)) || format == "TXT");
    }
    // The script keeps its words whatever happened.
    if (!script.isEmpty() && script != "gone.txt")
        QCOMPARE(readFile(scriptPath), QByteArray("Hi.\n"));
    // The engine was asked to align exactly when it ran on a row with a script.
    const QStringList engineArgs =
        QFile::exists(args) ? QString::fromUtf8(readFile(args)).split(u'\n') : QStringList{};
    if (QFile::exists(args))
        QCOMPARE(engineArgs.contains("--script"), !script.isEmpty());
}

QTEST_MAIN(TestBatchRunner)
#include "test_batchrunner.moc"
