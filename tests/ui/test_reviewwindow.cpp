#include "cuetableview.h"
#include "recovery.h"
#include "reviewdocument.h"
#include "reviewwindow.h"
#include "subtitlefile.h"
#include "testpaths.h"
#include "translator.h"
#include "waveformview.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// A WAV file of a 440 Hz tone, seconds long.
void writeTone(const QString& path, double seconds)
{
    const int rate = 16000;
    const auto samples = static_cast<quint32>(seconds * rate);
    QByteArray data;
    data.resize(static_cast<qsizetype>(samples) * 2);
    for (quint32 i = 0; i < samples; ++i) {
        const auto v = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        data[2 * i] = static_cast<char>(v & 0xff);
        data[2 * i + 1] = static_cast<char>((v >> 8) & 0xff);
    }
    auto le32 = [](quint32 v) { return QByteArray{reinterpret_cast<const char*>(&v), 4}; };
    auto le16 = [](quint16 v) { return QByteArray{reinterpret_cast<const char*>(&v), 2}; };
    QByteArray wav = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                     le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) +
                     data;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

// Answers the next box the window asks with the button whose text is given; the box's object
// name goes into *asked.
void answerNextBox(ReviewWindow* w, const QString& button, QString* asked = nullptr)
{
    auto* connection = new QMetaObject::Connection;
    *connection = QObject::connect(w, &ReviewWindow::askingUser, w,
                                   [connection, button, asked](QWidget* box) {
                                       QObject::disconnect(*connection);
                                       delete connection;
                                       if (asked)
                                           *asked = box->objectName();
                                       QTimer::singleShot(0, box, [box, button] {
                                           for (auto* b : box->findChildren<QAbstractButton*>())
                                               if (b->text().remove(u'&') == button) {
                                                   b->click();
                                                   return;
                                               }
                                           qWarning("no button %s", qPrintable(button));
                                       });
                                   });
}

} // namespace

class TestReviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keysEditTheCues();
    void retimingAndRefusals();
    void splitMergeInsertDelete();
    void savingAndTheFileOnDisk();
    void closingAsksAboutUnsavedChanges();
    void keptEditsComeBack();
    void problemsAndTheOverlay();
    void playback_data();
    void playback();
    void readsOutToScreenReaders();

private:
    std::unique_ptr<ReviewWindow> open(const QString& srt);
    QAction* action(ReviewWindow* w, const char* name)
    {
        auto* a = w->findChild<QAction*>(QString::fromLatin1(name));
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    // The folder of the test videos (tests/ui/make-test-videos), empty when there are none.
    QString videoFolder();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_videoDir;
    QString m_srt;
    QString m_media;
};

void TestReviewWindow::init()
{
    resetTranslations();
    m_dir = std::make_unique<QTemporaryDir>();
    m_media = m_dir->filePath("talk.wav");
    writeTone(m_media, 12.0);
    m_srt = m_dir->filePath("talk.SRT");
    QFile f(m_srt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:01,000 --> 00:00:03,000\nHello there\n\n"
            "2\n00:00:04,000 --> 00:00:06,000\nWelcome all\n\n"
            "3\n00:00:07,000 --> 00:00:09,500\nToday we talk of rivers\n");
}

std::unique_ptr<ReviewWindow> TestReviewWindow::open(const QString& srt)
{
    auto w = std::make_unique<ReviewWindow>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setRecoveryFolder(m_dir->filePath("recovery"));
    w->setCacheFolder(m_dir->filePath("cache"));
    w->setEnginePath(m_dir->filePath("no-engine"));
    ReviewSource source;
    source.mediaPath = m_media;
    source.subtitlePaths = {srt};
    QString error;
    if (!w->openSource(source, &error))
        qWarning("%s", qPrintable(error));
    w->show();
    // The window's keys reach it once it is the active window.
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("the window did not become active");
    return w;
}

