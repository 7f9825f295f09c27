/*
 * Drives TranscriptionJob against a fake engine program whose behaviour is a script passed in the
 * KSG_FAKE_SCRIPT environment variable. In that script real newlines separate commands, while
 * escaped sequences stay inside one command's text. run() puts an args command in front so every
 * run records the engine's argument list to args.txt, starts the job, and spins a local event
 * loop. The loop collects progress and the first of finished, failed or stopped into an Outcome,
 * or gives up after 20 seconds. init and cleanup give each test its own temporary folder, empty
 * media file and job, and clear the script variable. The tests then check the argument list,
 * progress and word-count parsing, failure messages, stopping, a lingering engine, heavy standard
 * error output and where the engine is looked for.
 */
#include "engine.h"
#include "engineoutput.h"
#include "transcriptionjob.h"

#include "support/files.h"
#include "testpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Wine's console host differs from Windows' in a way one test can see.
bool runningUnderWine()
{
#ifdef Q_OS_WIN
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// What one run ended with; progress accumulates across the run, and resultPath is set only on
// "finished".
struct Outcome
{
    QString kind; // "finished", "failed", "stopped" or "timeout"
    QString text; // the result file's content or the message
    QList<int> progress;
    QString resultPath;
};

// The "result" command's escaped tabs and newlines become real ones, as handsOverResult's expected
// file content shows. The cue is 1500 to 4250 ms.
const char* const OneCue = "result start\\tend\\ttext\\n1500\\t4250\\tHello\\n";

} // namespace

class TestTranscriptionJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void argumentList_data();
    void argumentList();
    void scriptWordsTold_data();
    void scriptWordsTold();
    void handsOverResult();
    void keptResultStays();
    void progressFigures();
    void failures_data();
    void failures();
    void failedStartReportedOnceAfterTheCall();
    void stopEndsEngineAtOnce();
    void lingeringEngineDoesNotHoldUpResult();
    void noisyStandardErrorNeverBlocks();
    void plantedEngineInWorkingFolderNeverRuns();

private:
    Outcome run(const QString& script, const QString& file, const QString& language = {},
                bool keep = false);
    // The working folder the engine was given, from the arguments it recorded.
    QString recordedWorkDir() const
    {
        // Empty when the engine never ran and recorded nothing, or when --output_dir is the last
        // argument with no value.
        const QStringList args = recordedArgs();
        const qsizetype i = args.indexOf("--output_dir");
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    }
    QStringList recordedArgs() const
    {
        return QString::fromUtf8(readFile(m_argsFile)).split('\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_media;
    QString m_argsFile;
    TranscriptionJob* m_job = nullptr;
};

void TestTranscriptionJob::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_media = m_dir->filePath("talk.final.mp4");
    QFile(m_media).open(QIODevice::WriteOnly);
    m_argsFile = m_dir->filePath("args.txt");
    // Each test gets a new job pointed at the fake engine; tests that change the engine path or
    // delete the job rely on this reset.
    m_job = new TranscriptionJob;
    m_job->setEnginePath(KSG_FAKE_ENGINE);
}

void TestTranscriptionJob::cleanup()
{
    delete m_job;
    m_job = nullptr;
    qunsetenv("KSG_FAKE_SCRIPT");
}

Outcome TestTranscriptionJob::run(const QString& script, const QString& file,
                                  const QString& language, bool keep)
{
    qputenv("KSG_FAKE_SCRIPT", (QStringLiteral("args %1\n").arg(m_argsFile) + script).toUtf8());
    // Stays "timeout" if none of the three signals arrives before the 20-second timer quits the
    // loop.
    Outcome outcome{"timeout", {}, {}, {}};
    QEventLoop loop;
    // The slots capture locals by reference, so every connection is kept here and cut before
    // returning; otherwise a later run's signals would write into a dead stack frame.
    QList<QMetaObject::Connection> links{
        connect(m_job, &TranscriptionJob::progress, this, [&](int p) { outcome.progress << p; }),
        connect(
            m_job, &TranscriptionJob::finished, &loop,
            [&](const QString& path) {
                // The result is there while the slots run.
                outcome = {"finished", QString::fromUtf8(readFile(path)), outcome.progress, path};
                if (keep)
                    m_job->keepResult();
                loop.quit();
            }),
        connect(m_job, &TranscriptionJob::failed, &loop,
                [&](const QString& m) {
                    outcome = {"failed", m, outcome.progress, {}};
                    loop.quit();
                }),
        connect(m_job, &TranscriptionJob::stopped, &loop, [&] {
            outcome = {"stopped", {}, outcome.progress, {}};
            loop.quit();
        })};
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    m_job->ProcessFile(file, language);
    // The loop is entered only while the job says it is running; otherwise the outcome is whatever
    // the slots have already recorded.
    if (m_job->isRunning())
        loop.exec();
    for (const auto& link : links)
        disconnect(link);
    return outcome;
}

