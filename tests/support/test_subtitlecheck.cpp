/*
 * Qt data-driven tests for the subtitle checker. The parse tests feed raw bytes to parseSubtitles
 * and compare the cues field by field. The error tests match the "line N:" prefix of the error.
 * The rule tests write cues as SubRip through srt(), read them back, run check with the default
 * limits and compare each rule's pass count with the rows' expected breaks. The last two tests
 * call check directly on cue lists to cover custom limits and the merging of reports.
 */
#include "subtitlecheck.h"

#include <QTest>

using namespace subtitlecheck;

// QTest::addColumn and QFETCH can carry only registered metatypes, so these list types must be
// declared for the rows to hold them.
Q_DECLARE_METATYPE(QList<Cue>)
Q_DECLARE_METATYPE(QList<Rule>)

class TestSubtitleCheck : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each slot once per row of the table filled by its matching _data slot.
    void parse_data();
    void parse();
    void parseErrors_data();
    void parseErrors();
    void displayLength_data();
    void displayLength();
    void rules_data();
    void rules();
    void limitsAreParameters();
    void reportsAddUp();
};

namespace {

Cue cue(qint64 startMs, qint64 endMs, QStringList lines)
{
    return Cue{startMs, endMs, std::move(lines)};
}

// A SubRip file of the given cues, LF line ends.
QByteArray srt(const QList<Cue>& cues)
{
    QByteArray out;
    int n = 0;
    for (const Cue& c : cues) {
        // Formats milliseconds as HH:MM:SS,mmm, e.g. 3661001 becomes 01:01:01,001; the field
        // widths are minimums, so hours are never wrapped.
        const auto time = [](qint64 ms) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };
        // Cues are numbered from 1, and each ends with a blank line.
        out += QString::number(++n).toUtf8() + '\n';
        out += (time(c.startMs) + QStringLiteral(" --> ") + time(c.endMs)).toUtf8() + '\n';
        for (const QString& line : c.lines)
            out += line.toUtf8() + '\n';
        out += '\n';
    }
    return out;
}

} // namespace

void TestSubtitleCheck::parse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<Cue>>("cues");

    // The expected cues shared by several rows; 3661001 ms is 1 h 1 min 1 s 1 ms.
    const QList<Cue> two{cue(500, 2250, {"Hello", "there"}), cue(3661001, 3662000, {"World"})};
    const QByteArray lf = "1\n00:00:00,500 --> 00:00:02,250\nHello\nthere\n\n"
                          "2\n01:01:01,001 --> 01:01:02,000\nWorld\n\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QTest::addRow("SubRip, LF") << lf << two;
    QTest::addRow("SubRip, CRLF") << crlf << two;
    QTest::addRow("SubRip, BOM and CRLF") << "\xEF\xBB\xBF" + crlf << two;
    // The fractions "5" and "25" must read as 500 and 250 ms to match the expected cues, and the
    // second cue's number follows the text directly.
    QTest::addRow("SubRip, no final line end, no blank line between cues, short fractions")
        << QByteArray("1\n00:00:00,5 --> 00:00:02,25\nHello\nthere\n"
                      "2\n01:01:01,001 --> 01:01:02,000\nWorld")
        << two;
    // The spaces around the removed tags remain, and the second cue's empty text gives a cue with
    // no lines.
    QTest::addRow("SubRip, style tags take no room, an empty cue has no lines")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n<i>Hello</i> {\\an8}<font "
                      "color=\"red\">you</font>\n\n2\n00:00:03,000 --> 00:00:04,000\n\n\n")
        << QList<Cue>{cue(1000, 2000, {"Hello you"}), cue(3000, 4000, {})};
    // The header lines, the NOTE block, the identifier "first" and the setting "line:0" must all
    // be skipped, and the times without hours must still read as the same two cues.
    QTest::addRow("WebVTT, BOM, CRLF, header, note, identifier, short times, settings")
        << QByteArray("\xEF\xBB\xBFWEBVTT - a title\r\nKind: captions\r\n\r\nNOTE a comment\r\n"
                      "spanning lines\r\n\r\nfirst\r\n00:00.500 --> 00:02.250 line:0\r\nHello\r\n"
                      "there\r\n\r\n01:01:01.001 --> 01:01:02.000\r\nWorld\r\n")
        << two;
    // The voice and timestamp tags go, and &nbsp; becomes U+00A0 rather than an ordinary space.
    QTest::addRow("WebVTT, tags removed, references decoded")
        << QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\n<v Anna>Tom &amp; Jerry &lt;3</v> "
                      "<00:01.500>caf&#xe9;&nbsp;ok\n")
        << QList<Cue>{cue(1000, 2000, {QStringLiteral("Tom & Jerry <3 café\u00A0ok")})};
}

