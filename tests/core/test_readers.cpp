#include "formats.h"
#include "linelist.h"
#include "readers.h"
#include "subtitlefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The readers of the six formats: what common producers write, the repairs and problems, the
// files this program writes read back, the format of a file told, and the file's bytes decoded.
class TestReaders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void quirks_data();
    void quirks();
    void roundTrip_data();
    void roundTrip();
    void problemsAreCapped();
    void hostileInputStaysLinear_data();
    void hostileInputStaysLinear();
    void decoding_data();
    void decoding();
    void detection_data();
    void detection();
    void files();
    void formatTable();

private:
    QString write(const QString& name, const QByteArray& data);

    // Recreated by init for each test function and each data row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The cues as text for a failure message: "[1.000 -> 2.500] Hello|world".
QString describe(const TSubs& subs)
{
    QStringList out;
    for (const TDialog& d : subs)
        out << QStringLiteral("[%1 -> %2] %3")
                   .arg(d.StartTime, 0, 'f', 3)
                   .arg(d.EndTime, 0, 'f', 3)
                   .arg(QString(d.Text).replace(u'\n', u'|'));
    return out.join(QStringLiteral("; "));
}

// Problems as "line N: text", joined for a failure message.
QString describe(const QList<ReadProblem>& problems)
{
    QStringList out;
    for (const ReadProblem& p : problems)
        out << QStringLiteral("line %1: %2").arg(p.line).arg(p.what);
    return out.join(QStringLiteral("; "));
}

// Times within tolerance, texts exactly.
bool sameCues(const TSubs& got, const TSubs& expected, double tolerance = 1e-9)
{
    // Counts must match before cues are paired by index.
    if (got.size() != expected.size())
        return false;
    // Start and end may each differ by up to tolerance; text must match exactly, line breaks
    // included.
    for (qsizetype i = 0; i < got.size(); ++i)
        if (std::fabs(got[i].StartTime - expected[i].StartTime) > tolerance ||
            std::fabs(got[i].EndTime - expected[i].EndTime) > tolerance ||
            got[i].Text != expected[i].Text)
            return false;
    return true;
}

SubtitleRead readAs(const QString& code, const QByteArray& bytes)
{
    // An unknown code gives an empty read, no cues and no problems, which any row expecting cues
    // fails on.
    const SubtitleFormat* format = formatForCode(code);
    if (!format)
        return {};
    QList<ReadProblem> problems;
    const QString text = decodeSubtitleText(bytes, &problems);
    SubtitleRead read = format->reader(text);
    read.problems = problems + read.problems;
    return read;
}

QStringList writeAs(const SubtitleFormat& format, const TSubs& subs)
{
    QStringList lines;
    // The writer emits through a sink that collects each line into lines; roundTrip turns them
    // into bytes with encodeLines.
    LineListSink sink(lines);
    format.writer(subs, sink);
    return lines;
}

} // namespace

