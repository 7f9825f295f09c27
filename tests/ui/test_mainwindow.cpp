/*
 * Drives the main window end to end against a fake speech engine, whose behaviour each test sets
 * through the KSG_FAKE_SCRIPT, KSG_FAKE_LANGUAGES and KSG_FAKE_PROBE environment variables. Each
 * test gets a fresh temporary folder holding the settings file and the empty media files made by
 * media(), and builds its own window with makeWindow. It queues files through the dialog, drops,
 * arguments or AddFile. It then checks the queue model, the batch runner's signals and state,
 * widgets found by object name, and the settings file written when the window is destroyed. init
 * resets translations and a default script, and cleanup clears the variables so one test's engine
 * behaviour does not reach the next.
 */
#include "batchrunner.h"
#include "mainwindow.h"
#include "pathdelegate.h"
#include "queuemodel.h"
#include "reviewdocument.h"
#include "reviewwindow.h"
#include "ringprogress.h"
#include "settings.h"
#include "translator.h"

#include "support/enginechoice.h"
#include "support/files.h"
#include "testpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Takes the place of the desktop's default programs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL the desktop was asked to open, in order.
    QList<QUrl> urls;

public slots:
    // The slot named open, which QDesktopServices::setUrlHandler calls with each URL instead of
    // launching a program.
    void open(const QUrl& url) { urls << url; }
};

// Each slot makes its own window, so no window outlives a test; init renews the temporary folder
// and the settings path.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void engineTest();
    void engineChosenInOptions();
    void queueFromDialog();
    void queueFromDrop();
    void forwardedFilesQueuedDuringBatch();
    void firstArgumentOnce_data();
    void firstArgumentOnce();
    void columnWidths_data();
    void columnWidths();
    void fitsTheScreen();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void commandLineChoicesWinOverSettings();
    void batchOfThree();
    void failureAtSecondRow_data();
    void failureAtSecondRow();
    void stopInTheMiddle();
    void findingTheOutput();
    void removingRows();
    void keysOfHabit();
    void emptyQueueStartsNothing();
    void closingDuringBatchEndsEngine();
    void windowAnswersWhileEngineIsSilent();
    void languagesTheEngineKnows();
    void firstStartSpeaksTheDesktopLanguage_data();
    void firstStartSpeaksTheDesktopLanguage();
    void filesWithoutSoundAreLeftOut();
    void missingOutputFolderIsMadeOnRequest();
    void whatTheDesktopCannotOpen();
    void pathsKeepTheirNames_data();
    void pathsKeepTheirNames();
    void pathCellOnOneLine();
    void runningRowInSight();
    void scriptsOfRows();

private:
    std::unique_ptr<TForm1> makeWindow(const QStringList& args = {},
                                       const QString& engine = KSG_FAKE_ENGINE);
    QString media(const QString& name);
    // Finds a descendant of w by object name and stops the whole run with qFatal when it is
    // absent, so callers may use the result at once.
    template <typename T> T* child(TForm1* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }

    // Replaced in init, which deletes the previous test's folder with every file it held.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of config.txt inside m_dir; every window in a test reads and writes this file.
    QString m_settings;
};