void TestSubtitleCheck::parse()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<Cue>, cues);
    const Parsed parsed = parseSubtitles(file);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    // Sizes are compared first, so the indexing below stays in range.
    QCOMPARE(parsed.cues.size(), cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        QCOMPARE(parsed.cues[i].startMs, cues[i].startMs);
        QCOMPARE(parsed.cues[i].endMs, cues[i].endMs);
        QCOMPARE(parsed.cues[i].lines, cues[i].lines);
    }
}

void TestSubtitleCheck::parseErrors_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    QTest::addRow("SubRip, bad time line")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\n00:00:03 --> 00:00:04\nx\n")
        << "line 6";
    QTest::addRow("SubRip, text where a cue should start")
        << QByteArray("\xEF\xBB\xBFhello\n") << "line 1";
    QTest::addRow("WebVTT, cue without a time line")
        << QByteArray("WEBVTT\n\nid\nHello\n") << "line 4";
}

void TestSubtitleCheck::parseErrors()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    const Parsed parsed = parseSubtitles(file);
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error.startsWith(error + u':'), qPrintable(parsed.error));
}

void TestSubtitleCheck::displayLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::addRow("ASCII") << QStringLiteral("Hello, world") << 12;
    QTest::addRow("precomposed accents") << QStringLiteral("déjà vu") << 7;
    // Nine code points, two of them combining marks, give 7.
    QTest::addRow("combining marks add nothing") << QStringLiteral("de\u0301ja\u0300 vu") << 7;
    // The emoji is a surrogate pair, two UTF-16 units, yet counts once: 3 + 1 = 4.
    QTest::addRow("outside the BMP counts once") << QStringLiteral("ok \U0001F600") << 4;
    QTest::addRow("CJK") << QStringLiteral("字幕です") << 4;
}

void TestSubtitleCheck::displayLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(subtitlecheck::displayLength(text), length);
}

void TestSubtitleCheck::rules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<Rule>>("broken"); // one entry per cue that breaks the rule

    const QString ok = QStringLiteral("Short line");
    const QString chars42 = QString(42, u'x');
    // 42 characters in 51 UTF-8 bytes and 44 UTF-16 units: accents, a combining mark, an
    // emoji outside the BMP.
    const QString multibyte42 =
        QStringLiteral("Zoë's café: naïve re\u0301sumé \U0001F600 ") + QString(15, u'y');

    // The first cue reads 42 + 1 + 10 = 53 characters in 3 s, under 18 a second. The others sit
    // exactly on the maximum duration (7 s), the minimum duration (1 s) and the reading speed (42
    // in 2 s). Each cue ends where the next starts.
    QTest::addRow("every rule met at its limits; touching cues do not overlap")
        << srt({cue(0, 3000, {chars42, ok}), cue(3000, 10000, {ok}), cue(10000, 11000, {ok}),
                cue(11000, 13000, {chars42})})
        << QList<Rule>{};
    QTest::addRow("a line of 43 characters")
        << srt({cue(0, 3000, {ok, chars42 + u'x'}), cue(3000, 6000, {ok})})
        << QList<Rule>{Rule::LineLength};
    QTest::addRow("42 multi-byte characters fit")
        << srt({cue(0, 3000, {multibyte42})}) << QList<Rule>{};
    QTest::addRow("43 multi-byte characters do not")
        << srt({cue(0, 3000, {multibyte42 + u'\u00e9'})}) << QList<Rule>{Rule::LineLength};
    // Three lines join to 32 characters in 3 s, so only the line count breaks.
    QTest::addRow("three lines") << srt({cue(0, 3000, {ok, ok, ok}), cue(4000, 6000, {ok})})
                                 << QList<Rule>{Rule::LineCount};
    QTest::addRow("shown 999 ms") << srt({cue(0, 999, {QStringLiteral("Hi")}),
                                          cue(4000, 6000, {ok})})
                                  << QList<Rule>{Rule::MinDuration};
    QTest::addRow("shown 7001 ms")
        << srt({cue(0, 2000, {ok}), cue(2000, 9001, {ok})}) << QList<Rule>{Rule::MaxDuration};
    QTest::addRow("42 characters in 2 s is 21 a second")
        << srt({cue(0, 2000, {chars42})}) << QList<Rule>{};
    // 21 + 1 + 21 = 43 characters in 2 s is 21.5 a second, over 21.
    QTest::addRow("two lines of 21 read with the space between them")
        << srt({cue(0, 2000, {QString(21, u'a'), QString(21, u'b')})})
        << QList<Rule>{Rule::ReadingSpeed};
    QTest::addRow("reading speed counts characters, not bytes")
        << srt({cue(0, 2000, {multibyte42})}) << QList<Rule>{};
    // Only the first cue breaks the rule; touching at 4000 does not count as overlap.
    QTest::addRow("ends 1 ms after the next starts")
        << srt({cue(0, 2001, {ok}), cue(2000, 4000, {ok}), cue(4000, 6000, {ok})})
        << QList<Rule>{Rule::NoOverlap};
    // Starting before the cue ahead also means that cue runs over this one.
    QTest::addRow("starts before the cue ahead")
        << srt({cue(5000, 7000, {ok}), cue(1000, 3000, {ok}), cue(8000, 9000, {ok})})
        << QList<Rule>{Rule::NoOverlap, Rule::InOrder};
}