void TestReaders::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestReaders::write(const QString& name, const QByteArray& data)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // A short write stops the run as a failed open does, so no test reads a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestReaders::quirks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<TSubs>("cues");
    QTest::addColumn<int>("problems");    // how many
    QTest::addColumn<QString>("problem"); // in the first one's text, when any

    // Adds one data row; problems is the number of problems expected, and problem, when not empty,
    // must appear in the first one.
    const auto row = [](const char* name, const char* code, const QByteArray& input,
                        const TSubs& cues, int problems = 0, const char* problem = "") {
        QTest::newRow(name) << QString::fromLatin1(code) << input << cues << problems
                            << QString::fromUtf8(problem);
    };
    // The expected cues of a file that holds none.
    const TSubs none;

    // SubRip
    const TSubs ab{{1, 2, "A"}, {3, 4, "B"}};
    // 01:02:05,500 gives 3725.5 seconds; CR LF ends are read and the two text lines are joined by
    // a plain newline.
    row("SRT as written here, CR LF", "SRT",
        "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nworld\r\n\r\n"
        "2\r\n01:02:05,500 --> 01:02:07,000\r\nBye\r\n\r\n",
        {{1, 2.5, "Hello\nworld"}, {3725.5, 3727, "Bye"}});
    row("SRT LF, no final line end", "SRT",
        "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n"
        "00:00:03,000 --> 00:00:04,000\nB",
        ab);
    // A carriage return alone also ends a line.
    row("SRT CR alone", "SRT",
        "1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\r"
        "00:00:03,000 --> 00:00:04,000\rB\r",
        ab);
    // Counters may be absent, and their values are never checked, so two 7s read as well.
    row("SRT without counters", "SRT",
        "00:00:01,000 --> 00:00:02,000\nA\n\n"
        "00:00:03,000 --> 00:00:04,000\nB\n",
        ab);
    row("SRT wrong counters", "SRT",
        "7\n00:00:01,000 --> 00:00:02,000\nA\n\n"
        "7\n00:00:03,000 --> 00:00:04,000\nB\n",
        ab);
    // A blank line followed by text that is neither counter nor timing stays in the cue, as "
    // still A" does; other blank lines are dropped.
    row("SRT blank lines between and inside cues", "SRT",
        "\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n still A\n\n\n\n"
        "2\n00:00:03,000 --> 00:00:04,000\nB\n\n\n\n",
        {{1, 2, "A\n still A"}, {3, 4, "B"}});
    // A counter followed by a timing line starts a new cue even without a blank line before it.
    row("SRT no blank line before the next cue", "SRT",
        "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n", ab);
    row("SRT counter after a blank line inside text", "SRT",
        "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n\n00:00:03,000 --> 00:00:04,000\nB\n", ab);
    // A lone number with no timing line after it is text, not a counter.
    row("SRT a number as the text, no counter next", "SRT",
        "1\n00:00:01,000 --> 00:00:02,000\n42\n\n00:00:03,000 --> 00:00:04,000\nB\n",
        {{1, 2, "42"}, {3, 4, "B"}});
    // A dot may stand for the comma and hours may have one digit; .5 is half a second and .250 a
    // quarter.
    row("SRT dot, one-digit hours", "SRT", "1\n0:00:01.5 --> 0:00:02.250\nA\n", {{1.5, 2.25, "A"}});
    row("SRT coordinates after the times", "SRT",
        "1\n00:00:01,000 --> 00:00:02,000  X1:100 X2:600 Y1:50 Y2:80\nA\n", {{1, 2, "A"}});
    row("SRT arrow without spaces", "SRT", "1\n00:00:01,000-->00:00:02,000\nA\n", {{1, 2, "A"}});
    // Without hours the fields are minutes and seconds, so 01:02,5 gives 62.5 seconds.
    row("SRT no fraction, minutes and seconds only", "SRT", "1\n00:01 --> 01:02,5\nA\n",
        {{1, 62.5, "A"}});
    // Fractions are rounded to milliseconds: ,2345 gives 1.235, and ,99951 carries to 2 seconds.
    row("SRT fraction past milliseconds rounds", "SRT", "1\n00:00:01,2345 --> 00:00:01,99951\nA\n",
        {{1.235, 2, "A"}});
    // Hours may have three digits: 100 hours is 360000 seconds.
    row("SRT hours past 99", "SRT", "1\n100:00:00,000 --> 100:00:01,000\nA\n",
        {{360000, 360001, "A"}});
    row("SRT empty text", "SRT",
        "1\n00:00:01,000 --> 00:00:02,000\n\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
        {{1, 2, ""}, {3, 4, "B"}});
    row("SRT markup and spaces kept", "SRT",
        "1\n00:00:01,000 --> 00:00:02,000\n {\\an8}<i>a & b</i> \n",
        {{1, 2, " {\\an8}<i>a & b</i> "}});
    row("SRT arrow inside text", "SRT", "1\n00:00:01,000 --> 00:00:02,000\nthis --> that\n",
        {{1, 2, "this --> that"}});
    // Two byte-order marks: decoding takes one away, and the reader passes over the second before
    // the counter.
    row("SRT a U+FEFF before the first line", "SRT",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "1\n00:00:01,000 --> 00:00:02,000\nA\n",
        {{1, 2, "A"}});
    // The end is moved up to the start, leaving a cue of zero length, and the problem names both
    // times.
    row("SRT end before start", "SRT", "1\n00:00:05,000 --> 00:00:02,000\nA\n", {{5, 5, "A"}}, 1,
        "ends (2.000 s) before it starts (5.000 s)");
    // A negative start is read, reported with the times as written, and moved to 0.
    row("SRT before the start of the media", "SRT", "1\n-01:59:59,500 --> 00:00:01,000\nA\n",
        {{0, 1, "A"}}, 1, "before the start (-0.500 s to 1.000 s)");
    // 75 minutes is still read, as 4500 seconds, with a problem.
    row("SRT minutes past 59", "SRT", "1\n00:75:00,000 --> 00:76:00,000\nA\n", {{4500, 4560, "A"}},
        1, "past 59");
    // The cue with the unreadable timing line is dropped with both its text lines, and the lines
    // give one problem, not three.
    row("SRT unreadable timing skips its cue", "SRT",
        "1\n00:00:xx,000 --> 00:00:02,000\nA\nA again\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
        {{3, 4, "B"}}, 1, "line \"00:00:xx,000 --> 00:00:02,000\" cannot be read");
    // Text before the first timing line is reported and reading goes on.
    row("SRT text before the first cue", "SRT",
        "Subtitles by someone\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n", {{1, 2, "A"}}, 1,
        "\"Subtitles by someone\" is not part of any cue");
    row("SRT empty file", "SRT", "", none);
    // Each of the two prose lines is a problem of its own.
    row("SRT no cue at all", "SRT", "Just some prose.\nAnd more.\n", none, 2, "not part");

    // WebVTT
    row("VTT as written here", "VTT",
        "WEBVTT\r\n\r\n00:00.500 --> 00:02.250\r\nHello\r\n\r\n01:01.000 --> 01:02:05.500\r\n"
        "Tom &amp; Jerry &lt;b&gt;\r\nsecond line\r\n\r\n",
        {{0.5, 2.25, "Hello"}, {61, 3725.5, "Tom & Jerry <b>\nsecond line"}});
    // Text after WEBVTT on its line, and header lines up to the first blank, are skipped.
    row("VTT header text and header lines", "VTT",
        "WEBVTT - Some title\nKind: captions\nLanguage: en\n\n00:01.000 --> 00:02.000\nA\n",
        {{1, 2, "A"}});
    row("VTT NOTE, STYLE and REGION blocks skipped", "VTT",
        "WEBVTT\n\nNOTE a comment\non two lines\n\nSTYLE\n::cue { color: yellow }\n\n"
        "REGION\nid:fred width:40%\n\n00:01.000 --> 00:02.000\nA\n\nNOTE\nthe end\n",
        {{1, 2, "A"}});
    // Cue identifiers and the settings after the end time are ignored.
    row("VTT identifiers and cue settings", "VTT",
        "WEBVTT\n\nintro\n00:00:01.000 --> 00:00:02.000 align:start position:10% line:0\nA\n\n"
        "2\n00:03.000 --> 00:04.000 region:fred\nB\n",
        ab);
    // Known references are replaced; unknown names, &#0;, a lone & and &amp without its semicolon
    // stay as written.
    row("VTT character references", "VTT",
        "WEBVTT\n\n00:01.000 --> 00:02.000\n"
        "&amp; &lt;b&gt; &nbsp;x&lrm;&rlm; &#65;&#x42;&#X43; &unknown; &#0; & &amp\n",
        {{1, 2, QStringLiteral("& <b> \u00A0x\u200E\u200F ABC &unknown; &#0; & &amp")}});
    // Voice, class, language and style tags go; the text inside them stays.
    row("VTT tags dropped, their text kept", "VTT",
        "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Roger Bingham>We are <i>in</i> <b>New</b> "
        "<u>York</u> <c.yellow.bg_blue>City</c> <lang en-US>now</lang></v>\n",
        {{1, 2, "We are in New York City now"}});
    row("VTT inline timestamps dropped", "VTT",
        "WEBVTT\n\n00:01.000 --> 00:03.000\nNever <00:00:01.500>drink <00:02.000>liquid\n",
        {{1, 3, "Never drink liquid"}});
    row("VTT ruby annotations dropped", "VTT",
        "WEBVTT\n\n00:01.000 --> 00:02.000\n<ruby>漢<rt>kan</rt>字<rt>ji</rt></ruby>です\n",
        {{1, 2, "漢字です"}});
    // Lines of a single space give no text, and inline times and class tags are dropped, so both
    // cues read the same.
    row("VTT as YouTube writes it", "VTT",
        "WEBVTT\nKind: captions\nLanguage: en\n\n"
        "00:00:00.000 --> 00:00:02.330 align:start position:0%\n \n"
        "hello<00:00:00.359><c> everyone</c><00:00:00.720><c> and</c>\n\n"
        "00:00:02.330 --> 00:00:02.340 align:start position:0%\nhello everyone and\n \n",
        {{0, 2.33, "hello everyone and"}, {2.33, 2.34, "hello everyone and"}});
    // A line that is empty once its tags are gone is dropped, not kept as an empty line.
    row("VTT a line of markup alone", "VTT", "WEBVTT\n\n00:01.000 --> 00:02.000\n<i></i>\nA\n",
        {{1, 2, "A"}});
    // A < that opens no tag stays as text.
    row("VTT a < that opens no tag", "VTT", "WEBVTT\n\n00:01.000 --> 00:02.000\n1 < 2\n",
        {{1, 2, "1 < 2"}});
    row("VTT no blank line after the header", "VTT", "WEBVTT\n00:01.000 --> 00:02.000\nA\n",
        {{1, 2, "A"}});
    // A timing line starts the next cue even with no blank line between.
    row("VTT a timing line ends the cue before", "VTT",
        "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n00:03.000 --> 00:04.000\nB\n", ab);
    row("VTT hours, CR alone", "VTT", "WEBVTT\r\r01:00:00.000 --> 01:00:01.500\rA\r",
        {{3600, 3601.5, "A"}});
    // A file without the header is still read, with a problem.
    row("VTT without the header", "VTT", "00:01.000 --> 00:02.000\nA\n", {{1, 2, "A"}}, 1,
        "does not start with WEBVTT");
    // A block with no timing line is skipped and reported; the cues around it are kept.
    row("VTT a block that is no cue", "VTT",
        "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n\nstray words\n\n00:03.000 --> 00:04.000\nB\n", ab,
        1, "\"stray words\" is not part of any cue");
    row("VTT unreadable timing", "VTT",
        "WEBVTT\n\n00:01.000 --> soon\nA\n\n00:03.000 --> 00:04.000\nB\n", {{3, 4, "B"}}, 1,
        "cannot be read");
    row("VTT end before start", "VTT", "WEBVTT\n\n00:05.000 --> 00:02.000\nA\n", {{5, 5, "A"}}, 1,
        "before it starts");
    row("VTT only the header", "VTT", "WEBVTT\n\n", none);

    // LRC
    row("LRC metadata ignored, an empty line ends a cue", "LRC",
        "[ar:Artist]\n[ti:Title]\n[al:Album]\n[by:Someone]\n[length: 03:20]\n[re:Tool]\n"
        "[00:01.00]One\n[00:03.50]Two\n[00:05.00]\n",
        {{1, 3.5, "One"}, {3.5, 5, "Two"}});
    // Each time tag starts a cue that ends at the next tag; a tag with no text only ends the cue
    // before, and & stays as written.
    row("LRC as written here", "LRC",
        "[00:00.500]Hello\r\n[00:02.250]\r\n\r\n[01:01.000]World & more\r\n[62:05.500]\r\n\r\n",
        {{0.5, 2.25, "Hello"}, {61, 3725.5, "World & more"}});
    // Each tag on a line makes its own cue with that line's text, and cues are sorted by time
    // before their ends are set: 1, 5 and 10, the last ended by 12.
    row("LRC several tags on a line, sorted by time", "LRC",
        "[00:10.00][00:01.00]Chorus\n[00:05.00]Verse\n[00:12.00]\n",
        {{1, 5, "Chorus"}, {5, 10, "Verse"}, {10, 12, "Chorus"}});
    row("LRC hundredths, thousandths, whole seconds", "LRC",
        "[00:01]A\n[00:02.5]B\n[00:03.250]C\n[00:04.00]\n",
        {{1, 2.5, "A"}, {2.5, 3.25, "B"}, {3.25, 4, "C"}});
    // With two colons the last field is hundredths: [00:01:50] is 1.5 s and [75:02:05] is 4502.05
    // s.
    row("LRC hundredths after a colon, minutes past 59", "LRC", "[00:01:50]A\n[75:02:05]\n",
        {{1.5, 4502.05, "A"}});
    // The last cue ends OpenEndSeconds after its start, with a problem.
    row("LRC the last cue has no end", "LRC", "[00:01.00]A\n[00:02.00]B\n",
        {{1, 2, "A"}, {2, 2 + OpenEndSeconds, "B"}}, 1, "no later time ends the last cue");
    // A positive offset in milliseconds moves every time earlier: 1.00 and 2.00 become 0.5 and
    // 1.5.
    row("LRC positive offset: sooner", "LRC", "[offset:+500]\n[00:01.00]A\n[00:02.00]\n",
        {{0.5, 1.5, "A"}});
    // A negative offset moves times later, and holds even when it comes after the cues.
    row("LRC negative offset: later", "LRC", "[00:01.00]A\n[00:02.00]\n[offset:-500]\n",
        {{1.5, 2.5, "A"}});
    // An offset of 2000 would start the cue at -1 s; it starts at 0 and ends at 1 s, with a
    // problem.
    row("LRC offset before the start", "LRC", "[offset:2000]\n[00:01.00]A\n[00:03.00]\n",
        {{0, 1, "A"}}, 1, "before the start");
    // An unreadable offset is reported and the times stay as written.
    row("LRC unreadable offset", "LRC", "[offset:soon]\n[00:01.00]A\n[00:02.00]\n", {{1, 2, "A"}},
        1, "offset \"soon\"");
    // Word times in angle brackets are dropped, while a < that starts no time, as in <3, stays.
    row("LRC enhanced word times dropped", "LRC",
        "[00:01.00]<00:01.00>Hello <00:01.50>world <3\n[00:02.00]\n", {{1, 2, "Hello world <3"}});
    // Spaces around the text are trimmed; brackets that hold no time stay.
    row("LRC brackets of the text kept", "LRC", "[00:01.00] [Chorus] la la \n[00:02.00]\n",
        {{1, 2, "[Chorus] la la"}});
    row("LRC a line without a time", "LRC", "just words\n[00:01.00]A\n[00:02.00]\n", {{1, 2, "A"}},
        1, "\"just words\" has no time tag");
    // Two cues at the same time both end at the next later time, 3, not at each other.
    row("LRC the same time twice", "LRC", "[00:01.00]A\n[00:01.00]B\n[00:03.00]\n",
        {{1, 3, "A"}, {1, 3, "B"}});

    // TSV
    row("TSV as written here", "TSV",
        "start\tend\ttext\r\n500\t2250\tHello world\r\n61000\t3725500\tWorld\r\n",
        {{0.5, 2.25, "Hello world"}, {61, 3725.5, "World"}});
    // The header line may be missing and blank lines are skipped; times are whole milliseconds.
    row("TSV without header, blank lines", "TSV", "\n1000\t2000\tA\n\n\n3000\t4000\tB", ab);
    // The text is everything after the second tab, tabs included.
    row("TSV tabs in the text", "TSV", "start\tend\ttext\n0\t1000\ta\tb\t\n", {{0, 1, "a\tb\t"}});
    // A line with only two fields gives an empty text.
    row("TSV no text field", "TSV", "start\tend\ttext\n1000\t2000\n", {{1, 2, ""}});
    // A line whose field is no whole number is dropped with a problem quoting the field.
    row("TSV field that is no whole number", "TSV",
        "start\tend\ttext\n1.5\t2000\tx\n1000\t2000\tA\n3000\t4000\tB\n", ab, 1,
        "start field \"1.5\"");
    row("TSV end field that is no whole number", "TSV",
        "start\tend\ttext\n1000\t2 s\tx\n1000\t2000\tA\n3000\t4000\tB\n", ab, 1,
        "end field \"2 s\"");
    // A line without a tab is dropped with a problem.
    row("TSV no tab", "TSV", "start\tend\ttext\n1000\n1000\t2000\tA\n3000\t4000\tB\n", ab, 1,
        "no tab");
    row("TSV end before start", "TSV", "start\tend\ttext\n5000\t2000\tA\n", {{5, 5, "A"}}, 1,
        "before it starts");

    // TMPlayer
    row("TXT as written here", "TXT", "00:00:05:Hi|there\r\n01:02:05:World\r\n",
        {{5, 3725, "Hi\nthere"}, {3725, 3725 + OpenEndSeconds, "World"}});
    // A time may be followed by ':', '=' or a space, and ",1" and ",2" after one time join lines
    // into one cue; each cue ends at the next time, here D at the empty line's 9.
    row("TXT variants", "TXT",
        "0:00:01:A\n00:00:03=B\n00:00:05 C\n00:00:07,1=D\n00:00:07,2=E\n00:00:09:\n",
        {{1, 3, "A"}, {3, 5, "B"}, {5, 7, "C"}, {7, 9, "D\nE"}});
    // An empty text only ends the cue before; 'B|' keeps no empty last line and, being last, ends
    // OpenEndSeconds after 10.
    row("TXT an empty text ends the cue before", "TXT", "00:00:01:A\n00:00:02:\n00:00:10:B|\n",
        {{1, 2, "A"}, {10, 10 + OpenEndSeconds, "B"}});
    // Each line between '|' signs is trimmed and empty ones are dropped.
    row("TXT spaces and empty lines of the text", "TXT", "00:00:01:  A | | B  \n00:00:02:\n",
        {{1, 2, "A\nB"}});
    row("TXT a line without a time", "TXT", "Hello\n00:00:01:A\n00:00:02:\n", {{1, 2, "A"}}, 1,
        "\"Hello\" does not start with a time");
    // Only the leading time is read, so text beginning with digits and a colon stays whole.
    row("TXT text that starts with digits", "TXT", "00:00:01:12:30 is the time\n00:00:02:\n",
        {{1, 2, "12:30 is the time"}});

    // SubViewer
    row("SUB as written here", "SUB",
        "00:00:00.50,00:00:02.25\r\nHello[br]world\r\n\r\n00:01:01.00,01:02:05.50\r\nWorld\r\n\r\n",
        {{0.5, 2.25, "Hello\nworld"}, {61, 3725.5, "World"}});
    // The SubViewer 2 header is skipped, [BR] breaks the line in either case, and other bracketed
    // text such as [MUSIC] stays.
    row("SUB SubViewer 2 header", "SUB",
        "[INFORMATION]\n[TITLE]A film\n[AUTHOR]Someone\n[SOURCE]\n[PRG]\n[FILEPATH]\n[DELAY]0\n"
        "[CD TRACK]0\n[COMMENT]\n[END INFORMATION]\n[SUBTITLE]\n"
        "[COLF]&HFFFFFF,[STYLE]bd,[SIZE]18,[FONT]Arial\n"
        "00:00:01.00,00:00:02.00\nHi[BR]there\n\n00:00:03.00,00:00:04.00\n[MUSIC]\n",
        {{1, 2, "Hi\nthere"}, {3, 4, "[MUSIC]"}});
    // All lines up to a blank are the cue's text, and the last cue needs no blank after it.
    row("SUB text on several lines, no final blank", "SUB", "00:00:01.00,00:00:02.00\nA\nB",
        {{1, 2, "A\nB"}});
    row("SUB empty text", "SUB", "00:00:01.00,00:00:02.00\n\n\n00:00:03.00,00:00:04.00\nB\n",
        {{1, 2, ""}, {3, 4, "B"}});
    // A line before the first timing line is reported and reading goes on.
    row("SUB a line that is no cue", "SUB", "Hello\n00:00:01.00,00:00:02.00\nA\n", {{1, 2, "A"}}, 1,
        "\"Hello\" is not part of any cue");
    row("SUB end before start", "SUB", "00:00:05.00,00:00:02.00\nA\n", {{5, 5, "A"}}, 1,
        "before it starts");
}

