/*
 * Runs a private copy of the built program as a child process in its batch, convert and
 * context-menu modes, with a fake speech engine that each test scripts through KSG_FAKE_SCRIPT.
 * run and runProgram give each child its own working folder and config folder under a fresh
 * temporary folder per test. They collect standard output and standard error with CR LF turned
 * into LF, and when given a pid file they count how many engine runs took place. The tests then
 * compare exit codes, the paths printed on standard output, the lines on standard error and the
 * files written. init also removes any saved window settings, so a test that writes them affects
 * only itself.
 */
#include "support/files.h"
#include "testpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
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
    void initTestCase();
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
    void batches_data();
    void batches();
    void shaping_data();
    void shaping();
    void mediaLength_data();
    void mediaLength();
    void interruptEndsEngine();
    void languagesTheEngineKnows_data();
    void languagesTheEngineKnows();
    void saysWhatTheSettingsChose();
    void converts_data();
    void converts();

private:
    // Everything one run leaves behind: the exit code, or -1 when the child did not exit normally,
    // both outputs, and the number of distinct engine process ids seen.
    struct Run
    {
        int exitCode;
        QString out;
        QString err;
        int engineRuns; // counted when a pid file is watched
    };
    // Puts --batch and the fake engine before args; an empty script means a default one that
    // prints a progress line and a one-cue result.
    Run run(const QStringList& args, const QByteArray& script = {}, const QString& pidFile = {});
    // Starts the program with args exactly as given, in the test's own folder.
    Run runProgram(const QStringList& args, const QProcessEnvironment& env,
                   const QString& pidFile = {});
    // Creates an empty file under the test's folder, making its parent folders first, and returns
    // its path.
    QString media(const QString& name);

    // Replaced in init, so each test function gets a new, empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives for the whole test case and holds the program's copy and its config.txt.
    QTemporaryDir m_appDir;
    QString m_app; // the copy of the program the tests run
};

void TestHeadless::initTestCase()
{
    // A copy of the program of its own: its settings file, beside it, is the test's alone.
    QVERIFY(m_appDir.isValid());
    // The copy keeps the program's own file name.
    m_app = m_appDir.filePath(QFileInfo(KSG_APP).fileName());
    QVERIFY(QFile::copy(KSG_APP, m_app));
}

void TestHeadless::init()
{
    // Assigning a new folder deletes the previous test's folder and everything in it.
    m_dir = std::make_unique<QTemporaryDir>();
    // Settings written by one test, as saysWhatTheSettingsChose does, must not reach the next one.
    QFile::remove(m_appDir.filePath("config.txt"));
}

QString TestHeadless::media(const QString& name)
{
    const QString path = m_dir->filePath(name);
    // mkpath on the parent creates the subfolders that names such as talks/a/deeper/e.mp4 need.
    QFileInfo(path).dir().mkpath(".");
    QFile f(path);
    // Opening for writing creates the file empty; it closes when f leaves scope.
    f.open(QIODevice::WriteOnly);
    return path;
}

TestHeadless::Run TestHeadless::run(const QStringList& args, const QByteArray& script,
                                    const QString& pidFile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script's commands are one per real line; line ends and tabs inside a command's text are
    // written as backslash pairs, so each command stays on a single line.
    env.insert("KSG_FAKE_SCRIPT",
               script.isEmpty()
                   ? QByteArray("out  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n")
                   : script);
    // Relative media names resolve against the test's folder, which is the child's working folder.
    return runProgram(QStringList{"--batch", "--engine", KSG_FAKE_ENGINE} + args, env, pidFile);
}

TestHeadless::Run TestHeadless::runProgram(const QStringList& args, const QProcessEnvironment& e,
                                           const QString& pidFile)
{
    QProcess p;
    QProcessEnvironment env = e;
    // A settings folder of its own, so the user's settings play no part.
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    p.setProcessEnvironment(env);
    // With the test's folder as working folder, relative names and subtitles written beside their
    // media all land there.
    p.setWorkingDirectory(m_dir->path());
    p.start(m_app, args);
    // Each engine writes its process id as it starts and then stays a while, so that
    // looking often enough sees every run.
    QSet<QByteArray> pids;
    QElapsedTimer clock;
    clock.start();
    // Without a pid file the loop waits once, up to 20 s. With one, it wakes every 5 ms to read
    // the file, and a read counts only when it ends in a line end, so a half-written id is never
    // taken for another run.
    do {
        const QByteArray pid = pidFile.isEmpty() ? QByteArray() : readFile(pidFile);
        if (pid.endsWith('\n'))
            pids.insert(pid);
    } while (!p.waitForFinished(pidFile.isEmpty() ? 20000 : 5) &&
             p.state() != QProcess::NotRunning && clock.elapsed() < 20000);
    // A child still running after 20 s is killed, so a hung run fails the comparisons instead of
    // blocking the test.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    // A killed or crashed child reports -1, which matches no expected exit code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            lines(p.readAllStandardOutput()), lines(p.readAllStandardError()), int(pids.size())};
}

