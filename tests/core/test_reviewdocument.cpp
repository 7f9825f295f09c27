/*
 * Checks the review document end to end: the edits and their undo, the problems it flags, its
 * search, its table and the saving and reading of the cues. Most tests load the four-cue fixture,
 * or generated cues, into a ReviewDocument with setCues. They then edit it through its methods,
 * its item-model interface or its undo stack, and check the cues, the undo count, the signals and
 * the modified flag. The difference helper compares cue lists field by field and names the first
 * mismatch, so a failure says what went wrong. The last tests cover the free functions beside the
 * document: saveReviewedCues with readSubtitleFile, FileStamp and mediaBesideSubtitle. The engine
 * test runs only when KSG_ENGINE is defined.
 */
#include "formats.h"
#include "resultfile.h"
#include "reviewdocument.h"
#include "reviewfiles.h"
#include "subtitlefile.h"
#ifdef KSG_ENGINE
#include "engine/speechfixtures.h"
#endif

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The transcript under review: edits, their undo, the problems found, the table, saving.
namespace {

// Builds one word of a cue; the confidence defaults to 0.9, which only the 0.95 threshold in
// problems_data counts as doubtful.
CueWord word(double start, double end, const QString& text, double confidence = 0.9)
{
    // Aggregate order is start, end, text, confidence, as the fields are read back in difference.
    return {start, end, text, confidence};
}

// Four cues: one with words, one without, one whose text starts with a space (as the engine
// writes it) only 0.05 s after the one before, and a short one with a doubtful word.
TSubs fixture()
{
    // The gaps are 1 s after cue 0, 0.05 s after cue 1 and 0.5 s after cue 2; the edit rows lean
    // on these to hit or miss a neighbour. A confidence of -1 on "one" is never counted doubtful.
    return {
        {1.0,
         3.0,
         QStringLiteral("Hello there world"),
         {word(1.0, 1.4, QStringLiteral("Hello")), word(1.5, 1.9, QStringLiteral("there"), 0.3),
          word(2.0, 2.8, QStringLiteral("world"))}},
        {4.0, 6.0, QStringLiteral("No words here")},
        {6.05,
         9.0,
         QStringLiteral(" Last one"),
         {word(6.1, 6.5, QStringLiteral("Last")), word(6.6, 7.0, QStringLiteral("one"), -1)}},
        {9.5, 11.0, QStringLiteral("Truly"), {word(9.5, 10.0, QStringLiteral("Truly"), 0.2)}},
    };
}

// Every field, exactly, or within slack for the times; what differs first otherwise.
QString difference(const TSubs& got, const TSubs& want, double slack = 0)
{
    // A size mismatch is reported before any cue is looked at, so the index loop below never reads
    // past either list.
    if (got.size() != want.size())
        return QStringLiteral("%1 cues, not %2").arg(got.size()).arg(want.size());
    // With the default slack of 0 this is exact equality; a NaN on either side never counts as
    // near.
    const auto near = [slack](double a, double b) { return std::abs(a - b) <= slack; };
    for (qsizetype i = 0; i < got.size(); ++i) {
        const TDialog& g = got[i];
        const TDialog& w = want[i];
        // Seventeen significant digits print a double exactly, so a difference smaller than a
        // millisecond still shows in the message.
        if (!near(g.StartTime, w.StartTime) || !near(g.EndTime, w.EndTime))
            return QStringLiteral("cue %1: %2-%3, not %4-%5")
                .arg(i)
                .arg(g.StartTime, 0, 'g', 17)
                .arg(g.EndTime, 0, 'g', 17)
                .arg(w.StartTime, 0, 'g', 17)
                .arg(w.EndTime, 0, 'g', 17);
        if (g.Text != w.Text)
            return QStringLiteral("cue %1: text \"%2\", not \"%3\"").arg(i).arg(g.Text, w.Text);
        if (g.words.size() != w.words.size())
            return QStringLiteral("cue %1: %2 words, not %3")
                .arg(i)
                .arg(g.words.size())
                .arg(w.words.size());
        for (qsizetype k = 0; k < g.words.size(); ++k) {
            const CueWord& a = g.words[k];
            const CueWord& b = w.words[k];
            // Word times may differ within the slack, but text and confidence must match exactly.
            if (!near(a.start, b.start) || !near(a.end, b.end) || a.text != b.text ||
                a.confidence != b.confidence)
                return QStringLiteral("cue %1: word %2 differs").arg(i).arg(k);
        }
    }
    // A null string means no difference; callers test it with isEmpty.
    return QString();
}

} // namespace

// QTest runs each private slot as a test in turn, feeding it the rows of the slot of the same name
// ending in _data.
class TestReviewDocument : public QObject
{
    Q_OBJECT

private slots:
    void edits_data();
    void edits();
    void historyAndSignals();
    void replaceAndFind();
    void findNext_data();
    void findNext();
    void problems_data();
    void problems();
    void problemCacheFollowsEdits();
    void nextProblemWraps();
    void scriptAlignedTranscript_data();
    void scriptAlignedTranscript();
    void cueAt_data();
    void cueAt();
    void table();
    void setData_data();
    void setData();
    void manyCues();
    void saveAndReadBack_data();
    void saveAndReadBack();
    void saveRefusesUnknownExtension();
    void fileStamp();
    void mediaBeside_data();
    void mediaBeside();
};