void TestMainWindow::init()
{
    // Review windows keep recovery files and waveforms in the test folders, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = m_dir->filePath("config.txt");
    // A window made for a saved language leaves its dictionary loaded; start from English.
    resetTranslations();
    // The default engine script for every test: report 50% once, then answer with one cue from 0
    // to 1000 reading Hi. Tests that need other behaviour set their own script.
    qputenv("KSG_FAKE_SCRIPT", "out  50%\\n\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
}

void TestMainWindow::cleanup()
{
    // Clears every variable a test may set, since the next window's engine reads them from the
    // environment.
    qunsetenv("KSG_FAKE_SCRIPT");
    qunsetenv("KSG_FAKE_LANGUAGES");
    qunsetenv("KSG_FAKE_PROBE");
}

std::unique_ptr<TForm1> TestMainWindow::makeWindow(const QStringList& args, const QString& engine)
{
    // The engine defaults to the fake one; tests pass another path to check a missing or different
    // engine.
    TForm1::Options options{m_settings, args, engineChoice(engine)};
    // Whatever the machine's language, a first start here is in English.
    options.locale = QLocale(QLocale::English);
    return std::make_unique<TForm1>(options);
}

QString TestMainWindow::media(const QString& name)
{
    // Creates an empty file of that name in the test folder and returns its path. The file must
    // exist for the window to treat the path as present rather than missing.
    const QString path = m_dir->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

void TestMainWindow::engineTest()
{
    {
        // A path inside the test folder that was never created, so the engine counts as missing.
        auto w = makeWindow({}, m_dir->filePath("bin/whisper-faster"));
        QVERIFY(w->engineMissing());
    }
    // The settings are written all the same as the window goes.
    QVERIFY(QFileInfo::exists(m_settings));
    // With the fake engine, the window finds the engine and keeps its path in WhisperPath.
    auto w = makeWindow();
    QVERIFY(!w->engineMissing());
    QCOMPARE(w->WhisperPath, KSG_FAKE_ENGINE);
}

void TestMainWindow::engineChosenInOptions()
{
    // The engine chosen in Options is remembered; when it is gone the window still opens,
    // and Start says so instead of running a batch that fails file by file.
    QFile f(m_settings);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Settings with an empty output folder, English, SRT and interface en, plus a fifth line
    // naming an engine that does not exist.
    f.write("\nEnglish\nSRT - SubRip\nen\nengine=" + m_dir->filePath("gone/engine").toUtf8() +
            "\n");
    f.close();
    // These options carry no engine choice, so the engine named in the saved settings is the one
    // used.
    TForm1::Options options{m_settings, {media("a.mp4")}};
    options.locale = QLocale(QLocale::English);
    {
        TForm1 w(options);
        QVERIFY(!w.engineMissing());
        QCOMPARE(w.enginePath(), m_dir->filePath("gone/engine"));
        w.show();
        QTRY_COMPARE(w.queue()->rowCount(), 1);
        QSignalSpy errors(&w, &TForm1::errorShown);
        // Start with a missing engine shows exactly one error, which names the path, and leaves
        // the row untouched.
        child<QToolButton>(&w, "SpeedButton7")->click();
        QCOMPARE(errors.count(), 1);
        QVERIFY2(errors.first().first().toString().contains("gone"),
                 qPrintable(errors.first().first().toString()));
        QCOMPARE(w.queue()->state(0), QueueModel::State::None);
        // Choosing another engine in Options takes effect and is kept.
        w.setEnginePath(KSG_FAKE_ENGINE);
        QCOMPARE(w.WhisperPath, KSG_FAKE_ENGINE);
    }
    // Destroying the window saved the engine chosen with setEnginePath.
    QCOMPARE(loadSettings(m_settings).enginePath, KSG_FAKE_ENGINE);
    // An engine given on the command line is used for that start, not remembered.
    options.choices.enginePath = m_dir->filePath("other-engine");
    {
        TForm1 w(options);
        QCOMPARE(w.WhisperPath, m_dir->filePath("other-engine"));
        QVERIFY(w.engineMissing());
    }
    // The command-line engine was not saved: the file still names the fake engine.
    QCOMPARE(loadSettings(m_settings).enginePath, KSG_FAKE_ENGINE);
}

void TestMainWindow::queueFromDialog()
{
    auto w = makeWindow();
    w->show();
    child<QToolButton>(w.get(), "SpeedButton2")->click();
    auto* dialog = child<QFileDialog>(w.get(), "OpenDialog1");
    QTRY_VERIFY(dialog->isVisible());
    // The dialog allows choosing several existing files at once.
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    // The types FFmpeg reads that carry sound, the seven of old first; then every file.
    const QStringList filters = dialog->nameFilters();
    // There are four filters: all supported types, video, audio and every file, with the first one
    // selected.
    QCOMPARE(filters.size(), 4);
    // The supported list starts with the older types in a fixed order. The loop then checks that
    // each added type appears, with a leading space.
    QVERIFY2(filters.at(0).startsWith("All supported (*.mp4 *.avi *.webm *.mkv *.mp3 *.wav *.m4a "),
             qPrintable(filters.at(0)));
    for (const char* type :
         {"mov", "flac", "ogg", "opus", "wma", "aac", "m4v", "mpg", "ts", "3gp", "mka", "aiff"})
        QVERIFY2(filters.at(0).contains(QStringLiteral(" *.%1").arg(type)), type);
    // The video filter holds video types but no audio ones, and the audio filter holds the
    // reverse.
    QVERIFY(filters.at(1).startsWith("Video files (*.mp4 "));
    QVERIFY(filters.at(1).contains(" *.mov") && !filters.at(1).contains(" *.mp3"));
    QVERIFY(filters.at(2).startsWith("Audio files (*.mp3 "));
    QVERIFY(filters.at(2).contains(" *.flac") && !filters.at(2).contains(" *.mp4"));
    QCOMPARE(filters.at(3), "All files (*)");
    QCOMPARE(dialog->selectedNameFilter(), dialog->nameFilters().first());
    // The same file once; a file that is not there says so at once.
    emit dialog->filesSelected({media("c.mp4"), "/m/a.wav", media("c.mp4")});
    // The selection is delivered through the signal; rejecting the dialog only closes it.
    dialog->reject();
    QueueModel* q = w->queue();
    QCOMPARE(q->rowCount(), 2);
    // Paths are shown with the platform's separators.
    QCOMPARE(q->path(0), QDir::toNativeSeparators(m_dir->filePath("c.mp4")));
    QCOMPARE(q->path(1), QDir::toNativeSeparators("/m/a.wav"));
    // The existing file gets an empty status; the missing one gets the Missing state and a status
    // text.
    QCOMPARE(q->status(0), QString());
    QCOMPARE(q->state(1), QueueModel::State::Missing);
    QVERIFY(!q->status(1).isEmpty());
}

void TestMainWindow::queueFromDrop()
{
    auto w = makeWindow();
    w->show();
    // None of these three paths exists, and all three are queued as given, the text file included.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/m/one.mkv"), QUrl::fromLocalFile("/m/notes.txt"),
                  QUrl::fromLocalFile("/m/folder")});
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The window accepts the drag when it enters.
    QApplication::sendEvent(w.get(), &enter);
    QVERIFY(enter.isAccepted());
    QApplication::sendEvent(w.get(), &drop);
    QCOMPARE(w->queue()->rowCount(), 3);
    QCOMPARE(w->queue()->path(0), QDir::toNativeSeparators("/m/one.mkv"));
    QCOMPARE(w->queue()->path(2), QDir::toNativeSeparators("/m/folder"));

    // A real folder brings the media files below it, in order; other files stay out.
    for (const char* name : {"talks/day 2/10.mp3", "talks/day 2/9.mp3", "talks/intro.mkv",
                             "talks/cover.jpg", "talks/x/clip.MOV", "talks/x/song.flac"}) {
        QDir().mkpath(QFileInfo(m_dir->filePath(name)).absolutePath());
        media(name);
    }
    // The same data object is reused, now holding only the folder.
    data.setUrls({QUrl::fromLocalFile(m_dir->filePath("talks"))});
    QDropEvent folderDrop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent folderEnter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
    QApplication::sendEvent(w.get(), &folderEnter);
    QApplication::sendEvent(w.get(), &folderDrop);
    QStringList paths;
    // Rows from 3 on are the ones the folder brought.
    for (int row = 3; row < w->queue()->rowCount(); ++row)
        paths << QDir::fromNativeSeparators(w->queue()->path(row));
    // In the expected order, 9.mp3 comes before 10.mp3, so numbers compare by value. The day 2
    // files come before intro.mkv, which comes before the x folder; cover.jpg is left out, and
    // clip.MOV is kept despite its upper-case extension.
    QCOMPARE(paths, (QStringList{
                        m_dir->filePath("talks/day 2/9.mp3"), m_dir->filePath("talks/day 2/10.mp3"),
                        m_dir->filePath("talks/intro.mkv"), m_dir->filePath("talks/x/clip.MOV"),
                        m_dir->filePath("talks/x/song.flac")}));
}

void TestMainWindow::forwardedFilesQueuedDuringBatch()
{
    // hang keeps the fake engine running after it prints 10%, so the batch is still going when the
    // files arrive.
    qputenv("KSG_FAKE_SCRIPT", "out  10%\\n\nhang");
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QVERIFY(w->runner()->isRunning());
    // Files passed on from another start of the program are queued even during a batch.
    w->queueForwarded({"/m/x.mp4", "/m/y z.mp4"});
    QCOMPARE(w->queue()->rowCount(), 3);
    QCOMPARE(w->queue()->path(2), QDir::toNativeSeparators("/m/y z.mp4"));
    // Stopping ends the hanging engine before the window is destroyed.
    w->runner()->stop();
}

void TestMainWindow::firstArgumentOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("queued");
    QTest::addRow("none") << QStringList{} << QStringList{};
    QTest::addRow("one with blanks")
        << QStringList{"/m/my talk.mp4"} << QStringList{"/m/my talk.mp4"};
    // A repeated argument is queued once, at its first position.
    QTest::addRow("every file once, in order")
        << QStringList{"/m/b.mp4", "/m/a.mp4", "/m/b.mp4"} << QStringList{"/m/b.mp4", "/m/a.mp4"};
}

void TestMainWindow::firstArgumentOnce()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, queued);
    auto w = makeWindow(args);
    // Arguments are not queued when the window is built, only once it is shown.
    QCOMPARE(w->queue()->rowCount(), 0);
    w->show();
    w->hide();
    // Showing the window a second time does not queue the arguments again.
    w->show();
    QStringList paths;
    for (int i = 0; i < w->queue()->rowCount(); ++i)
        paths << w->queue()->path(i);
    QCOMPARE(paths, queued);
}

