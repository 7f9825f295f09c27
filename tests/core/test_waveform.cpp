// The waveform of a media file: computed by the built-in engine in the background, read back
// from the cache the next time, and never drawn from a cache entry of an older file.

#include "waveform.h"

#include "support/files.h"
#include "support/wavfile.h"
#include "testpaths.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// Samples per second of every generated file. The waveform has 100 peaks a second (10 ms steps),
// so each peak here covers 80 samples.
constexpr int Rate = 8000;
// Ten minutes of silence with a loud tone from 60 s to 120 s: the engine writes it in many
// blocks.
constexpr int LongSeconds = 600;
// The checks below probe 0.05 s away from these edges, so a 10 ms step that straddles an edge
// never decides a result.
constexpr double LoudFrom = 60;
constexpr double LoudTo = 120;

// The compiled-in engine path is returned only if that file exists, so tests that need the engine
// skip rather than fail when it is configured but absent.
QString enginePath()
{
#ifdef KSG_ENGINE
    return QFile::exists(QStringLiteral(KSG_ENGINE)) ? QStringLiteral(KSG_ENGINE) : QString();
#else
    return {};
#endif
}

// Builds seconds*Rate samples of silence with a 440 Hz sine of amplitude 20000 from loudFrom to
// loudTo. For example, tone(3, 1, 2) gives 24000 samples with the tone at indices 8000..15999.
// Every caller keeps loudTo within seconds.
std::vector<qint16> tone(double seconds, double loudFrom, double loudTo)
{
    std::vector<qint16> samples(size_t(seconds * Rate), 0);
    for (auto i = size_t(loudFrom * Rate); i < size_t(loudTo * Rate); ++i)
        samples[i] = qint16(std::lround(20000 * std::sin(2 * M_PI * 440 * double(i) / Rate)));
    return samples;
}

// The running children of this process (Linux only; elsewhere none are seen).
int childCount()
{
    int count = 0;
#ifdef Q_OS_LINUX
    const QByteArray parent = QByteArray::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // pid (name) state ppid ...: the name may hold spaces, so read after its ')'.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        // After the ')' the fields are the state and then the parent pid. Zombies (state Z) are
        // excluded because a child that has exited but is not yet reaped still has an entry.
        if (fields.size() > 1 && fields[1] == parent && fields[0] != "Z")
            ++count;
    }
#endif
    return count;
}

} // namespace

// Runs the Waveform and WaveformLoader tests. The long file is written once for all tests, and
// init() gives each test its own cache folder.
class TestWaveform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void peakOverASpan_data();
    void peakOverASpan();
    void computesThenReadsFromCache();
    void changedFileIsComputedAgain_data();
    void changedFileIsComputedAgain();
    void failures_data();
    void failures();
    void progressIsHeldBack();
    void cancelLeavesNoSignal_data();
    void cancelLeavesNoSignal();
    void aNewLoadAbandonsTheLastOne();

private:
    // Holds every file the tests write, including all cache folders, and is removed with the test
    // object.
    QTemporaryDir m_dir;
    QString m_long;   // the ten-minute file
    QString m_engine; // empty: not built
    QString m_cache;  // a fresh cache folder for each test
    // Incremented by init() so that each test gets a new "cache N" folder and no earlier test's
    // entries can answer.
    int m_cacheRun = 0;
};

void TestWaveform::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_engine = enginePath();
    m_long = m_dir.filePath(QStringLiteral("ten minutes, -loud- in minute two.wav"));
    QVERIFY(writeMonoWav(m_long, tone(LongSeconds, LoudFrom, LoudTo), Rate));
}

void TestWaveform::init()
{
    // The folder is only named here; the test itself never creates it.
    m_cache = m_dir.filePath(QStringLiteral("cache %1").arg(++m_cacheRun));
}

void TestWaveform::cleanup()
{
    // Clears the fake engine's script so that a later test does not inherit it from the
    // environment.
    qunsetenv("KSG_FAKE_SCRIPT");
}