void TestReaders::quirks()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, input);
    QFETCH(TSubs, cues);
    QFETCH(int, problems);
    QFETCH(QString, problem);

    const SubtitleRead read = readAs(code, input);
    QVERIFY2(sameCues(read.cues, cues),
             qPrintable("got " + describe(read.cues) + "\nexpected " + describe(cues)));
    QVERIFY2(read.problems.size() == problems, qPrintable(describe(read.problems)));
    if (!problem.isEmpty())
        QVERIFY2(read.problems.front().what.contains(problem), qPrintable(describe(read.problems)));
    for (const ReadProblem& p : read.problems)
        QVERIFY(p.line >= 0 && !p.what.isEmpty());
}

void TestReaders::roundTrip_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("wordTimes");
    for (const SubtitleFormat& format : subtitleFormats()) {
        // Each format is tried without and with word times.
        QTest::newRow(qPrintable(format.code)) << format.code << false;
        QTest::addRow("%s with word times", qPrintable(format.code)) << format.code << true;
    }
}

void TestReaders::roundTrip()
{
    QFETCH(QString, code);
    QFETCH(bool, wordTimes);
    const SubtitleFormat& format = *formatForCode(code);
    // Ordered and apart, as shaped cues are: TMPlayer and LRC keep no overlap.
    TSubs cues{
        {1.0, 2.5, "Hello"},
        {3.25, 5.0, "Two\nlines"},
        {6.0, 7.125, "Tom & Jerry <b>loud</b> > quiet &amp;"},
        {8.5, 10.0, "Ünïcödé — ça va ? 日本語のテキスト"},
        {12.0, 15.75, "Привет, мир\nשלום, עולם\n😀 emoji"},
        {59.999, 60.5, "a minute"},
        {3725.5, 3727.0, "Past one hour"},
        {7322.01, 7324.99, "Two hours\nand more"},
    };
    // Copied before word times are added, so the expected cues carry none.
    TSubs expected = cues;
    if (wordTimes) {
        // Words said one after another through each cue; the times they are written with
        // are markup that reading drops.
        for (TDialog& d : cues) {
            const QStringList words = d.Text.split(QRegularExpression("\\s+"));
            // Words split on whitespace share the cue evenly: "Two\nlines" from 3.25 to 5.0 gives
            // two words of 0.875 s each.
            const double step = (d.EndTime - d.StartTime) / words.size();
            for (qsizetype w = 0; w < words.size(); ++w)
                d.words.append(
                    {d.StartTime + w * step, d.StartTime + (w + 1) * step, words.at(w), 0.5});
        }
    }
    for (qsizetype i = 0; i < expected.size(); ++i) {
        TDialog& d = expected[i];
        // What each writer does to line breaks, and TMPlayer's start-only times.
        if (code == "LRC" || code == "TSV")
            d.Text.replace(u'\n', u' ');
        if (code == "TXT") {
            // TMPlayer keeps whole-second starts only: 3.25 is read as 3, and each cue ends at the
            // next cue's floored start, the last OpenEndSeconds after its own.
            d.StartTime = std::floor(d.StartTime);
            d.EndTime = i + 1 < cues.size() ? std::floor(cues[i + 1].StartTime)
                                            : d.StartTime + OpenEndSeconds;
        }
    }

    const QStringList lines = writeAs(format, cues);
    // Word times show as inline stamps only in VTT and LRC; more than ten of them shows they were
    // written at all.
    if (wordTimes && (code == "VTT" || code == "LRC"))
        QVERIFY2(lines.join(u'\n').count(u"<00:") > 10, qPrintable(lines.join(u'\n')));
    const SubtitleRead read = readAs(code, encodeLines(lines));
    // Half a format's time step is the most its rounding can move a time.
    QVERIFY2(sameCues(read.cues, expected, format.precision / 2 + 1e-9),
             qPrintable("got " + describe(read.cues) + "\nexpected " + describe(expected)));
    // Reading back what a writer wrote must raise no problem.
    QVERIFY2(read.problems.isEmpty(), qPrintable(describe(read.problems)));

    // Written again: the same lines, where the format keeps every time to the millisecond
    // and the text as it is.
    if (code == "SRT" || (code == "VTT" && !wordTimes) || code == "TSV")
        QCOMPARE(writeAs(format, read.cues), lines);

    // And as a file, its format told by its name.
    const QString path = m_dir->filePath("film." + format.extension);
    QString error;
    // The cues, with word times when present, go to a file by code, then are read with the format
    // left to be told.
    QVERIFY2(writeCues(cues, path, code, &error), qPrintable(error));
    SubtitleRead fromFile;
    const SubtitleFormat* told = nullptr;
    QVERIFY2(readSubtitleFile(path, &fromFile, &told, &error), qPrintable(error));
    // The told format must be this very table entry, not one with an equal code.
    QCOMPARE(told, &format);
    // Reading the file must give exactly the cues read from the written lines.
    QVERIFY(sameCues(fromFile.cues, read.cues));
}