void TestMainWindow::columnWidths_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("windowHeight");
    // The rows size the window at its design size, wider, too narrow for the grid, and shorter
    // than 500, where the settings panel needs a scroll bar.
    QTest::addRow("design size") << 797 << 560;
    QTest::addRow("wider") << 1200 << 560;
    QTest::addRow("narrow grid") << 260 << 560;
    QTest::addRow("short: the settings scroll") << 797 << 300;
}

void TestMainWindow::columnWidths()
{
    QFETCH(int, windowWidth);
    QFETCH(int, windowHeight);
    auto w = makeWindow();
    w->show();
    // Once it has fitted itself to the screen, the window takes any size.
    QTest::qWait(10);
    w->resize(windowWidth, windowHeight);
    auto* grid = child<QTableView>(w.get(), "SG");
    auto* settings = child<QScrollArea>(w.get(), "settingsScroll");
    // The same height limit below which the panel is expected to scroll.
    const bool scrolls = windowHeight < 500;
    // The panel has its design width, or more where the fonts make a caption wider; no
    // caption is cut off.
    const int panel = child<QWidget>(w.get(), "Panel2")->width();
    // 170 is the panel's design width.
    QVERIFY(panel >= 170);
    for (auto* box : {child<QCheckBox>(w.get(), "skipExistingBox"),
                      child<QCheckBox>(w.get(), "keepGoingBox")}) {
        QVERIFY(box->width() >= box->sizeHint().width());
        QVERIFY(box->geometry().right() < panel);
    }
    // A scrolling panel is wider by the width of its scroll bar, and the grid gets what the panel
    // leaves. For example, at 797 wide with a 170-pixel panel and no scroll bar, the grid is 627
    // wide.
    const int panelWidth =
        scrolls ? panel + settings->verticalScrollBar()->sizeHint().width() : panel;
    QTRY_COMPARE(settings->width(), panelWidth);
    QTRY_COMPARE(grid->width(), w->width() - panelWidth);
    // The file column takes the room the status leaves, down to a readable width.
    const int room = grid->viewport()->width();
    QTRY_COMPARE(grid->columnWidth(1), 100);
    // With a status column of 100, the file column takes the rest but never less than 160. A
    // viewport of 520 gives it 420, and the narrow window's viewport of under 90 still gives it
    // 160.
    QCOMPARE(grid->columnWidth(0), std::max(room - 100, 160));
    // A long reason widens the status column, and the file column gives way.
    w->AddFile(media("a.mp4"));
    w->queue()->setState(0, QueueModel::State::Failed,
                         "The speech engine could not transcribe this file.\nwhy");
    // The width the status column would need for the long reason.
    const int wanted = static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(1);
    QVERIFY(wanted > 200);
    // The row numbers now take their share of the room, once the view has laid them out.
    const auto left = [grid] { return grid->viewport()->width(); };
    // The status column gets what the reason needs, capped so the file column keeps 160, and never
    // less than 100. With a need of 300 and a viewport of 400, it gets 240 and the file column
    // 160.
    QTRY_COMPARE(grid->columnWidth(1), std::max(100, std::min(wanted, left() - 160)));
    QCOMPARE(grid->columnWidth(0), std::max(left() - grid->columnWidth(1), 160));
    // Only when the room is at least the need plus 160 does the status column get all it asks for.
    if (left() >= wanted + 160)
        QCOMPARE(grid->columnWidth(1), wanted);
    // Every setting can be reached: the last control scrolls into view.
    auto* ring = child<RingProgress>(w.get(), "Bar2");
    // The panel is seen at its full width, its scroll bar beside it, not over it.
    QTRY_COMPARE(settings->viewport()->width(), panel);
    QCOMPARE(settings->verticalScrollBar()->isVisible(), scrolls);
    // Scrolling with no margins must bring the whole ring inside the viewport.
    settings->ensureWidgetVisible(ring, 0, 0);
    const QRect shown(ring->mapTo(settings->viewport(), QPoint()), ring->size());
    QVERIFY2(settings->viewport()->rect().contains(shown), qPrintable(QString::number(shown.y())));
}

void TestMainWindow::fitsTheScreen()
{
    // Larger than the screen, as the design size is at a large scale on a small screen: the
    // window shrinks onto the screen, Start included.
    auto w = makeWindow();
    // The screen's available area, which the window frame must fit in.
    const QRect screen = w->screen()->availableGeometry();
    // Twice the screen's size in each direction.
    w->resize(screen.size() * 2);
    w->show();
    QTRY_VERIFY2(screen.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2")
                                .arg(w->frameGeometry().width())
                                .arg(w->frameGeometry().height())));
    auto* start = child<QToolButton>(w.get(), "SpeedButton7");
    // Start must be on the screen too, not only the frame.
    QVERIFY(screen.contains(QRect(start->mapToGlobal(QPoint()), start->size())));
}

void TestMainWindow::settingsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("lang");
    // Without a file, the defaults are the original language, SRT and interface en.
    QTest::addRow("no file") << QByteArray() << "*original*"
                             << "SRT - SubRip"
                             << "en";
    // Items match regardless of case and are written back in the list's own case; lines ending in
    // CRLF are read.
    QTest::addRow("wrong case") << QByteArray("/o\r\ngERMAN\r\nsrt - subrip\r\nPL\r\n") << "German"
                                << "SRT - SubRip"
                                << "PL";
    // An unknown language and format fall back to the first entries, while the interface code DE
    // is kept.
    QTest::addRow("unknown items keep the first")
        << QByteArray("/o\nKlingon\nXYZ - Nothing\nDE\n") << "*original*"
        << "SRT - SubRip"
        << "DE";
    // A UTF-8 byte-order mark and LF line endings are accepted, and lines beyond the fourth do not
    // disturb the first four.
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
    // An empty file column means that no settings file exists at all.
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
        // Changing the output folder shows that the first line is written from the window, not
        // copied from the old file.
        child<QLineEdit>(w.get(), "Edit1")->setText("/new/out");
    }
    // The four lines stay as they were; later settings follow them.
    const QByteArray saved = readFile(m_settings);
    // The expected start of the file: output folder, language, format and interface code, each
    // ended by CRLF.
    const QByteArray four =
        ("/new/out\r\n" + language + "\r\n" + format + "\r\n" + lang + "\r\n").toUtf8();
    QVERIFY2(saved.startsWith(four), saved.constData());
}

