#include "support/files.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

// Paths as the program prints them.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Text as the program prints it, with the line ends of Windows' text mode made plain.
QString lines(const QByteArray& output)
{
    return QString::fromUtf8(output).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Runs the program in its headless batch mode, as a user would from a terminal.
class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exitCodes_data();
    void exitCodes();
    void textsWithoutDisplay_data();
    void textsWithoutDisplay();
    void fileNamedLikeAnOption();
    void contextMenuFromTheCommandLine();
    void sameNameKeepsBothFiles();
    void foldersOfAKilledRunAreRemoved();
    void writesEveryFile();
    void stopsAtFirstFailure();
    void interruptEndsEngine();

private:
    struct Run
    {
        int exitCode;
        QString out;
        QString err;
    };
    Run run(const QStringList& args, const QByteArray& script = {});
    Run runProgram(const QStringList& args, const QProcessEnvironment& env);
    QString media(const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHeadless::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestHeadless::media(const QString& name)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

TestHeadless::Run TestHeadless::run(const QStringList& args, const QByteArray& script)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_FAKE_SCRIPT",
               script.isEmpty()
                   ? QByteArray("out  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n")
                   : script);
    return runProgram(QStringList{"--batch", "--engine", KSG_FAKE_ENGINE} + args, env);
}

TestHeadless::Run TestHeadless::runProgram(const QStringList& args, const QProcessEnvironment& e)
{
    QProcess p;
    QProcessEnvironment env = e;
    // A settings folder of its own, so the user's settings play no part.
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    p.setProcessEnvironment(env);
    p.start(KSG_APP, args);
    if (!p.waitForFinished(20000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            lines(p.readAllStandardOutput()), lines(p.readAllStandardError())};
}

void TestHeadless::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::addRow("help") << QStringList{"--help"} << 0 << "--output-dir";
    QTest::addRow("no file") << QStringList{} << 2 << "no media file";
    QTest::addRow("unknown format lists valid ones")
        << QStringList{"--format", "DOC", "x.mp4"} << 2 << "SRT, VTT, LRC, TSV, TXT, SUB";
    QTest::addRow("unknown language lists valid ones")
        << QStringList{"--language", "Klingon", "x.mp4"} << 2 << "original, English, German";
    QTest::addRow("unknown option") << QStringList{"--fast", "x.mp4"} << 2 << "--fast";
    QTest::addRow("missing value") << QStringList{"x.mp4", "--format"} << 2 << "format";
}

void TestHeadless::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
}

void TestHeadless::textsWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addRow("--help") << QStringList{"--help"} << 0 << "--batch"
                            << "";
    QTest::addRow("-h in the batch mode") << QStringList{"--batch", "-h"} << 0 << "--batch"
                                          << "";
    QTest::addRow("--help after window options")
        << QStringList{"--format", "VTT", "--help"} << 0 << "--batch"
        << "";
    QTest::addRow("--version") << QStringList{"--version"} << 0 << "Kestrava Subtitles Generator 1."
                               << "";
    QTest::addRow("-v in the batch mode")
        << QStringList{"--batch", "-v"} << 0 << "Kestrava Subtitles Generator 1."
        << "";
    QTest::addRow("unknown option, one line") << QStringList{"--fast"} << 2 << ""
                                              << "kestrava-subtitles: unknown option --fast";
    QTest::addRow("file named like an option, one line")
        << QStringList{"-x.mp4"} << 2 << ""
        << "kestrava-subtitles: unknown option -x.mp4";
}

void TestHeadless::textsWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const Run r = runProgram(args, env);
    QCOMPARE(r.exitCode, exitCode);
    if (out.isEmpty())
        QCOMPARE(r.out, QString());
    else
        QVERIFY2(r.out.startsWith(out) || r.out.contains(out), qPrintable(r.out));
    if (err.isEmpty()) {
        QCOMPARE(r.err, QString());
    } else {
        QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
        QCOMPARE(r.err.count('\n'), 1);
    }
}

void TestHeadless::fileNamedLikeAnOption()
{
    const QString dashed = media("-x.mp4");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QProcess p;
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_dir->path());
    p.start(KSG_APP, {"--batch", "--engine", KSG_FAKE_ENGINE, "--", "-x.mp4"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(lines(p.readAllStandardOutput()), native(m_dir->filePath("-x.SRT")) + "\n");
    QVERIFY(QFileInfo::exists(dashed));
}

void TestHeadless::contextMenuFromTheCommandLine()
{
#ifdef Q_OS_WIN
    QSKIP("the registry form is checked by the registry test under Wine");
#else
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString dataHome = m_dir->filePath("data");
    env.insert("XDG_DATA_HOME", dataHome);
    const QString menu = dataHome + "/kio/servicemenus/kestrava-subtitles-generator.desktop";

    Run r = runProgram({"--context-menu", "add"}, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QVERIFY(readFile(menu).contains(QByteArray("Exec=\"") + KSG_APP + "\" %F"));
    r = runProgram({"--context-menu", "remove"}, env);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFileInfo::exists(menu));
    QVERIFY(QDir(dataHome).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());

    // A data home that cannot hold folders: exit 1 and a message naming what failed.
    QFile blocked(m_dir->filePath("blocked"));
    QVERIFY(blocked.open(QIODevice::WriteOnly));
    blocked.close();
    env.insert("XDG_DATA_HOME", blocked.fileName());
    r = runProgram({"--context-menu", "add"}, env);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("kestrava-subtitles: Cannot write " + blocked.fileName()),
             qPrintable(r.err));
    r = runProgram({"--context-menu", "install"}, env);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("add or remove"), qPrintable(r.err));
