#include "batchrunner.h"
#include "mainwindow.h"
#include "queuemodel.h"
#include "ringprogress.h"
#include "translator.h"

#include "support/files.h"
#include "testpaths.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void engineTest();
    void queueFromDialog();
    void queueFromDrop();
    void forwardedFilesQueuedDuringBatch();
    void firstArgumentOnce_data();
    void firstArgumentOnce();
    void columnWidths_data();
    void columnWidths();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void commandLineChoicesWinOverSettings();
    void batchOfThree();
    void failureAtSecondRow();
    void stopInTheMiddle();
    void emptyQueueStartsNothing();
    void closingDuringBatchEndsEngine();
    void windowAnswersWhileEngineIsSilent();

private:
    std::unique_ptr<TForm1> makeWindow(const QStringList& args = {},
                                       const QString& engine = KSG_FAKE_ENGINE);
    QString media(const QString& name);
    template <typename T> T* child(TForm1* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settings;
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = m_dir->filePath("config.txt");
    // A window made for a saved language leaves its dictionary loaded; start from English.
    resetTranslations();
    qputenv("KSG_FAKE_SCRIPT", "out  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
}

void TestMainWindow::cleanup()
{
    qunsetenv("KSG_FAKE_SCRIPT");
}

std::unique_ptr<TForm1> TestMainWindow::makeWindow(const QStringList& args, const QString& engine)
{
    return std::make_unique<TForm1>(TForm1::Options{engine, m_settings, args});
}

QString TestMainWindow::media(const QString& name)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

void TestMainWindow::engineTest()
{
    {
        auto w = makeWindow({}, m_dir->filePath("bin/whisper-faster"));
        QVERIFY(w->engineMissing());
    }
    // The settings are written all the same as the window goes.
    QVERIFY(QFileInfo::exists(m_settings));
    auto w = makeWindow();
    QVERIFY(!w->engineMissing());
    QCOMPARE(w->WhisperPath, KSG_FAKE_ENGINE);
}

void TestMainWindow::queueFromDialog()
{
    auto w = makeWindow();
    w->show();
    child<QToolButton>(w.get(), "SpeedButton2")->click();
    auto* dialog = child<QFileDialog>(w.get(), "OpenDialog1");
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(
        dialog->nameFilters(),
        (QStringList{"All supported (*.mp4 *.avi *.webm *.mkv *.mp3 *.wav *.m4a)",
                     "Video files (*.mp4 *.avi *.webm *.mkv)", "Audio files (*.mp3 *.wav *.m4a)"}));
    QCOMPARE(dialog->selectedNameFilter(), dialog->nameFilters().first());
    emit dialog->filesSelected({"/m/c.mp4", "/m/a.wav", "/m/c.mp4"});
    dialog->reject();
    QueueModel* q = w->queue();
    QCOMPARE(q->rowCount(), 3);
    QCOMPARE(q->path(0), QDir::toNativeSeparators("/m/c.mp4"));
    QCOMPARE(q->path(1), QDir::toNativeSeparators("/m/a.wav"));
    QCOMPARE(q->path(2), QDir::toNativeSeparators("/m/c.mp4"));
    QCOMPARE(q->status(0), QString());
}

void TestMainWindow::queueFromDrop()
{
    auto w = makeWindow();
    w->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/m/one.mkv"), QUrl::fromLocalFile("/m/notes.txt"),
                  QUrl::fromLocalFile("/m/folder")});
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    QVERIFY(enter.isAccepted());
    QApplication::sendEvent(w.get(), &drop);
    QCOMPARE(w->queue()->rowCount(), 3);
    QCOMPARE(w->queue()->path(0), QDir::toNativeSeparators("/m/one.mkv"));
    QCOMPARE(w->queue()->path(2), QDir::toNativeSeparators("/m/folder"));
}

void TestMainWindow::forwardedFilesQueuedDuringBatch()
{
    qputenv("KSG_FAKE_SCRIPT", "out  10%\\n\nhang");
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QVERIFY(w->runner()->isRunning());
    w->queueForwarded({"/m/x.mp4", "/m/y z.mp4"});
    QCOMPARE(w->queue()->rowCount(), 3);
    QCOMPARE(w->queue()->path(2), QDir::toNativeSeparators("/m/y z.mp4"));
    w->runner()->stop();
}