void TestWaveform::peakOverASpan_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("peak");
    // Steps of 10 ms: 0.00 5, 0.01 9, 0.02 3, 0.03 200, 0.04 1.
    QTest::addRow("one step") << 0.02 << 0.03 << 3;
    // The span's end is exclusive: 0.0 to 0.03 covers steps 0 to 2 (5, 9, 3) but not step 3,
    // giving 9.
    QTest::addRow("several steps") << 0.0 << 0.03 << 9;
    // 0.015 falls in step 1 and 0.035 in step 3, so steps 1 to 3 count and the maximum of 9, 3 and
    // 200 is 200.
    QTest::addRow("part of a step at each end") << 0.015 << 0.035 << 200;
    QTest::addRow("shorter than a step") << 0.031 << 0.032 << 200;
    // An empty span still reports the step that holds its start, here step 1 with 9, rather than
    // 0.
    QTest::addRow("empty span") << 0.01 << 0.01 << 9;
    // The part before zero adds nothing, and 0.005 falls in step 0, giving 5.
    QTest::addRow("before the start, into it") << -1.0 << 0.005 << 5;
    QTest::addRow("wholly before the start") << -1.0 << -0.5 << 0;
    QTest::addRow("past the end") << 0.05 << 9.0 << 0;
    // 0.045 falls in the last step, so its value 1 is found even though the span runs far past the
    // end.
    QTest::addRow("the last step, past the end") << 0.045 << 9.0 << 1;
    QTest::addRow("everything and more") << -5.0 << 5.0 << 200;
}

void TestWaveform::peakOverASpan()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, peak);
    // Peak bytes are given directly, one per 10 ms step; 0xc8 reading as 200 shows the bytes are
    // taken as unsigned.
    const Waveform waveform{QByteArray("\x05\x09\x03\xc8\x01", 5)};
    QCOMPARE(waveform.peak(from, to), peak);
    // A default Waveform has no peaks, so every span gives 0.
    QCOMPARE(Waveform().peak(from, to), 0);
}

void TestWaveform::computesThenReadsFromCache()
{
    if (m_engine.isEmpty())
        QSKIP("the built-in engine is not built");
    WaveformLoader loader;
    loader.setEnginePath(m_engine);
    loader.setCacheFolder(m_cache);
    QList<QByteArray> shown;
    // The peaks are copied in the slot as each signal arrives, so every partial waveform shown can
    // be checked against the final one afterwards.
    connect(&loader, &WaveformLoader::progress, this, [&](const Waveform& w) { shown << w.peaks; });
    QSignalSpy ready(&loader, &WaveformLoader::ready);
    QSignalSpy failed(&loader, &WaveformLoader::failed);
    loader.load(m_long);
    QVERIFY(ready.wait(60000));
    QVERIFY(failed.isEmpty());
    const QByteArray peaks = ready.at(0).at(0).value<Waveform>().peaks;
    // 600 s at 100 peaks a second gives 60000 bytes.
    QCOMPARE(peaks.size(), LongSeconds * 100);
    QCOMPARE(Waveform{peaks}.peak(0, LoudFrom - 0.05), 0);
    // A step well inside the tone must read clearly loud, not just non-zero.
    QVERIFY(Waveform{peaks}.peak(LoudFrom + 0.05, LoudFrom + 0.06) > 150);
    QCOMPARE(Waveform{peaks}.peak(LoudTo + 0.05, LongSeconds), 0);

    // The waveform was shown as it grew, each time a beginning of the whole.
    QVERIFY(!shown.isEmpty());
    for (const QByteArray& part : std::as_const(shown))
        QVERIFY(!part.isEmpty() && peaks.startsWith(part));

    const QStringList files = QDir(m_cache).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(files[0].endsWith(QStringLiteral(".peaks")));
    // One cache file per media file, holding a header line followed by exactly the peak bytes.
    QCOMPARE(readFile(QDir(m_cache).filePath(files[0])), "KSGPEAKS1\n" + peaks);

    // Again, with no engine to run: the cache answers, from the event loop, never from
    // within load().
    WaveformLoader again;
    // An engine path that does not exist proves that this answer comes from the cache.
    again.setEnginePath(m_dir.filePath(QStringLiteral("no engine here")));
    again.setCacheFolder(m_cache);
    QSignalSpy readyAgain(&again, &WaveformLoader::ready);
    QSignalSpy failedAgain(&again, &WaveformLoader::failed);
    again.load(m_long);
    // Still zero right after load(): an answer sent from inside load() would already be counted
    // here.
    QCOMPARE(readyAgain.size(), 0);
    QVERIFY(readyAgain.wait(5000));
    QCOMPARE(readyAgain.at(0).at(0).value<Waveform>().peaks, peaks);
    // Waiting a little longer shows that ready comes once and nothing follows it.
    QTest::qWait(50);
    QCOMPARE(readyAgain.size(), 1);
    QVERIFY(failedAgain.isEmpty());
}