void TestHeadless::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    // Usage errors exit with 2; help exits with 0 and mentions --output-dir.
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
    // run adds --batch, so these rows check the batch mode's refusals.
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    // Both outputs are joined, since help goes to one and errors to the other.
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
    // With these variables removed there is no display, and help, version and usage errors must
    // still print and exit.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const Run r = runProgram(args, env);
    QCOMPARE(r.exitCode, exitCode);
    // An empty column means that stream must stay entirely empty.
    if (out.isEmpty())
        QCOMPARE(r.out, QString());
    else
        QVERIFY2(r.out.startsWith(out) || r.out.contains(out), qPrintable(r.out));
    if (err.isEmpty()) {
        QCOMPARE(r.err, QString());
    } else {
        QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
        // A usage error is exactly one line.
        QCOMPARE(r.err.count('\n'), 1);
    }
}

void TestHeadless::fileNamedLikeAnOption()
{
    // -x.mp4 exists in the test's folder; after -- the program must take it as a file.
    const QString dashed = media("-x.mp4");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QProcess p;
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_dir->path());
    p.start(m_app, {"--batch", "--engine", KSG_FAKE_ENGINE, "--", "-x.mp4"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    // With no settings and no --format, the single printed path is -x.SRT beside the media.
    QCOMPARE(lines(p.readAllStandardOutput()), native(m_dir->filePath("-x.SRT")) + "\n");
    // The media file is still there afterwards.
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
    // The service menu file lives under XDG_DATA_HOME.
    const QString menu = dataHome + "/kio/servicemenus/kestrava-subtitles-generator.desktop";

    Run r = runProgram({"--context-menu", "add"}, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    // The Exec line quotes the program's own path and hands the selected files over as %F.
    QVERIFY(readFile(menu).contains(QByteArray("Exec=\"") + m_app.toUtf8() + "\" %F"));
    r = runProgram({"--context-menu", "remove"}, env);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFileInfo::exists(menu));
    // Removal leaves no file in the data home's top folder.
    QVERIFY(QDir(dataHome).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());

    // A data home that cannot hold folders: exit 1 and a message naming what failed.
    QFile blocked(m_dir->filePath("blocked"));
    QVERIFY(blocked.open(QIODevice::WriteOnly));
    blocked.close();
    // A plain file as the data home makes the menu's folders impossible to create.
    env.insert("XDG_DATA_HOME", blocked.fileName());
    r = runProgram({"--context-menu", "add"}, env);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("kestrava-subtitles: Cannot write " + blocked.fileName()),
             qPrintable(r.err));
    // Neither add nor remove is a usage error, so the exit code is 2.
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
    // clip.mp3 takes clip.SRT, so clip.wav keeps its extension in the name, clip.wav.SRT, instead
    // of overwriting the first file.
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
    // TMPDIR puts the program's working folders into the test's tmp folder.
    env.insert("TMPDIR", temp);
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    const QString pidFile = m_dir->filePath("pid");
    const QString argsFile = m_dir->filePath("args");
    // The engine writes its pid and its arguments and then hangs, so the program is killed in the
    // middle of a file.
    env.insert("KSG_FAKE_SCRIPT", "pid " + pidFile + "\nargs " + argsFile + "\nhang");
    QProcess killed;
    killed.setProcessEnvironment(env);
    killed.start(m_app, {"--batch", "--engine", KSG_FAKE_ENGINE, media("a.mp4")});
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 10000);
    // On POSIX QProcess::kill sends SIGKILL, which gives the program no chance to tidy up.
    killed.kill();
    QVERIFY(killed.waitForFinished(5000));
    // Its engine ends with it.
    QTRY_VERIFY(!processAlive(pidFile));
    const QList<QByteArray> args = readFile(argsFile).split('\n');
    // The engine was handed its working folder after --output_dir; that folder survives the kill
    // and is checked below.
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
    // The busy run's engine records its arguments and hangs, so its working folder stays in use
    // while next runs.
    env.insert("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("busy").toUtf8() + "\nhang");
    busy.setProcessEnvironment(env);
    busy.start(m_app, {"--batch", "--engine", KSG_FAKE_ENGINE, media("b.mp4")});
    QTRY_VERIFY_WITH_TIMEOUT(QFile(m_dir->filePath("busy")).size() > 0, 10000);

    env.insert("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(m_app, {"--batch", "--engine", KSG_FAKE_ENGINE, media("c.mp4")});
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
    // Once next has finished, the killed run's folder is gone.
    QVERIFY(!QFileInfo::exists(abandoned));
    QVERIFY(QFileInfo(temp + "/kestrava-notours").isDir());
    // Two kestrava- folders remain, kestrava-notours and the busy run's; next's own is gone by the
    // time it exits.
    QCOMPARE(QDir(temp).entryList({"kestrava-*"}, QDir::Dirs).size(), 2);
#endif
}

void TestHeadless::writesEveryFile()
{
    const QString a = media("a.mp4");
    const QString b = media("b b.wav");
    const QString out = m_dir->filePath("out");
    QDir().mkpath(out);
    // The script records the engine's arguments along with the usual progress and result.
    const Run r = run({"--format", "vtt", "--language", "german", "--output-dir", out, a, b},
                      "args " + m_dir->filePath("args").toUtf8() +
                          "\nout  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QCOMPARE(r.exitCode, 0);
    // Each written path is printed on standard output, one per line, in input order; b b.wav gives
    // b b.VTT.
    QCOMPARE(r.out, native(QDir(out).filePath("a.VTT")) + "\n" +
                        native(QDir(out).filePath("b b.VTT")) + "\n");
    // 0:0 matches any run under ten seconds.
    QVERIFY2(r.err.startsWith("[1/2] a.mp4: done in 0:0"), qPrintable(r.err));
    QVERIFY2(r.err.contains("\n[2/2] b b.wav: done in 0:0"), qPrintable(r.err));
    QFile args(m_dir->filePath("args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // The language reaches the engine by its label: german becomes --language=German.
    QVERIFY(args.readAll().contains("--language=German\n"));
}

void TestHeadless::stopsAtFirstFailure()
{
    // ifmedia lines apply only to the media whose name holds that word: bad.mp4 prints a codec
    // error and exits 1, while the others give the one-cue result.
    const Run r = run({media("a.mp4"), media("bad.mp4"), media("c.mp4")},
                      "ifmedia bad err unsupported codec\\n\nifmedia bad exit 1\n"
                      "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    // Without --keep-going the batch stops at bad.mp4 with exit 1: a.SRT is printed and c.mp4
    // never gets a subtitle.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, native(m_dir->filePath("a.SRT")) + "\n");
    QVERIFY2(r.err.contains("bad.mp4") && r.err.contains("unsupported codec"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("c.SRT")));
}

void TestHeadless::batches_data()
{
    QTest::addColumn<QStringList>("files");    // made empty, as media files
    QTest::addColumn<QStringList>("existing"); // subtitle files there before
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");   // subtitle files written, in order
    QTest::addColumn<QStringList>("lines"); // beginnings of the lines on standard error
    QTest::addColumn<QString>("says");      // the rest of a failure's message
    QTest::addColumn<int>("engineRuns");
    QTest::addColumn<QStringList>("failedFiles"); // named again before the summary

    // The three media files; the script makes broken.mp4 fail.
    const QStringList abc{"a.mp4", "broken.mp4", "c.mp4"};
    // The batch ends after the failure: two engine runs, the failed file named again, and c.mp4
    // counted as not processed. In the engine's message, shown indented on its own line, the text
    // before its CR is dropped and ESC shows as ?.
    QTest::addRow("a failure ends the batch")
        << abc << QStringList{} << abc << 1 << QStringList{"a.SRT"}
        << QStringList{"[1/3] a.mp4: done in 0:0", "[2/3] broken.mp4: failed: ", "failed: ",
                       "1 done, 1 failed, 0 skipped, 1 not processed in 0:0"}
        << "\n    ?[31munsupported codec?[0m\n"
        << 2 << QStringList{"broken.mp4"};
    // --keep-going still exits 1 but goes on to c.mp4, for three engine runs.
    QTest::addRow("--keep-going: the others are written")
        << abc << QStringList{} << QStringList{"--keep-going"} + abc << 1
        << QStringList{"a.SRT", "c.SRT"}
        << QStringList{"[1/3] a.mp4: done in 0:0",
                       "[2/3] broken.mp4: failed: ", "[3/3] c.mp4: done in 0:0",
                       "failed: ", "2 done, 1 failed, 0 skipped in 0:0"}
        << "\n    ?[31munsupported codec?[0m\n"
        << 3 << QStringList{"broken.mp4"};
    // a has both SRT and VTT, so it is skipped without an engine run; b has only SRT, so both
    // formats are written and the old b.SRT is overwritten.
    QTest::addRow("--skip-existing: skipped with every format there, else written anew")
        << QStringList{"a.mp4", "b.mp4"} << QStringList{"a.SRT", "a.VTT", "b.SRT"}
        << QStringList{"--skip-existing", "--format", "srt,VTT", "a.mp4", "b.mp4"} << 0
        << QStringList{"b.SRT", "b.VTT"}
        << QStringList{"[1/2] a.mp4: skipped, subtitles exist", "[2/2] b.mp4: done in 0:0",
                       "1 done, 0 failed, 1 skipped in 0:0"}
        << "" << 1 << QStringList{};
    // Two formats still cost one engine run per file, two runs in all.
    QTest::addRow("two formats from one engine run")
        << QStringList{"a.mp4", "b.mp4"} << QStringList{}
        << QStringList{"--format", "srt,VTT", "a.mp4", "b.mp4"} << 0
        << QStringList{"a.SRT", "a.VTT", "b.SRT", "b.VTT"}
        << QStringList{"[1/2] a.mp4: done in 0:0", "[2/2] b.mp4: done in 0:0",
                       "2 done, 0 failed, 0 skipped in 0:0"}
        << "" << 2 << QStringList{};
    // A folder is searched at any depth, notes.txt is left out, and files go in path order:
    // a/c.wav, a/deeper/e.mp4, b.mp4, d.mp3; the progress lines show file names only.
    QTest::addRow("a folder: its media files at any depth, in order")
        << QStringList{"talks/b.mp4", "talks/a/deeper/e.mp4", "talks/a/notes.txt", "talks/a/c.wav",
                       "talks/d.mp3"}
        << QStringList{} << QStringList{"talks"} << 0
        << QStringList{"talks/a/c.SRT", "talks/a/deeper/e.SRT", "talks/b.SRT", "talks/d.SRT"}
        << QStringList{"[1/4] c.wav: done", "[2/4] e.mp4: done", "[3/4] b.mp4: done",
                       "[4/4] d.mp3: done", "4 done, 0 failed, 0 skipped in 0:0"}
        << "" << 4 << QStringList{};
    // A folder without media is reported, starts no engine and still exits 0.
    QTest::addRow("a folder without media files")
        << QStringList{"empty/notes.txt"} << QStringList{} << QStringList{"empty"} << 0
        << QStringList{}
        << QStringList{"kestrava-subtitles: no media files in empty",
                       "0 done, 0 failed, 0 skipped in 0:00"}
        << "" << 0 << QStringList{};
    // gone.mp4 does not exist; it counts as failed in its own place and starts no engine.
    QTest::addRow("a missing path fails in its turn")
        << QStringList{"a.mp4", "c.mp4"} << QStringList{}
        << QStringList{"--keep-going", "a.mp4", "gone.mp4", "c.mp4"} << 1
        << QStringList{"a.SRT", "c.SRT"}
        << QStringList{"[1/3] a.mp4: done in 0:0",
                       "[2/3] gone.mp4: failed: ", "[3/3] c.mp4: done in 0:0",
                       "failed: ", "2 done, 1 failed, 0 skipped in 0:0"}
        << "gone.mp4" << 2 << QStringList{"gone.mp4"};
}

void TestHeadless::batches()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, lines);
    QFETCH(QString, says);
    QFETCH(int, engineRuns);
    QFETCH(QStringList, failedFiles);
    // Media files are created empty, and existing subtitles hold "old" so that an overwrite shows.
    for (const QString& file : files)
        media(file);
    for (const QString& file : existing) {
        QFile f(m_dir->filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The broken file's engine talks like many: progress on a line it rewrites, and colour.
    const QString pidFile = m_dir->filePath("pid");
    // sleep 300 keeps each engine alive for 0.3 s, long enough for the 5 ms polling to see its
    // pid.
    const Run r = run(args,
                      "pid " + pidFile.toUtf8() +
                          "\nsleep 300\n"
                          "ifmedia broken err 10%\\r\x1b[31munsupported codec\x1b[0m\\n\n"
                          "ifmedia broken exit 1\n"
                          "result start\\tend\\ttext\\n0\\t1000\\tHi\\n\n",
                      pidFile);
    QCOMPARE(r.exitCode, exitCode);
    QString written;
    for (const QString& file : out)
        written += native(m_dir->filePath(file)) + "\n";
    QCOMPARE(r.out, written);
    // One line per file and the summary; more only where a failure says more.
    QStringList errLines = r.err.split('\n');
    // Standard error ends in a line end, so the last part of the split must be empty.
    QCOMPARE(errLines.takeLast(), QString());
    // Indented lines carry a failure's engine text and are left out of the count.
    errLines.removeIf([](const QString& line) { return line.startsWith("    "); });
    QCOMPARE(errLines.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(errLines.at(i).startsWith(lines.at(i)), qPrintable(r.err));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // The failed files once more, as they were named, with the first words of the reason.
    for (const QString& file : failedFiles)
        QVERIFY2(r.err.contains("\nfailed: " + native(file) + ": The "), qPrintable(r.err));
    // Not a terminal: nothing that only a terminal understands.
    QVERIFY2(!(r.out + r.err).contains('\r') && !(r.out + r.err).contains('\x1b'),
             qPrintable(r.err));
    // One distinct pid per engine run.
    QCOMPARE(r.engineRuns, engineRuns);
    // A subtitle file still holds "old" exactly when it is not among those written.
    for (const QString& file : existing)
        QCOMPARE(readFile(m_dir->filePath(file)) == "old", !out.contains(file));
}

void TestHeadless::shaping_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("srt");
    // An empty vtt skips the WebVTT comparison. In SRT & and <fast> stay as they are, while WebVTT
    // escapes them as &amp;, &lt; and &gt;.
    QTest::addColumn<QByteArray>("vtt");

    // A one-word cue too short to read, then a sentence too long for one line.
    QTest::addRow("shaped by default")
        << QStringList{}
        << QByteArray("1\n00:00:00,000 --> 00:00:01,000\nWell\n\n"
                      "2\n00:00:01,500 --> 00:00:05,000\nthe quick brown fox jumps over\n"
                      "the lazy dog & runs off <fast>\n\n")
        << QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nWell\n\n"
                      "00:01.500 --> 00:05.000\nthe quick brown fox jumps over\n"
                      "the lazy dog &amp; runs off &lt;fast&gt;\n\n");
    // A single line of 30 characters splits the sentence into two cues, cut at 3250 ms, where the
    // second "the" starts according to the word times below.
    QTest::addRow("--line-length and --lines")
        << QStringList{"--line-length", "30", "--lines", "1"}
        << QByteArray("1\n00:00:00,000 --> 00:00:01,000\nWell\n\n"
                      "2\n00:00:01,500 --> 00:00:03,250\nthe quick brown fox jumps over\n\n"
                      "3\n00:00:03,250 --> 00:00:05,000\nthe lazy dog & runs off <fast>\n\n")
        << QByteArray();
    // What the program wrote before it shaped anything, byte for byte.
    QTest::addRow("--no-shaping: the engine's segments as they were written before")
        << QStringList{"--no-shaping"}
        << QByteArray("1\n00:00:00,000 --> 00:00:00,300\nWell\n\n"
                      "2\n00:00:01,500 --> 00:00:05,000\n"
                      "the quick brown fox jumps over the lazy dog & runs off <fast>\n\n")
        << QByteArray(
               "WEBVTT\n\n00:00.000 --> 00:00.300\nWell\n\n"
               "00:01.500 --> 00:05.000\n"
               "the quick brown fox jumps over the lazy dog &amp; runs off &lt;fast&gt;\n\n");
    // The engine's words: each word's time in WebVTT, tags before the words after the first.
    QTest::addRow("--word-timing")
        << QStringList{"--word-timing"}
        << QByteArray("1\n00:00:00,000 --> 00:00:01,000\nWell\n\n"
                      "2\n00:00:01,500 --> 00:00:05,000\nthe quick brown fox jumps over\n"
                      "the lazy dog & runs off <fast>\n\n")
        << QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nWell\n\n"
                      "00:01.500 --> 00:05.000\nthe <00:00:01.800>quick <00:00:02.100>brown "
                      "<00:00:02.400>fox <00:00:02.700>jumps <00:00:03.000>over\n<00:00:03.250>the "
                      "<00:00:03.500>lazy <00:00:03.750>dog <00:00:04.000>&amp; <00:00:04.250>runs "
                      "<00:00:04.500>off <00:00:04.750>&lt;fast&gt;\n\n");
}

void TestHeadless::shaping()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, srt);
    QFETCH(QByteArray, vtt);
    // The engine's segments: Well from 0 to 300 ms, and the sentence from 1500 to 5000 ms.
    const QByteArray result = "start\\tend\\ttext\\n0\\t300\\tWell\\n1500\\t5000\\t"
                              "the quick brown fox jumps over the lazy dog & runs off <fast>\\n";
    // With the words, said at an even pace but for the first.
    QByteArray words = "start\\tend\\tword\\tconfidence\\n0\\t300\\tWell\\t0.9\\n";
    int at = 1500;
    for (const char* word : {"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog",
                             "&", "runs", "off", "<fast>"}) {
        // From 1500 ms the first six words take 300 ms each, except that over is stretched to end
        // at 3250; the seven after it take 250 ms each, so 3250 + 7 × 250 = 5000, the segment's
        // end.
        const int end = at == 3000 ? 3250 : at + (at >= 3250 ? 250 : 300);
        words +=
            QByteArray::number(at) + "\\t" + QByteArray::number(end) + "\\t" + word + "\\t0.9\\n";
        at = end;
    }
    // SRT, VTT and TSV come from one run, so the layout can be checked against the untouched TSV.
    const Run r = run(QStringList{"--format", "SRT,VTT,TSV"} + args + QStringList{media("a.mp4")},
                      "result " + result + "\nwords " + words + "\n");
    QCOMPARE(r.exitCode, 0);
    // Files are compared with Unix line ends: the program writes the platform's own.
    const auto plain = [](QByteArray text) { return text.replace("\r\n", "\n"); };
    // By default Well, only 300 ms long, is stretched to one second and the sentence is broken
    // over two lines; --no-shaping keeps both as the engine gave them.
    QCOMPARE(plain(readFile(m_dir->filePath("a.SRT"))), srt);
    if (!vtt.isEmpty())
        QCOMPARE(plain(readFile(m_dir->filePath("a.VTT"))), vtt);
    // The TSV is the engine's result whatever the layout.
    QCOMPARE(plain(readFile(m_dir->filePath("a.TSV"))),
             QByteArray("start\tend\ttext\n0\t300\tWell\n1500\t5000\t"
                        "the quick brown fox jumps over the lazy dog & runs off <fast>\n"));
}

void TestHeadless::mediaLength_data()
{
    QTest::addColumn<QByteArray>("probe"); // the shell script standing in for ffprobe
    QTest::addColumn<bool>("speed");
    // ffprobe prints seconds, and 90.500000 is the length the speed is computed from.
    QTest::addRow("ffprobe tells the length: the speed") << QByteArray("echo 90.500000") << true;
    QTest::addRow("ffprobe knows no length") << QByteArray("echo N/A") << false;
    // The output of a failing ffprobe is ignored, 90.5 included.
    QTest::addRow("ffprobe fails") << QByteArray("echo 90.5; exit 1") << false;
    // The file and the batch end without waiting for it, and it is ended with them.
    QTest::addRow("ffprobe hangs") << QByteArray("exec sleep 60") << false;
}

void TestHeadless::mediaLength()
{
#ifdef Q_OS_WIN
    QSKIP("the stand-in for ffprobe is a shell script");
#else
    QFETCH(QByteArray, probe);
    QFETCH(bool, speed);
    const QString bin = m_dir->filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    QFile script(bin + "/ffprobe");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > " + m_dir->filePath("probe.pid").toUtf8() +
                 "\nprintf '%s\\n' \"$@\" > " + m_dir->filePath("probe.args").toUtf8() + "\n" +
                 probe + "\n");
    script.close();
    // Without ExeOwner the program could not run the script from PATH.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // bin comes first on PATH, so its ffprobe is the one found.
    env.insert("PATH", bin + ":" + env.value("PATH"));
    // The engine sleeps 1000 ms, so the file takes a little over a second.
    env.insert("KSG_FAKE_SCRIPT", "sleep 1000\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    // The name starts with a dash, but a is the absolute path media returns, and that is what
    // ffprobe must receive.
    const QString a = media("-a.mp4");
    QElapsedTimer clock;
    clock.start();
    const Run r = runProgram({"--batch", "--engine", KSG_FAKE_ENGINE, "--", "-a.mp4"}, env);
    QCOMPARE(r.exitCode, 0);
    // Even with ffprobe hanging for 60 s, the run ends within 10 s.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(r.err));
    const QString done = r.err.section('\n', 0, 0);
    QVERIFY2(done.startsWith("[1/1] -a.mp4: done in 0:0"), qPrintable(r.err));
    // 90.5 s of media in a little over a second.
    const QRegularExpressionMatch match = QRegularExpression(" \\((\\d+\\.\\d)x\\)$").match(done);
    // The speed, when present, closes the done line as one decimal and x in parentheses; 90.5 s in
    // at least a second gives at most 90.5x, and more than 10x unless the run is slow.
    QCOMPARE(match.hasMatch(), speed);
    if (speed)
        QVERIFY2(match.captured(1).toDouble() > 10 && match.captured(1).toDouble() <= 90.5,
                 qPrintable(done));
    // Asked as documented, with a path that cannot pass for an option.
    QCOMPARE(readFile(m_dir->filePath("probe.args")),
             "-v\nerror\n-show_entries\nformat=duration\n-of\n"
             "default=noprint_wrappers=1:nokey=1\n" +
                 a.toUtf8() + "\n");
    // The probe process is gone after the run, the hanging one included.
    QTRY_VERIFY(!processAlive(m_dir->filePath("probe.pid")));
#endif
}

void TestHeadless::interruptEndsEngine()
{
#ifdef Q_OS_WIN
    QSKIP("Ctrl-C needs a real Windows console to be sent to a process");
#else
    const QString pidFile = m_dir->filePath("pid");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The engine writes its pid, prints 10% and hangs on the first file.
    env.insert("KSG_FAKE_SCRIPT", "pid " + pidFile + "\nout  10%\\n\nhang");
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    p.setProcessEnvironment(env);
    p.start(m_app, {"--batch", "--engine", KSG_FAKE_ENGINE, media("a.mp4"), media("b.mp4")});
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 10000);
    QVERIFY(processAlive(pidFile));
    ::kill(pid_t(p.processId()), SIGINT);
    // After SIGINT, sent as Ctrl-C would send it, the program must end within 10 s.
    QVERIFY(p.waitForFinished(10000));
    // 130 is 128 plus SIGINT's number 2, the usual exit code for an interrupted command.
    QCOMPARE(p.exitCode(), 130);
    QTRY_VERIFY(!processAlive(pidFile));
    // The first file reads interrupted and both files count as not processed; everything from "in
    // 0:" on is cut off because the time varies.
    QCOMPARE(lines(p.readAllStandardError()).section("in 0:", 0, 0),
             "[1/2] a.mp4: interrupted\n0 done, 0 failed, 0 skipped, 2 not processed ");
    // No subtitle path is printed.
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
#endif
}