void TestReaders::problemsAreCapped()
{
    QByteArray junk;
    for (int i = 0; i < 500; ++i)
        junk += "not a cue " + QByteArray::number(i) + "\n";
    junk += "1\n00:00:01,000 --> 00:00:02,000\nA\n";
    // 500 junk lines before one good cue, each junk line a problem of its own.
    const SubtitleRead read = readSrt(QString::fromLatin1(junk));
    QCOMPARE(read.cues.size(), 1);
    QCOMPARE(read.problems.size(), MaxReadProblems + 1);
    // One problem per junk line, numbered from 1, so the last one kept is on the line equal to the
    // cap.
    QCOMPARE(read.problems[MaxReadProblems - 1].line, MaxReadProblems);
    QCOMPARE(read.problems.back().line, 0);
    QCOMPARE(read.problems.back().what, "and 400 more problems");
}

void TestReaders::hostileInputStaysLinear_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    // Each would take hours, or gigabytes, if a reader looked again from every character.
    constexpr int N = 1 << 20;
    const QString cue = QStringLiteral("WEBVTT\n\n00:01.000 --> 00:02.000\n");
    // N is 1048576; each row repeats a character or token a reader might start over from.
    QTest::newRow("VTT <<<") << "VTT" << cue + QString(N, u'<');
    QTest::newRow("VTT <<< then >") << "VTT" << cue + QString(N, u'<') + u'>';
    QTest::newRow("VTT &&&") << "VTT" << cue + QString(N, u'&');
    QTest::newRow("LRC [[[") << "LRC" << QString(N, u'[');
    QTest::newRow("LRC <<< in the text") << "LRC"
                                         << "[00:01.00]" + QString(N, u'<');
    // 131072 "[0:0]" tags on one line before a million x's.
    QTest::newRow("LRC many tags, long text")
        << "LRC" << QStringLiteral("[0:0]").repeated(N / 8) + QString(N, u'x');
    QTest::newRow("SRT timing lines")
        << "SRT" << QStringLiteral("0:0:0 --> 0:0:1\n").repeated(N / 16);
    QTest::newRow("SRT one long line") << "SRT" << QString(N, u'9');
    QTest::newRow("TXT |||") << "TXT"
                             << "00:00:01:" + QString(N, u'|');
    QTest::newRow("SUB [br]") << "SUB"
                              << "00:00:01.00,00:00:02.00\n" +
                                     QStringLiteral("[br]").repeated(N / 4);
    QTest::newRow("TSV tabs") << "TSV" << QString(N, u'\t');
    QTest::newRow("line ends") << "SRT" << QString(N, u'\n');
}

