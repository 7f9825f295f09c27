// What the program asks an engine before any transcription: the languages it knows and what
// it finds in media files; with the scriptable fake engine.

#include "enginelanguages.h"
#include "mediaprobe.h"

#include "testpaths.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestEngineQuery : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void languagesFromTheAnswer_data();
    void languagesFromTheAnswer();
    void askingWithoutWaiting();
    void askingEndsWithItsContext();
    void probeAnswers_data();
    void probeAnswers();
    void proberTellsEveryFile();
    void proberGivesUpOnAnEngineThatCannotTell();
};

void TestEngineQuery::cleanup()
{
    qunsetenv("KSG_FAKE_LANGUAGES");
    qunsetenv("KSG_FAKE_PROBE");
}

void TestEngineQuery::languagesFromTheAnswer_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<std::optional<QStringList>>("languages");
    QTest::addRow("English only") << 0 << QByteArray("English\n")
                                  << std::optional<QStringList>(QStringList{"English"});
    // In the list's order, by name or code, letter case aside; names it does not know left out.
    QTest::addRow("several, any case, CR LF")
        << 0 << QByteArray("german\r\nKlingon\r\nENGLISH\r\n\r\n")
        << std::optional<QStringList>(QStringList{"English", "German"});
    QTest::addRow("original is no language")
        << 0 << QByteArray("original\n") << std::optional<QStringList>();
    QTest::addRow("an engine that refused the option")
        << 2 << QByteArray("English\n") << std::optional<QStringList>();
    QTest::addRow("progress, as an engine that took it for a file")
        << 0 << QByteArray(" 50%\n 100%\n") << std::optional<QStringList>();
    QTest::addRow("nothing") << 0 << QByteArray() << std::optional<QStringList>();
}

void TestEngineQuery::languagesFromTheAnswer()
{
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(std::optional<QStringList>, languages);
    QCOMPARE(parseEngineLanguages(exitCode, output), languages);
    // Only what the engine names can be asked for; without a list, anything.
    QCOMPARE(engineKnows(languages, "German"), !languages || languages->contains("German"));
    QVERIFY(engineKnows(languages, QString()));
}

void TestEngineQuery::askingWithoutWaiting()
{
    qputenv("KSG_FAKE_LANGUAGES", "English\\nGerman\\n");
    QCOMPARE(queryEngineLanguages(KSG_FAKE_ENGINE), (QStringList{"English", "German"}));
    QObject context;
    QList<std::optional<QStringList>> answers;
    askEngineLanguages(KSG_FAKE_ENGINE, &context,
                       [&](const std::optional<QStringList>& known) { answers << known; });
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.first(), (QStringList{"English", "German"}));
    // An engine that cannot say, one that is not there, one that takes too long: no list.
    qunsetenv("KSG_FAKE_LANGUAGES");
    askEngineLanguages(KSG_FAKE_ENGINE, &context,
                       [&](const std::optional<QStringList>& known) { answers << known; });
    askEngineLanguages("/no/such/engine", &context,
                       [&](const std::optional<QStringList>& known) { answers << known; });
    QTRY_COMPARE(answers.size(), 3);
    QCOMPARE(answers.at(1), std::nullopt);
    QCOMPARE(answers.at(2), std::nullopt);
    qputenv("KSG_FAKE_LANGUAGES", "hang");
    askEngineLanguages(
        KSG_FAKE_ENGINE, &context,
        [&](const std::optional<QStringList>& known) { answers << known; }, 200);
    QTRY_COMPARE(answers.size(), 4);
    QCOMPARE(answers.at(3), std::nullopt);
    QCOMPARE(queryEngineLanguages(KSG_FAKE_ENGINE, 200), std::nullopt);
}

void TestEngineQuery::askingEndsWithItsContext()
{
    // A context that goes while the engine runs hears nothing.
    qputenv("KSG_FAKE_LANGUAGES", "hang");
    bool called = false;
    {
        QObject context;
        askEngineLanguages(KSG_FAKE_ENGINE, &context, [&](const auto&) { called = true; });
        QTest::qWait(100);
    }
    QTest::qWait(200);
    QVERIFY(!called);
}

