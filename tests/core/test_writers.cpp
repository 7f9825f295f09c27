/*
 * Checks the subtitle writers. Each format is found by its code with formatForCode and writes a
 * TSubs list of cues as lines into a LineListSink, and the matching named Save function must give
 * the same lines. The data rows cover each format's timestamps, escaping, line breaks inside a
 * cue, per-word times and empty input. Further tests check lookup by code, with and without letter
 * case, the format table's labels, codes and extensions, and that the Save functions append to the
 * list they are given.
 */
#include "formats.h"
#include "writers.h"

#include <QMap>
#include <QTest>

class TestWriters : public QObject
{
    Q_OBJECT

private slots:
    void writers_data();
    void writers();
    void writerChoice_data();
    void writerChoice();
    void formatTable();
    void appendsWithoutClearing();
};

namespace {

// A cue with its words said at the given starts (seconds), each until the next.
TDialog spoken(double start, double end, const QString& text, const QList<double>& starts)
{
    TDialog d(start, end, text);
    // Newlines count as spaces, so a word list runs across line breaks. Each word ends where the
    // next starts, and the last one ends at the cue's end, all with confidence 0.9. starts needs
    // one entry per word.
    const QStringList words = QString(text).replace(u'\n', u' ').split(u' ');
    for (qsizetype i = 0; i < words.size(); ++i)
        d.words.append(
            {starts.at(i), i + 1 < starts.size() ? starts.at(i + 1) : end, words.at(i), 0.9});
    return d;
}

// The second cue ends at 3725.5 s, which is 1 h 2 min 5.5 s, so each format's handling of hours is
// exercised.
const TSubs twoCues{{0.5, 2.25, QStringLiteral("Hello")}, {61.0, 3725.5, QStringLiteral("World")}};

} // namespace