void TestReviewWindow::keysEditTheCues()
{
    auto w = open(m_srt);
    ReviewDocument* doc = w->document();
    QCOMPARE(doc->cueCount(), 3);
    CueTableView* table = w->cueTable();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    table->setFocus();
    QCOMPARE(table->currentRow(), 0);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentRow(), 1);

    // F2 edits; Shift+Enter breaks the line; Enter ends the edit.
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = table->findChild<QPlainTextEdit*>("cueTextEditor");
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClicks(editor, ",");
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor, "you are");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(doc->cue(1).Text, "Welcome all,\nyou are");
    QVERIFY(doc->isModified());
    QVERIFY(w->isWindowModified());

    // Esc leaves the text as it was; Enter opens the editor as F2 does.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    editor = table->findChild<QPlainTextEdit*>("cueTextEditor");
    QVERIFY(editor);
    QTest::keyClicks(editor, " nonsense");
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(doc->cue(1).Text, "Welcome all,\nyou are");

    // Undo and redo from the keyboard, wherever the focus is.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(doc->cue(1).Text, "Welcome all");
    QVERIFY(!doc->isModified());
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(doc->cue(1).Text, "Welcome all,\nyou are");

    // F1 lists the keys.
    QSignalSpy asked(w.get(), &ReviewWindow::askingUser);
    QTest::keyClick(table, Qt::Key_F1);
    QCOMPARE(asked.count(), 1);
    auto* keys = qobject_cast<QMessageBox*>(asked.at(0).at(0).value<QWidget*>());
    QVERIFY(keys && keys->informativeText().contains("F8"));
    keys->close();
}