void TestMainWindow::commandLineChoicesWinOverSettings()
{
    QFile f(m_settings);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Saved choices that the command line then overrides, except the interface code DE, which no
    // option replaces.
    f.write("/saved\nGerman\nSRT - SubRip\nDE\n");
    f.close();
    TForm1::Options options{m_settings, {}, engineChoice(KSG_FAKE_ENGINE)};
    // Two format codes: the box shows the first, and the window keeps both.
    options.choices.formatCodes = QStringList{"VTT", "LRC"};
    options.choices.languageLabel = "*original*";
    options.choices.outputDir = m_dir->filePath("out");
    options.choices.keepGoing = false;
    options.choices.skipExisting = true;
    options.choices.lineLength = 500; // held to the range
    options.choices.shaping = false;
    {
        TForm1 w(options);
        QCOMPARE(child<QComboBox>(&w, "ComboBox2")->currentText(), "VTT - Web Video Text");
        QCOMPARE(w.chosenFormats(), (QStringList{"VTT", "LRC"}));
        QVERIFY(!child<QCheckBox>(&w, "keepGoingBox")->isChecked());
        QVERIFY(child<QCheckBox>(&w, "skipExistingBox")->isChecked());
        // The requested 500 is held to ShapingRules::MaxLineLength.
        QCOMPARE(w.subtitleLayout().lineLength, ShapingRules::MaxLineLength);
        QVERIFY(!w.subtitleLayout().enabled);
        QCOMPARE(child<QComboBox>(&w, "ComboBox1")->currentData().toString(), "*original*");
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), m_dir->filePath("out"));
    }
    // Chosen on the command line, kept as the window's choices.
    QVERIFY(readFile(m_settings)
                .startsWith(
                    (m_dir->filePath("out") + "\r\n*original*\r\nVTT - Web Video Text\r\nDE\r\n")
                        .toUtf8()));
    const Settings saved = loadSettings(m_settings);
    // Shaping is saved as off and the line length as 100.
    QCOMPARE((QList<int>{saved.shaping, saved.lineLength}), (QList<int>{0, 100}));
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
    // Setting 55 and then clearing the spy makes the first recorded value the batch's own reset of
    // the ring to 0.
    bar2->setValue(55);
    overall.clear();
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    // While the batch runs, Start is disabled and SpeedButton8, the stop button, is shown.
    QVERIFY(!child<QToolButton>(w.get(), "SpeedButton7")->isEnabled());
    QVERIFY(child<QToolButton>(w.get(), "SpeedButton8")->isVisible());
    QVERIFY(done.wait(10000));
    QList<int> values;
    for (const auto& args : overall)
        values << args.at(0).toInt();
    // Each of the three files reports 50% once and then finishes, giving six steps of 100/6. That
    // is 16.7 rounded to 17, 33.3 to 33, then 50, 66.7 to 67, 83.3 to 83 and 100.
    QCOMPARE(values, (QList<int>{0, 17, 33, 50, 67, 83, 100}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(w->queue()->status(row), "completed");
    // The subtitle is written beside its media file and named with the format's code, so b.mp3
    // gives b.SRT.
    QVERIFY(QFileInfo::exists(m_dir->filePath("b.SRT")));
    // Bar1, the ring for the current file, ends at 100.
    QCOMPARE(child<RingProgress>(w.get(), "Bar1")->value(), 100);
    QVERIFY(child<QToolButton>(w.get(), "SpeedButton7")->isEnabled());
    QVERIFY(!child<QToolButton>(w.get(), "SpeedButton8")->isVisible());
}

void TestMainWindow::failureAtSecondRow_data()
{
    QTest::addColumn<bool>("keepGoing");
    QTest::addRow("marked, and the batch goes on") << true;
    QTest::addRow("the batch ends there, as of old") << false;
}

void TestMainWindow::failureAtSecondRow()
{
    QFETCH(bool, keepGoing);
    // The script makes the engine fail for bad.mp4 with the message no audio stream and exit code
    // 1, and answer every other file with one cue.
    qputenv("KSG_FAKE_SCRIPT", "ifmedia bad err no audio stream\\n\nifmedia bad exit 1\n"
                               "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    auto w = makeWindow();
    w->show();
    // The keep-going box decides whether a failure ends the batch.
    child<QCheckBox>(w.get(), "keepGoingBox")->setChecked(keepGoing);
    w->AddFile(media("a.mp4"));
    w->AddFile(media("bad.mp4"));
    w->AddFile(media("c.mp4"));
    QSignalSpy errors(w.get(), &TForm1::errorShown);
    QSignalSpy summaries(w.get(), &TForm1::summaryShown);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    // A long timeout, because three engine runs must finish.
    QTRY_VERIFY_WITH_TIMEOUT(!w->runner()->isRunning(), 10000);
    QCOMPARE(w->queue()->status(0), "completed");
    // The status says it in the user's words; the tooltip adds the engine's.
    QCOMPARE(w->queue()->status(1), "failed: The speech engine could not transcribe this file.");
    // The engine's own message appears only in the row's tooltip.
    QVERIFY(w->queue()
                ->data(w->queue()->index(1, QueueModel::StatusColumn), Qt::ToolTipRole)
                .toString()
                .contains("no audio stream"));
    if (keepGoing) {
        // One summary at the end, no box for each file.
        QCOMPARE(errors.count(), 0);
        QCOMPARE(summaries.count(), 1);
        // The summary counts 2 of 3 done and names the failed file.
        QVERIFY2(
            summaries.first().first().toString().startsWith("2 of 3 done · 1 failed (bad.mp4) · "),
            qPrintable(summaries.first().first().toString()));
        QCOMPARE(w->queue()->status(2), "completed");
        QCOMPARE(child<RingProgress>(w.get(), "Bar2")->value(), 100);
        // The failures are a link in the status bar, which selects the failed rows.
        auto* status = child<QLabel>(w.get(), "statusPanel");
        QVERIFY2(status->text().contains("<a href=\"failed\">1 failed (bad.mp4)</a>"),
                 qPrintable(status->text()));
        // The last file written is c.SRT, which comes after the failure.
        QCOMPARE(child<QLabel>(w.get(), "lastFilePanel")->toolTip(),
                 QDir::toNativeSeparators(m_dir->filePath("c.SRT")));
        auto* box = w->findChild<QMessageBox*>("summaryBox");
        QVERIFY(box && box->isVisible());
        // The summary box lists each failed path with the reason shown to the user.
        QCOMPARE(box->informativeText(), QDir::toNativeSeparators(m_dir->filePath("bad.mp4")) +
                                             ": The speech engine could not transcribe this file.");
        box->button(QMessageBox::Ok)->click();
        auto* grid = child<QTableView>(w.get(), "SG");
        // Clearing the selection first shows that the link selects exactly the failed row, row 1.
        grid->clearSelection();
        emit status->linkActivated("failed");
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(grid->selectionModel()->selectedRows().first().row(), 1);
    } else {
        // Without keep going, there is one error box carrying the engine's message and no summary.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(summaries.count(), 0);
        QVERIFY2(errors.first().first().toString().contains("no audio stream"),
                 qPrintable(errors.first().first().toString()));
        // The batch ended after one of three files, so the overall ring stands at 100/3, which is
        // 33. Row 2 never ran, and c.SRT was never written.
        QCOMPARE(child<RingProgress>(w.get(), "Bar2")->value(), 33);
        QCOMPARE(w->queue()->status(2), QString());
        QVERIFY(!QFileInfo::exists(m_dir->filePath("c.SRT")));
        auto* box = w->findChild<QMessageBox*>("errorBox");
        QVERIFY(box && box->isVisible());
        // The error box offers both OK and Abort.
        QVERIFY(box->button(QMessageBox::Ok) && box->button(QMessageBox::Abort));
        box->button(QMessageBox::Ok)->click();
    }
    // Neither outcome closes the window, and the title shows no progress once the batch is over.
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), "Kestrava Subtitles Generator");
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
    // The engine printed 10%, so the batch is in the middle of a file when Stop is pressed.
    QTRY_COMPARE(child<RingProgress>(w.get(), "Bar1")->value(), 10);
    child<QToolButton>(w.get(), "SpeedButton8")->click();
    // The stopped signal has fired and the runner is idle as soon as the click returns.
    QCOMPARE(stopped.count(), 1);
    // The form's Stop flag is set.
    QVERIFY(w->Stop);
    QVERIFY(!w->runner()->isRunning());
    // Only the running row is marked stopped. The waiting row is left untouched, and no error is
    // shown.
    QCOMPARE(w->queue()->status(0), "stopped");
    QCOMPARE(w->queue()->status(1), QString());
    QCOMPARE(errors.count(), 0);
    QVERIFY(child<QToolButton>(w.get(), "SpeedButton7")->isEnabled());
}