void TestWaveform::changedFileIsComputedAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("longer") << "size";
    QTest::addRow("same size, changed later") << "time";
    QTest::addRow("moved to another name") << "path";
    QTest::addRow("cache file damaged") << "damage";
}

void TestWaveform::changedFileIsComputedAgain()
{
    if (m_engine.isEmpty())
        QSKIP("the built-in engine is not built");
    QFETCH(QString, change);
    QString media = m_dir.filePath(QStringLiteral("short %1.wav").arg(change));
    QVERIFY(writeMonoWav(media, tone(3, 1, 2), Rate));
    // Runs a fresh loader on media and returns an empty string on success (filling peaks), the
    // failure reason, or "no answer" after 30 s. media is captured by reference so the rename in
    // the "path" case is seen.
    const auto loadWith = [&](const QString& engine, QByteArray* peaks) {
        WaveformLoader loader;
        loader.setEnginePath(engine);
        loader.setCacheFolder(m_cache);
        QSignalSpy ready(&loader, &WaveformLoader::ready);
        QSignalSpy failed(&loader, &WaveformLoader::failed);
        loader.load(media);
        if (!QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, 30000))
            return QStringLiteral("no answer");
        if (!failed.isEmpty())
            return failed.at(0).at(0).toString();
        *peaks = ready.at(0).at(0).value<Waveform>().peaks;
        return QString();
    };
    QByteArray first;
    QCOMPARE(loadWith(m_engine, &first), QString());
    // The 3 s file gives 300 peaks.
    QCOMPARE(first.size(), 300);

    // Ten seconds past the first write, so the time differs from the cached one even when both
    // writes fall within the same second.
    const QDateTime changed = QFileInfo(media).lastModified().addSecs(10);
    if (change == u"size") {
        // A 4 s file: the size changes and the second result must have 400 peaks.
        QVERIFY(writeMonoWav(media, tone(4, 1, 2), Rate));
        QFile f(media);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(changed, QFileDevice::FileModificationTime));
    } else if (change == u"time") {
        // Same length, but the tone moves to 2–3 s, so only the content and the time differ, not
        // the size.
        QVERIFY(writeMonoWav(media, tone(3, 2, 3), Rate));
        QFile f(media);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(changed, QFileDevice::FileModificationTime));
    } else if (change == u"path") {
        // The same bytes under a new name: the cache must not answer for it, yet computing again
        // gives the same peaks.
        const QString moved = media + QStringLiteral(".moved.wav");
        QVERIFY(QFile::rename(media, moved));
        media = moved;
    } else {
        const QStringList files = QDir(m_cache).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile f(QDir(m_cache).filePath(files[0]));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Overwrites the start of the header with a different marker, so the entry must be
        // rejected.
        QVERIFY(f.write("KSGPEAKS0") == 9);
    }

    // The old entry must not answer: without an engine nothing can.
    QByteArray unused;
    // The reason must name the missing engine, which shows that the loader went to the engine
    // rather than answering from the old entry.
    const QString refused = loadWith(m_dir.filePath(QStringLiteral("no engine here")), &unused);
    QVERIFY2(refused.contains(QStringLiteral("no engine here")), qPrintable(refused));
    QByteArray second;
    QCOMPARE(loadWith(m_engine, &second), QString());
    if (change == u"size") {
        QCOMPARE(second.size(), 400);
    } else if (change == u"time") {
        QCOMPARE(second.size(), 300);
        QCOMPARE(Waveform{second}.peak(1.05, 1.95), 0); // the tone moved a second on
        QVERIFY(Waveform{second}.peak(2.05, 2.95) > 150);
    } else {
        QCOMPARE(second, first);
    }
}