void TestWriters::writers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<TSubs>("subs");
    QTest::addColumn<QStringList>("lines");

    const TSubs none;
    // Hours:minutes:seconds,milliseconds, with cues numbered from 1 and each followed by an empty
    // line.
    QTest::addRow("SRT two cues") << "SRT" << twoCues
                                  << QStringList{"1", "00:00:00,500 --> 00:00:02,250", "Hello", "",
                                                 "2", "00:01:01,000 --> 01:02:05,500", "World", ""};
    // The hour is left out of each timestamp under an hour: 00:02.250, but 01:02:05.500.
    QTest::addRow("VTT two cues, long form past an hour")
        << "VTT" << twoCues << QStringList{"WEBVTT", "", "00:00.500 --> 00:02.250",
                                           "Hello",  "", "01:01.000 --> 01:02:05.500",
                                           "World",  ""};
    QTest::addRow("VTT escapes markup")
        << "VTT" << TSubs{{1, 2, "Tom & Jerry <b>loud</b> > quiet"}}
        << QStringList{"WEBVTT", "", "00:01.000 --> 00:02.000",
                       "Tom &amp; Jerry &lt;b&gt;loud&lt;/b&gt; &gt; quiet", ""};
    // Minutes keep counting past 60, so 3725.5 s becomes 62:05.500. Each cue gives its start with
    // the text, a line with its end, and an empty line.
    QTest::addRow("LRC counts total minutes")
        << "LRC" << twoCues << QStringList{"[00:00.500]Hello", "[00:02.250]", "",
                                           "[01:01.000]World", "[62:05.500]", ""};
    // 2.0625 s is 2062.5 ms and rounds to 2062; 2.0635 s is 2063.5 ms and rounds to 2064. A tab
    // inside the text is written as it is.
    QTest::addRow("TSV whole milliseconds, halves to even")
        << "TSV" << TSubs{{2.0625, 2.0635, "a\tb"}, {0.5, 3725.5, "x"}}
        << QStringList{"start\tend\ttext", "2062\t2064\ta\tb", "500\t3725500\tx"};
    // Whole seconds with the fraction dropped, so 5.9 becomes 00:00:05; the end time is not
    // written.
    QTest::addRow("TXT start time only") << "TXT" << TSubs{{5.9, 7, "Hi"}, {3725.5, 3726, "there"}}
                                         << QStringList{"00:00:05:Hi", "01:02:05:there"};
    QTest::addRow("SUB hundredths")
        << "SUB" << twoCues << QStringList{"00:00:00.50,00:00:02.25", "Hello", "",
                                           "00:01:01.00,01:02:05.50", "World", ""};
    // SubRip writes the text untouched, spaces and markup included.
    QTest::addRow("SRT text unchanged")
        << "SRT" << TSubs{{0, 1, " <i>a & b</i> "}}
        << QStringList{"1", "00:00:00,000 --> 00:00:01,000", " <i>a & b</i> ", ""};
    // A cue of two lines, each format's way.
    const TSubs twoLines{{0, 1, "one & <two>\nthree"}};
    QTest::addRow("SRT line break: a line each")
        << "SRT" << twoLines
        << QStringList{"1", "00:00:00,000 --> 00:00:01,000", "one & <two>", "three", ""};
    QTest::addRow("VTT line break: a line each, each escaped")
        << "VTT" << twoLines
        << QStringList{"WEBVTT", "", "00:00.000 --> 00:01.000", "one &amp; &lt;two&gt;",
                       "three",  ""};
    QTest::addRow("LRC line break: a space")
        << "LRC" << twoLines << QStringList{"[00:00.000]one & <two> three", "[00:01.000]", ""};
    QTest::addRow("TSV line break: a space")
        << "TSV" << twoLines << QStringList{"start\tend\ttext", "0\t1000\tone & <two> three"};
    QTest::addRow("TXT line break: a bar")
        << "TXT" << twoLines << QStringList{"00:00:00:one & <two>|three"};
    QTest::addRow("SUB line break: [br]")
        << "SUB" << twoLines << QStringList{"00:00:00.00,00:00:01.00", "one & <two>[br]three", ""};
    // Empty lines inside a cue, and at its start and end, are dropped; a cue holding only a
    // newline gives one empty text line.
    QTest::addRow("SRT no empty line inside a cue")
        << "SRT" << TSubs{{0, 1, "\na\n\nb\n"}, {1, 2, "\n"}}
        << QStringList{"1", "00:00:00,000 --> 00:00:01,000", "a", "b", "",
                       "2", "00:00:01,000 --> 00:00:02,000", "",  ""};
    QTest::addRow("SUB no empty line inside a cue")
        << "SUB" << TSubs{{0, 1, "\na\n\nb\n"}}
        << QStringList{"00:00:00.00,00:00:01.00", "a[br]b", ""};

    // Word times: markup before the words, wherever the lines are broken.
    const TSubs timed{spoken(1, 3.5, "Tom & Jerry\nrun <fast>", {1, 1.25, 1.5, 2, 3}),
                      spoken(3725, 3727, "Past an hour", {3725.1, 3725.6, 3726})};
    // The first word has no tag because the cue's start stands for it. Tags use the full
    // hh:mm:ss.mmm form even under an hour, and the text is escaped around them.
    QTest::addRow("VTT word times: a timestamp before each word after the first")
        << "VTT" << timed
        << QStringList{"WEBVTT",
                       "",
                       "00:01.000 --> 00:03.500",
                       "Tom <00:00:01.250>&amp; <00:00:01.500>Jerry",
                       "<00:00:02.000>run <00:00:03.000>&lt;fast&gt;",
                       "",
                       "01:02:05.000 --> 01:02:07.000",
                       "Past <01:02:05.600>an <01:02:06.000>hour",
                       ""};
    // Every word, the first included, gets a time in hundredths, with minutes past 60: 3725.1 s
    // becomes <62:05.10>. Lines are joined by spaces and nothing is escaped.
    QTest::addRow("LRC word times: enhanced, a time before every word")
        << "LRC" << timed
        << QStringList{"[00:01.000]<00:01.00>Tom <00:01.25>& <00:01.50>Jerry <00:02.00>run "
                       "<00:03.00><fast>",
                       "[00:03.500]",
                       "",
                       "[62:05.000]<62:05.10>Past <62:05.60>an <62:06.00>hour",
                       "[62:07.000]",
                       ""};
    QTest::addRow("SRT ignores word times")
        << "SRT" << TSubs{timed.first()}
        << QStringList{"1", "00:00:01,000 --> 00:00:03,500", "Tom & Jerry", "run <fast>", ""};
    QTest::addRow("TSV ignores word times")
        << "TSV" << TSubs{timed.first()}
        << QStringList{"start\tend\ttext", "1000\t3500\tTom & Jerry run <fast>"};
    // The word list still says "Supercalifragilistic" while the text breaks it with a newline; the
    // tag goes before the next word, "word", at 1.0 s.
    TDialog cut = spoken(0, 2, "Supercalifragilistic word", {0.5, 1});
    cut.Text = "Supercalifragi\nlistic word";
    QTest::addRow("VTT word cut by a line break: the tag before the next")
        << "VTT" << TSubs{cut} << QStringList{"WEBVTT",
                                              "",
                                              "00:00.000 --> 00:02.000",
                                              "Supercalifragi",
                                              "listic <00:00:01.000>word",
                                              ""};
    // Starts of 0.5, 1.75 and 1.5: the first is raised to the cue's start at 1.00, and the third
    // is held at 1.75 so that times never go back.
    QTest::addRow("LRC times kept within the cue, never going back")
        << "LRC" << TSubs{spoken(1, 2, "a b c", {0.5, 1.75, 1.5})}
        << QStringList{"[00:01.000]<00:01.00>a <00:01.75>b <00:01.75>c", "[00:02.000]", ""};
    // The words spell "a x c" while the text says "a b c", so no tags are written.
    TDialog wrong = spoken(1, 2, "a b c", {1, 1.2, 1.4});
    wrong.words[1].text = "x";
    QTest::addRow("VTT words that do not make the text: the text alone")
        << "VTT" << TSubs{wrong}
        << QStringList{"WEBVTT", "", "00:01.000 --> 00:02.000", "a b c", ""};

    // With no cues, VTT still writes its header and an empty line, and TSV its header row.
    QTest::addRow("SRT empty") << "SRT" << none << QStringList{};
    QTest::addRow("VTT empty") << "VTT" << none << QStringList{"WEBVTT", ""};
    QTest::addRow("LRC empty") << "LRC" << none << QStringList{};
    QTest::addRow("TSV empty") << "TSV" << none << QStringList{"start\tend\ttext"};
    QTest::addRow("TXT empty") << "TXT" << none << QStringList{};
    QTest::addRow("SUB empty") << "SUB" << none << QStringList{};
}