void TestTranscriptionJob::argumentList_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("middle");
    QTest::addColumn<QString>("script");
    // With no language the engine is asked to transcribe the spoken language. The third row's
    // script name starts with a dash and must still travel as a value.
    QTest::addRow("spoken language")
        << QString() << QStringList{"--task", "transcribe"} << QString();
    QTest::addRow("German") << "German" << QStringList{"--language=German"} << QString();
    QTest::addRow("a script to align, named like an option")
        << "English" << QStringList{"--language=English"} << "-notes.txt";
}

void TestTranscriptionJob::argumentList()
{
    QFETCH(QString, language);
    QFETCH(QStringList, middle);
    QFETCH(QString, script);
    m_job->setScript(script);
    // A relative name that looks like an option reaches the engine as an absolute path.
    const QString dashed = m_dir->filePath("-x.mp4");
    QFile(dashed).open(QIODevice::WriteOnly);
    // The relative media and script names resolve against the temporary folder. The old current
    // folder is restored before any check, because a failed check returns at once.
    const QString old = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    const Outcome o = run(OneCue, "-x.mp4", language);
    QDir::setCurrent(old);
    QVERIFY2(o.kind == "finished", qPrintable(o.kind + ": " + o.text));

    const QStringList args = recordedArgs();
    const QString workDir = recordedWorkDir();
    // Expected order: the media path, then the language or task, then the fixed model and format
    // options with the working folder, then the optional script.
    QStringList expected = QStringList{QDir::toNativeSeparators(dashed)} + middle +
                           QStringList{"--model=medium", "--output_format", "tsv", "--output_dir",
                                       workDir,          "--beep_off",      "-pp"};
    // The script, too, goes as an absolute path: a value, never an option.
    if (!script.isEmpty())
        expected << "--script" << QDir::toNativeSeparators(m_dir->filePath(script));
    QCOMPARE(args, expected);
    // The engine gets native paths, the folder with a separator at its end.
    QVERIFY(workDir.startsWith(QDir::toNativeSeparators(QDir::tempPath()) + QDir::separator()));
    QVERIFY(workDir.endsWith(QDir::separator()));
    QVERIFY2(!QFileInfo::exists(workDir), "the working folder is removed");
}

void TestTranscriptionJob::scriptWordsTold_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("total");
    // The last "out" command ends with a real newline. OneCue is appended after it, so the job
    // also finishes.
    QTest::addRow("told") << "out  50%\\nscript words found: 120 of 150\\n 100%\\n\n" << 120 << 150;
    // The phrase is split over two writes and ends with CR LF. The job must join the pieces before
    // matching.
    QTest::addRow("told in pieces, CR LF") << "out script words fo\nout und: 7 of 9\\r\\n\n"
                                           << 7 << 9;
    QTest::addRow("the last line counts")
        << "out script words found: 1 of 9\\nscript words found: 8 of 9\\n\n"
        << 8 << 9;
    QTest::addRow("not told") << "out  50%\\n\n" << -1 << -1;
    QTest::addRow("more found than there are") << "out script words found: 10 of 9\\n\n"
                                               << -1 << -1;
    // Rows like these leave the count at -1 of -1: found above total, a zero total, words that are
    // not numbers, and a line that does not start with the phrase.
    QTest::addRow("no words") << "out script words found: 0 of 0\\n\n" << -1 << -1;
    QTest::addRow("not numbers") << "out script words found: many of 9\\n\n" << -1 << -1;
    QTest::addRow("a longer line that ends alike") << "out noise script words found: 3 of 4\\n\n"
                                                   << -1 << -1;
}