void TestMainWindow::findingTheOutput()
{
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    w->AddFile(media("b.mp4"));
    QSignalSpy done(w->runner(), &BatchRunner::finished);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QVERIFY(done.wait(10000));
    // The written subtitle's native path, which the file cell's tooltip shows.
    const QString written = QDir::toNativeSeparators(m_dir->filePath("a.SRT"));
    QueueModel* q = w->queue();
    QCOMPARE(q->data(q->index(0, 0), Qt::ToolTipRole).toString(), written);

    // What the desktop is asked to open.
    UrlCatcher opened;
    // Routes file URLs to the catcher, so nothing is opened on the machine.
    QDesktopServices::setUrlHandler("file", &opened, "open");
    auto* grid = child<QTableView>(w.get(), "SG");
    grid->setFocus();
    grid->setCurrentIndex(q->index(0, 0));
    // Return and a double-click open the rows for review, a window each, once.
    QTest::keyClick(grid, Qt::Key_Return);
    // Row 1 is double-clicked in two different columns, yet it gets only one window.
    emit grid->doubleClicked(q->index(1, 1));
    emit grid->doubleClicked(q->index(1, 0));
    QStringList reviewed;
    // The windows are taken in the order findChildren returns them, which is expected to be row
    // order. Each review's media path is therefore compared with the row at the same position.
    for (auto* review : w->findChildren<ReviewWindow*>()) {
        QVERIFY(review->isVisible());
        QCOMPARE(review->document()->cues().size(), 1);
        reviewed << review->subtitlePaths().first();
        QCOMPARE(review->mediaPath(), q->path(reviewed.size() - 1));
        review->close();
    }
    QCOMPARE(reviewed, (QStringList{m_dir->filePath("a.SRT"), m_dir->filePath("b.SRT")}));
    // Reviewing opens nothing through the desktop.
    QVERIFY(opened.urls.isEmpty());

    // The row's menu offers the review first, opens the file and its folder, and copies the
    // path.
    const auto menuAction = [&](int row, const QString& text) -> QAction* {
        // Menus from earlier requests are deleted first, so findChild returns the one just built.
        for (QMenu* old : w->findChildren<QMenu*>("queueMenu"))
            delete old;
        // The request is made at the centre of the row's first cell, as a right-click there would
        // send it.
        emit grid->customContextMenuRequested(grid->visualRect(q->index(row, 0)).center());
        auto* menu = w->findChild<QMenu*>("queueMenu");
        if (!menu)
            return nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    QVERIFY(menuAction(0, "Review…"));
    QCOMPARE(w->findChild<QMenu*>("queueMenu")->actions().first()->text(), "Review…");
    menuAction(0, "Open subtitle file")->trigger();
    menuAction(0, "Open containing folder")->trigger();
    menuAction(0, "Copy path")->trigger();
    QDesktopServices::unsetUrlHandler("file");
    // Opening the file gives the subtitle's URL, and opening the folder gives the test folder
    // itself; copying sends nothing to the desktop.
    QCOMPARE(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(m_dir->filePath("a.SRT")),
                                       QUrl::fromLocalFile(m_dir->path())}));
    // Copy path puts the native path on the clipboard.
    QCOMPARE(QApplication::clipboard()->text(), written);
    // The status bar says how it went and names the last file written.
    QVERIFY2(child<QLabel>(w.get(), "statusPanel")->text().startsWith("2 of 2 done · 0:0"),
             qPrintable(child<QLabel>(w.get(), "statusPanel")->text()));
    QCOMPARE(child<QLabel>(w.get(), "lastFilePanel")->toolTip(),
             QDir::toNativeSeparators(m_dir->filePath("b.SRT")));

    // A row not done has nothing to open.
    w->AddFile(media("c.mp4"));
    // The new row has no output, so its menu lacks the open entry but still offers Remove.
    QVERIFY(!menuAction(2, "Open subtitle file"));
    QVERIFY(menuAction(2, "Remove"));
}