void TestWriters::writers()
{
    QFETCH(QString, code);
    QFETCH(TSubs, subs);
    QFETCH(QStringList, lines);
    // Gives a pointer into the format table, or null for an unknown code.
    const SubtitleFormat* format = formatForCode(code);
    QVERIFY(format);
    QStringList out;
    LineListSink sink(out);
    format->writer(subs, sink);
    QCOMPARE(out, lines);
    // The named writers give the same lines.
    const QMap<QString, void (*)(const TSubs&, QStringList&)> named{
        {"SRT", SaveSrt}, {"VTT", SaveVtt}, {"LRC", SaveLrc},
        {"TSV", SaveTsv}, {"TXT", SaveTxt}, {"SUB", SaveSub}};
    QStringList again;
    named.value(code)(subs, again);
    QCOMPARE(again, lines);
}

void TestWriters::writerChoice_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("known");        // as the batch compares: letter case counts
    QTest::addColumn<bool>("knownAsTyped"); // as a user may type it
    // Exact codes are known both ways; lower or mixed case is known only to the lookup that
    // ignores case, and an empty code, a partial code, a trailing space or an unknown code to
    // neither.
    for (const char* code : {"SRT", "VTT", "LRC", "TSV", "TXT", "SUB"})
        QTest::addRow("%s", code) << code << true << true;
    for (const char* code : {"srt", "Vtt"})
        QTest::addRow("'%s'", code) << code << false << true;
    for (const char* code : {"", "SR", "SRT ", "XYZ"})
        QTest::addRow("'%s'", code) << code << false << false;
}

void TestWriters::writerChoice()
{
    QFETCH(QString, code);
    QFETCH(bool, known);
    QFETCH(bool, knownAsTyped);
    QCOMPARE(formatForCode(code) != nullptr, known);
    QCOMPARE(formatForCodeIgnoringCase(code) != nullptr, knownAsTyped);
}

void TestWriters::formatTable()
{
    // The list's items in order; each starts with its code, which is also the extension.
    QCOMPARE(formatLabels(),
             (QStringList{"SRT - SubRip", "VTT - Web Video Text", "LRC - Lyrics",
                          "TSV - Tab Separated", "TXT - TMPlayer", "SUB - SubViewer"}));
    for (const SubtitleFormat& format : subtitleFormats()) {
        QCOMPARE(format.label.left(3), format.code);
        QCOMPARE(format.extension, format.code);
    }
    // Lookup by label ignores case but needs the whole label: "txt - tmplayer" is found, while
    // "TXT" alone is not.
    QCOMPARE(formatForLabel(u"txt - tmplayer")->code, "TXT");
    QCOMPARE(formatForLabel(u"TXT"), nullptr);
    QCOMPARE(formatForLabel(u""), nullptr);
}

void TestWriters::appendsWithoutClearing()
{
    QStringList out{"kept"};
    SaveTxt(twoCues, out);
    QCOMPARE(out, (QStringList{"kept", "00:00:00:Hello", "00:01:01:World"}));
    // The first SubRip cue is 1 and the n-th is n, whatever the list held before.
    TSubs many(12, TDialog{1, 2, "x"});
    QStringList srt;
    SaveSrt(many, srt);
    QCOMPARE(srt.at(0), "1");
    QCOMPARE(srt.at(11 * 4), "12");
}

QTEST_APPLESS_MAIN(TestWriters)
#include "test_writers.moc"