void TestSubtitleCheck::rules()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<Rule>, broken);
    const Parsed parsed = parseSubtitles(file);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    // check runs with the default Limits, the same values the row names assume.
    const Report report = check(parsed.cues);
    QCOMPARE(report.cues, parsed.cues.size());
    for (Rule rule : AllRules) {
        const RuleCount& count = report[rule];
        // Every rule is counted over every cue, whether or not the cue has neighbours.
        QCOMPARE(count.total, report.cues);
        // count(rule) counts each occurrence, so a rule broken by two cues is listed twice.
        QVERIFY2(count.passed == report.cues - broken.count(rule),
                 qPrintable(QStringLiteral("%1: %2 of %3 passed")
                                .arg(count.description)
                                .arg(count.passed)
                                .arg(count.total)));
    }
}

void TestSubtitleCheck::limitsAreParameters()
{
    // One cue, 30 characters on each of 3 lines, shown 4 s: 92 characters, 23 a second.
    const QList<Cue> cues{cue(0, 4000, {QString(30, u'a'), QString(30, u'b'), QString(30, u'c')})};
    // With the defaults, 30 ≤ 42 passes, 3 lines break the limit of 2, and 23 a second breaks the
    // limit of 21.
    const Report defaults = check(cues);
    QCOMPARE(defaults[Rule::LineLength].passed, 1);
    QCOMPARE(defaults[Rule::LineCount].passed, 0);
    QCOMPARE(defaults[Rule::ReadingSpeed].passed, 0);

    // Each limit is set so that its result differs from the default. 29 < 30 fails the line
    // length, 4 s is below a minimum of 5 and above a maximum of 3, and 23 ≤ 23 passes, so the
    // speed limit is inclusive.
    Limits limits;
    limits.lineLength = 29;
    limits.lines = 3;
    limits.minDuration = 5;
    limits.maxDuration = 3;
    limits.maxCharsPerSecond = 23;
    const Report custom = check(cues, limits);
    QCOMPARE(custom[Rule::LineLength].passed, 0);
    QCOMPARE(custom[Rule::LineCount].passed, 1);
    QCOMPARE(custom[Rule::MinDuration].passed, 0);
    QCOMPARE(custom[Rule::MaxDuration].passed, 0);
    QCOMPARE(custom[Rule::ReadingSpeed].passed, 1);
    // The description carries the custom limit, not the default.
    QCOMPARE(custom[Rule::LineLength].description, QStringLiteral("line length <= 29 chars"));
}

void TestSubtitleCheck::reportsAddUp()
{
    // Each file's neighbours are its own: the last cue of one file and the first of the
    // next are not compared.
    Report total;
    // This cue is shown 2 s and passes the minimum duration.
    total.add(check({cue(5000, 7000, {QStringLiteral("a")})}));
    // The 500 ms cue fails the minimum and the empty 1 s cue passes, so 2 of 3 pass. If the 5000
    // ms cue were compared with the 0 ms cue, the order and overlap counts would drop.
    total.add(check({cue(0, 500, {QStringLiteral("b")}), cue(1000, 2000, {})}));
    QCOMPARE(total.cues, 3);
    QCOMPARE(total[Rule::MinDuration].passed, 2);
    QCOMPARE(total[Rule::MinDuration].total, 3);
    QCOMPARE(total[Rule::InOrder].passed, 3);
    QCOMPARE(total[Rule::NoOverlap].passed, 3);
}

// No application object is created, as none of these tests uses widgets.
QTEST_APPLESS_MAIN(TestSubtitleCheck)
#include "test_subtitlecheck.moc"
