/*
 * Checks the recovery format, the recovery file and the keeper that writes it. recoveryBytes and
 * parseRecovery must round-trip every field exactly, including hard text, awkward doubles and an
 * empty cue list, while any damaged or truncated input is refused and leaves the output untouched.
 * recoveryFilePath must give one file per subtitle, however that subtitle's path is written.
 * RecoveryKeeper is driven through a ReviewDocument's edits, undo, save, flush, discard and
 * destruction. A separate driver process is killed mid-edit to show that its last edits are
 * already on disk.
 */
#include "recovery.h"
#include "recoverydriver.h"
#include "reviewdocument.h"

#include "testpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The recovery file: its format read back whatever it holds, damage refused, and the keeper
// that writes it while a transcript is modified, even when the program is killed.
namespace {

// Every field, exactly; what differs first otherwise.
QString difference(const TSubs& got, const TSubs& want)
{
    // Sizes are checked first so the loop below can index both lists without going past either
    // end.
    if (got.size() != want.size())
        return QStringLiteral("%1 cues, not %2").arg(got.size()).arg(want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        const TDialog& g = got[i];
        const TDialog& w = want[i];
        // Times are compared with != rather than a tolerance, so the format must write doubles
        // with enough digits to read back the same value. Printing with 'g' and 17 digits shows
        // any two differing doubles differently. The word counts are compared here so the inner
        // loop can index w.words safely.
        if (g.StartTime != w.StartTime || g.EndTime != w.EndTime || g.Text != w.Text ||
            g.words.size() != w.words.size())
            return QStringLiteral("cue %1: %2-%3 \"%4\" with %5 words")
                .arg(i)
                .arg(g.StartTime, 0, 'g', 17)
                .arg(g.EndTime, 0, 'g', 17)
                .arg(g.Text)
                .arg(g.words.size());
        for (qsizetype k = 0; k < g.words.size(); ++k) {
            const CueWord& a = g.words[k];
            const CueWord& b = w.words[k];
            // Confidence must also come back bit for bit, like the times.
            if (a.start != b.start || a.end != b.end || a.text != b.text ||
                a.confidence != b.confidence)
                return QStringLiteral("cue %1: word %2 \"%3\"").arg(i).arg(k).arg(a.text);
        }
    }
    // An empty result means equal; callers check it with isEmpty().
    return QString();
}

// The kept time has milliseconds and is in UTC, so a round trip that dropped milliseconds or
// shifted the zone would fail. The cues are the same ones the driver process starts from.
RecoveryData sample()
{
    return {QStringLiteral("/home/ann/talk.srt"), QStringLiteral("/home/ann/talk.mp4"),
            QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC), recoveryDriverCues()};
}

// A small recovery file as the format has it, to damage.
const QByteArray intact = "KSG-RECOVERY 1\n"
                          "subtitle\t/a/talk.srt\n"
                          "media\t/a/talk.mp4\n"
                          "kept\t2024-05-06T07:08:09.010Z\n"
                          "cues\t2\n"
                          "cue\t1.5\t2.5\t1\tHi\n"
                          "w\t1.5\t2\t0.9\tHi\n"
                          "cue\t3\t4\t0\tBye\n"
                          "end\n";

} // namespace

// Needed so QTest::addColumn and QFETCH can carry RecoveryData as a row value.
Q_DECLARE_METATYPE(RecoveryData)

class TestRecovery : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void throughFile();
    void damaged_data();
    void damaged();
    void everyCutRefused();
    void filePath();
    void keeper();
    void keeperWhileTypingOn();
    void keeperFailure();
    void afterKill();
};