void TestReaders::hostileInputStaysLinear()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    // The reader is called directly, without decoding; the test counts on ending in time rather
    // than timing itself.
    const SubtitleRead read = formatForCode(code)->reader(text);
    QVERIFY(read.problems.size() <= MaxReadProblems + 1);
    // These bounds only check the result is sane: problems stay capped and cues never outnumber
    // characters.
    QVERIFY(read.cues.size() <= text.size());
    // The cues of one line's tags share its text.
    if (QTest::currentDataTag() == QLatin1String("LRC many tags, long text")) {
        // One cue per tag, each holding the same shared string data, so the text is not copied for
        // every tag.
        QCOMPARE(read.cues.size(), qsizetype((1 << 20) / 8));
        QCOMPARE(read.cues.front().Text.constData(), read.cues.back().Text.constData());
    }
}

void TestReaders::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem"); // empty: none

    QTest::newRow("UTF-8") << QByteArray("a\xC3\xA9\xE6\x97\xA5") << QStringLiteral("aé日") << "";
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF"
                                                       "ab")
                                         << "ab"
                                         << "";
    // Only the first mark is removed; the second stays in the text.
    QTest::newRow("UTF-8 mark, then U+FEFF of the text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                       "ab")
                                                         << QStringLiteral("\uFEFFab") << "";
    QTest::newRow("UTF-16 LE with its mark") << QByteArray("\xFF\xFE"
                                                           "a\0\xE9\0",
                                                           6)
                                             << QStringLiteral("aé") << "";
    QTest::newRow("UTF-16 BE with its mark")
        << QByteArray("\xFE\xFF\0a\0\xE9", 6) << QStringLiteral("aé") << "";
    // The odd last byte becomes U+FFFD and is reported.
    QTest::newRow("UTF-16 LE odd byte at the end")
        << QByteArray("\xFF\xFE"
                      "a\0b",
                      5)
        << QStringLiteral("a\uFFFD") << "not valid UTF-16 LE";
    // Without a mark, UTF-16 is recognised from its zero bytes, decoded, and reported as a guess.
    QTest::newRow("UTF-16 LE without a mark")
        << QByteArray("1\0\n\0a\0b\0", 8) << QStringLiteral("1\nab") << "looks like UTF-16 LE";
    QTest::newRow("UTF-16 BE without a mark") << QByteArray("\0"
                                                            "1\0\n\0a\0b",
                                                            8)
                                              << QStringLiteral("1\nab") << "looks like UTF-16 BE";
    // Bytes that are not valid UTF-8 are read as Windows-1252, and that is reported.
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9 \x80 \x93q\x94 \x81")
                                  << QStringLiteral("café € “q” \u0081") << "Windows-1252";
    // UTF-8 cut short at the end also falls back to Windows-1252.
    QTest::newRow("UTF-8 cut short at the end")
        << QByteArray("a\xE6\x97") << QStringLiteral("a\u00E6\u2014") << "Windows-1252";
    // With a UTF-8 mark the decoder keeps UTF-8, replacing the bad byte with U+FFFD and reporting
    // it.
    QTest::newRow("marked UTF-8 that is not") << QByteArray("\xEF\xBB\xBF"
                                                            "a\xFF")
                                              << QStringLiteral("a\uFFFD") << "marked as UTF-8";
    QTest::newRow("empty") << QByteArray() << QString() << "";
}