#endif
}

void TestHeadless::sameNameKeepsBothFiles()
{
    const QString out = m_dir->filePath("out");
    QDir().mkpath(out);
    const Run r = run({"--output-dir", out, media("clip.mp3"), media("clip.wav")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, native(out + "/clip.SRT") + "\n" + native(out + "/clip.wav.SRT") + "\n");
}

void TestHeadless::foldersOfAKilledRunAreRemoved()
{
#ifdef Q_OS_WIN
    QSKIP("killing the program outright needs POSIX signals here");
#else
    // A temporary folder of the test's own, so that only these working folders are seen.
    const QString temp = m_dir->filePath("tmp");
    QVERIFY(QDir().mkpath(temp));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temp);
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    const QString pidFile = m_dir->filePath("pid");
    const QString argsFile = m_dir->filePath("args");
    env.insert("KSG_FAKE_SCRIPT", "pid " + pidFile + "\nargs " + argsFile + "\nhang");
    QProcess killed;
    killed.setProcessEnvironment(env);
    killed.start(KSG_APP, {"--batch", "--engine", KSG_FAKE_ENGINE, media("a.mp4")});
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 10000);
    killed.kill();
    QVERIFY(killed.waitForFinished(5000));
    // Its engine ends with it.
    QTRY_VERIFY(!processAlive(pidFile));
    const QList<QByteArray> args = readFile(argsFile).split('\n');
    const QString abandoned = QString::fromUtf8(args.value(args.indexOf("--output_dir") + 1));
    QVERIFY(QFileInfo(abandoned).isDir());
    // A folder of the same name without the mark, and one in use, must stay.
    QVERIFY(QDir(temp).mkdir("kestrava-notours"));
    QProcess busy;
    // Ended as a user would end it, even when a check below fails.
    const auto endBusy = qScopeGuard([&] {
        busy.terminate();
        busy.waitForFinished(5000);
    });
    env.insert("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("busy").toUtf8() + "\nhang");
    busy.setProcessEnvironment(env);
    busy.start(KSG_APP, {"--batch", "--engine", KSG_FAKE_ENGINE, media("b.mp4")});
    QTRY_VERIFY_WITH_TIMEOUT(QFile(m_dir->filePath("busy")).size() > 0, 10000);

    env.insert("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(KSG_APP, {"--batch", "--engine", KSG_FAKE_ENGINE, media("c.mp4")});
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(abandoned));
    QVERIFY(QFileInfo(temp + "/kestrava-notours").isDir());
    QCOMPARE(QDir(temp).entryList({"kestrava-*"}, QDir::Dirs).size(), 2);
#endif
}

void TestHeadless::writesEveryFile()
{
    const QString a = media("a.mp4");
    const QString b = media("b b.wav");
    const QString out = m_dir->filePath("out");
    QDir().mkpath(out);
    const Run r = run({"--format", "vtt", "--language", "german", "--output-dir", out, a, b},
                      "args " + m_dir->filePath("args").toUtf8() +
                          "\nout  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, native(QDir(out).filePath("a.VTT")) + "\n" +
                        native(QDir(out).filePath("b b.VTT")) + "\n");
    QVERIFY2(r.err.contains("[2/2] b b.wav: 50%"), qPrintable(r.err));
    QFile args(m_dir->filePath("args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QVERIFY(args.readAll().contains("--language=German\n"));
}

void TestHeadless::stopsAtFirstFailure()
{
    const Run r = run({media("a.mp4"), media("bad.mp4"), media("c.mp4")},
                      "ifmedia bad err unsupported codec\\n\nifmedia bad exit 1\n"
                      "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, native(m_dir->filePath("a.SRT")) + "\n");
    QVERIFY2(r.err.contains("bad.mp4") && r.err.contains("unsupported codec"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("c.SRT")));
}

void TestHeadless::interruptEndsEngine()
{
#ifdef Q_OS_WIN
    QSKIP("Ctrl-C needs a real Windows console to be sent to a process");
#else
    const QString pidFile = m_dir->filePath("pid");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_FAKE_SCRIPT", "pid " + pidFile + "\nout  10%\\n\nhang");
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    p.setProcessEnvironment(env);
    p.start(KSG_APP, {"--batch", "--engine", KSG_FAKE_ENGINE, media("a.mp4")});
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 10000);
    QByteArray err;
    QTRY_VERIFY((err += p.readAllStandardError()).contains("10%"));
    QVERIFY(processAlive(pidFile));
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 130);
    QTRY_VERIFY(!processAlive(pidFile));
#endif
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "test_headless.moc"