// Each row names one edit method, the row it acts on, two numbers whose meaning depends on the
// edit (times, a delta, or a character position), a new text, and whether the edit must be
// accepted.
void TestReviewDocument::edits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("done");
    QTest::addColumn<TSubs>("expected"); // when done

    const TSubs f = fixture();
    // Copies the fixture and applies one change, so each expected list differs from the fixture
    // only by what its row spells out.
    const auto changed = [&f](auto change) {
        TSubs cues = f;
        change(cues);
        return cues;
    };
    // An empty text for the rows whose edit takes none.
    const QString none;

    // Doubled spaces and a line break leave the same words in the same order, so the words stay
    // with the cue.
    QTest::newRow("text keeping the words")
        << "text" << 0 << 0.0 << 0.0 << "Hello  there\nworld" << true
        << changed([](TSubs& c) { c[0].Text = QStringLiteral("Hello  there\nworld"); });
    // The comma makes a text the words no longer spell, so the words go.
    QTest::newRow("text dropping the words")
        << "text" << 0 << 0.0 << 0.0 << "Hello there, world" << true << changed([](TSubs& c) {
               c[0].Text = QStringLiteral("Hello there, world");
               c[0].words.clear();
           });
    // Row 4 is one past the last cue.
    QTest::newRow("text of no cue") << "text" << 4 << 0.0 << 0.0 << "x" << false << TSubs();

    // Both times lie inside the gap from 3.0 to 6.05 left by the neighbours.
    QTest::newRow("times") << "times" << 1 << 3.5 << 5.0 << none << true << changed([](TSubs& c) {
        c[1].StartTime = 3.5;
        c[1].EndTime = 5.0;
    });
    // Touching a neighbour is allowed: the start may equal the previous end and the end the next
    // start.
    QTest::newRow("times up to both neighbours")
        << "times" << 1 << 3.0 << 6.05 << none << true << changed([](TSubs& c) {
               c[1].StartTime = 3.0;
               c[1].EndTime = 6.05;
           });
    // Each of the refused rows below must leave a reason and no undo step: below zero, into cue 0
    // which ends at 3.0, into cue 2 which starts at 6.05, 0.05 s long, end before start, NaN.
    QTest::newRow("times before zero") << "times" << 0 << -0.5 << 2.0 << none << false << TSubs();
    QTest::newRow("times over the previous")
        << "times" << 1 << 2.9 << 5.0 << none << false << TSubs();
    QTest::newRow("times over the next") << "times" << 1 << 4.0 << 6.1 << none << false << TSubs();
    QTest::newRow("times too short") << "times" << 1 << 4.0 << 4.05 << none << false << TSubs();
    QTest::newRow("times reversed") << "times" << 1 << 5.0 << 4.5 << none << false << TSubs();
    QTest::newRow("times not a number")
        << "times" << 1 << qQNaN() << 5.0 << none << false << TSubs();
    // A row of -1 is refused here, though insertCue takes -1 to mean before the first.
    QTest::newRow("times of no cue") << "times" << -1 << 1.0 << 2.0 << none << false << TSubs();

    // moveStart takes a delta: 4.0 - 0.1 gives 3.9.
    QTest::newRow("start earlier") << "moveStart" << 1 << -0.1 << 0.0 << none << true
                                   << changed([](TSubs& c) { c[1].StartTime = 3.9; });
    // 1.0 - 1.5 would start cue 0 at -0.5.
    QTest::newRow("start before zero")
        << "moveStart" << 0 << -1.5 << 0.0 << none << false << TSubs();
    // 4.0 + 1.95 gives 5.95, only 0.05 s before the end at 6.0, the same length refused for
    // setTimes above.
    QTest::newRow("start past the end")
        << "moveStart" << 1 << 1.95 << 0.0 << none << false << TSubs();
    // 3.0 + 0.5 gives 3.5, still before cue 1 at 4.0.
    QTest::newRow("end later") << "moveEnd" << 0 << 0.5 << 0.0 << none << true
                               << changed([](TSubs& c) { c[0].EndTime = 3.5; });
    // 6.0 + 0.1 gives 6.1, past cue 2's start of 6.05.
    QTest::newRow("end over the next") << "moveEnd" << 1 << 0.1 << 0.0 << none << false << TSubs();
    // The last cue has no next one to bound it, so 11.0 + 0.1 = 11.1 is accepted.
    QTest::newRow("last end later") << "moveEnd" << 3 << 0.1 << 0.0 << none << true
                                    << changed([](TSubs& c) { c[3].EndTime = 11.1; });

    // Position 5 is the space after "Hello", which falls between two words, so the cut follows the
    // words: the first half ends at "Hello"'s end, 1.4, the second starts at "there"'s start, 1.5,
    // and the space belongs to neither.
    QTest::newRow("split by words")
        << "split" << 0 << 5.0 << 0.0 << none << true << changed([&f](TSubs& c) {
               c[0] = TDialog(1.0, 1.4, QStringLiteral("Hello"), {f[0].words[0]});
               c.insert(1, TDialog(1.5, 3.0, QStringLiteral("there world"), f[0].words.mid(1)));
           });
    // In " Last one" position 5 is the space after "Last". The first half keeps the cue's own
    // start of 6.05, not the word's 6.1, and the leading space is dropped with the cut.
    QTest::newRow("split after a leading space by words")
        << "split" << 2 << 5.0 << 0.0 << none << true << changed([&f](TSubs& c) {
               c[2] = TDialog(6.05, 6.5, QStringLiteral("Last"), {f[2].words[0]});
               c.insert(3, TDialog(6.6, 9.0, QStringLiteral("one"), {f[2].words[1]}));
           });
    // Position 9 is the "h" of "here"; the cue has no words, so the time is shared out by
    // characters, the space between not counted.
    QTest::newRow("split by characters")
        << "split" << 1 << 9.0 << 0.0 << none << true << changed([](TSubs& c) {
               // "No words" and "here": 8 and 4 characters of 2 seconds.
               c[1] = TDialog(4.0, 5.333, QStringLiteral("No words"));
               // The test expects the cut time at the millisecond, 5.333, since 4.0 + 2 * 8 / 12
               // checked against a slack of 1e-9 would not pass.
               c.insert(2, TDialog(5.333, 6.0, QStringLiteral("here")));
           });
    // Position 0 would leave an empty first half; 13, the text's length, an empty second half; 40
    // lies beyond the text.
    QTest::newRow("split at the start") << "split" << 1 << 0.0 << 0.0 << none << false << TSubs();
    QTest::newRow("split at the end") << "split" << 1 << 13.0 << 0.0 << none << false << TSubs();
    QTest::newRow("split past the end") << "split" << 1 << 40.0 << 0.0 << none << false << TSubs();
    // Position 1 of " Last one" leaves only the leading space before the cut, which counts as
    // nothing.
    QTest::newRow("split leaving only a space")
        << "split" << 2 << 1.0 << 0.0 << none << false << TSubs();
    // A cut inside the single word cannot follow words, so they are dropped and characters share
    // the time: 4 of 5 characters of 1.5 s gives 9.5 + 1.2 = 10.7.
    QTest::newRow("split inside the only word")
        << "split" << 3 << 4.0 << 0.0 << none << true << changed([](TSubs& c) {
               c[3] = TDialog(9.5, 10.7, QStringLiteral("Trul"));
               c.insert(4, TDialog(10.7, 11.0, QStringLiteral("y")));
           });

    // The texts are joined with a line break and the times span both cues; cue 1 has no words, so
    // the merged cue keeps none.
    QTest::newRow("merge dropping words")
        << "merge" << 0 << 0.0 << 0.0 << none << true << changed([](TSubs& c) {
               c[0] = TDialog(1.0, 6.0, QStringLiteral("Hello there world\nNo words here"));
               c.removeAt(1);
           });
    // Both cues have words, so they are kept in order, and the merged text keeps cue 2's leading
    // space.
    QTest::newRow("merge keeping words")
        << "merge" << 2 << 0.0 << 0.0 << none << true << changed([&f](TSubs& c) {
               c[2] =
                   TDialog(6.05, 11.0, QStringLiteral(" Last one\nTruly"), f[2].words + f[3].words);
               c.removeAt(3);
           });
    // The last cue has nothing after it to merge with.
    QTest::newRow("merge the last") << "merge" << 3 << 0.0 << 0.0 << none << false << TSubs();

    // insertCue takes the row after which to insert; -1 puts an empty cue from 0.0 up to cue 0's
    // start at 1.0.
    QTest::newRow("insert before the first")
        << "insert" << -1 << 0.0 << 0.0 << none << true
        << changed([](TSubs& c) { c.insert(0, TDialog(0.0, 1.0)); });
    // The new cue fills the whole second between cue 0's end and cue 1's start.
    QTest::newRow("insert in a gap") << "insert" << 0 << 0.0 << 0.0 << none << true
                                     << changed([](TSubs& c) { c.insert(1, TDialog(3.0, 4.0)); });
    // After the last cue the new one runs 2 s from 11.0.
    QTest::newRow("insert after the last")
        << "insert" << 3 << 0.0 << 0.0 << none << true
        << changed([](TSubs& c) { c.append(TDialog(11.0, 13.0)); });
    // After cue 1 only the 0.05 s before cue 2 is free.
    QTest::newRow("insert with no room") << "insert" << 1 << 0.0 << 0.0 << none << false << TSubs();
    QTest::newRow("insert after no cue") << "insert" << 4 << 0.0 << 0.0 << none << false << TSubs();

    QTest::newRow("remove") << "remove" << 1 << 0.0 << 0.0 << none << true
                            << changed([](TSubs& c) { c.removeAt(1); });
    QTest::newRow("remove no cue") << "remove" << 4 << 0.0 << 0.0 << none << false << TSubs();
}