void TestRecovery::roundTrip_data()
{
    QTest::addColumn<RecoveryData>("data");

    QTest::newRow("sample") << sample();
    RecoveryData odd = sample();
    // A tab, a newline, a backslash and a non-ASCII letter in a path would break a tab- and
    // line-based record if they were not escaped.
    odd.subtitlePath = QStringLiteral("/tmp/a\tb\nc\\d ü/talk.srt");
    // An empty media path must stay empty rather than vanish or shift the next field.
    odd.mediaPath.clear();
    // In these cues, 0.1 + 0.2 is not the double 0.3 and 1.0 / 3 has no short decimal form, so
    // only full precision survives. The texts imitate escapes and whole records
    // ("cue\t1\t2\t0\tx"), hold CR LF, a non-breaking space, a character outside the BMP and a
    // combining accent, and one word has a tab and confidence 0.
    odd.cues = {
        {0.0, 0.1, QString()},
        {0.1 + 0.2, 1e-9 + 1, QStringLiteral("\\n is not a line break\\\nend\ncue\t1\t2\t0\tx")},
        {3.0, 4.0, QStringLiteral("\r\n\t\\\\ \u00A0\U0001F3AC e\u0301")},
        {1e7,
         1e7 + 1.0 / 3,
         QStringLiteral("w\t0\t1"),
         {{1e7, 1e7 + 0.25, QStringLiteral("w\tx"), 0}}},
    };
    QTest::newRow("odd text and times") << odd;
    RecoveryData none = sample();
    none.cues.clear();
    // An empty cue list is still a valid file.
    QTest::newRow("no cues") << none;
}

// Whatever the cues hold comes back exactly.
void TestRecovery::roundTrip()
{
    QFETCH(RecoveryData, data);

    RecoveryData back;
    QString error;
    // The error text is shown if parsing fails.
    QVERIFY2(parseRecovery(recoveryBytes(data), &back, &error), qPrintable(error));
    QCOMPARE(back.subtitlePath, data.subtitlePath);
    QCOMPARE(back.mediaPath, data.mediaPath);
    // QDateTime equality here also covers the milliseconds.
    QCOMPARE(back.kept, data.kept);
    const QString diff = difference(back.cues, data.cues);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestRecovery::throughFile()
{
    QTemporaryDir dir;
    // The new/folder part does not exist yet, so writing must create the missing folders.
    const QString path = dir.filePath(QStringLiteral("new/folder/x.recovery"));
    QString error;
    QVERIFY2(writeRecoveryFile(path, sample(), &error), qPrintable(error));
    RecoveryData back;
    QVERIFY2(readRecoveryFile(path, &back, &error), qPrintable(error));
    QVERIFY(difference(back.cues, sample().cues).isEmpty());

    // A missing file fails, and the error must name the file so a message to the user says which
    // one.
    QVERIFY(!readRecoveryFile(dir.filePath(QStringLiteral("none.recovery")), &back, &error));
    QVERIFY2(error.contains(QStringLiteral("none.recovery")), qPrintable(error));
}

void TestRecovery::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");

    // If the fragment is absent, qFatal stops the run, so a typo cannot turn a row into an intact
    // file that is then wrongly expected to be refused. QByteArray::replace changes every
    // occurrence, so each fragment here is chosen to occur once in intact.
    const auto with = [](const char* from, const char* to) {
        QByteArray bytes = intact;
        if (!bytes.contains(from))
            qFatal("no %s", from);
        return bytes.replace(from, to);
    };
    QTest::newRow("intact") << intact << true;
    // CR LF line ends and a missing final newline are both accepted.
    QTest::newRow("CR LF line ends") << QByteArray(intact).replace("\n", "\r\n") << true;
    QTest::newRow("no final line end") << intact.chopped(1) << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("a subtitle file")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHi\n") << false;
    // Only version 1 is read; a newer header is refused.
    QTest::newRow("later version") << with("KSG-RECOVERY 1", "KSG-RECOVERY 2") << false;
    // The records must come in a fixed order, not just all be present.
    QTest::newRow("records swapped") << with("subtitle\t/a/talk.srt\nmedia\t/a/talk.mp4",
                                             "media\t/a/talk.mp4\nsubtitle\t/a/talk.srt")
                                     << false;
    QTest::newRow("not a time kept") << with("2024-05-06T07:08:09.010Z", "yesterday") << false;
    QTest::newRow("start not a number") << with("cue\t1.5", "cue\tone") << false;
    QTest::newRow("start not a finite number") << with("cue\t1.5", "cue\tnan") << false;
    QTest::newRow("start infinite") << with("cue\t1.5", "cue\tinf") << false;
    QTest::newRow("start too large for a double") << with("cue\t1.5", "cue\t1e400") << false;
    QTest::newRow("start negative") << with("cue\t1.5", "cue\t-1.5") << false;
    QTest::newRow("end before start") << with("cue\t1.5\t2.5", "cue\t1.5\t1.4") << false;
    QTest::newRow("word ends before it starts") << with("w\t1.5\t2", "w\t1.5\t1") << false;
    QTest::newRow("confidence above 1") << with("\t0.9\t", "\t2\t") << false;
    // The count must be a sane non-negative number and must equal the cue records actually
    // present, in both directions.
    QTest::newRow("huge count of cues") << with("cues\t2", "cues\t99999999999999") << false;
    QTest::newRow("negative count of cues") << with("cues\t2", "cues\t-2") << false;
    QTest::newRow("a cue more than counted") << with("cues\t2", "cues\t1") << false;
    QTest::newRow("a cue fewer than counted") << with("cues\t2", "cues\t3") << false;
    // The fourth field of a cue line is its word count: "cue\t1.5\t2.5\t1\tHi" declares one word,
    // so setting it to 0 leaves the following w line over.
    QTest::newRow("huge count of words") << with("\t1\tHi", "\t4000000000\tHi") << false;
    QTest::newRow("a word more than counted") << with("\t1\tHi", "\t0\tHi") << false;
    // Only known escapes are taken, and a backslash as the last character of a field is refused.
    QTest::newRow("unknown escape") << with("\tBye", "\tBy\\e") << false;
    QTest::newRow("escape cut short") << with("\tBye", "\tBye\\") << false;
    QTest::newRow("not UTF-8") << with("\tBye", "\tB\xff\xfe") << false;
    // Every record needs exactly its number of fields, neither fewer nor more.
    QTest::newRow("a field missing") << with("\t0.9\tHi", "\t0.9") << false;
    QTest::newRow("a field more") << with("\tBye", "\tBye\tmore") << false;
    // Nothing may follow the end record.
    QTest::newRow("more after the end") << intact + "cue\t5\t6\t0\tx\n" << false;
    // NUL bytes inside a text are data, not a terminator, so this row must still parse.
    QTest::newRow("NUL bytes") << with("\tBye", QByteArray("\tB\0e", 4)) << true;
}