void TestMainWindow::removingRows()
{
    qputenv("KSG_FAKE_SCRIPT", "out  10%\\n\nhang");
    auto w = makeWindow();
    w->show();
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
        w->AddFile(media(name));
    auto* grid = child<QTableView>(w.get(), "SG");
    QueueModel* q = w->queue();
    // Delete takes the selected rows.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    grid->setFocus();
    // Rows 1 and 3, b and d, are selected as whole rows.
    grid->selectionModel()->select(q->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(q->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(q->rowCount(), 2);
    // a and c remain, with c now at row 1.
    QCOMPARE(q->path(1), m_dir->filePath("c.mp4"));
    // While a batch runs, the running row stays; the one waiting goes and is not done.
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    // The engine hangs, so row 0 stays Running.
    QTRY_COMPARE(q->state(0), QueueModel::State::Running);
    grid->selectAll();
    QTest::keyClick(grid, Qt::Key_Delete);
    // Every row was selected, yet only the running one remains.
    QCOMPARE(q->rowCount(), 1);
    QCOMPARE(q->state(0), QueueModel::State::Running);
    w->runner()->stop();
    // c was removed before its turn came, so no c.SRT was written.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("c.SRT")));
    // Clear finished and Clear all, from the grid's menu.
    w->AddFile(media("e.mp4"));
    // Opens the grid's menu at a point near its top-left corner.
    emit grid->customContextMenuRequested(QPoint(5, 5));
    auto* menu = w->findChild<QMenu*>("queueMenu");
    QVERIFY(menu);
    const auto trigger = [&](const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                action->trigger();
    };
    // Clear finished takes what is written; the stopped row stays, to be run again.
    q->setState(1, QueueModel::State::Completed);
    trigger("Clear finished");
    QCOMPARE(q->rowCount(), 1);
    // The stopped a.mp4 is the only row left.
    QCOMPARE(q->state(0), QueueModel::State::Stopped);
    trigger("Clear all");
    QCOMPARE(q->rowCount(), 0);
}

void TestMainWindow::keysOfHabit()
{
    qputenv("KSG_FAKE_SCRIPT", "out  10%\\n\nhang");
    auto w = makeWindow();
    w->show();
    // Shortcuts act only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Ctrl+O opens the file dialog.
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    auto* dialog = child<QFileDialog>(w.get(), "OpenDialog1");
    QTRY_VERIFY(dialog->isVisible());
    dialog->reject();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->AddFile(media("a.mp4"));
    // Ctrl+Return starts the batch.
    QTest::keyClick(w.get(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(w->runner()->isRunning());
    // The title tells how far the batch has come.
    QTRY_COMPARE(child<RingProgress>(w.get(), "Bar2")->value(), 10);
    // While running, the title is prefixed with the percentage and a middle dot.
    QTRY_COMPARE(w->windowTitle(), "10% · Kestrava Subtitles Generator");
    // Escape stops the batch, and the title goes back to the plain name.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!w->runner()->isRunning());
    QCOMPARE(w->windowTitle(), "Kestrava Subtitles Generator");
    // Ctrl+Q closes the window.
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w->isVisible());
}

void TestMainWindow::emptyQueueStartsNothing()
{
    auto w = makeWindow();
    w->show();
    QSignalSpy running(w->runner(), &BatchRunner::runningChanged);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    // Start with an empty queue never changes the runner's running state.
    QCOMPARE(running.count(), 0);
}

void TestMainWindow::closingDuringBatchEndsEngine()
{
    const QString pidFile = m_dir->filePath("pid");
    const QString argsFile = m_dir->filePath("args");
    // The script makes the engine write its process id and its arguments to files, print 10% and
    // then hang.
    qputenv("KSG_FAKE_SCRIPT",
            ("pid " + pidFile + "\nargs " + argsFile + "\nout  10%\\n\nhang").toUtf8());
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QTRY_COMPARE(child<RingProgress>(w.get(), "Bar1")->value(), 10);
    QVERIFY(processAlive(pidFile));
    const QList<QByteArray> args = readFile(argsFile).split('\n');
    // The folder the engine was given after --output_dir, which must exist while the run goes on.
    const QString workDir = QString::fromUtf8(args.at(args.indexOf("--output_dir") + 1));
    QVERIFY(QFileInfo::exists(workDir));

    // Closing asks first; No keeps the batch going.
    QVERIFY(!w->close());
    auto* ask = w->findChild<QMessageBox*>("closeBox");
    QVERIFY(ask && ask->isVisible());
    ask->button(QMessageBox::No)->click();
    QVERIFY(w->isVisible());
    QVERIFY(w->runner()->isRunning());
    QVERIFY(!w->close());
    // Closing again asks again, with a box that must be visible before Yes is clicked.
    QTRY_VERIFY((ask = w->findChild<QMessageBox*>("closeBox")) && ask->isVisible());
    ask->button(QMessageBox::Yes)->click();
    QVERIFY(!w->isVisible());
    QVERIFY(!w->runner()->isRunning());
    // Yes closes the window, stops the runner, ends the engine process and removes its working
    // folder.
    QTRY_VERIFY(!processAlive(pidFile));
    QTRY_VERIFY(!QFileInfo::exists(workDir));
    w.reset();
    // Destroying the window still writes the settings.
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
    // Starting a process is the system's work and takes a while under Wine; what is measured
    // is the stretch after it, while the engine says nothing: a 10 ms timer keeps firing on
    // time.
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    // The time of the last tick and the longest gap between ticks, both in milliseconds since the
    // clock started.
    qint64 last = 0;
    qint64 worst = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.elapsed() - last);
        last = clock.elapsed();
    });
    timer.start(10);
    QVERIFY(done.wait(10000));
    // No gap between ticks of the 10 ms timer reached 200 ms.
    QVERIFY2(worst < 200, qPrintable(QString::number(worst)));
    // The last tick came more than 900 ms after the clock started, so the timer ran through most
    // of the engine's 1500 ms sleep, not just its beginning.
    QVERIFY2(last > 900, qPrintable(QString::number(last)));
}

void TestMainWindow::languagesTheEngineKnows()
{
    // The list offers what the engine says it knows; the saved German is not among it.
    QFile f(m_settings);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The saved language is German and the interface language is EN.
    f.write("\nGerman\nSRT - SubRip\nEN\n");
    f.close();
    // The fake engine reports that it knows only English.
    qputenv("KSG_FAKE_LANGUAGES", "English\\n");
    {
        auto w = makeWindow();
        auto* box = child<QComboBox>(w.get(), "ComboBox1");
        // Before the engine answers, the box still shows the saved German.
        QCOMPARE(box->currentData().toString(), "German");
        // Once the engine answers, the list holds the original-language item and English, and the
        // choice falls back to the first item.
        QTRY_COMPARE(box->count(), 2);
        QCOMPARE(box->itemData(0).toString(), "*original*");
        QCOMPARE(box->itemData(1).toString(), "English");
        QCOMPARE(box->currentData().toString(), "*original*");
        // A batch asks for what the list shows.
        qputenv("KSG_FAKE_SCRIPT", "args " + m_dir->filePath("args").toUtf8() +
                                       "\nresult start\\tend\\ttext\\n0\\t1000\\tHi\\n");
        box->setCurrentIndex(1);
        w->AddFile(media("a.mp4"));
        QSignalSpy done(w->runner(), &BatchRunner::finished);
        child<QToolButton>(w.get(), "SpeedButton7")->click();
        QVERIFY(done.wait(10000));
        // The engine is asked for the language chosen in the list.
        QVERIFY(readFile(m_dir->filePath("args")).contains("--language=English\n"));
    }
    // An engine that cannot say keeps every language.
    qunsetenv("KSG_FAKE_LANGUAGES");
    // This window reads the settings saved by the first window, with English chosen.
    auto w = makeWindow();
    auto* box = child<QComboBox>(w.get(), "ComboBox1");
    // With nothing to poll for, a fixed 300 ms wait gives the engine time to answer before the
    // list is checked.
    QTest::qWait(300);
    // All eleven items stay, the original-language item among them.
    QCOMPARE(box->count(), 11);
    QCOMPARE(box->currentData().toString(), "English");
}

void TestMainWindow::firstStartSpeaksTheDesktopLanguage_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("lang");
    // A desktop locale in a language the program speaks gives that language's code; one it does
    // not speak gives en.
    QTest::addRow("German desktop") << false << "de_DE"
                                    << "DE";
    QTest::addRow("Dutch desktop") << false << "nl_BE"
                                   << "NO";
    QTest::addRow("a language the program does not speak") << false << "ja_JP"
                                                           << "en";
    // With saved settings present, their PL wins over the German desktop.
    QTest::addRow("settings saved: they decide") << true << "de_DE"
                                                 << "PL";
}