// Each edit either changes the cues as expected in one undo step, which undoes to exactly the
// cues before and redoes to the same result, or is refused with a reason and changes nothing.
void TestReviewDocument::edits()
{
    QFETCH(QString, edit);
    QFETCH(int, row);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, text);
    QFETCH(bool, done);
    QFETCH(TSubs, expected);

    // Each row starts from a fresh document, so undo counts and signals belong to this edit alone.
    ReviewDocument doc;
    doc.setCues(fixture());
    // The spy is made after setCues, so the load's own cuesChanged is not counted.
    QSignalSpy changes(&doc, &ReviewDocument::cuesChanged);
    // An empty reason means the edit was done; anything else is the reason it was refused.
    QString reason;
    // The dispatch passes a and b as the edit needs them; split gets a cut to an int, a character
    // position.
    if (edit == "text")
        reason = doc.setText(row, text);
    else if (edit == "times")
        reason = doc.setTimes(row, a, b);
    else if (edit == "moveStart")
        reason = doc.moveStart(row, a);
    else if (edit == "moveEnd")
        reason = doc.moveEnd(row, a);
    else if (edit == "split")
        reason = doc.split(row, int(a));
    else if (edit == "merge")
        reason = doc.mergeWithNext(row);
    else if (edit == "insert")
        reason = doc.insertCue(row);
    else if (edit == "remove")
        reason = doc.removeCue(row);
    else
        QFAIL("unknown edit");

    // A refusal must leave the cues exactly as loaded, with no undo step, no signal and no
    // modified flag.
    if (!done) {
        QVERIFY2(!reason.isEmpty(), "refused without a reason");
        QVERIFY2(difference(doc.cues(), fixture()).isEmpty(), qPrintable("changed on refusal"));
        QCOMPARE(doc.undoStack()->count(), 0);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!doc.isModified());
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    // Times reached by arithmetic are compared within 1e-9.
    QString diff = difference(doc.cues(), expected, 1e-9);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The model's row count must follow splits, merges, inserts and removals.
    QCOMPARE(doc.rowCount(), expected.size());
    QCOMPARE(changes.count(), 1);
    // Each accepted edit, however many cues it touches, is one undo step.
    QCOMPARE(doc.undoStack()->count(), 1);
    QVERIFY(doc.isModified());

    // Undo is compared with no slack: the original doubles come back, not recomputed ones.
    doc.undoStack()->undo();
    diff = difference(doc.cues(), fixture());
    QVERIFY2(diff.isEmpty(), qPrintable("after undo: " + diff));
    // Undoing to the point where the cues were loaded clears the modified flag again.
    QVERIFY(!doc.isModified());
    // Undo emits cuesChanged too, making two signals in all.
    QCOMPARE(changes.count(), 2);
    doc.undoStack()->redo();
    diff = difference(doc.cues(), expected, 1e-9);
    QVERIFY2(diff.isEmpty(), qPrintable("after redo: " + diff));
    QVERIFY(doc.isModified());
}

// Whoever hears cuesChanged sees whether the document is modified as it now is; setCues
// starts a new history.
void TestReviewDocument::historyAndSignals()
{
    // Records isModified at the moment each cuesChanged arrives, so the document must settle its
    // clean state before emitting.
    ReviewDocument doc;
    QList<bool> modifiedWhenTold;
    connect(&doc, &ReviewDocument::cuesChanged, this,
            [&] { modifiedWhenTold << doc.isModified(); });
    doc.setCues(fixture());
    // Loading emits once, and the document is then unmodified.
    QCOMPARE(modifiedWhenTold, QList<bool>{false});

    // Two different texts make two undo steps.
    QVERIFY(doc.setText(1, QStringLiteral("One")).isEmpty());
    QVERIFY(doc.setText(1, QStringLiteral("Two")).isEmpty());
    // Marks the current step as the clean one, as a save would.
    doc.setUnmodified();
    QVERIFY(!doc.isModified());
    // Stepping away from the clean step in either direction makes the document modified.
    doc.undoStack()->undo(); // back before the save
    QVERIFY(doc.isModified());
    QCOMPARE(doc.cue(1).Text, QStringLiteral("One"));
    doc.undoStack()->redo();
    QVERIFY(!doc.isModified());
    // The five signals: load, "One", "Two", undo, and the redo back to the clean step.
    QCOMPARE(modifiedWhenTold, (QList<bool>{false, true, true, true, false}));

    // The same text again is no step at all.
    QVERIFY(doc.setText(1, QStringLiteral("Two")).isEmpty());
    // Setting a cue's text to what it already is pushes nothing and leaves two steps.
    QCOMPARE(doc.undoStack()->count(), 2);

    modifiedWhenTold.clear();
    // A new load clears the history as well as replacing the cues.
    doc.setCues(fixture());
    QCOMPARE(modifiedWhenTold, QList<bool>{false});
    QCOMPARE(doc.undoStack()->count(), 0);
    QVERIFY(!doc.isModified());
    QCOMPARE(doc.cue(1).Text, QStringLiteral("No words here"));
}