void TestWaveform::failures_data()
{
    QTest::addColumn<QString>("media");      // a name in the test's folder; empty: the long file
    QTest::addColumn<QByteArray>("content"); // written there first unless empty
    QTest::addColumn<QString>("engine");     // "built-in", "fake" or "missing"
    QTest::addColumn<QByteArray>("script");  // the fake engine's
    QTest::addColumn<QString>("reasonPart");
    QTest::addRow("missing media")
        << "absent.wav" << QByteArray() << "built-in" << QByteArray() << "absent.wav";
    QTest::addRow("text named wav") << "notes.wav" << QByteArray("Only words, no sound.\n")
                                    << "built-in" << QByteArray() << "notes.wav";
    // The long file with an engine path that does not exist; the reason must name that path.
    QTest::addRow("engine missing")
        << "" << QByteArray() << "missing" << QByteArray() << "no engine here";
    // The reason must carry the engine's last error message and not the earlier "warming up" one,
    // which failures() also rules out.
    QTest::addRow("the engine's last message")
        << "" << QByteArray() << "fake"
        << QByteArray("out \x01\x02\nerr warming up\\nwhisper-faster: the decoder gave up\\n"
                      "\nexit 1")
        << ": the decoder gave up";
    // With no message from the engine, the exit code itself is reported.
    QTest::addRow("an exit code alone")
        << "" << QByteArray() << "fake" << QByteArray("exit 3") << "exit code 3";
    QTest::addRow("a crash") << "" << QByteArray() << "fake" << QByteArray("out \x01\ncrash")
                             << "stopped unexpectedly";
}

void TestWaveform::failures()
{
    QFETCH(QString, media);
    QFETCH(QByteArray, content);
    QFETCH(QString, engine);
    QFETCH(QByteArray, script);
    QFETCH(QString, reasonPart);
    if (engine == u"built-in" && m_engine.isEmpty())
        QSKIP("the built-in engine is not built");
    // An empty media name means the shared ten-minute file.
    const QString path = media.isEmpty() ? m_long : m_dir.filePath(media);
    // Content is written only when given, so "absent.wav" stays missing.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The fake engine's script is passed through the environment; cleanup() removes it after each
    // test.
    qputenv("KSG_FAKE_SCRIPT", script);
    WaveformLoader loader;
    loader.setEnginePath(engine == u"built-in" ? m_engine
                         : engine == u"fake"   ? QStringLiteral(KSG_FAKE_ENGINE)
                                               : m_dir.filePath(QStringLiteral("no engine here")));
    loader.setCacheFolder(m_cache);
    QSignalSpy ready(&loader, &WaveformLoader::ready);
    QSignalSpy failed(&loader, &WaveformLoader::failed);
    loader.load(path);
    // The failure must arrive later, from the event loop.
    QCOMPARE(failed.size(), 0); // never from within load()
    QVERIFY(failed.wait(30000));
    const QString reason = failed.at(0).at(0).toString();
    QVERIFY2(reason.contains(reasonPart) && !reason.contains(QStringLiteral("warming up")),
             qPrintable(reason));
    QTest::qWait(50);
    QCOMPARE(failed.size(), 1);
    QVERIFY(ready.isEmpty());
    // A failed load leaves no cache entry behind.
    QVERIFY(QDir(m_cache).entryList(QDir::Files).isEmpty());
}

void TestWaveform::progressIsHeldBack()
{
    // An engine writing a little at a time, every millisecond or so, for 1.5 s.
    qputenv("KSG_FAKE_SCRIPT", "stream 40000 1500\nexit 0");
    WaveformLoader loader;
    loader.setEnginePath(QStringLiteral(KSG_FAKE_ENGINE));
    loader.setCacheFolder(m_cache);
    QList<QByteArray> shown;
    QList<qint64> shownAt;
    QElapsedTimer clock;
    connect(&loader, &WaveformLoader::progress, this, [&](const Waveform& w) {
        shown << w.peaks;
        shownAt << clock.elapsed();
    });
    QSignalSpy ready(&loader, &WaveformLoader::ready);
    clock.start();
    loader.load(m_long);
    QVERIFY(ready.wait(30000));
    const QByteArray all = ready.at(0).at(0).value<Waveform>().peaks;
    // The fake engine's whole output ends up in the ready waveform, up to its last bytes.
    QVERIFY(all.endsWith("%\n"));
    // Enough to watch it grow, few enough to draw each: five or so a second.
    QVERIFY2(shown.size() >= 4 && shown.size() <= 12, qPrintable(QString::number(shown.size())));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QVERIFY(all.startsWith(shown[i]));
        if (i > 0) {
            QVERIFY(shown[i].size() > shown[i - 1].size());
            // Each update must carry more peaks than the one before and come at least 150 ms after
            // it.
            QVERIFY2(shownAt[i] - shownAt[i - 1] >= 150,
                     qPrintable(QStringLiteral("%1 ms apart").arg(shownAt[i] - shownAt[i - 1])));
        }
    }
}