void TestEngineQuery::probeAnswers_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<qint64>>("fields"); // duration and streams of each file; empty: none
    QTest::addRow("two files") << 0 << QByteArray("90500\t1\n-1\t0\n") << 2
                               << QList<qint64>{90500, 1, -1, 0};
    QTest::addRow("unreadable, CR LF")
        << 0 << QByteArray("-1\t-1\r\n") << 1 << QList<qint64>{-1, -1};
    QTest::addRow("a line short") << 0 << QByteArray("1000\t1\n") << 2 << QList<qint64>{};
    QTest::addRow("a refusal") << 2 << QByteArray() << 1 << QList<qint64>{};
    QTest::addRow("progress instead") << 0 << QByteArray(" 50%\n") << 1 << QList<qint64>{};
    QTest::addRow("junk after a number") << 0 << QByteArray("12x\t1\n") << 1 << QList<qint64>{};
    QTest::addRow("below -1") << 0 << QByteArray("-5\t1\n") << 1 << QList<qint64>{};
}

void TestEngineQuery::probeAnswers()
{
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(int, files);
    QFETCH(QList<qint64>, fields);
    const std::optional<QList<MediaInfo>> infos = parseProbeOutput(exitCode, output, files);
    QCOMPARE(infos.has_value(), !fields.isEmpty());
    if (!infos)
        return;
    QList<qint64> read;
    for (const MediaInfo& info : *infos)
        read << info.durationMs << info.audioStreams;
    QCOMPARE(read, fields);
}

void TestEngineQuery::proberTellsEveryFile()
{
    qputenv("KSG_FAKE_PROBE", "1");
    QTemporaryDir dir;
    // More files than one run asks about, some with a name that looks like an option.
    QStringList paths;
    for (int i = 0; i < 100; ++i) {
        const QString path = dir.filePath(i % 10 == 0 ? QStringLiteral("-%1.mp4").arg(i)
                                                      : QStringLiteral("%1.mp4").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("probe %1\\t%2\n").arg(i * 1000).arg(i % 3).toUtf8());
        paths << path;
    }
    MediaProber prober;
    prober.setEnginePath(KSG_FAKE_ENGINE);
    QHash<QString, MediaInfo> told;
    connect(&prober, &MediaProber::probed, this,
            [&](const QString& path, const MediaInfo& info) { told.insert(path, info); });
    // Files wait until the engine is known to speak this part of the contract.
    prober.probe(paths);
    QTest::qWait(200);
    QVERIFY(told.isEmpty());
    QCOMPARE(prober.pending(), paths.size());
    prober.setEngineCanProbe(true);
    QVERIFY(told.isEmpty());
    QTRY_COMPARE(told.size(), paths.size());
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(told.value(paths.at(i)).durationMs, i * 1000);
        QCOMPARE(told.value(paths.at(i)).audioStreams, i % 3);
    }
    QCOMPARE(prober.pending(), 0);
    QVERIFY(prober.isAvailable());
}

void TestEngineQuery::proberGivesUpOnAnEngineThatCannotTell()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mp4");
    QFile(path).open(QIODevice::WriteOnly);
    // An engine that does not list its languages is never asked: the files are dropped.
    MediaProber foreign;
    foreign.setEnginePath(KSG_FAKE_ENGINE);
    QSignalSpy foreignProbed(&foreign, &MediaProber::probed);
    foreign.probe({path});
    foreign.setEngineCanProbe(false);
    QVERIFY(!foreign.isAvailable());
    QCOMPARE(foreign.pending(), 0);

    // One that lists them but fails to answer is not asked again.
    MediaProber prober;
    prober.setEnginePath(KSG_FAKE_ENGINE);
    prober.setEngineCanProbe(true);
    QSignalSpy probed(&prober, &MediaProber::probed);
    prober.probe({path, path});
    QTRY_VERIFY(!prober.isAvailable());
    QCOMPARE(probed.count(), 0);
    QCOMPARE(prober.pending(), 0);
    // Not asked again.
    qputenv("KSG_FAKE_PROBE", "1");
    prober.probe({path});
    QTest::qWait(300);
    QCOMPARE(probed.count(), 0);
    QCOMPARE(foreignProbed.count(), 0);
}

QTEST_GUILESS_MAIN(TestEngineQuery)
#include "test_enginequery.moc"