void TestReviewDocument::replaceAndFind()
{
    ReviewDocument doc;
    doc.setCues(fixture());
    QSignalSpy changes(&doc, &ReviewDocument::cuesChanged);

    // No match returns 0 and pushes nothing.
    QCOMPARE(doc.replaceAll(QStringLiteral("xyz"), QStringLiteral("a"), Qt::CaseInsensitive), 0);
    QCOMPARE(doc.undoStack()->count(), 0);
    // "e" six times case-insensitively: "Hello there" (3), "here" (2), "one" (1).
    QCOMPARE(doc.replaceAll(QStringLiteral("E"), QStringLiteral("E"), Qt::CaseSensitive), 0);
    // There is no capital E in the fixture, so only the case-insensitive search finds the six; one
    // call is one undo step and one signal, however many cues change.
    QCOMPARE(doc.replaceAll(QStringLiteral("E"), QStringLiteral("3"), Qt::CaseInsensitive), 6);
    QCOMPARE(doc.undoStack()->count(), 1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(doc.cue(0).Text, QStringLiteral("H3llo th3r3 world"));
    QVERIFY(doc.cue(0).words.isEmpty()); // they no longer make the text
    QCOMPARE(doc.cue(2).Text, QStringLiteral(" Last on3"));
    QCOMPARE(doc.cue(3).Text, QStringLiteral("Truly"));
    QCOMPARE(doc.cue(3).words.size(), 1); // untouched

    // Replacing goes one occurrence after the other, not overlapping.
    QCOMPARE(doc.replaceAll(QStringLiteral("l"), QStringLiteral("ll"), Qt::CaseSensitive), 4);
    // The four are the two in "H3llo", one in "world" and one in "Truly"; the inserted "l"s are
    // not searched again, or the count would never end.
    QCOMPARE(doc.cue(0).Text, QStringLiteral("H3llllo th3r3 worlld"));

    // Two undos take back both calls, words included, exactly.
    doc.undoStack()->undo();
    doc.undoStack()->undo();
    const QString diff = difference(doc.cues(), fixture());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Each row searches for text from a row and gives the row expected, or -1 for none.
void TestReviewDocument::findNext_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("expected");

    // A from of -1 starts the search at row 0.
    QTest::newRow("from before the first") << "o" << -1 << true << 0;
    // "o" is in rows 0, 1 and 2 but not in "Truly"; the search begins after from.
    QTest::newRow("after the row") << "o" << 0 << true << 1;
    // From row 2, row 3 has no "o", so the search wraps to row 0.
    QTest::newRow("wraps round") << "o" << 2 << true << 0;
    // Only row 3 holds "Truly", and from row 3 it is found after the wrap, the row itself being
    // looked at last.
    QTest::newRow("the row itself last") << "Truly" << 3 << true << 3;
    QTest::newRow("case counts") << "truly" << 0 << true << -1;
    QTest::newRow("case ignored") << "truly" << 0 << false << 3;
    // The two words are in row 0, reached from row 1 by wrapping.
    QTest::newRow("across a line") << "there world" << 1 << true << 0;
    QTest::newRow("nowhere") << "zebra" << 0 << false << -1;
    // An empty search finds nothing rather than matching every row.
    QTest::newRow("nothing to find") << "" << 0 << false << -1;
}

void TestReviewDocument::findNext()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(bool, matchCase);
    QFETCH(int, expected);

    ReviewDocument doc;
    doc.setCues(fixture());
    QCOMPARE(doc.findNext(text, from, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
             expected);
}

// Each row gives one cue, a confidence threshold, how many problems it must have, a piece of their
// text and the indexes of its doubtful words.
void TestReviewDocument::problems_data()
{
    QTest::addColumn<TDialog>("cue");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("says"); // a part of the problem, when there is one
    QTest::addColumn<QList<int>>("doubtful");

    // 42 characters, at the line limit these rows test.
    const QString line42(42, u'a');
    const QString marked = QString(42, u'a').replace(
        QStringLiteral("a"), QStringLiteral("a\u0301")); // 42 seen, 84 units
    // Two seconds for 11 characters raises nothing.
    QTest::newRow("none") << TDialog(1.0, 3.0, QStringLiteral("Hello there")) << 0.5 << 0
                          << QString() << QList<int>();
    QTest::newRow("line at the limit")
        << TDialog(0.0, 3.0, line42) << 0.5 << 0 << QString() << QList<int>();
    // One character over the limit, reported with its length of 43.
    QTest::newRow("line too long")
        << TDialog(0.0, 3.0, line42 + u'b') << 0.5 << 1 << "43" << QList<int>();
    // Each "a" gains a combining accent, so the line is 84 UTF-16 units long but counts as 42.
    QTest::newRow("marks take no room")
        << TDialog(0.0, 3.0, marked) << 0.5 << 0 << QString() << QList<int>();
    // Three lines are one too many; the problem gives the count.
    QTest::newRow("three lines") << TDialog(0.0, 3.0, QStringLiteral("a\nb\nc")) << 0.5 << 1 << "3"
                                 << QList<int>();
    // 42 characters in 2 seconds, the line break not counted: at the limit of 21.
    QTest::newRow("speed at the limit")
        << TDialog(0.0, 2.0, QString(21, u'a') + u'\n' + QString(21, u'b')) << 0.5 << 0 << QString()
        << QList<int>();
    // 43 characters in 2 seconds is 21.5 a second, just over 21.
    QTest::newRow("too fast") << TDialog(0.0, 2.0, QString(22, u'a') + u'\n' + QString(21, u'b'))
                              << 0.5 << 1 << "21.5" << QList<int>();
    // Half a second is too short, reported to the millisecond.
    QTest::newRow("too short") << TDialog(0.0, 0.5, QStringLiteral("Hi")) << 0.5 << 1 << "0.500"
                               << QList<int>();
    // Eight seconds is too long.
    QTest::newRow("too long") << TDialog(0.0, 8.0, QStringLiteral("Hi")) << 0.5 << 1 << "8.000"
                              << QList<int>();
    // Confidences of 0.45, 0.9 and -1; the last is never doubtful whatever the threshold.
    const TDialog withWords(1.0, 3.0, QStringLiteral("one two three"),
                            {word(1.0, 1.5, QStringLiteral("one"), 0.45),
                             word(1.6, 2.0, QStringLiteral("two"), 0.9),
                             word(2.1, 2.9, QStringLiteral("three"), -1)});
    // At 0.5 only "one", at 0.45, is below the threshold.
    QTest::newRow("doubtful word") << withWords << 0.5 << 1 << "one" << QList<int>{0};
    // At 0.95 "two" at 0.9 joins it; the problem names both, comma separated.
    QTest::newRow("doubtful words") << withWords << 0.95 << 1 << "one, two" << QList<int>{0, 1};
    // At 0.4 even 0.45 passes.
    QTest::newRow("none doubtful") << withWords << 0.4 << 0 << QString() << QList<int>();
    // Five problems at once: a 43-character first line, four lines, 0.2 s long, 46 characters in
    // 0.2 s, and the word at 0.1.
    QTest::newRow("everything") << TDialog(0.0, 0.2, line42 + QStringLiteral("b\nc\nd"),
                                           {word(0, 0.2, QStringLiteral("x"), 0.1)})
                                << 0.5 << 5 << "x" << QList<int>{0};
}

void TestReviewDocument::problems()
{
    QFETCH(TDialog, cue);
    QFETCH(double, threshold);
    QFETCH(int, count);
    QFETCH(QString, says);
    QFETCH(QList<int>, doubtful);

    // The threshold is set before the cues, so the problems are found with it from the start.
    ReviewDocument doc;
    doc.setConfidenceThreshold(threshold);
    // The cue under test sits at row 1 behind a filler of zero length.
    doc.setCues({TDialog(0, 0.0, QStringLiteral("Filler")), cue});
    const QStringList found = doc.problems(1);
    QCOMPARE(found.size(), count);
    if (!says.isEmpty())
        QVERIFY2(found.join(u'\n').contains(says), qPrintable(found.join(u'\n')));
    QCOMPARE(doc.doubtfulWords(1), doubtful);
    // The same problems and doubtful words must come out through the model roles a view reads.
    const QModelIndex text = doc.index(1, ReviewDocument::TextColumn);
    QCOMPARE(text.data(ReviewDocument::ProblemsRole).toStringList(), found);
    QCOMPARE(text.data(ReviewDocument::DoubtfulWordsRole).value<QList<int>>(), doubtful);
    // The start column's tooltip is the problem list, one per line.
    QCOMPARE(doc.index(1, ReviewDocument::StartColumn).data(Qt::ToolTipRole).toString(),
             found.join(u'\n'));
    // The filler is too short, so it always counts.
    QCOMPARE(doc.problemCount(), 1 + (count > 0 ? 1 : 0));
    // From the filler at row 0 the next problem is row 1, or, when row 1 has none, the filler
    // itself after wrapping.
    QCOMPARE(doc.nextProblem(0), count > 0 ? 1 : 0);
}

// The problem flags, kept up to date edit by edit, agree with the problems found afresh
// after any mix of edits, undos and redos, and after new rules.
void TestReviewDocument::problemCacheFollowsEdits()
{
    // 60 cues 3 s apart, so no generated cue overlaps another.
    TSubs cues;
    for (int i = 0; i < 60; ++i) {
        const double start = i * 3.0;
        // Some too long, some too fast, some with doubtful words.
        const QString text = i % 7 == 0   ? QString(50, u'x')
                             : i % 5 == 0 ? QStringLiteral("one two")
                                          : QStringLiteral("a b");
        // Every third cue lasts 0.5 s, the others 2 s.
        TDialog cue(start, start + (i % 3 == 0 ? 0.5 : 2.0), text);
        // Every fifth cue gets words, the first at 0.3 so it is doubtful at the threshold the
        // earlier tests use.
        if (i % 5 == 0)
            cue.words = {word(start, start + 0.2, QStringLiteral("one"), 0.3),
                         word(start + 0.3, start + 0.5, QStringLiteral("two"))};
        cues << cue;
    }
    ReviewDocument doc;
    doc.setCues(cues);
    // Counts the problem rows afresh through problems and compares with the kept count and the
    // first problem found from -1.
    const auto check = [&doc](int step) {
        int count = 0;
        int first = -1;
        for (int row = 0; row < doc.cueCount(); ++row)
            if (!doc.problems(row).isEmpty()) {
                ++count;
                if (first < 0)
                    first = row;
            }
        if (doc.problemCount() != count || doc.nextProblem(-1) != first)
            QFAIL(qPrintable(QStringLiteral("step %1: %2 problems and the first at %3; "
                                            "afresh %4 and %5")
                                 .arg(step)
                                 .arg(doc.problemCount())
                                 .arg(doc.nextProblem(-1))
                                 .arg(count)
                                 .arg(first)));
    };
    check(0);
    // A fixed seed gives the same 400 steps on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int step = 1; step <= 400; ++step) {
        // bounded gives a row from 0 to one less than the count; the removal guard below keeps the
        // count above zero.
        const int row = random.bounded(doc.cueCount());
        // Eight cases, the last two being undo and redo, so each is one step in eight; refused
        // edits are checked as well.
        switch (random.bounded(8)) {
        case 0:
            doc.setText(row, random.bounded(2) ? QString(60, u'y') : QStringLiteral("ok"));
            break;
        case 1:
            // The cut falls from 1 to the text length less one; std::max keeps the bound at 1 for
            // texts of one character or none, where the split is then refused.
            doc.split(row, 1 + random.bounded(std::max(1, int(doc.cue(row).Text.size()) - 1)));
            break;
        case 2:
            doc.mergeWithNext(row);
            break;
        case 3:
            // The end moves 0.4 s either way, which may be refused by a neighbour or a too-short
            // cue.
            doc.moveEnd(row, random.bounded(2) ? 0.4 : -0.4);
            break;
        case 4:
            doc.insertCue(row);
            break;
        case 5:
            // At least five cues always remain.
            if (doc.cueCount() > 5)
                doc.removeCue(row);
            break;
        case 6:
            doc.undoStack()->undo();
            break;
        default:
            doc.undoStack()->redo();
        }
        check(step);
        // QFAIL inside check only leaves the lambda, so the loop is stopped here after the first
        // failure.
        if (QTest::currentTestFailed())
            return;
    }
    // A 16-character line limit makes many cues newly too long; the flags must be found again for
    // all of them.
    ShapingRules strict;
    strict.lineLength = 16;
    doc.setRules(strict);
    check(-1);
}

