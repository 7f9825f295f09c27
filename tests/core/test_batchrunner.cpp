#include "batchrunner.h"
#include "queuemodel.h"

#include "support/files.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
    void severalFormatsFromOneRun();
    void nothingToRun();
    void stopBeforeTheFirstEngine();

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

const QByteArray OneCue = "out  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n";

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
    QCOMPARE(runToEnd(fakeEngine()), (QList<int>{0, 33, 67, 100, 100}));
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

    QTest::addRow("engine fails on the second file")
        << QByteArray("ifmedia bad err no audio stream\\n\nifmedia bad exit 1\n") + OneCue
        << "no audio stream" << false;
    QTest::addRow("malformed result is kept for a look")
        << QByteArray("ifmedia bad result start\\tend\\ttext\\n1.5\\t2\\tx\\n\n"
                      "ifmedia bad exit 0\n") +
               OneCue
        << "\"1.5\"" << true;
}

void TestBatchRunner::failureEndsBatchAtThatRow()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, mentions);
    QFETCH(bool, resultKept);
    qputenv("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("args").toUtf8() + '\n' + script);
    media("a.mp4");
    media("bad.mp4");
    media("c.mp4");
    QSignalSpy failed(m_runner.get(), &BatchRunner::failed);
    QCOMPARE(runToEnd(fakeEngine()), (QList<int>{0, 33}));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), 1);
    const QString message = failed.first().at(1).toString();
    QVERIFY2(message.contains(mentions), qPrintable(message));
    QCOMPARE(queue().status(0), "completed");
    QCOMPARE(queue().status(1), QString());
    QCOMPARE(queue().status(2), QString());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("bad.SRT")));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("c.SRT")));
    const QList<QByteArray> args = readFile(m_dir->filePath("args")).split('\n');
    const QString workDir = QString::fromUtf8(args.value(args.indexOf("--output_dir") + 1));
    QCOMPARE(QFileInfo::exists(workDir + "bad.tsv"), resultKept);
    if (resultKept)
        QDir(workDir).removeRecursively();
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
    QCOMPARE(runToEnd(options), (QList<int>{0, 100, 100}));
    const QStringList written{out + "/a.SRT", out + "/a.VTT", out + "/a.TXT"};
    QCOMPARE(completed.first().at(1).toStringList(), written);
    QCOMPARE(readFile(written.at(2)), QByteArray("00:00:00:Hi\r\n"));
    QVERIFY(readFile(written.at(1)).startsWith("WEBVTT"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("a.SRT")));
}

void TestBatchRunner::nothingToRun()
{
    QSignalSpy running(m_runner.get(), &BatchRunner::runningChanged);
    QVERIFY(!m_runner->start(fakeEngine()));
    media("a.mp4");
    QVERIFY(!m_runner->start(fakeEngine({})));
    QCOMPARE(running.count(), 0);
    // A missing output folder is found before the engine runs, and after start() returned.
    qputenv("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("args").toUtf8() + "\n" + OneCue);
    QSignalSpy failed(m_runner.get(), &BatchRunner::failed);
    BatchOptions options = fakeEngine();
    options.outputDir = m_dir->filePath("not/there");
    QVERIFY(m_runner->start(options));
    QCOMPARE(failed.count(), 0);
    QVERIFY(failed.wait(5000));
    QVERIFY2(failed.first().at(1).toString().contains(QDir::toNativeSeparators(options.outputDir)),
             qPrintable(failed.first().at(1).toString()));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("args")));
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

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "test_batchrunner.moc"