void TestMainWindow::firstArgumentOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("queued");
    QTest::addRow("none") << QStringList{} << QStringList{};
    QTest::addRow("one with blanks")
        << QStringList{"/m/my talk.mp4"} << QStringList{"/m/my talk.mp4"};
    QTest::addRow("every file, in order") << QStringList{"/m/b.mp4", "/m/a.mp4", "/m/b.mp4"}
                                          << QStringList{"/m/b.mp4", "/m/a.mp4", "/m/b.mp4"};
}

void TestMainWindow::firstArgumentOnce()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, queued);
    auto w = makeWindow(args);
    QCOMPARE(w->queue()->rowCount(), 0);
    w->show();
    w->hide();
    w->show();
    QStringList paths;
    for (int i = 0; i < w->queue()->rowCount(); ++i)
        paths << w->queue()->path(i);
    QCOMPARE(paths, queued);
}

void TestMainWindow::columnWidths_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addRow("design size") << 797;
    QTest::addRow("wider") << 1200;
    QTest::addRow("narrow grid") << 260;
}

void TestMainWindow::columnWidths()
{
    QFETCH(int, windowWidth);
    auto w = makeWindow();
    w->show();
    w->resize(windowWidth, 490);
    auto* grid = child<QTableView>(w.get(), "SG");
    QTRY_COMPARE(grid->width(), w->width() - 170);
    QCOMPARE(grid->columnWidth(1), 100);
    QCOMPARE(grid->columnWidth(0), grid->width() > 120 ? grid->width() - 120 : 200);
    if (windowWidth == 797)
        QCOMPARE(grid->columnWidth(0), 507);
}

void TestMainWindow::settingsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("lang");
    QTest::addRow("no file") << QByteArray() << "*original*"
                             << "SRT - SubRip"
                             << "en";
    QTest::addRow("wrong case") << QByteArray("/o\r\ngERMAN\r\nsrt - subrip\r\nPL\r\n") << "German"
                                << "SRT - SubRip"
                                << "PL";
    QTest::addRow("unknown items keep the first")
        << QByteArray("/o\nKlingon\nXYZ - Nothing\nDE\n") << "*original*"
        << "SRT - SubRip"
        << "DE";
    QTest::addRow("LF, byte-order mark, six lines")
        << QByteArray("\xEF\xBB\xBF/o\nDutch\nTXT - TMPlayer\nNO\nx\ny\n") << "Dutch"
        << "TXT - TMPlayer"
        << "NO";
}

void TestMainWindow::settingsRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, language);
    QFETCH(QString, format);
    QFETCH(QString, lang);
    if (!file.isEmpty()) {
        QFile f(m_settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    {
        auto w = makeWindow();
        QCOMPARE(child<QComboBox>(w.get(), "ComboBox1")->currentData().toString(), language);
        QCOMPARE(child<QComboBox>(w.get(), "ComboBox2")->currentText(), format);
        QCOMPARE(w->Lang, lang);
        child<QLineEdit>(w.get(), "Edit1")->setText("/new/out");
    }
    QFile f(m_settings);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             ("/new/out\r\n" + language + "\r\n" + format + "\r\n" + lang + "\r\n").toUtf8());
}

void TestMainWindow::commandLineChoicesWinOverSettings()
{
    QFile f(m_settings);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("/saved\nGerman\nSRT - SubRip\nDE\n");
    f.close();
    TForm1::Options options{KSG_FAKE_ENGINE, m_settings, {}};
    options.formatCode = "VTT";
    options.languageLabel = "*original*";
    options.outputDir = m_dir->filePath("out");
    {
        TForm1 w(options);
        QCOMPARE(child<QComboBox>(&w, "ComboBox2")->currentText(), "VTT - Web Video Text");
        QCOMPARE(child<QComboBox>(&w, "ComboBox1")->currentData().toString(), "*original*");
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), m_dir->filePath("out"));
    }
    // Chosen on the command line, kept as the window's choices.
    QCOMPARE(
        readFile(m_settings),
        (m_dir->filePath("out") + "\r\n*original*\r\nVTT - Web Video Text\r\nDE\r\n").toUtf8());
}