void TestReviewDocument::nextProblemWraps()
{
    // Durations of 2, 0.5, 2 and 0.5 s make rows 1 and 3 too short.
    ReviewDocument doc;
    // Problems at rows 1 and 3 (too short).
    doc.setCues({{0, 2, QStringLiteral("a")},
                 {3, 3.5, QStringLiteral("b")},
                 {4, 6, QStringLiteral("c")},
                 {7, 7.5, QStringLiteral("d")}});
    QCOMPARE(doc.problemCount(), 2);
    // Each search starts after the given row and wraps; from row 3 it comes round to row 1.
    QCOMPARE(doc.nextProblem(-1), 1);
    QCOMPARE(doc.nextProblem(0), 1);
    QCOMPARE(doc.nextProblem(1), 3);
    QCOMPARE(doc.nextProblem(3), 1);
    // Cue 1 now lasts a second and is no longer a problem.
    QVERIFY(doc.setTimes(1, 3, 4).isEmpty());
    QCOMPARE(doc.problemCount(), 1);
    QCOMPARE(doc.nextProblem(3), 3); // itself last
    // Cue 3 now lasts 1.5 s, leaving no problem, so nextProblem gives -1.
    QVERIFY(doc.setTimes(3, 7, 8.5).isEmpty());
    QCOMPARE(doc.problemCount(), 0);
    QCOMPARE(doc.nextProblem(0), -1);
}

void TestReviewDocument::scriptAlignedTranscript_data()
{
    QTest::addColumn<bool>("shaped");
    QTest::newRow("the cues as the engine wrote them") << false;
    QTest::newRow("the cues shaped for reading") << true;
}