void TestTranscriptionJob::scriptWordsTold()
{
    QFETCH(QString, output);
    QFETCH(int, found);
    QFETCH(int, total);
    const Outcome o = run(output + OneCue, m_media);
    QVERIFY2(o.kind == "finished", qPrintable(o.kind + ": " + o.text));
    QCOMPARE(m_job->scriptWords().found, found);
    QCOMPARE(m_job->scriptWords().total, total);
    // The 60 % rule: 120 of 150 and 7 of 9 match, 8 of 9 too; nothing known never does.
    QCOMPARE(m_job->scriptWords().matches(), found >= 0 && found >= 0.6 * total);
}

void TestTranscriptionJob::handsOverResult()
{
    const Outcome o = run(QStringLiteral("out  50%\\n\n") + OneCue, m_media);
    QVERIFY2(o.kind == "finished", qPrintable(o.kind + ": " + o.text));
    QCOMPARE(o.text, "start\tend\ttext\n1500\t4250\tHello\n");
    const QString workDir = recordedWorkDir();
    // workDir was recorded in native form with a trailing separator, so the result's folder gets a
    // slash added and both are compared with forward slashes.
    QCOMPARE(QFileInfo(o.resultPath).absolutePath() + '/', QDir::fromNativeSeparators(workDir));
    // Only the last suffix of talk.final.mp4 is replaced, so the name becomes talk.final.tsv.
    QCOMPARE(QFileInfo(o.resultPath).fileName(), "talk.final.tsv");
    // The job reports 0 before any engine output.
    QCOMPARE(o.progress.first(), 0);
    QVERIFY(o.progress.contains(50));
    // The working folder goes once the result has been handed over.
    QVERIFY(!QFileInfo::exists(workDir));
}

void TestTranscriptionJob::keptResultStays()
{
    const Outcome o = run(OneCue, m_media, {}, true);
    QVERIFY2(o.kind == "finished", qPrintable(o.kind + ": " + o.text));
    QVERIFY(QFileInfo::exists(o.resultPath));
    // A kept result leaves its working folder behind, so the test removes it itself.
    QDir(recordedWorkDir()).removeRecursively();
}

void TestTranscriptionJob::progressFigures()
{
    // A figure split across writes, figures with decimals, and a final 100.0%.
    const Outcome o =
        run(QStringLiteral("out  4\nsleep 100\nout 2%\\n\nsleep 100\nout  12.5%\nsleep 100\n"
                           "out  99%\\n 100.0%\\n\n") +
                OneCue,
            m_media);
    QVERIFY2(o.kind == "finished", qPrintable(o.kind + ": " + o.text));
    QVERIFY2(o.progress.contains(42), qPrintable(QString::number(o.progress.size())));
    QVERIFY(o.progress.contains(12));
    // Once a figure has been read the ring never falls back to 1.
    QVERIFY(!o.progress.mid(o.progress.indexOf(42)).contains(1));
    QCOMPARE(o.progress.last(), 100);
}