void TestReaders::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QList<ReadProblem> problems;
    QCOMPARE(decodeSubtitleText(bytes, &problems), text);
    if (problem.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(describe(problems)));
    } else {
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems[0].line, 0);
        QVERIFY2(problems[0].what.contains(problem), qPrintable(problems[0].what));
    }
    // A null problem list gives the same text.
    QCOMPARE(decodeSubtitleText(bytes, nullptr), text);
}

void TestReaders::detection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("code"); // empty: cannot tell

    // A sample of each format, and prose no reader takes.
    const QByteArray srt = "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> "
                           "00:00:04,000\nB\n";
    const QByteArray vtt = "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n";
    const QByteArray lrc = "[ti:Song]\n[00:01.00]A\n[00:02.00]B\n[00:03.00]\n";
    const QByteArray tsv = "start\tend\ttext\n1000\t2000\tA\n";
    const QByteArray txt = "00:00:01:A\n00:00:02:B\n";
    const QByteArray sub = "00:00:01.00,00:00:02.00\nA\n";
    const QByteArray prose = "Dear diary,\ntoday was long.\n";

    QTest::newRow("SRT") << "film.srt" << srt << "SRT";
    QTest::newRow("SRT, upper case") << "FILM.SRT" << srt << "SRT";
    QTest::newRow("SRT, mixed case") << "film.Srt" << srt << "SRT";
    // Content that is plainly one format wins over the extension.
    QTest::newRow("SRT named .txt") << "film.txt" << srt << "SRT";
    QTest::newRow("SRT named .vtt") << "film.vtt" << srt << "SRT";
    QTest::newRow("SRT, no extension") << "film" << srt << "SRT";
    QTest::newRow("SRT, two dots") << "film.en.srt" << srt << "SRT";
    QTest::newRow("VTT") << "film.vtt" << vtt << "VTT";
    QTest::newRow("VTT named .webvtt") << "film.webvtt" << vtt << "VTT";
    QTest::newRow("VTT named .srt") << "film.srt" << vtt << "VTT";
    QTest::newRow("LRC") << "song.lrc" << lrc << "LRC";
    QTest::newRow("LRC named .txt") << "song.txt" << lrc << "LRC";
    QTest::newRow("TSV") << "film.tsv" << tsv << "TSV";
    QTest::newRow("TSV named .csv") << "film.csv" << tsv << "TSV";
    QTest::newRow("TMPlayer") << "film.txt" << txt << "TXT";
    QTest::newRow("TMPlayer, upper case") << "film.TXT" << txt << "TXT";
    QTest::newRow("SubViewer") << "film.sub" << sub << "SUB";
    QTest::newRow("SubViewer named .txt") << "film.txt" << sub << "SUB";
    // When the content tells nothing, a known extension decides, so prose named .txt is TMPlayer.
    QTest::newRow("empty, by extension") << "film.srt" << QByteArray() << "SRT";
    QTest::newRow("prose, by extension") << "notes.txt" << prose << "TXT";
    // Unrecognised content under an unknown or missing extension gives no format and an error
    // naming the file.
    QTest::newRow("prose, unknown extension") << "notes.doc" << prose << "";
    QTest::newRow("prose, no extension") << "notes" << prose << "";
    QTest::newRow("empty, unknown extension") << "film.ass" << QByteArray() << "";
}