// The engine aligns a script, two of whose sentences are not spoken, to the speech fixture;
// its result, read as a finished row's transcript is, goes under review as the user sees it.
// The cues are the script's words, and the words not heard, only those, are marked doubtful.
void TestReviewDocument::scriptAlignedTranscript()
{
#ifndef KSG_ENGINE
    // Without the engine the test is skipped, not failed.
    QSKIP("built without the speech engine or its speech fixtures");
#else
    QFETCH(bool, shaped);
    namespace fx = speechfixtures;
    QString error;
    QList<double> starts;
    // The speech is made once and then taken from the cache; starts receives the sentence start
    // times when it is made.
    const QString speech = fx::cached(
        QStringLiteral("script-apart.wav"),
        [&starts](const QString& path) { return fx::speakApart(path, 900, 30, &starts); }, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Two sentences never spoken, placed in the script after the first two sentences of the
    // speech.
    const QString passage = QStringLiteral("Our train leaves at noon from the old station. "
                                           "Nobody knew where the little green bottle had gone.");
    // The first two sentences of the speech fixture's text, ahead of the passage.
    const QString firstTwo = fx::sentences(2);
    // One paragraph, so that a cue may hold words heard and words not heard.
    const QString script = firstTwo + u' ' + passage + fx::sentences().mid(firstTwo.size());
    // The script and the engine's output both go to a temporary folder removed at the end of the
    // test.
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("script.txt"));
    QFile file(scriptPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    QProcess engine;
    // The engine is run as a separate process on the script, language, output folder and the
    // speech file.
    engine.start(QStringLiteral(KSG_ENGINE),
                 {QStringLiteral("--script"), scriptPath, QStringLiteral("--language"),
                  QStringLiteral("English"), QStringLiteral("--output_dir"), dir.path(), speech});
    // Up to 60 s for the alignment to finish.
    QVERIFY(engine.waitForFinished(60000));
    // A failed run shows the engine's standard error.
    QVERIFY2(engine.exitStatus() == QProcess::NormalExit && engine.exitCode() == 0,
             engine.readAllStandardError().constData());
    TSubs cues;
    // The result is read from the TSV named after the speech file, as a finished row's transcript
    // would be.
    QVERIFY2(readResultFile(dir.filePath(QStringLiteral("script-apart.tsv")), cues, &error),
             qPrintable(error));

    // Default rules serve both for shaping the cues and for the problems found.
    const ShapingRules rules;
    ReviewDocument doc;
    doc.setRules(rules);
    doc.setCues(shaped ? shapeCues(cues, rules) : cues);

    // Every cue is made of its words, and both are the script's words as written, in order.
    const QStringList written = script.simplified().split(u' ');
    QStringList text;
    QStringList fromWords;
    QList<bool> doubtful; // for each word of the script
    for (int row = 0; row < doc.cueCount(); ++row) {
        const TDialog& cue = doc.cue(row);
        // A cue with no words would make the word checks below meaningless.
        QVERIFY2(!cue.words.isEmpty(), qPrintable(cue.Text));
        text << cue.Text.simplified().split(u' ');
        const QList<int> marked = doc.doubtfulWords(row);
        for (qsizetype i = 0; i < cue.words.size(); ++i) {
            // Word texts may carry a leading space, so they are trimmed before comparing.
            fromWords << cue.words[i].text.trimmed();
            // One flag per word of the script, in order across all cues.
            doubtful << marked.contains(i);
        }
        // A cue with a doubtful word is a problem that names it.
        if (!marked.isEmpty())
            QVERIFY2(doc.problems(row).join(u'\n').contains(cue.words[marked.first()].text),
                     qPrintable(doc.problems(row).join(u'\n')));
    }
    QCOMPARE(text, written);
    QCOMPARE(fromWords, written);

    // Each word of the passage is doubtful; of the words spoken, hardly any.
    const qsizetype from = firstTwo.split(u' ').size();
    const qsizetype to = from + passage.split(u' ').size();
    QStringList spokenDoubtful;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (i >= from && i < to)
            QVERIFY2(doubtful[i], qPrintable(written[i]));
        else if (doubtful[i])
            spokenDoubtful << written[i];
    }
    // Of the words spoken, at most one in ten may be doubtful.
    QVERIFY2(spokenDoubtful.size() <= (written.size() - (to - from)) / 10,
             qPrintable(spokenDoubtful.join(u' ')));

    // Going from problem to problem from the top reaches every cue that holds the passage,
    // and as many cues as the count says.
    QList<int> visited;
    // Starting from the last row makes the first search wrap to the top; the loop stops at -1 or
    // at the first row seen twice.
    for (int row = doc.nextProblem(doc.cueCount() - 1); row >= 0 && !visited.contains(row);
         row = doc.nextProblem(row))
        visited << row;
    // Every problem row must be reached once.
    QCOMPARE(visited.size(), doc.problemCount());
    qsizetype at = 0;
    // at is the script index of the cue's first word, so a cue holds passage words when its range
    // from at to next overlaps the range from from to to.
    for (int row = 0; row < doc.cueCount(); ++row) {
        const qsizetype next = at + doc.cue(row).words.size();
        if (at < to && next > from)
            QVERIFY2(visited.contains(row), qPrintable(doc.cue(row).Text));
        at = next;
    }
#endif
}

void TestReviewDocument::cueAt_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("expected");

    // A cue covers its start but not its end.
    QTest::newRow("before the first") << 0.5 << -1;
    QTest::newRow("at a start") << 1.0 << 0;
    QTest::newRow("inside") << 2.5 << 0;
    QTest::newRow("at an end") << 3.0 << -1;
    QTest::newRow("between") << 3.5 << -1;
    // At 6.0 cue 1 ends and cue 2, moved to start there, begins, so cue 2 has it.
    QTest::newRow("end meets start") << 6.0 << 2;
    // 10.999 is still before cue 3's end at 11.0.
    QTest::newRow("just before an end") << 10.999 << 3;
    // 20.0 lies after the last cue's end at 11.0.
    QTest::newRow("after the last") << 20.0 << -1;
}

void TestReviewDocument::cueAt()
{
    QFETCH(double, time);
    QFETCH(int, expected);

    ReviewDocument doc;
    TSubs cues = fixture();
    // Moved so the end-meets-start case can be tested.
    cues[2].StartTime = 6.0; // starts as the one before ends
    doc.setCues(cues);
    QCOMPARE(doc.cueAt(time), expected);
}

void TestReviewDocument::table()
{
    ReviewDocument doc;
    // 3723.456 s is 1 h 2 min 3.456 s.
    doc.setCues({{1.0, 3.5, QStringLiteral("Hello\nthere")},
                 {3723.456, 3725.0, QStringLiteral("Later, much later")}});
    QCOMPARE(doc.rowCount(), 2);
    QCOMPARE(doc.columnCount(), int(ReviewDocument::ColumnCount));
    const auto shown = [&doc](int row, int column) {
        return doc.index(row, column).data().toString();
    };
    QCOMPARE(shown(0, ReviewDocument::NumberColumn), QStringLiteral("1"));
    QCOMPARE(shown(0, ReviewDocument::StartColumn), QStringLiteral("0:00:01.000"));
    QCOMPARE(shown(1, ReviewDocument::StartColumn), QStringLiteral("1:02:03.456"));
    QCOMPARE(shown(0, ReviewDocument::EndColumn), QStringLiteral("0:00:03.500"));
    // 3725.0 - 3723.456 gives 1.544 s.
    QCOMPARE(shown(1, ReviewDocument::DurationColumn), QStringLiteral("1.544"));
    QCOMPARE(shown(0, ReviewDocument::SpeedColumn), QStringLiteral("4.0")); // 10 in 2.5 s
    QCOMPARE(shown(0, ReviewDocument::TextColumn), QStringLiteral("Hello\nthere"));
    QCOMPARE(doc.headerData(ReviewDocument::SpeedColumn, Qt::Horizontal).toString(),
             QStringLiteral("CPS"));
    QCOMPARE(doc.headerData(ReviewDocument::TextColumn, Qt::Horizontal).toString(),
             QStringLiteral("Text"));
    // Only start, end and text can be edited in the table.
    for (int column = 0; column < ReviewDocument::ColumnCount; ++column) {
        const bool editable = column == ReviewDocument::StartColumn ||
                              column == ReviewDocument::EndColumn ||
                              column == ReviewDocument::TextColumn;
        QCOMPARE(bool(doc.flags(doc.index(0, column)) & Qt::ItemIsEditable), editable);
    }

    // Numbers follow a removal; the rows go as they should.
    QSignalSpy removed(&doc, &QAbstractItemModel::rowsRemoved);
    QVERIFY(doc.removeCue(0).isEmpty());
    QCOMPARE(removed.count(), 1);
    // Numbers are counted from 1 by position, so the remaining cue becomes number 1.
    QCOMPARE(shown(0, ReviewDocument::NumberColumn), QStringLiteral("1"));
    QCOMPARE(shown(0, ReviewDocument::TextColumn), QStringLiteral("Later, much later"));
}