void TestMainWindow::batchOfThree()
{
    auto w = makeWindow();
    w->show();
    for (const char* name : {"a.mp4", "b.mp3", "c.wav"})
        w->AddFile(media(name));
    auto* bar2 = child<RingProgress>(w.get(), "Bar2");
    QSignalSpy overall(bar2, &RingProgress::valueChanged);
    QSignalSpy done(w->runner(), &BatchRunner::finished);
    bar2->setValue(55);
    overall.clear();
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QVERIFY(!child<QToolButton>(w.get(), "SpeedButton7")->isEnabled());
    QVERIFY(child<QToolButton>(w.get(), "SpeedButton8")->isVisible());
    QVERIFY(done.wait(10000));
    QList<int> values;
    for (const auto& args : overall)
        values << args.at(0).toInt();
    QCOMPARE(values, (QList<int>{0, 33, 67, 100}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(w->queue()->status(row), "completed");
    QVERIFY(QFileInfo::exists(m_dir->filePath("b.SRT")));
    QCOMPARE(child<RingProgress>(w.get(), "Bar1")->value(), 100);
    QVERIFY(child<QToolButton>(w.get(), "SpeedButton7")->isEnabled());
    QVERIFY(!child<QToolButton>(w.get(), "SpeedButton8")->isVisible());
}

void TestMainWindow::failureAtSecondRow()
{
    qputenv("KSG_FAKE_SCRIPT", "ifmedia bad err no audio stream\\n\nifmedia bad exit 1\n"
                               "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    w->AddFile(media("bad.mp4"));
    w->AddFile(media("c.mp4"));
    QSignalSpy errors(w.get(), &TForm1::errorShown);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QVERIFY(errors.wait(10000));
    QVERIFY2(errors.first().first().toString().contains("no audio stream"),
             qPrintable(errors.first().first().toString()));
    QCOMPARE(child<RingProgress>(w.get(), "Bar2")->value(), 33);
    QCOMPARE(w->queue()->status(0), "completed");
    QCOMPARE(w->queue()->status(1), QString());
    QCOMPARE(w->queue()->status(2), QString());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("c.SRT")));
    auto* box = w->findChild<QMessageBox*>("errorBox");
    QVERIFY(box && box->isVisible());
    QVERIFY(box->button(QMessageBox::Ok) && box->button(QMessageBox::Abort));
    box->button(QMessageBox::Ok)->click();
    QVERIFY(w->isVisible());
}

void TestMainWindow::stopInTheMiddle()
{
    qputenv("KSG_FAKE_SCRIPT", "out  10%\\n\nhang");
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    w->AddFile(media("b.mp4"));
    QSignalSpy stopped(w->runner(), &BatchRunner::stopped);
    QSignalSpy errors(w.get(), &TForm1::errorShown);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QTRY_COMPARE(child<RingProgress>(w.get(), "Bar1")->value(), 10);
    child<QToolButton>(w.get(), "SpeedButton8")->click();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(w->Stop);
    QVERIFY(!w->runner()->isRunning());
    QCOMPARE(w->queue()->status(0), QString());
    QCOMPARE(w->queue()->status(1), QString());
    QCOMPARE(errors.count(), 0);
    QVERIFY(child<QToolButton>(w.get(), "SpeedButton7")->isEnabled());
}

void TestMainWindow::emptyQueueStartsNothing()
{
    auto w = makeWindow();
    w->show();
    QSignalSpy running(w->runner(), &BatchRunner::runningChanged);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QCOMPARE(running.count(), 0);
}

void TestMainWindow::closingDuringBatchEndsEngine()
{
    const QString pidFile = m_dir->filePath("pid");
    const QString argsFile = m_dir->filePath("args");
    qputenv("KSG_FAKE_SCRIPT",
            ("pid " + pidFile + "\nargs " + argsFile + "\nout  10%\\n\nhang").toUtf8());
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QTRY_COMPARE(child<RingProgress>(w.get(), "Bar1")->value(), 10);
    QVERIFY(processAlive(pidFile));
    const QList<QByteArray> args = readFile(argsFile).split('\n');
    const QString workDir = QString::fromUtf8(args.at(args.indexOf("--output_dir") + 1));
    QVERIFY(QFileInfo::exists(workDir));

    QVERIFY(w->close());
    QVERIFY(!w->runner()->isRunning());
    QTRY_VERIFY(!processAlive(pidFile));
    QTRY_VERIFY(!QFileInfo::exists(workDir));
    w.reset();
    QVERIFY(QFileInfo::exists(m_settings));
}

void TestMainWindow::windowAnswersWhileEngineIsSilent()
{
    qputenv("KSG_FAKE_SCRIPT", "sleep 1500\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    QSignalSpy done(w->runner(), &BatchRunner::finished);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    // A 10 ms timer keeps firing on time while the engine says nothing.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.elapsed() - last);
        last = clock.elapsed();
    });
    timer.start(10);
    QVERIFY(done.wait(10000));
    QVERIFY2(worst < 200, qPrintable(QString::number(worst)));
    QVERIFY(last > 1000);
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
