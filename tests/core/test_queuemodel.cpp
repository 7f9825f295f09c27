/*
 * Tests the queue model and the expansion of folders into media files. Each test function gets a
 * fresh temporary folder from init, and touch makes empty files in it, creating folders on the
 * way. The tests check that a file gets one row however its path is written, how removal and
 * clearing spare running rows while ids follow their rows as numbers shift, the status text and
 * tooltip of each state, and which files a folder expands to and in what order.
 */
#include "mediafiles.h"
#include "queuemodel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The queue's rows: one per file, their states and texts, removal; and the media files a
// folder brings.
class TestQueueModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameFileOnce_data();
    void sameFileOnce();
    void removal();
    void statusTexts_data();
    void statusTexts();
    void folderExpansion();

private:
    QString touch(const QString& name);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQueueModel::init()
{
    // init runs before every test function and every data row, so each starts with an empty
    // folder; replacing the pointer destroys the previous QTemporaryDir, which removes its folder.
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestQueueModel::touch(const QString& name)
{
    const QString path = m_dir->filePath(name);
    // Folders in the name, such as sub/ or talks/b/, are made before the empty file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

void TestQueueModel::sameFileOnce_data()
{
    QTest::addColumn<QStringList>("names"); // relative to the temporary folder
    QTest::addColumn<int>("rows");
    QTest::addRow("twice the same") << QStringList{"a.mp4", "a.mp4"} << 1;
    QTest::addRow("with . and ..") << QStringList{"a.mp4", "./a.mp4", "sub/../a.mp4"} << 1;
    QTest::addRow("two files") << QStringList{"a.mp4", "b.mp4", "a.mp4"} << 2;
    // A file that does not exist still gets a row, and only one.
    QTest::addRow("a missing one twice") << QStringList{"gone.mp4", "gone.mp4"} << 1;
    // Empty names stay empty paths rather than the folder's path, and add no row.
    QTest::addRow("an empty name is none") << QStringList{"", "a.mp4", ""} << 1;
#ifdef Q_OS_WIN
    // Only on Windows are names differing in letter case one file.
    QTest::addRow("letter case") << QStringList{"a.mp4", "A.MP4"} << 1;
#else
    QTest::addRow("letter case") << QStringList{"a.mp4", "A.MP4"} << 2;
#endif
}

void TestQueueModel::sameFileOnce()
{
    QFETCH(QStringList, names);
    QFETCH(int, rows);
    // All three files exist, and sub is made for the sub/../ row, so the rows count path handling
    // rather than missing files.
    touch("a.mp4");
    touch("b.mp4");
    touch("A.MP4");
    QDir().mkpath(m_dir->filePath("sub"));
    QueueModel queue;
    QStringList paths;
    for (const QString& name : names)
        paths << (name.isEmpty() ? name : m_dir->path() + u'/' + name);
    // addFiles returns the number of rows it added.
    QCOMPARE(queue.addFiles(paths), rows);
    QCOMPARE(queue.rowCount(), rows);
    // Added one at a time, again: nothing new.
    for (const QString& path : paths)
        QVERIFY(!queue.addFile(path));
    // The row as received.
    QCOMPARE(queue.path(0), paths.at(names.indexOf("a.mp4") >= 0 ? names.indexOf("a.mp4") : 0));
}

void TestQueueModel::removal()
{
    QueueModel queue;
    QStringList paths;
    for (const char* name : {"0.mp4", "1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4"})
        paths << touch(name);
    QCOMPARE(queue.addFiles(paths), 6);
    // The id stays with the row of 4.mp4 while rows before it go, so rowOf follows its changing
    // row number.
    const quint64 id4 = queue.id(4);
    queue.setState(1, QueueModel::State::Completed);
    queue.setState(2, QueueModel::State::Running);
    queue.setState(3, QueueModel::State::Failed, "bad");
    QSignalSpy gone(&queue, &QueueModel::rowsGone);
    // A running row stays, whatever is asked.
    QCOMPARE(queue.removeRows({2, 0}), 1);
    // One rowsGone signal per call that removed rows, whatever their count.
    QCOMPARE(gone.count(), 1);
    // Row 0 went, so 1.mp4 is first and 4.mp4 moves from row 4 to row 3.
    QCOMPARE(queue.path(0), paths.at(1));
    QCOMPARE(queue.rowOf(id4), 3);
    // Only what is written goes; a failed row stays until it is removed itself, so that its
    // reason can still be read.
    QCOMPARE(queue.clearFinished(), 1);
    // Only the completed row went: the running, the failed and the two plain rows remain.
    QCOMPARE(queue.rowCount(), 4);
    QCOMPARE(queue.state(0), QueueModel::State::Running);
    QCOMPARE(queue.state(1), QueueModel::State::Failed);
    QCOMPARE(queue.rowOf(id4), 2);
    queue.setState(2, QueueModel::State::Skipped);
    queue.setState(3, QueueModel::State::Stopped);
    // Skipped rows are cleared and stopped ones are not: the row of id4, set to skipped, is gone,
    // and three rows stay.
    QCOMPARE(queue.clearFinished(), 1);
    QCOMPARE(queue.rowCount(), 3);
    QCOMPARE(queue.rowOf(id4), -1);
    // A removed file may come again.
    QVERIFY(queue.addFile(paths.at(0)));
    // The re-added file comes after the three rows left.
    QCOMPARE(queue.rowOfPath(paths.at(0)), 3);
    // clearAll removes three of the four rows; the running one stays.
    QCOMPARE(queue.clearAll(), 3);
    QCOMPARE(queue.rowCount(), 1);
    QCOMPARE(queue.rowOfPath(paths.at(0)), -1);
    QCOMPARE(queue.removeRows({}), 0);
    // Four calls removed rows; the empty removeRows sent no signal.
    QCOMPARE(gone.count(), 4);
}

void TestQueueModel::statusTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("status");
    using S = QueueModel::State;
    // A row just added shows no status text.
    QTest::addRow("added") << int(S::None) << 0 << ""
                           << "";
    QTest::addRow("queued") << int(S::Queued) << 0 << ""
                            << "queued";
    QTest::addRow("running") << int(S::Running) << 42 << ""
                             << "running 42%";
    QTest::addRow("completed") << int(S::Completed) << 0 << ""
                               << "completed";
    QTest::addRow("skipped") << int(S::Skipped) << 0 << ""
                             << "skipped";
    QTest::addRow("stopped") << int(S::Stopped) << 0 << ""
                             << "stopped";
    QTest::addRow("not found") << int(S::Missing) << 0 << ""
                               << "not found";
    QTest::addRow("failed, one line") << int(S::Failed) << 0 << "Cannot write /x/a.SRT: denied"
                                      << "failed: Cannot write /x/a.SRT: denied";
    // Only the first line of a reason of several lines is shown.
    QTest::addRow("failed, the user's words before the engine's")
        << int(S::Failed) << 0
        << "The speech engine could not transcribe this file.\nTraceback:\n\n  RuntimeError: no "
           "audio stream\n"
        << "failed: The speech engine could not transcribe this file.";
    // A reason of 100 characters is cut to 59 and an ellipsis.
    QTest::addRow("failed, cut short")
        << int(S::Failed) << 0 << QString(100, u'x') << "failed: " + QString(59, u'x') + u'…';
}

void TestQueueModel::statusTexts()
{
    QFETCH(int, state);
    QFETCH(int, percent);
    QFETCH(QString, detail);
    QFETCH(QString, status);
    QueueModel queue;
    queue.addFile(touch("a.mp4"));
    queue.setState(0, QueueModel::State(state), detail);
    // Progress is set only for the running row, whose text then carries the percentage.
    if (percent)
        queue.setProgress(0, percent);
    QCOMPARE(queue.status(0), status);
    QCOMPARE(queue.data(queue.index(0, QueueModel::StatusColumn)).toString(), status);
    // The tooltip holds the whole failure.
    if (!detail.isEmpty())
        QCOMPARE(queue.data(queue.index(0, QueueModel::StatusColumn), Qt::ToolTipRole), detail);
    // The column titles are checked once per data row as well.
    QCOMPARE(queue.headerData(0, Qt::Horizontal), "File");
    QCOMPARE(queue.headerData(1, Qt::Horizontal), "Status");
}

void TestQueueModel::folderExpansion()
{
    // Media files at several depths, other files below the folder, and a text file given by
    // itself.
    for (const char* name : {"talks/b/10.mp4", "talks/b/9.mp4", "talks/a.WAV", "talks/notes.txt",
                             "talks/c/deep/deeper/x.mkv", "talks/c/cover.jpg", "single.txt"})
        touch(name);
    QDir().mkpath(m_dir->filePath("empty"));
    const QString root = m_dir->path();
    // The empty folder adds nothing and the missing path is kept as given, in the place it was
    // given.
    const QStringList expanded =
        expandMediaPaths({root + "/single.txt", root + "/talks", root + "/empty", root + "/gone"});
    // Below a folder the media files only, at any depth, numbers in their order; a path
    // given by itself is kept whatever it is.
    QCOMPARE(expanded, (QStringList{root + "/single.txt", root + "/talks/a.WAV",
                                    root + "/talks/b/9.mp4", root + "/talks/b/10.mp4",
                                    root + "/talks/c/deep/deeper/x.mkv", root + "/gone"}));
    // Letter case is set aside when numbers differ, so part 2 comes before Part 10.
    QVERIFY(naturalLess(u"part 2.mp4", u"Part 10.mp4"));
    QVERIFY(!naturalLess(u"part 10.mp4", u"part 2.mp4"));
    // Digit runs compare by value, so 007 comes before 8, and a name that is a prefix of another
    // comes first.
    QVERIFY(naturalLess(u"a007", u"a8"));
    QVERIFY(naturalLess(u"a", u"a1"));
    // A name is not less than itself, and names differing only in case still order one way, so
    // sorting stays strict.
    QVERIFY(!naturalLess(u"x", u"x"));
    QVERIFY(naturalLess(u"X", u"x") != naturalLess(u"x", u"X"));
    // The extension's case is ignored, a bare extension without a dot is no media file, and only
    // the last extension counts.
    QVERIFY(isMediaFile("x.MkV"));
    QVERIFY(!isMediaFile("mp4"));
    QVERIFY(!isMediaFile("x.mp4.txt"));
}

QTEST_GUILESS_MAIN(TestQueueModel)
#include "test_queuemodel.moc"