void TestReviewWindow::retimingAndRefusals()
{
    auto w = open(m_srt);
    ReviewDocument* doc = w->document();
    CueTableView* table = w->cueTable();
    table->setFocus();
    table->selectRow(1);
    // What the window said on opening (no playback in this build, no waveform) stays.
    const QString opening = w->messageText();
    QTest::keyClick(table, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(doc->cue(1).StartTime, 3.9);
    QTest::keyClick(table, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(doc->cue(1).EndTime, 6.1);
    QCOMPARE(w->messageText(), opening);
    // Into the cue before: refused, with the reason in sight, and nothing moves.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(table, Qt::Key_Left, Qt::AltModifier);
    QVERIFY2(doc->cue(1).StartTime >= doc->cue(0).EndTime,
             qPrintable(QString::number(doc->cue(1).StartTime)));
    QVERIFY(!w->messageText().isEmpty());
    // Typing a time into the start column, and a time that overlaps, refused.
    QVERIFY(doc->setData(doc->index(2, ReviewDocument::StartColumn), "0:00:07.250"));
    QCOMPARE(doc->cue(2).StartTime, 7.25);
    QVERIFY(!doc->setData(doc->index(2, ReviewDocument::StartColumn), "0:00:05.000"));
    QCOMPARE(doc->cue(2).StartTime, 7.25);
    // A drag on the waveform that would overlap is refused the same way.
    w->findChild<QLabel*>("messageLabel")->clear();
    emit w->waveformView()->timesDragged(0, 1.0, 5.0);
    QCOMPARE(doc->cue(0).EndTime, 3.0);
    QVERIFY(!w->messageText().isEmpty());
}

void TestReviewWindow::splitMergeInsertDelete()
{
    auto w = open(m_srt);
    ReviewDocument* doc = w->document();
    CueTableView* table = w->cueTable();
    table->setFocus();
    table->selectRow(2);
    // Split where the cursor stands in the editor.
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = table->findChild<QPlainTextEdit*>("cueTextEditor");
    QVERIFY(editor);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(8); // "Today we |talk of rivers"
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(doc->cueCount(), 4);
    QCOMPARE(doc->cue(2).Text.trimmed(), "Today we");
    QCOMPARE(doc->cue(3).Text.trimmed(), "talk of rivers");
    QVERIFY(doc->cue(2).EndTime <= doc->cue(3).StartTime);
    // Merge it back.
    table->setFocus();
    table->selectRow(2);
    QTest::keyClick(table, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(doc->cueCount(), 3);
    // Insert after the first cue, then delete it.
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(doc->cueCount(), 4);
    QVERIFY(doc->cue(1).StartTime >= 3.0 && doc->cue(1).EndTime <= 4.0);
    QTRY_VERIFY(table->isEditing());
    QTest::keyClick(table->findChild<QPlainTextEdit*>("cueTextEditor"), Qt::Key_Escape);
    table->setFocus();
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(doc->cueCount(), 3);
    // Every step undoes back to the file as opened.
    while (doc->undoStack()->canUndo())
        doc->undoStack()->undo();
    QCOMPARE(doc->cue(2).Text, "Today we talk of rivers");
    QVERIFY(!doc->isModified());
}

void TestReviewWindow::savingAndTheFileOnDisk()
{
    // The row's other format is written as well.
    const QString vtt = m_dir->filePath("talk.VTT");
    auto w = std::make_unique<ReviewWindow>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setRecoveryFolder(m_dir->filePath("recovery"));
    w->setEnginePath(m_dir->filePath("no-engine"));
    ReviewSource source;
    source.mediaPath = m_media;
    source.subtitlePaths = {m_srt, vtt};
    QVERIFY(w->openSource(source));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    ReviewDocument* doc = w->document();
    QCOMPARE(doc->setText(0, "Hello, there"), QString());
    QTest::keyClick(w->cueTable(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!doc->isModified());
    for (const QString& path : {m_srt, vtt}) {
        SubtitleRead read;
        QVERIFY(readSubtitleFile(path, &read));
        QCOMPARE(read.cues.size(), 3);
        QCOMPARE(read.cues.at(0).Text, "Hello, there");
        QCOMPARE(read.cues.at(2).EndTime, 9.5);
    }
    // Another program changes the file: saving says so, and Cancel leaves its version.
    QTest::qWait(20);
    QFile f(m_srt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:01,000 --> 00:00:02,000\nTheirs\n");
    f.close();
    QCOMPARE(doc->setText(0, "Ours"), QString());
    QString asked;
    answerNextBox(w.get(), QMessageBox::tr("Cancel"), &asked);
    QVERIFY(!w->save());
    QCOMPARE(asked, "changedOnDiskBox");
    SubtitleRead read;
    QVERIFY(readSubtitleFile(m_srt, &read));
    QCOMPARE(read.cues.at(0).Text, "Theirs");
    // Overwrite writes ours.
    answerNextBox(w.get(), "Overwrite");
    QVERIFY(w->save());
    QVERIFY(readSubtitleFile(m_srt, &read));
    QCOMPARE(read.cues.at(0).Text, "Ours");
}

void TestReviewWindow::closingAsksAboutUnsavedChanges()
{
    auto w = open(m_srt);
    QCOMPARE(w->document()->setText(0, "Changed"), QString());
    QSignalSpy asked(w.get(), &ReviewWindow::askingUser);
    answerNextBox(w.get(), QMessageBox::tr("Cancel"));
    QVERIFY(!w->close());
    QCOMPARE(asked.count(), 1);
    QVERIFY(w->isVisible());
    answerNextBox(w.get(), QMessageBox::tr("Save"));
    QVERIFY(w->close());
    SubtitleRead read;
    QVERIFY(readSubtitleFile(m_srt, &read));
    QCOMPARE(read.cues.at(0).Text, "Changed");
    // Nothing is left to recover after a save.
    QVERIFY(!QFile::exists(recoveryFilePath(m_srt, m_dir->filePath("recovery"))));
}

void TestReviewWindow::keptEditsComeBack()
{
    RecoveryData kept;
    kept.subtitlePath = m_srt;
    kept.mediaPath = m_media;
    kept.kept = QDateTime::currentDateTimeUtc();
    kept.cues = {TDialog(1.0, 3.0, "Hello there, kept"), TDialog(4.0, 6.0, "Welcome all")};
    QVERIFY(writeRecoveryFile(recoveryFilePath(m_srt, m_dir->filePath("recovery")), kept));
    auto w = std::make_unique<ReviewWindow>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setRecoveryFolder(m_dir->filePath("recovery"));
    w->setEnginePath(m_dir->filePath("no-engine"));
    QSignalSpy asked(w.get(), &ReviewWindow::askingUser);
    answerNextBox(w.get(), "Restore");
    ReviewSource source;
    source.mediaPath = m_media;
    source.subtitlePaths = {m_srt};
    QVERIFY(w->openSource(source));
    QCOMPARE(asked.count(), 1);
    QTRY_COMPARE(w->document()->cueCount(), 2);
    QCOMPARE(w->document()->cue(0).Text, "Hello there, kept");
    // Restored edits are unsaved edits: Ctrl+Z takes them back to the file.
    QVERIFY(w->document()->isModified());
    w->document()->undoStack()->undo();
    QCOMPARE(w->document()->cueCount(), 3);
}

void TestReviewWindow::problemsAndTheOverlay()
{
    QFile f(m_srt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The second cue is read too fast and the third has a line far too long.
    f.write("1\n00:00:01,000 --> 00:00:03,000\nHello there\n\n"
            "2\n00:00:04,000 --> 00:00:04,500\nWelcome to the lecture on rivers\n\n"
            "3\n00:00:07,000 --> 00:00:09,500\nAnd this line goes on and on, well "
            "beyond what fits\n\n"
            "4\n00:00:10,000 --> 00:00:11,500\nBack to the map\nof the delta\n");
    f.close();
    auto w = open(m_srt);
    auto* counter = w->findChild<QLabel*>("problemCounter");
    QCOMPARE(w->document()->problemCount(), 2);
    QCOMPARE(counter->text(), "Problems: 2");
    w->cueTable()->setFocus();
    QTest::keyClick(w->cueTable(), Qt::Key_F8);
    QCOMPARE(w->cueTable()->currentRow(), 1);
    QTest::keyClick(w->cueTable(), Qt::Key_F8);
    QCOMPARE(w->cueTable()->currentRow(), 2);
    QTest::keyClick(w->cueTable(), Qt::Key_F8);
    QCOMPARE(w->cueTable()->currentRow(), 1);
    // Fixing a problem takes it off the count.
    QCOMPARE(w->document()->setTimes(1, 4.0, 6.0), QString());
    QCOMPARE(counter->text(), "Problems: 1");
    // The cue at the playback position is shown over the picture with its line breaks.
    w->seek(10.5);
    QCOMPARE(w->overlayText(), "Back to the map\nof the delta");
    w->seek(9.8);
    QCOMPARE(w->overlayText(), QString());
}

QString TestReviewWindow::videoFolder()
{
    // Under Wine the videos are made beforehand (scripts/windows-test).
    const QString given = qEnvironmentVariable("KSG_TEST_MEDIA_DIR");
    if (!given.isEmpty())
        return given;
#ifdef Q_OS_WIN
    return QString();
#else
    if (!m_videoDir) {
        m_videoDir = std::make_unique<QTemporaryDir>();
        QProcess make;
        make.start(QStringLiteral(KSG_SOURCE_DIR "/tests/ui/make-test-videos"),
                   {m_videoDir->path()});
        if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit ||
            make.exitCode() != 0) {
            qWarning("no test videos: %s", make.readAllStandardError().constData());
            m_videoDir->remove();
        }
    }
    return QFileInfo::exists(m_videoDir->filePath("talk.mp4")) ? m_videoDir->path() : QString();
#endif
}

void TestReviewWindow::playback_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("video");
    QTest::newRow("tone in WAV") << "talk.wav" << false;
    QTest::newRow("H.264 and AAC in MP4") << "talk.mp4" << true;
    QTest::newRow("VP9 and Opus in WebM") << "talk.webm" << true;
}

void TestReviewWindow::playback()
{
    QFETCH(QString, file);
    QFETCH(bool, video);
    // Where the build must play (scripts/windows-test sets this under Wine), not playing is a
    // failure, not a reason to skip.
    const bool mustPlay = qEnvironmentVariableIntValue("KSG_TEST_MUST_PLAY") != 0;
    if (!ReviewWindow::canPlay()) {
        if (mustPlay)
            QFAIL("this build has no Qt Multimedia");
        QSKIP("this build has no Qt Multimedia: the window reviews without playing");
    }
    if (video) {
        const QString folder = videoFolder();
        if (folder.isEmpty()) {
            if (mustPlay)
                QFAIL("no test videos");
            QSKIP("no test videos (tests/ui/make-test-videos needs ffmpeg)");
        }
        m_media = QDir(folder).filePath(file);
    }
    auto w = open(m_srt);
    QSignalSpy asked(w.get(), &ReviewWindow::askingUser);
    w->cueTable()->setFocus();
    w->cueTable()->selectRow(1);
    // Ctrl+R plays the selected cue from its start; Ctrl+Space pauses.
    QTest::keyClick(w->cueTable(), Qt::Key_R, Qt::ControlModifier);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000 && w->position() < 4.3)
        QTest::qWait(20);
    if (w->position() < 4.3) {
        const QString why = QString::number(w->position()) + " s: " + w->messageText();
        if (mustPlay)
            QFAIL(qPrintable("the media does not play: " + why));
        QSKIP(qPrintable("the media does not play here (no audio output?): " + why));
    }
    QCOMPARE(w->overlayText(), "Welcome all");
    // Without a sound output device the media plays without sound, and the window says so
    // when playing starts.
    if (!w->hasSound()) {
        QTest::keyClick(w->cueTable(), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY(!w->isPlaying());
        w->findChild<QLabel*>("messageLabel")->clear();
        QTest::keyClick(w->cueTable(), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY(w->isPlaying());
        QCOMPARE(w->messageText(),
                 "No sound output device was found: the media plays without sound.");
    }
    if (video) {
        // The picture shows the colour of the video (tests/ui/make-test-videos).
        auto* view = w->findChild<QWidget*>("videoView");
        QVERIFY(view && view->isVisibleTo(w.get()));
        QColor seen;
        auto shown = [&] {
            const QImage picture = view->grab().toImage();
            seen = picture.pixelColor(picture.rect().center());
            return std::abs(seen.red() - 0xC8) < 24 && std::abs(seen.green() - 0x28) < 24 &&
                   std::abs(seen.blue() - 0xA0) < 24;
        };
        QTRY_VERIFY2(shown(), qPrintable(seen.name()));
    }
    QTest::keyClick(w->cueTable(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(!w->isPlaying());
    // Sent past its end while playing, the media goes to its end and stops there.
    QTest::keyClick(w->cueTable(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(w->isPlaying());
    w->seek(60);
    QTRY_VERIFY(!w->isPlaying());
    QVERIFY2(w->position() > 11 || w->position() == 0, qPrintable(QString::number(w->position())));
    // Played from near its end, the media stops there.
    w->seek(11.5);
    QTest::keyClick(w->cueTable(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(w->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!w->isPlaying(), 5000);
    QVERIFY2(w->position() <= 12.1, qPrintable(QString::number(w->position())));
    QVERIFY(asked.isEmpty());
}

void TestReviewWindow::readsOutToScreenReaders()
{
    auto w = open(m_srt);
    // Every control says what it is.
    QStringList unnamed;
    for (QWidget* widget : w->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QAbstractItemView*>(widget) || widget == w->waveformView();
        // A header's sections are named by their captions.
        if (!control || !widget->isVisibleTo(w.get()) || qobject_cast<QHeaderView*>(widget))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).isEmpty())
            unnamed << widget->objectName() + "/" + widget->metaObject()->className();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    // The cue list is a table a screen reader walks cell by cell.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w->cueTable());
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->tableInterface()->rowCount(), 3);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(2, ReviewDocument::TextColumn);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), "Today we talk of rivers");
}

QTEST_MAIN(TestReviewWindow)
#include "test_reviewwindow.moc"