void TestRecovery::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);

    RecoveryData data;
    // This marker shows that a refused parse writes nothing into the output, not even fields
    // parsed before the fault.
    data.subtitlePath = QStringLiteral("untouched");
    QString error;
    QCOMPARE(parseRecovery(bytes, &data, &error), ok);
    if (ok) {
        // Each accepted row is a form of intact, so two cues with one word on the first must come
        // back.
        QCOMPARE(data.cues.size(), 2);
        QCOMPARE(data.cues[0].words.size(), 1);
    } else {
        QVERIFY(!error.isEmpty());
        QCOMPARE(data.subtitlePath, QStringLiteral("untouched"));
    }
}

// A file cut anywhere before its last line end is refused.
void TestRecovery::everyCutRefused()
{
    // n runs from 0 to size - 2. The prefix of size - 1 only lacks the final newline, which is
    // accepted, so every shorter prefix must be refused. That requires the end record and the
    // counts to be checked.
    const QByteArray whole = recoveryBytes(sample());
    for (qsizetype n = 0; n < whole.size() - 1; ++n) {
        RecoveryData data;
        // The error argument is left out here, so parseRecovery must accept a call without it.
        if (parseRecovery(QByteArrayView(whole).first(n), &data))
            QFAIL(qPrintable(
                QStringLiteral("taken when cut to %1 of %2 bytes").arg(n).arg(whole.size())));
    }
}