void TestReviewDocument::setData_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("done");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");

    // Every row edits cue 1, which runs from 4.0 to 6.0; start and end give its times after the
    // edit.
    const int start = ReviewDocument::StartColumn;
    const int end = ReviewDocument::EndColumn;
    // Hours, minutes and seconds with milliseconds.
    QTest::newRow("H:MM:SS.mmm") << start << QVariant("0:00:04.250") << true << 4.25 << 6.0;
    // A comma before the milliseconds is read like a dot.
    QTest::newRow("comma") << start << QVariant("0:00:04,250") << true << 4.25 << 6.0;
    // Minutes and seconds, set on the end.
    QTest::newRow("M:SS.mmm") << end << QVariant("0:05.5") << true << 4.0 << 5.5;
    // Bare seconds.
    QTest::newRow("SS.mmm") << start << QVariant("3.25") << true << 3.25 << 6.0;
    QTest::newRow("whole seconds") << end << QVariant("5") << true << 4.0 << 5.0;
    // A number rather than a string is taken as seconds.
    QTest::newRow("a double") << end << QVariant(5.75) << true << 4.0 << 5.75;
    // Spaces around the time are ignored.
    QTest::newRow("spaces around") << start << QVariant(" 0:00:03.5 ") << true << 3.5 << 6.0;
    QTest::newRow("not a time") << start << QVariant("soon") << false << 4.0 << 6.0;
    // A seconds field of 75 is refused rather than carried into minutes.
    QTest::newRow("seconds past 59") << start << QVariant("0:75.0") << false << 4.0 << 6.0;
    QTest::newRow("negative") << start << QVariant("-1") << false << 4.0 << 6.0;
    // 2.0 lies inside cue 0, which ends at 3.0.
    QTest::newRow("over the previous") << start << QVariant("0:00:02.000") << false << 4.0 << 6.0;
    // 7.0 runs past cue 2's start at 6.05.
    QTest::newRow("over the next") << end << QVariant(7.0) << false << 4.0 << 6.0;
    // 3.0 puts the end before the start at 4.0.
    QTest::newRow("end before start") << end << QVariant("0:03.000") << false << 4.0 << 6.0;
}

// Times typed into the table in any of the usual ways; a refused one says why and changes
// nothing.
void TestReviewDocument::setData()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(bool, done);
    QFETCH(double, start);
    QFETCH(double, end);

    ReviewDocument doc;
    doc.setCues(fixture());
    // editRefused carries the reason as its first argument.
    QSignalSpy refused(&doc, &ReviewDocument::editRefused);
    // setData returns whether the edit was done, as the model interface expects.
    QCOMPARE(doc.setData(doc.index(1, column), value), done);
    QCOMPARE(refused.count(), done ? 0 : 1);
    if (!done)
        QVERIFY(!refused.first().first().toString().isEmpty());
    QCOMPARE(doc.cue(1).StartTime, start);
    QCOMPARE(doc.cue(1).EndTime, end);
    // An accepted value is one undo step, a refused one none.
    QCOMPARE(doc.undoStack()->count(), done ? 1 : 0);
}

// A long transcript: loading it and editing it stay quick, each edit touching its own rows.
void TestReviewDocument::manyCues()
{
    TSubs cues;
    // 3000 cues 2 s apart, each 1.8 s long with six words, the first at 0.4.
    for (int i = 0; i < 3000; ++i) {
        const double t = i * 2.0;
        cues.append(TDialog(t, t + 1.8, QStringLiteral("word%1 and some more words here").arg(i),
                            {word(t, t + 0.3, QStringLiteral("word%1").arg(i), 0.4),
                             word(t + 0.3, t + 0.5, QStringLiteral("and")),
                             word(t + 0.5, t + 0.8, QStringLiteral("some")),
                             word(t + 0.8, t + 1.1, QStringLiteral("more")),
                             word(t + 1.1, t + 1.4, QStringLiteral("words")),
                             word(t + 1.4, t + 1.8, QStringLiteral("here"))}));
    }
    ReviewDocument doc;
    QElapsedTimer clock;
    clock.start();
    doc.setCues(cues);
    const double loadMs = clock.nsecsElapsed() / 1e6;
    // Every generated cue counts as a problem.
    QCOMPARE(doc.problemCount(), 3000);

    // Counts dataChanged from here on, after the load.
    QSignalSpy changed(&doc, &QAbstractItemModel::dataChanged);
    clock.restart();
    for (int i = 0; i < 300; ++i)
        QVERIFY(doc.setText(i * 10, QStringLiteral("Fixed")).isEmpty());
    const double editMs = clock.nsecsElapsed() / 1e6;
    // Each of the 300 new texts clears its cue's problem, leaving 2700.
    QCOMPARE(doc.problemCount(), 2700);
    // Each edit told of its own row alone.
    QCOMPARE(changed.count(), 300);
    for (const QList<QVariant>& signal : changed)
        QCOMPARE(signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row());
    qInfo("3000 cues with words loaded in %.1f ms; 300 edits in %.1f ms", loadMs, editMs);
    // Far above what it takes, far below what work over every cue per edit would.
    QVERIFY2(loadMs < 500, qPrintable(QString::number(loadMs)));
    QVERIFY2(editMs < 1000, qPrintable(QString::number(editMs)));
}

void TestReviewDocument::saveAndReadBack_data()
{
    // endsKept and linesKept say whether the format keeps end times and line breaks; wordTag is a
    // word time that must be in the file exactly when word timing is on.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("endsKept");
    QTest::addColumn<bool>("linesKept");
    QTest::addColumn<bool>("wordTiming");
    QTest::addColumn<QString>("wordTag"); // in the file with word timing on

    // SRT gets no word tag to look for.
    QTest::newRow("SRT") << "out.srt" << true << true << true << QString();
    // 1.5 s is "there"'s start, written as a WebVTT timestamp.
    QTest::newRow("VTT words") << "out.vtt" << true << true << true << "<00:00:01.500>";
    // An upper-case extension must still be found; with word timing off the tag must be absent.
    QTest::newRow("VTT no words") << "out.VTT" << true << true << false << "<00:00:01.500>";
    // LRC joins a cue's lines and writes times as minutes, seconds and hundredths.
    QTest::newRow("LRC words") << "out.lrc" << true << false << true << "<00:01.50>";
    QTest::newRow("LRC no words") << "out.Lrc" << true << false << false << "<00:01.50>";
    // TSV keeps ends but not line breaks.
    QTest::newRow("TSV") << "out.tsv" << true << false << true << QString();
    // TXT keeps no end times.
    QTest::newRow("TXT") << "out.txt" << false << true << true << QString();
    // SUB in upper case.
    QTest::newRow("SUB") << "out.SUB" << true << true << true << QString();
}