void TestReaders::detection()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, code);
    QString error;
    // Detection gets decoded text and the full path.
    const SubtitleFormat* format =
        detectSubtitleFormat("/some/folder/" + name, decodeSubtitleText(content, nullptr), &error);
    if (code.isEmpty()) {
        QCOMPARE(format, nullptr);
        QVERIFY2(error.contains(name) && error.contains("Cannot tell the subtitle format"),
                 qPrintable(error));
    } else {
        QVERIFY2(format, qPrintable(error));
        QCOMPARE(format->code, code);
    }
}

void TestReaders::files()
{
    SubtitleRead read;
    const SubtitleFormat* format = nullptr;
    QString error;

    // UTF-16 with its mark, CR LF, an SRT named .txt.
    QByteArray utf16("\xFF\xFE", 2);
    const QString srt = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\nÀ bientôt\r\n");
    // The string's UTF-16 units follow the little-endian mark, making an SRT with CR LF named
    // .txt.
    utf16.append(reinterpret_cast<const char*>(srt.utf16()), srt.size() * 2);
    QVERIFY2(readSubtitleFile(write("utf16.txt", utf16), &read, &format, &error),
             qPrintable(error));
    QCOMPARE(format->code, "SRT");
    QVERIFY(sameCues(read.cues, {{1, 2, QStringLiteral("À bientôt")}}));
    QVERIFY(read.problems.isEmpty());

    // Windows-1252: read, and said so.
    QVERIFY2(readSubtitleFile(write("latin.srt", "1\n00:00:01,000 --> 00:00:02,000\ncaf\xE9\n"),
                              &read, &format, &error),
             qPrintable(error));
    QVERIFY(sameCues(read.cues, {{1, 2, QStringLiteral("café")}}));
    // Only the decoding is reported; the cue itself reads cleanly.
    QCOMPARE(read.problems.size(), 1);
    QVERIFY(read.problems[0].what.contains("Windows-1252"));

    // An empty file is a file of no cues.
    QVERIFY2(readSubtitleFile(write("empty.srt", ""), &read, &format, &error), qPrintable(error));
    // An empty file reads successfully with no cues.
    QVERIFY(read.cues.isEmpty());

    // Problems and not one cue: a failure that says the first problem.
    QVERIFY(!readSubtitleFile(write("prose.srt", "Dear diary,\ntoday was long.\n"), &read, &format,
                              &error));
    // The error names the file and the format, quotes the first problem, and ends noting that more
    // followed.
    QVERIFY2(error.contains("prose.srt") && error.contains("No subtitle could be read from") &&
                 error.contains("as SRT: line 1: the line \"Dear diary,\"") &&
                 error.endsWith("(and other problems)") && error.contains("line 1: ") &&
                 error.contains("Dear diary"),
             qPrintable(error));
    // Both prose lines are problems.
    QCOMPARE(read.problems.size(), 2);
    QCOMPARE(format->code, "SRT");

    // The first problem of a line is the one said, not the decoding's.
    QVERIFY(
        !readSubtitleFile(write("prose1252.srt", "caf\xE9 cr\xE8me\n"), &read, &format, &error));
    QVERIFY2(error.contains("line 1: the line \"café crème\""), qPrintable(error));
    // The count includes the decoding problem the message leaves out.
    QCOMPARE(read.problems.size(), 2);

    // Nothing known.
    QVERIFY(!readSubtitleFile(write("prose.doc", "Dear diary,\n"), &read, &format, &error));
    QVERIFY2(error.contains("prose.doc") && error.contains("Cannot tell"), qPrintable(error));
    QCOMPARE(format, nullptr);

    // Missing, a folder.
    QVERIFY(!readSubtitleFile(m_dir->filePath("missing.srt"), &read, &format, &error));
    QVERIFY2(error.contains("missing.srt"), qPrintable(error));
    QVERIFY(QDir(m_dir->path()).mkdir("folder.srt"));
    // A folder named like a subtitle is refused, the message saying it is a folder.
    QVERIFY(!readSubtitleFile(m_dir->filePath("folder.srt"), &read, &format, &error));
    QVERIFY2(error.contains("folder.srt") && error.contains("folder"), qPrintable(error));

    // Past the limit, by one byte: refused before reading it.
    const QString large = write("large.srt", "1\n00:00:01,000 --> 00:00:02,000\nA\n");
    {
        QFile file(large);
        // The file grows with zero bytes to one past MaxSubtitleFileBytes; the error gives the
        // limit as 64 MiB.
        QVERIFY(file.resize(MaxSubtitleFileBytes + 1));
    }
    QVERIFY(!readSubtitleFile(large, &read, &format, &error));
    QVERIFY2(error.contains("large.srt") && error.contains("larger than 64 MiB"),
             qPrintable(error));
    // At the limit it reads (the rest is zero bytes, text to SubRip, of no cue).
    {
        QFile file(large);
        QVERIFY(file.resize(MaxSubtitleFileBytes));
    }
    // At exactly the limit the file reads, and the padding adds no cue.
    QVERIFY2(readSubtitleFile(large, &read, &format, &error), qPrintable(error));
    QCOMPARE(read.cues.size(), 1);

    // Null pointers are fine.
    QVERIFY(readSubtitleFile(write("plain.srt", "1\n00:00:01,000 --> 00:00:02,000\nA\n"), nullptr));
}

void TestReaders::formatTable()
{
    // Each code's table entry must hold the reader function of that name.
    const QList<std::pair<QString, SubtitleReader>> named{{"SRT", readSrt}, {"VTT", readVtt},
                                                          {"LRC", readLrc}, {"TSV", readTsv},
                                                          {"TXT", readTxt}, {"SUB", readSub}};
    for (const auto& [code, reader] : named)
        QVERIFY2(formatForCode(code)->reader == reader, qPrintable(code));
}

QTEST_APPLESS_MAIN(TestReaders)
#include "test_readers.moc"