void TestHeadless::languagesTheEngineKnows_data()
{
    QTest::addColumn<QByteArray>("known"); // what the engine says with --list-languages
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::addRow("a language it knows")
        << QByteArray("English\\nGerman\\n") << QStringList{"--language", "german"} << 0 << "";
    // German is not in the engine's list, so the run exits 2 with a message naming what the engine
    // knows.
    QTest::addRow("a language it does not know")
        << QByteArray("English\\n") << QStringList{"--language", "German"} << 2
        << "kestrava-subtitles: the speech engine does not recognise German; it knows English";
    QTest::addRow("left to the engine")
        << QByteArray("English\\n") << QStringList{"--language", "original"} << 0 << "";
    // An engine that cannot say is asked for any language.
    QTest::addRow("an engine that cannot say")
        << QByteArray() << QStringList{"--language", "German"} << 0 << "";
}

void TestHeadless::languagesTheEngineKnows()
{
    QFETCH(QByteArray, known);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without KSG_FAKE_LANGUAGES the fake engine cannot list its languages.
    if (!known.isEmpty())
        env.insert("KSG_FAKE_LANGUAGES", known);
    const QString argsFile = m_dir->filePath("args");
    env.insert("KSG_FAKE_SCRIPT",
               "args " + argsFile.toUtf8() + "\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    const Run r = runProgram(QStringList{"--batch", "--engine", KSG_FAKE_ENGINE} + args +
                                 QStringList{media("a.mp4")},
                             env);
    QCOMPARE(r.exitCode, exitCode);
    // An empty says matches any text on standard error.
    QVERIFY2(r.err.startsWith(says), qPrintable(r.err));
    // Refused before any file is touched.
    QCOMPARE(QFileInfo::exists(argsFile), exitCode == 0);
    QCOMPARE(QFileInfo::exists(m_dir->filePath("a.SRT")), exitCode == 0);
}