void TestWaveform::cancelLeavesNoSignal_data()
{
    QTest::addColumn<QString>("when");
    QTest::addRow("at once") << "now";
    QTest::addRow("after the first progress") << "progress";
    QTest::addRow("before the cache answers") << "cached";
    QTest::addRow("before a failure is told") << "failure";
    QTest::addRow("by deleting the loader") << "delete";
}

void TestWaveform::cancelLeavesNoSignal()
{
    QFETCH(QString, when);
    if (m_engine.isEmpty())
        QSKIP("the built-in engine is not built");
    // Counted before any loader exists, so an engine left running afterwards shows up as an extra
    // child.
    const int childrenBefore = childCount();
    // For "cached", a first loader fills the cache, so the second load is answered from it and is
    // cancelled before that answer arrives.
    if (when == u"cached") {
        WaveformLoader first;
        first.setEnginePath(m_engine);
        first.setCacheFolder(m_cache);
        QSignalSpy ready(&first, &WaveformLoader::ready);
        first.load(m_long);
        QVERIFY(ready.wait(60000));
    }
    // Created on the heap so that the "delete" row can destroy it in the middle of a load.
    auto* loader = new WaveformLoader;
    loader->setEnginePath(m_engine);
    loader->setCacheFolder(m_cache);
    int heard = 0;
    connect(loader, &WaveformLoader::progress, this, [&] { ++heard; });
    connect(loader, &WaveformLoader::ready, this, [&] { ++heard; });
    connect(loader, &WaveformLoader::failed, this, [&] { ++heard; });
    // The "failure" row loads a missing file so that the cancel lands before failed would be sent.
    loader->load(when == u"failure" ? m_dir.filePath(QStringLiteral("absent.wav")) : m_long);
    if (when == u"progress") {
        QVERIFY(QTest::qWaitFor([&] { return heard > 0; }, 30000));
        // Reset after the first progress signal so that only signals after the cancel count.
        heard = 0;
    }
    if (when == u"delete")
        delete loader;
    else
        loader->cancel();
    QTest::qWait(1500); // the engine takes about a second over the whole file
    QCOMPARE(heard, 0);
    QCOMPARE(childCount(), childrenBefore); // the engine does not run on
    // In the "cached" row the first loader wrote the entry, so the folder is not expected to be
    // empty.
    if (when != u"cached")
        QVERIFY(QDir(m_cache).entryList(QDir::Files).isEmpty());
    if (when != u"delete")
        delete loader;
}

void TestWaveform::aNewLoadAbandonsTheLastOne()
{
    if (m_engine.isEmpty())
        QSKIP("the built-in engine is not built");
    const QString shorter = m_dir.filePath(QStringLiteral("two seconds.wav"));
    QVERIFY(writeMonoWav(shorter, tone(2, 0.5, 1.5), Rate));
    WaveformLoader loader;
    loader.setEnginePath(m_engine);
    loader.setCacheFolder(m_cache);
    QList<qsizetype> readySizes;
    connect(&loader, &WaveformLoader::ready, this,
            [&](const Waveform& w) { readySizes << w.peaks.size(); });
    QSignalSpy failed(&loader, &WaveformLoader::failed);
    loader.load(m_long);
    // A second load straight after the first: the long file's work must be dropped with neither
    // ready nor failed.
    loader.load(shorter);
    QVERIFY(QTest::qWaitFor([&] { return !readySizes.isEmpty(); }, 30000));
    // A further wait, so that a late ready for the long file would be seen.
    QTest::qWait(1500);
    // Only the two-second file's 200 peaks arrive.
    QCOMPARE(readySizes, QList<qsizetype>{200});
    QVERIFY(failed.isEmpty());
    // One cache file: the abandoned long load wrote none.
    QCOMPARE(QDir(m_cache).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestWaveform)
#include "test_waveform.moc"