void TestTranscriptionJob::failures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("headline"); // the message's first line, for the status column
    QTest::addColumn<QStringList>("mentions");

    // The user's words first, the engine's after; never the working folder, which is gone.
    QTest::addRow("no result file") << "err cannot decode media\\n\nexit 1" << KSG_FAKE_ENGINE
                                    << "The speech engine could not transcribe this file."
                                    << QStringList{"cannot decode media", "exit code 1"};
    QTest::addRow("crash") << "err about to crash\\n\ncrash" << KSG_FAKE_ENGINE
                           << "The speech engine crashed on this file."
                           << QStringList{"about to crash"};
    // abort() on Windows ends a program with exit code 3: a failure, not a verdict.
    QTest::addRow("aborted on Windows") << "err assertion failed\\n\nexit 3" << KSG_FAKE_ENGINE
                                        << "The speech engine could not transcribe this file."
                                        << QStringList{"assertion failed", "exit code 3"};
    // Exit code 65 makes the engine's own sentence, after its colon prefix and with a capital
    // letter, the headline.
    QTest::addRow("speech in another language")
        << "err whisper-faster: the speech does not seem to be English\\n\nexit 65"
        << KSG_FAKE_ENGINE << "The speech does not seem to be English"
        << QStringList{"whisper-faster: the speech does not seem to be English", "exit code 65"};
    // A clean exit with no result file is still a failure.
    QTest::addRow("ended well without a result")
        << "out  100%\\n\nexit 0" << KSG_FAKE_ENGINE << "The speech engine ended without a result."
        << QStringList{};
    // The engine cannot be started here, so the headline names the path in native form.
    QTest::addRow("engine missing") << "" << m_dir->filePath("no-engine")
                                    << "The speech engine is missing or cannot be run: " +
                                           QDir::toNativeSeparators(m_dir->filePath("no-engine"))
                                    << QStringList{};
    const QString notExec = m_dir->filePath("engine.txt");
    QFile(notExec).open(QIODevice::WriteOnly);
    QTest::addRow("engine not executable")
        << "" << notExec
        << "The speech engine is missing or cannot be run: " + QDir::toNativeSeparators(notExec)
        << QStringList{};
}

void TestTranscriptionJob::failures()
{
    QFETCH(QString, script);
    QFETCH(QString, engine);
    QFETCH(QString, headline);
    QFETCH(QStringList, mentions);
    m_job->setEnginePath(engine);
    const Outcome o = run(script, m_media);
    QCOMPARE(o.kind, "failed");
    // Only the first line is compared, since the rest carries the engine's output.
    QCOMPARE(o.text.section(u'\n', 0, 0), headline);
    for (const QString& m : mentions)
        QVERIFY2(o.text.contains(m), qPrintable(o.text));
    // The message never names the result file.
    QVERIFY2(!o.text.contains("talk.final.tsv"), qPrintable(o.text));
    const QString workDir = recordedWorkDir();
    // When the engine never started, nothing was recorded and there is no folder to check.
    if (!workDir.isEmpty())
        QVERIFY2(!QFileInfo::exists(workDir), "the working folder is removed");
}

void TestTranscriptionJob::failedStartReportedOnceAfterTheCall()
{
#ifdef Q_OS_WIN
    // A file that only looks like a program: CreateProcess refuses it inside
    // QProcess::start() itself.
    const QString notAProgram = m_dir->filePath("engine.exe");
    QFile f(notAProgram);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a program\r\n");
    f.close();
    m_job->setEnginePath(notAProgram);
    QSignalSpy failed(m_job, &TranscriptionJob::failed);
    QSignalSpy finished(m_job, &TranscriptionJob::finished);
    m_job->ProcessFile(m_media, {});
    // The failure must not be emitted inside ProcessFile. The short wait after the first signal
    // gives a second emission time to show up.
    QCOMPARE(failed.count(), 0);
    QVERIFY(failed.wait(5000));
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY2(failed.first().first().toString().startsWith("Cannot start the speech engine"),
             qPrintable(failed.first().first().toString()));
#else
    // Starting the engine fails inside QProcess::start() itself when no process can be made:
    // the driver runs a job with the process limit at zero and reports what it saw.
    QProcess driver;
    // The driver prints two lines: the failure message, then the count of each signal.
    driver.start(KSG_START_FAILURE_DRIVER, {KSG_FAKE_ENGINE, m_media});
    QVERIFY(driver.waitForFinished(20000));
    const QString report = QString::fromUtf8(driver.readAllStandardOutput());
    QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
    QVERIFY2(driver.exitCode() == 0, qPrintable(report + driver.readAllStandardError()));
    const QStringList lines = report.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().startsWith("Cannot start the speech engine"), qPrintable(report));
    QCOMPARE(lines.last(), "failed 1 after the call; finished 0; stopped 0");
#endif
}