void TestHeadless::saysWhatTheSettingsChose()
{
    // The window's settings: WebVTT and German, into a folder that does not exist yet.
    const QString out = m_dir->filePath("subtitles");
    QFile settings(m_appDir.filePath("config.txt"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // config.txt beside the program's copy holds the window's settings on CR LF lines: output
    // folder, language, format label and a two-letter code.
    settings.write(native(out).toUtf8() + "\r\nGerman\r\nVTT - Web Video Text\r\nEN\r\n");
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    // An engine that knows English only: the settings' German is left to it to find.
    env.insert("KSG_FAKE_LANGUAGES", "English\\n");
    Run r = runProgram({"--batch", "--engine", KSG_FAKE_ENGINE, media("a.mp4")}, env);
    QCOMPARE(r.exitCode, 0);
    // The note is the first line of standard error, and the language shows as original because the
    // engine does not know German.
    QCOMPARE(r.err.section('\n', 0, 0),
             "kestrava-subtitles: from the window's settings: format VTT; language original; "
             "output folder " +
                 native(out));
    // The missing output folder is created and the subtitle written there.
    QCOMPARE(r.out, native(out + "/a.VTT") + "\n");
    // What the command line names is not said again; all of it named, nothing is said.
    r = runProgram({"--batch", "--engine", KSG_FAKE_ENGINE, "--format", "srt", media("b.mp4")},
                   env);
    // With --format given, the note covers only the language and the folder.
    QVERIFY2(r.err.startsWith("kestrava-subtitles: from the window's settings: language "
                              "original; output folder "),
             qPrintable(r.err));
    r = runProgram({"--batch", "--engine", KSG_FAKE_ENGINE, "--format", "srt", "--language",
                    "english", "--output-dir", m_dir->path(), media("c.mp4")},
                   env);
    // With all three given there is no note, and the first line is the file's progress.
    QVERIFY2(r.err.startsWith("[1/1] c.mp4: done"), qPrintable(r.err));
}

// The generated main runs every slot declared in the class, converts included, without a display.
QTEST_GUILESS_MAIN(TestHeadless)
void TestHeadless::converts_data()
{
    QTest::addColumn<QStringList>("args"); // "@name" stands for the file's path in the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("written"); // files that must be there afterwards
    QTest::addColumn<QString>("check");       // "name=text" a written file must hold
    QTest::addColumn<QString>("err");         // a line standard error must hold

    // A SubRip file as other programs write them: CR LF, a dot before the milliseconds, a
    // wrong counter, a blank line too many.
    QTest::addRow("SubRip to WebVTT and LRC, beside it")
        << QStringList{"--format", "vtt,lrc", "@talk.srt"} << 0
        << QStringList{"talk.VTT", "talk.LRC"}
        << "talk.VTT=00:01.500 --> 00:04.000\nHello &amp; welcome"
        << "1 done, 0 failed, 0 skipped";
    // Converting talk.SRT to SRT would write over its own input, so the name gains a second
    // extension, talk.SRT.SRT, and the "old" file there is overwritten.
    QTest::addRow("never over its own input")
        << QStringList{"--format", "srt", "@talk.SRT"} << 0 << QStringList{"talk.SRT.SRT"}
        << "talk.SRT.SRT=00:00:01,500 --> 00:00:04,000"
        << "1 done";
    // The TSV gives times in milliseconds, so 00:00:01.500 becomes 1500, and & is not escaped.
    QTest::addRow("into the output folder")
        << QStringList{"--format", "tsv", "--output-dir", "@out", "@talk.srt"} << 0
        << QStringList{"out/talk.TSV"} << "out/talk.TSV=1500\t4000\tHello & welcome"
        << "1 done";
    // At 16 characters the 22-character "in a land far far away" is split, and "far far away" ends
    // a line of its own.
    QTest::addRow("a layout given shapes the cues")
        << QStringList{"--format", "srt", "--line-length", "16", "@long.vtt"} << 0
        << QStringList{"long.SRT"} << "long.SRT=far far away\n"
        << "1 done";
    // Without layout options the cue stays as it was read.
    QTest::addRow("no layout given keeps them")
        << QStringList{"--format", "srt", "@long.vtt"} << 0 << QStringList{"long.SRT"}
        << "long.SRT=in a land far far away\n"
        << "1 done";
    // missing.srt does not exist, so the run stops there with exit 1 and talk.srt is not
    // processed.
    QTest::addRow("first failure ends the run")
        << QStringList{"--format", "vtt", "@missing.srt", "@talk.srt"} << 1 << QStringList{} << ""
        << "0 done, 1 failed, 0 skipped, 1 not processed";
    // noise.srt is not a subtitle file; with --keep-going talk.VTT is still written, and the exit
    // code is 1.
    QTest::addRow("--keep-going goes on")
        << QStringList{"--keep-going", "--format", "vtt", "@noise.srt", "@talk.srt"} << 1
        << QStringList{"talk.VTT"} << ""
        << "failed: ";
    // talk.SRT.SRT already exists, so talk.SRT is skipped and the file keeps "old".
    QTest::addRow("--skip-existing leaves done files")
        << QStringList{"--skip-existing", "--format", "srt", "@talk.SRT"} << 0
        << QStringList{"talk.SRT.SRT"} << "talk.SRT.SRT=old"
        << "0 done, 0 failed, 1 skipped";
    // Conversion has no default format, so a line without --format exits 2.
    QTest::addRow("needs --format") << QStringList{"@talk.srt"} << 2 << QStringList{} << ""
                                    << "--convert needs --format";
    // Options meant for the engine are refused with --convert, exit 2.
    QTest::addRow("no engine is asked")
        << QStringList{"--format", "vtt", "--language", "german", "@talk.srt"} << 2 << QStringList{}
        << ""
        << "--language has no use with --convert";
}

void TestHeadless::converts()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, written);
    QFETCH(QString, check);
    QFETCH(QString, err);
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The same bytes serve both talk files and are compared again at the end.
    const QByteArray talk = "7\r\n00:00:01.500 --> 00:00:04,000\r\nHello & welcome\r\n\r\n\r\n";
    write("talk.srt", talk);
    write("talk.SRT", talk);
    // talk.SRT.SRT starts as "old", so a skip and an overwrite can be told apart.
    write("talk.SRT.SRT", "old");
    write("noise.srt", "this is not a subtitle file\n");
    write("long.vtt", "WEBVTT\n\n00:01.000 --> 00:05.000\nin a land far far away\n");
    QStringList full{"--convert"};
    // "@name" becomes the path of name in the test's folder.
    for (const QString& arg : args)
        full << (arg.startsWith(u'@') ? m_dir->filePath(arg.mid(1)) : arg);
    // Conversion needs no engine, so no fake script is set.
    const Run r = runProgram(full, QProcessEnvironment::systemEnvironment());
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    for (const QString& name : written) {
        QVERIFY2(QFileInfo::exists(m_dir->filePath(name)), qPrintable(name + "\n" + r.err));
        // A skipped file is not printed on standard output, so the print check is waived for it.
        if (name != "talk.SRT.SRT" || !args.contains("--skip-existing"))
            QVERIFY2(r.out.contains(native(m_dir->filePath(name))), qPrintable(r.out));
    }
    if (!check.isEmpty()) {
        const QString name = check.section(u'=', 0, 0);
        // CR LF is turned into LF before the check, because the program writes the platform's line
        // ends.
        const QByteArray text = readFile(m_dir->filePath(name)).replace("\r\n", "\n");
        QVERIFY2(text.contains(check.section(u'=', 1).toUtf8()), text.constData());
    }
    // The inputs are never written.
    QCOMPARE(readFile(m_dir->filePath("talk.srt")), talk);
    QCOMPARE(readFile(m_dir->filePath("talk.SRT")), talk);
}

#include "test_headless.moc"