void TestMainWindow::firstStartSpeaksTheDesktopLanguage()
{
    QFETCH(bool, saved);
    QFETCH(QString, locale);
    QFETCH(QString, lang);
    if (saved) {
        QFile f(m_settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\n*original*\nSRT - SubRip\nPL\n");
    }
    TForm1::Options options{m_settings, {}, engineChoice(KSG_FAKE_ENGINE)};
    // Only the locale differs between rows; every other test's first start is made English through
    // makeWindow.
    options.locale = QLocale(locale);
    TForm1 w(options);
    QCOMPARE(w.Lang, lang);
}

void TestMainWindow::filesWithoutSoundAreLeftOut()
{
    // The engine looks into every file queued: one without sound and one it cannot read are
    // left out, with one box that names both; the others keep their length.
    qputenv("KSG_FAKE_PROBE", "1");
    qputenv("KSG_FAKE_LANGUAGES", "English\\n");
    // Writes a file whose only line tells the fake probe what to report for it, and returns the
    // file's path.
    const auto file = [this](const QString& name, const QByteArray& probe) {
        QFile f(m_dir->filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("probe " + probe + "\n");
        return f.fileName();
    };
    auto w = makeWindow();
    w->show();
    QSignalSpy refused(w.get(), &TForm1::filesRefused);
    // From these probe lines, the test expects talk.mp4 kept with 90500 ms and song.flac kept with
    // an unknown length of -1. It expects slides.mp4 refused as having no sound and notes.mp3
    // refused as unreadable.
    w->addPaths({file("talk.mp4", "90500\\t1"), file("slides.mp4", "60000\\t0"),
                 file("notes.mp3", "-1\\t-1"), file("song.flac", "-1\\t2")});
    // The probing ends in a single filesRefused signal, which the test waits for.
    QVERIFY(refused.wait(5000));
    QueueModel* q = w->queue();
    QCOMPARE(q->rowCount(), 2);
    QCOMPARE(q->durationMs(0), 90500);
    QCOMPARE(q->durationMs(1), -1);
    QCOMPARE(refused.count(), 1);
    const QStringList named = refused.first().first().toStringList();
    // The refusal list gives each native path with its reason, in the order the files were added.
    QCOMPARE(named, (QStringList{QDir::toNativeSeparators(m_dir->filePath("slides.mp4")) +
                                     ": no sound in it",
                                 QDir::toNativeSeparators(m_dir->filePath("notes.mp3")) +
                                     ": not readable as audio or video"}));
    auto* box = w->findChild<QMessageBox*>("refusedBox");
    QVERIFY(box && box->isVisible());
    // The box shows the same lines, one per refused file.
    QCOMPARE(box->informativeText(), named.join('\n'));
    box->button(QMessageBox::Ok)->click();

    // An engine that does not list its languages may not know the option either: it is not
    // asked, and every file stays.
    qunsetenv("KSG_FAKE_LANGUAGES");
    auto other = makeWindow();
    QSignalSpy otherRefused(other.get(), &TForm1::filesRefused);
    other->addPaths({m_dir->filePath("slides.mp4"), m_dir->filePath("notes.mp3")});
    // Nothing is refused, so there is no signal to wait for, and the test waits a fixed 500 ms.
    QTest::qWait(500);
    QCOMPARE(otherRefused.count(), 0);
    QCOMPARE(other->queue()->rowCount(), 2);
}

void TestMainWindow::missingOutputFolderIsMadeOnRequest()
{
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    const QString out = m_dir->filePath("new/subtitles");
    // The folder is entered with native separators and does not exist yet.
    child<QLineEdit>(w.get(), "Edit1")->setText(QDir::toNativeSeparators(out));
    // No: nothing starts, nothing is made.
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    auto* box = w->findChild<QMessageBox*>("createFolderBox");
    QVERIFY(box && box->isVisible());
    QVERIFY(box->text().contains(QDir::toNativeSeparators(out)));
    box->button(QMessageBox::No)->click();
    // A short wait gives any start that might follow the answer time to happen.
    QTest::qWait(50);
    QVERIFY(!w->runner()->isRunning());
    QVERIFY(!QFileInfo::exists(out));
    // Yes: the folder is made and the batch writes into it.
    QTRY_VERIFY(!w->findChild<QMessageBox*>("createFolderBox"));
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    box = w->findChild<QMessageBox*>("createFolderBox");
    QVERIFY(box);
    QSignalSpy done(w->runner(), &BatchRunner::finished);
    box->button(QMessageBox::Yes)->click();
    QVERIFY(done.wait(10000));
    // The subtitle lands in the folder just made.
    QVERIFY(QFileInfo::exists(out + "/a.SRT"));
}

void TestMainWindow::whatTheDesktopCannotOpen()
{
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    QSignalSpy done(w->runner(), &BatchRunner::finished);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QVERIFY(done.wait(10000));
    // The desktop here has no program for anything: the path is shown, to be copied.
    auto* grid = child<QTableView>(w.get(), "SG");
    emit grid->customContextMenuRequested(grid->visualRect(w->queue()->index(0, 0)).center());
    auto* menu = w->findChild<QMenu*>("queueMenu");
    QVERIFY(menu);
    for (QAction* action : menu->actions())
        if (action->text() == "Open subtitle file")
            action->trigger();
    // Opening fails, and the window shows a box whose detail is the native path.
    auto* box = w->findChild<QMessageBox*>("cannotOpenBox");
    QVERIFY(box && box->isVisible());
    const QString written = QDir::toNativeSeparators(m_dir->filePath("a.SRT"));
    QCOMPARE(box->informativeText(), written);
    // The clipboard is emptied, so the compared text can only come from the button.
    QApplication::clipboard()->clear();
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Copy path")
            button->click();
    QCOMPARE(QApplication::clipboard()->text(), written);
    // Copying leaves the box open.
    QVERIFY(box->isVisible());
}

void TestMainWindow::pathsKeepTheirNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("room"); // in characters of the test's font
    QTest::addColumn<QString>("shown");
    // The ellipsis character that shortened paths start with.
    const QString dots(QChar(0x2026));
    QTest::addRow("fits") << "/media/talks/intro.mp4" << 40 << "/media/talks/intro.mp4";
    // Each room holds the ellipsis and the last room - 1 characters. Here a 31-character path in a
    // room of 24 keeps its last 23 characters, so the cut falls inside talks.
    QTest::addRow("the folders give way from the left")
        << "/media/talks/2024/Lecture 3.mp4" << 24 << dots + "alks/2024/Lecture 3.mp4";
    // In 15 characters, the ellipsis and /Lecture 3.mp4 fill the room exactly.
    QTest::addRow("the name alone, with its separator")
        << "/media/talks/2024/Lecture 3.mp4" << 15 << dots + "/Lecture 3.mp4";
    // Cut in its middle as Qt cuts text: both ends stay, the extension among them.
    QTest::addRow("a name too long by itself keeps both ends")
        << "/m/A very long recording name.mp4" << 16 << "";
    // Backslashes serve as separators: 17 characters hold the ellipsis and \Videos\clip.mkv.
    QTest::addRow("Windows separators")
        << "C:\\Users\\me\\Videos\\clip.mkv" << 17 << dots + "\\Videos\\clip.mkv";
}

void TestMainWindow::pathsKeepTheirNames()
{
    QFETCH(QString, path);
    QFETCH(int, room);
    QFETCH(QString, shown);
    // A font of one width for every character, so that rooms count characters.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(10);
    const QFontMetrics metrics(font);
    // With a proportional font the character counts would mean nothing, so the test is skipped.
    if (metrics.horizontalAdvance('i') != metrics.horizontalAdvance('M'))
        QSKIP("no font with one width for every character");
    // The room in pixels is the character count times the advance of one character.
    const int width = room * metrics.horizontalAdvance('M');
    const QString elided = elidedPath(path, metrics, width);
    if (!shown.isEmpty())
        QCOMPARE(elided, shown);
    else
        QVERIFY2(elided.startsWith("A very") && elided.contains(QChar(0x2026)) &&
                     elided.endsWith("me.mp4") && !elided.contains('/'),
                 qPrintable(elided));
    QVERIFY(metrics.horizontalAdvance(elided) <= width);
}

void TestMainWindow::pathCellOnOneLine()
{
    // Shown as the grid shows it: the grid breaks its texts into lines where they are too
    // wide, so the shortened path is on one line, inside the style's room, its name whole.
    auto w = makeWindow();
    w->resize(600, 400);
    w->show();
    w->AddFile(QStringLiteral("/m/a folder with a rather long name/and one more/Lecture 3.mp4"));
    auto* grid = child<QTableView>(w.get(), "SG");
    // The grid wraps its texts, and the delegate must turn wrapping off for paths.
    QVERIFY(grid->wordWrap());
    // 160 pixels is too narrow for the whole path.
    grid->horizontalHeader()->resizeSection(QueueModel::PathColumn, 160);
    const QModelIndex index = w->queue()->index(0, QueueModel::PathColumn);
    auto* delegate = qobject_cast<PathDelegate*>(grid->itemDelegateForIndex(index));
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.widget = grid;
    option.rect = grid->visualRect(index);
    // WrapText is set by hand, as the grid would set it, so the test can see the delegate clear
    // it.
    option.features |= QStyleOptionViewItem::WrapText;
    delegate->initStyleOption(&option, index);
    QVERIFY(!(option.features & QStyleOptionViewItem::WrapText));
    QVERIFY2(option.text.startsWith(QChar(0x2026)) && option.text.endsWith("/Lecture 3.mp4"),
             qPrintable(option.text));
    // The style's text rectangle inside the cell, which the shortened path must fit.
    const QRect room = grid->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, grid);
    QVERIFY(option.fontMetrics.horizontalAdvance(option.text) <= room.width());
}