void TestTranscriptionJob::stopEndsEngineAtOnce()
{
    const QString pidFile = m_dir->filePath("pid");
    QSignalSpy stopped(m_job, &TranscriptionJob::stopped);
    QSignalSpy finished(m_job, &TranscriptionJob::finished);
    QSignalSpy failed(m_job, &TranscriptionJob::failed);
    // The engine records its pid, reports 30%, writes a complete result and then hangs. Any
    // finished signal after stop would therefore be a fault in the job.
    qputenv("KSG_FAKE_SCRIPT", QStringLiteral("args %1\npid %2\nout  30%\\n\n%3\nhang")
                                   .arg(m_argsFile, pidFile, OneCue)
                                   .toUtf8());
    QSignalSpy progress(m_job, &TranscriptionJob::progress);
    m_job->ProcessFile(m_media, {});
    // The initial 0 and the 30 show that the engine has started and is talking.
    QTRY_VERIFY(progress.count() >= 2);
    QVERIFY(processAlive(pidFile));
    const QString workDir = recordedWorkDir();

    m_job->stop();
    // stop() emits stopped before it returns, exactly once. The engine process and the working
    // folder are then expected to go.
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!m_job->isRunning());
    QTRY_VERIFY(!processAlive(pidFile));
    QTRY_VERIFY(!QFileInfo::exists(workDir));
    // Leaves time for a late finished or failed signal to be counted.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 0);
}

void TestTranscriptionJob::lingeringEngineDoesNotHoldUpResult()
{
    if (!EngineOutput::endSeenBeforeExit())
        QSKIP("this build learns of the engine's end only when the engine exits");
    if (runningUnderWine())
        QSKIP("needs a real Windows: Wine's hidden console for the engine keeps a copy of its "
              "output handle, so the end of the output comes only with the engine's exit");
    const QString pidFile = m_dir->filePath("pid");
    QElapsedTimer clock;
    clock.start();
    // The engine writes the result, closes its standard output and hangs. The job must finish from
    // the end of the output well before 1.5 s, not wait for the exit.
    const Outcome o =
        run(QStringLiteral("pid %1\n%2\ncloseout\nhang").arg(pidFile, OneCue), m_media);
    QVERIFY2(o.kind == "finished", qPrintable(o.kind + ": " + o.text));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    // The engine is still running after finished, which shows the job did not wait for it.
    QVERIFY(processAlive(pidFile));
    // The job ends an engine that is still lingering when it goes away.
    delete m_job;
    m_job = nullptr;
    QTRY_VERIFY(!processAlive(pidFile));
}

void TestTranscriptionJob::noisyStandardErrorNeverBlocks()
{
    // Floods standard error before any progress. Finishing within the timeout shows the job keeps
    // reading that stream, so the engine never stalls on a full pipe.
    const Outcome o = run(QStringLiteral("stderr 8000000\nout  100%\\n\n") + OneCue, m_media);
    QVERIFY2(o.kind == "finished", qPrintable(o.kind + ": " + o.text));
}

void TestTranscriptionJob::plantedEngineInWorkingFolderNeverRuns()
{
    // A bin folder in the working directory (say, the media's folder) holds an engine; the
    // job must only ever run the one beside the executable.
    QVERIFY(QDir(m_dir->path()).mkpath("bin"));
    QVERIFY(QFile::copy(KSG_FAKE_ENGINE, m_dir->filePath("bin/" + engineFileName())));
    const QString old = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    TranscriptionJob job;
    // A new job's default engine path is fixed beside the test executable, whatever the current
    // folder holds.
    QCOMPARE(job.enginePath(), QCoreApplication::applicationDirPath() + "/bin/" + engineFileName());
    QSignalSpy failed(&job, &TranscriptionJob::failed);
    qputenv("KSG_FAKE_SCRIPT", QStringLiteral("args %1\n%2").arg(m_argsFile, OneCue).toUtf8());
    job.ProcessFile(m_media, {});
    // The failure comes from the path beside the executable, and the message names it in native
    // form.
    QVERIFY(failed.wait(5000));
    QDir::setCurrent(old);
    QVERIFY2(failed.first().first().toString().contains(QDir::toNativeSeparators(job.enginePath())),
             qPrintable(failed.first().first().toString()));
    // No args file means the planted copy never ran.
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

QTEST_GUILESS_MAIN(TestTranscriptionJob)
#include "test_transcriptionjob.moc"