// The reviewed cues written in each format read back as they are, to the format's precision;
// the words' times go into the file only with word timing on.
void TestReviewDocument::saveAndReadBack()
{
    QFETCH(QString, name);
    QFETCH(bool, endsKept);
    QFETCH(bool, linesKept);
    QFETCH(bool, wordTiming);
    QFETCH(QString, wordTag);

    TSubs cues = fixture();
    // A line break between the words still leaves them spelling the text.
    cues[0].Text = QStringLiteral("Hello there\nworld"); // still made by its words
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QString error;
    // The list holds one path; the format comes from its extension.
    QVERIFY2(saveReviewedCues(cues, {path}, wordTiming, &error), qPrintable(error));

    SubtitleRead read;
    const SubtitleFormat* format = nullptr;
    QVERIFY2(readSubtitleFile(path, &read, &format, &error), qPrintable(error));
    // The format read back must be the one the extension named, in upper case.
    QCOMPARE(format->extension, QFileInfo(name).suffix().toUpper());
    QCOMPARE(read.cues.size(), cues.size());
    // Half the format's step plus a little: a format to hundredths allows 0.005 s.
    const double slack = format->precision / 2 + 1e-9;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const TDialog& got = read.cues[i];
        QVERIFY2(std::abs(got.StartTime - cues[i].StartTime) <= slack,
                 qPrintable(QString::number(got.StartTime)));
        if (endsKept)
            QVERIFY2(std::abs(got.EndTime - cues[i].EndTime) <= slack,
                     qPrintable(QString::number(got.EndTime)));
        // A space before the text is the format's to keep or drop.
        QString text = cues[i].Text.trimmed();
        // Where the format loses line breaks they come back as spaces.
        if (!linesKept)
            text.replace(u'\n', u' ');
        QCOMPARE(got.Text.trimmed(), text);
    }
    if (!wordTag.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The tag must be in the file exactly when word timing was on.
        QCOMPARE(file.readAll().contains(wordTag.toLatin1()), wordTiming);
    }
}

void TestReviewDocument::saveRefusesUnknownExtension()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("a.srt"));
    const QString bad = dir.filePath(QStringLiteral("a.ass"));
    QString error;
    // One bad name among the paths makes the whole save fail, its error naming the bad file.
    QVERIFY(!saveReviewedCues(fixture(), {good, bad}, false, &error));
    QVERIFY2(error.contains(QStringLiteral("a.ass")), qPrintable(error));
    // Every name is checked before any file is written.
    QVERIFY2(!QFile::exists(good), "a file written before the wrong name was seen");
}

void TestReviewDocument::fileStamp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.srt"));
    const auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // A missing file has the default stamp.
    QCOMPARE(FileStamp::of(path), FileStamp());
    QVERIFY(!FileStamp::of(path).exists);

    write("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    const FileStamp first = FileStamp::of(path);
    QVERIFY(first.exists);
    // 2 bytes for "1\n", 30 for the times line and its newline, 6 for "Hello\n".
    QCOMPARE(first.size, 38);
    QVERIFY(!first.digest.isEmpty());
    // An unchanged file gives an equal stamp.
    QCOMPARE(FileStamp::of(path), first);

    // The same size, and quite likely the same modification time: the contents tell.
    write("1\n00:00:01,000 --> 00:00:02,000\nHallo\n");
    const FileStamp second = FileStamp::of(path);
    // One letter differs, so only the digest can tell the two apart.
    QVERIFY(second != first);
    QCOMPARE(second.size, first.size);

    QVERIFY(QFile::remove(path));
    QVERIFY(!FileStamp::of(path).exists);
    // A folder gets the default stamp, like a missing file.
    QVERIFY(FileStamp::of(dir.path()) == FileStamp()); // a folder is no file
}

void TestReviewDocument::mediaBeside_data()
{
    // Each row lists the files beside the subtitle, the subtitle's name, and the media file
    // expected, or empty for none.
    QTest::addColumn<QStringList>("files"); // a name ending in '/' is a folder
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("expected");

    // The media file with the subtitle's base name is chosen; other.mkv does not match.
    QTest::newRow("same name") << QStringList{"clip.mp4", "other.mkv"} << "clip.srt"
                               << "clip.mp4";
    // A subtitle named after the whole media file name picks that file over clip.mkv.
    QTest::newRow("media name kept") << QStringList{"clip.mp4", "clip.mkv"} << "clip.mp4.srt"
                                     << "clip.mp4";
    // With clip.wav and clip.mp4 both present, mp4 is chosen, though wav is listed first.
    QTest::newRow("the table's order") << QStringList{"clip.wav", "clip.mp4"} << "clip.vtt"
                                       << "clip.mp4";
    // Extensions match in any case.
    QTest::newRow("upper-case extension") << QStringList{"clip.MKV"} << "clip.SRT"
                                          << "clip.MKV";
    // Only the last extension is stripped, so the dots in the name stay.
    QTest::newRow("dots in the name") << QStringList{"my.clip.webm"} << "my.clip.srt"
                                      << "my.clip.webm";
    // A .txt file and a .bak file are not media.
    QTest::newRow("not media") << QStringList{"clip.txt", "clip.srt.bak"} << "clip.srt"
                               << "";
    // The base name must match exactly, not as a prefix.
    QTest::newRow("longer name") << QStringList{"clipper.mp4", "clip.mp4.old"} << "clip.srt"
                                 << "";
    // A folder with a media file's name is passed over.
    QTest::newRow("a folder") << QStringList{"clip.mp4/"} << "clip.srt"
                              << "";
    QTest::newRow("nothing beside") << QStringList{} << "clip.srt"
                                    << "";
}

void TestReviewDocument::mediaBeside()
{
    QFETCH(QStringList, files);
    QFETCH(QString, subtitle);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    for (const QString& name : files) {
        // A trailing slash makes a folder.
        if (name.endsWith(u'/')) {
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            continue;
        }
        // Opening for writing creates the file empty; only its name matters.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The result is an absolute path, or a null string when nothing fits.
    QCOMPARE(mediaBesideSubtitle(dir.filePath(subtitle)),
             expected.isEmpty() ? QString() : QFileInfo(dir.filePath(expected)).absoluteFilePath());
}

// Runs the tests without a GUI application, as none of them shows a window.
QTEST_GUILESS_MAIN(TestReviewDocument)
#include "test_reviewdocument.moc"