void TestMainWindow::runningRowInSight()
{
    // Files that fail at once, then one that runs for a while, far down the list.
    qputenv("KSG_FAKE_SCRIPT", "ifmedia slow out  10%\\n\nifmedia slow hang\nexit 1");
    auto w = makeWindow();
    w->resize(800, 400);
    w->show();
    // Keep going lets the batch get past the 60 failures.
    child<QCheckBox>(w.get(), "keepGoingBox")->setChecked(true);
    for (int i = 0; i < 60; ++i)
        w->AddFile(media(QStringLiteral("%1.mp4").arg(i, 2, 10, QChar('0'))));
    w->AddFile(media("slow.mp4"));
    auto* grid = child<QTableView>(w.get(), "SG");
    // Row 60, slow.mp4, starts below the visible part of a window 400 pixels high.
    QVERIFY(!grid->viewport()->rect().intersects(grid->visualRect(w->queue()->index(60, 0))));
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    // Sixty engine runs come before it, hence the 60-second limit.
    QTRY_COMPARE_WITH_TIMEOUT(w->queue()->state(60), QueueModel::State::Running, 60000);
    // Once the row runs, the grid has scrolled so that the whole row is visible.
    QTRY_VERIFY(grid->viewport()->rect().contains(grid->visualRect(w->queue()->index(60, 0))));
    // Stopping ends the hanging engine.
    w->runner()->stop();
}

void TestMainWindow::scriptsOfRows()
{
    auto w = makeWindow();
    w->show();
    w->AddFile(media("a.mp4"));
    w->AddFile(media("b.mp4"));
    QueueModel* q = w->queue();
    auto* grid = child<QTableView>(w.get(), "SG");
    // The script column stays hidden while no row has a script.
    QVERIFY(grid->isColumnHidden(QueueModel::ScriptColumn));
    const auto menuAction = [&](int row, const QString& text) -> QAction* {
        for (QMenu* old : w->findChildren<QMenu*>("queueMenu"))
            delete old;
        emit grid->customContextMenuRequested(grid->visualRect(q->index(row, 0)).center());
        for (QAction* action : w->findChild<QMenu*>("queueMenu")->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    // "Use a script…" asks for the text file; the script column shows its name.
    const QString notes = m_dir->filePath("a notes.txt");
    QFile(notes).open(QIODevice::WriteOnly);
    QVERIFY(!menuAction(0, "Remove script"));
    menuAction(0, "Use a script…")->trigger();
    auto* dialog = w->findChild<QFileDialog*>("scriptDialog");
    QVERIFY(dialog && dialog->isVisible());
    // The choice is made by emitting the dialog's fileSelected signal.
    emit dialog->fileSelected(notes);
    dialog->close();
    QCOMPARE(q->script(0), notes);
    QTRY_VERIFY(!grid->isColumnHidden(QueueModel::ScriptColumn));
    // The column shows only the file name, not its folder.
    QCOMPARE(q->data(q->index(0, QueueModel::ScriptColumn)).toString(), "a notes.txt");
    // A text file dropped on a row is its script; other files dropped are queued.
    const QString other = m_dir->filePath("b.txt");
    QFile(other).open(QIODevice::WriteOnly);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(other)});
    // The drop point is the centre of row 1, mapped from the grid's viewport to window coordinates
    // because the events go to the window.
    const QPoint onRow =
        grid->viewport()->mapTo(w.get(), grid->visualRect(q->index(1, 0)).center());
    QDragEnterEvent enter(onRow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    QDropEvent drop(onRow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &drop);
    QCOMPARE(q->script(1), other);
    // The text file became row 1's script and added no row.
    QCOMPARE(q->rowCount(), 2);
    // "Remove script" takes it away; with no script left the column goes.
    menuAction(1, "Remove script")->trigger();
    QCOMPARE(q->script(1), QString());
    // An engine chosen in Options cannot align: the row with a script fails and says why,
    // the other is transcribed.
    child<QCheckBox>(w.get(), "keepGoingBox")->setChecked(true);
    QSignalSpy done(w->runner(), &BatchRunner::finished);
    child<QToolButton>(w.get(), "SpeedButton7")->click();
    QVERIFY(done.wait(10000));
    // Row 0 still has a notes.txt as its script and fails with a reason about alignment, while row
    // 1 completes.
    QCOMPARE(q->state(0), QueueModel::State::Failed);
    QVERIFY2(q->detail(0).contains("cannot align"), qPrintable(q->detail(0)));
    QCOMPARE(q->state(1), QueueModel::State::Completed);
    // With the last script removed, the column is hidden again.
    menuAction(0, "Remove script")->trigger();
    QTRY_VERIFY(grid->isColumnHidden(QueueModel::ScriptColumn));
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