void TestRecovery::filePath()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QString path = recoveryFilePath(QStringLiteral("/home/ann/talk.srt"), folder);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // The name is 40 lowercase hex digits and .recovery, and it sits directly in the given folder.
    QVERIFY2(QFileInfo(path).fileName().contains(
                 QRegularExpression(QStringLiteral("^[0-9a-f]{40}\\.recovery$"))),
             qPrintable(path));
    // One file, however its path is written.
    QCOMPARE(recoveryFilePath(QStringLiteral("/home/ann/./films/../talk.srt"), folder), path);
    // Dot, dot-dot and doubled slashes are normalised before the name is derived.
    QCOMPARE(recoveryFilePath(QStringLiteral("/home//ann/talk.srt"), folder), path);
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString relative = recoveryFilePath(QStringLiteral("talk.srt"), folder);
    // The working folder is restored before comparing, so a failure does not leave it changed for
    // later tests.
    QVERIFY(QDir::setCurrent(here));
    QCOMPARE(relative, recoveryFilePath(dir.filePath(QStringLiteral("talk.srt")), folder));
    // A different extension or a different folder gives a different file.
    QVERIFY(recoveryFilePath(QStringLiteral("/home/ann/talk.vtt"), folder) != path);
    QVERIFY(recoveryFilePath(QStringLiteral("/home/bob/talk.srt"), folder) != path);
    QVERIFY(defaultRecoveryFolder().endsWith(QStringLiteral("/recovery")));
}

// The file appears after an edit, goes when the document is saved or undone back to how it
// was, and outlives the keeper and the document.
void TestRecovery::keeper()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recovery/talk.recovery"));
    // Held in unique_ptr so the document and the keeper can each be destroyed at a chosen point.
    auto doc = std::make_unique<ReviewDocument>();
    doc->setCues(recoveryDriverCues());
    auto keeper = std::make_unique<RecoveryKeeper>(doc.get(), path, QStringLiteral("/a/talk.srt"),
                                                   QStringLiteral("/a/talk.mp4"));
    QSignalSpy failed(keeper.get(), &RecoveryKeeper::failed);

    QElapsedTimer clock;
    clock.start();
    // setText must return an empty result for the edit to count as made.
    QVERIFY(doc->setText(2, QStringLiteral("Edited")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
    qInfo("kept after %lld ms", clock.elapsed());
    RecoveryData data;
    QString error;
    QVERIFY2(readRecoveryFile(path, &data, &error), qPrintable(error));
    QCOMPARE(data.subtitlePath, QStringLiteral("/a/talk.srt"));
    QCOMPARE(data.mediaPath, QStringLiteral("/a/talk.mp4"));
    // The kept time is stamped when writing, so it must be close to now.
    QVERIFY(qAbs(data.kept.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QVERIFY(difference(data.cues, doc->cues()).isEmpty());

    // Marking the document unmodified must remove the file at once, with no wait.
    doc->setUnmodified(); // saved
    QVERIFY(!QFile::exists(path));

    QVERIFY(doc->setText(2, QStringLiteral("Edited again")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
    // Undoing back to the saved state also removes it at once.
    doc->undoStack()->undo(); // back to how it was saved
    QVERIFY(!QFile::exists(path));
    // Waiting past DelayMs shows that no write left pending from the edit fires after the undo.
    QTest::qWait(RecoveryKeeper::DelayMs + 200);
    QVERIFY2(!QFile::exists(path), "written again though nothing is modified");

    // Flushing keeps what is unkept at once, and nothing when all is kept.
    doc->undoStack()->redo();
    keeper->flush();
    QVERIFY(QFile::exists(path));
    keeper->discard();
    QVERIFY(!QFile::exists(path));
    // After discard, nothing is unkept, so flush writes nothing.
    keeper->flush();
    QVERIFY(!QFile::exists(path));

    // Neither the keeper nor the document takes the file with it.
    QVERIFY(doc->setText(2, QStringLiteral("Kept")).isEmpty());
    keeper->flush();
    // Destroying the keeper leaves the file in place.
    keeper.reset();
    QVERIFY(QFile::exists(path));
    keeper = std::make_unique<RecoveryKeeper>(doc.get(), path, QStringLiteral("/a/talk.srt"),
                                              QStringLiteral("/a/talk.mp4"));
    doc.reset();
    QVERIFY(QFile::exists(path));
    // MaxDelayMs is the longest a pending write may wait, so past it any timer would have fired
    // against the destroyed document.
    QTest::qWait(RecoveryKeeper::MaxDelayMs + 200); // nothing runs on a document gone
    QVERIFY(QFile::exists(path));
    QCOMPARE(failed.count(), 0);
}

// Typing on without a pause still keeps the edits once the first is MaxDelayMs old.
void TestRecovery::keeperWhileTypingOn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("talk.recovery"));
    ReviewDocument doc;
    doc.setCues(recoveryDriverCues());
    RecoveryKeeper keeper(&doc, path, QStringLiteral("/a/talk.srt"), QString());
    QElapsedTimer clock;
    clock.start();
    qint64 keptAfter = -1;
    // Edits come every DelayMs / 5, so a write that waits for a pause of DelayMs would never
    // happen; the keeper must write once the first edit is MaxDelayMs old. The loop runs at most
    // 60 edits, about 12 times DelayMs.
    for (int i = 0; i < 60 && keptAfter < 0; ++i) {
        QVERIFY(doc.setText(2, QStringLiteral("Typing %1").arg(i)).isEmpty());
        QTest::qWait(RecoveryKeeper::DelayMs / 5);
        if (QFile::exists(path))
            keptAfter = clock.elapsed();
    }
    qInfo("kept after %lld ms of typing", keptAfter);
    QVERIFY2(keptAfter >= 0, "never kept while typing on");
    // 2000 ms of slack covers timer and file-system delays.
    QVERIFY2(keptAfter < RecoveryKeeper::MaxDelayMs + 2000, qPrintable(QString::number(keptAfter)));
}

void TestRecovery::keeperFailure()
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Its folder would have to be where a file is.
    const QString path = blocker + QStringLiteral("/talk.recovery");
    ReviewDocument doc;
    doc.setCues(recoveryDriverCues());
    RecoveryKeeper keeper(&doc, path, QStringLiteral("/a/talk.srt"), QString());
    QSignalSpy failed(&keeper, &RecoveryKeeper::failed);
    QVERIFY(doc.setText(0, QStringLiteral("Edited")).isEmpty());
    // flush reports the failure at once through failed, exactly once, with a message that names
    // the file.
    keeper.flush();
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("talk.recovery")),
             qPrintable(failed.first().first().toString()));
}

// A program killed while editing leaves its last edits behind.
void TestRecovery::afterKill()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recovery/talk.recovery"));
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The driver program gets the recovery path as its only argument; if it cannot start, the test
    // is skipped instead of failed.
    driver.start(QStringLiteral(KSG_RECOVERY_DRIVER), {path});
    if (!driver.waitForStarted(10000))
        QSKIP(qPrintable("the driver cannot run here: " + driver.errorString()));

    ReviewDocument expected;
    expected.setCues(recoveryDriverCues());
    // The expected document applies the same edits as the driver, so its cues are what the file
    // should hold.
    recoveryDriverFirstEdits(expected);
    recoveryDriverLastEdit(expected);
    QCOMPARE(expected.undoStack()->count(), 4); // every edit was made

    RecoveryData data;
    // A read may fail while the driver is writing; that only makes this check false, and polling
    // goes on.
    const auto holdsLastEdit = [&] {
        return readRecoveryFile(path, &data) && !data.cues.isEmpty() &&
               data.cues.first().Text == expected.cue(0).Text;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsLastEdit() || driver.state() == QProcess::NotRunning, 10000);
    // The driver must still be running, so the file was written during editing and not on exit.
    QVERIFY2(driver.state() == QProcess::Running, "the driver ended by itself");
    driver.kill();
    QVERIFY(driver.waitForFinished(10000));
    // A crash exit means the driver ran no shutdown code, so the file already held the last edit
    // before the kill.
    QCOMPARE(driver.exitStatus(), QProcess::CrashExit);

    QString error;
    QVERIFY2(readRecoveryFile(path, &data, &error), qPrintable(error));
    QCOMPARE(data.subtitlePath, QStringLiteral("/media/talk.srt"));
    QCOMPARE(data.mediaPath, QStringLiteral("/media/talk.mp4"));
    const QString diff = difference(data.cues, expected.cues());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Runs the tests under a QCoreApplication, whose event loop drives the keeper's timers during
// qWait and the QTRY checks.
QTEST_GUILESS_MAIN(TestRecovery)
#include "test_recovery.moc"
