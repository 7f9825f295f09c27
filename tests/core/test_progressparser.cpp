/*
 * Checks a parser that pulls the last percentage figure out of a program's output, both fed as a
 * stream and through the static rescan over the same bytes. A table gives the expected figure for
 * crafted outputs. A random test feeds varied bytes in chunks and compares the streaming parser
 * after every chunk with a rescan of all bytes read so far, so nothing the parser carries between
 * feeds may change its answer.
 */
#include "progressparser.h"

#include <QRandomGenerator>
#include <QTest>

class TestProgressParser : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void anyChunkingMatchesRescan();
};

void TestProgressParser::figures_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("value");

    // With no figure the value is 1, the same value every rejected figure in this table leaves,
    // and the start value given to rescan below.
    QTest::addRow("nothing yet") << QByteArray() << 1;
    QTest::addRow("last of two") << QByteArray(" 12% ... 57%") << 57;
    QTest::addRow("newline before figure") << QByteArray("x \n 42%\n") << 42;
    // A fraction is dropped, not rounded: 12.5 gives 12, and 100.0 gives 100.
    QTest::addRow("decimal") << QByteArray(" 12.5%") << 12;
    QTest::addRow("hundred with decimal") << QByteArray(" 99% 100.0%") << 100;
    QTest::addRow("not a number") << QByteArray(" 40% done abc%") << 1;
    QTest::addRow("no space before last") << QByteArray(" 40% x:50%") << 1;
    // A figure counts only after a space, so both "x:50%" and a bare "50%" give none.
    QTest::addRow("no space at all keeps figure") << QByteArray("50%") << 1;
    QTest::addRow("percent first") << QByteArray("%") << 1;
    QTest::addRow("tab inside the figure") << QByteArray(" 4\t2%") << 1;
    // Carriage returns, tabs and line ends around the digits are passed over, yet a space after
    // the digits or a tab between them rejects the figure.
    QTest::addRow("control characters trimmed") << QByteArray(" \r\t33\r\n%") << 33;
    QTest::addRow("blank after the space") << QByteArray(" 33 \r%") << 1;
    QTest::addRow("two percent signs") << QByteArray(" 42%%") << 1;
    QTest::addRow("negative") << QByteArray(" -5%") << -5;
    // A figure too large is capped: twenty nines give 1000000, while the long zero-padded 42 below
    // is refused outright.
    QTest::addRow("huge") << QByteArray(" 99999999999999999999%") << 1000000;
    QTest::addRow("too long to be a figure")
        << QByteArray(" 00000000000000000000000000000000042%") << 1;
    // Two redraws of a progress bar split by a carriage return: the later 9 wins over 7.
    QTest::addRow("progress bar line")
        << QByteArray("  7%|###       | 12/100 [00:01<00:08]\r 9%|####      |") << 9;
}

void TestProgressParser::figures()
{
    QFETCH(QByteArray, output);
    QFETCH(int, value);
    ProgressParser parser;
    parser.feed(output);
    QCOMPARE(parser.value(), value);
    // The second argument of rescan is what it returns when no figure is found; 1 matches a fresh
    // parser.
    QCOMPARE(ProgressParser::rescan(output, 1), value);
}

void TestProgressParser::anyChunkingMatchesRescan()
{
    // Output full of figures, near-figures and junk, fed in random chunks: after every
    // chunk the streaming parser must agree with a search of everything read so far.
    QRandomGenerator rng(20261215);
    // Pieces include partial figures such as ".5", "%%" and runs of zeros, so chunk edges fall
    // inside figures.
    const QList<QByteArray> pieces{" ",        "%",     "1",   "42",   "100",       ".5", "\n",
                                   "\r",       "\t",    "x",   "-",    "+",         "%%", " 3%",
                                   " 57.25% ", "12.5%", "abc", "\x01", "0000000000"};
    for (int round = 0; round < 300; ++round) {
        QByteArray output;
        const int n = rng.bounded(1, 200);
        for (int i = 0; i < n; ++i)
            output += pieces[rng.bounded(pieces.size())];

        ProgressParser parser;
        int expected = 1;
        qsizetype pos = 0;
        while (pos < output.size()) {
            // bounded excludes its upper end, so chunks are 1 to 7 bytes, cut short at the end of
            // the output.
            const qsizetype len = std::min<qsizetype>(rng.bounded(1, 8), output.size() - pos);
            parser.feed(QByteArrayView(output).sliced(pos, len));
            pos += len;
            // The previous expected value is passed as the start, so a prefix whose figure is
            // rejected keeps the last one, as the streaming parser does.
            expected = ProgressParser::rescan(QByteArrayView(output).first(pos), expected);
            // The prefix is percent-encoded in the message so control bytes stay readable.
            if (parser.value() != expected)
                QFAIL(
                    qPrintable(QStringLiteral("after %1 bytes of \"%2\": %3, expected %4")
                                   .arg(pos)
                                   .arg(QString::fromLatin1(output.first(pos).toPercentEncoding()))
                                   .arg(parser.value())
                                   .arg(expected)));
        }
    }
}

QTEST_APPLESS_MAIN(TestProgressParser)
#include "test_progressparser.moc"
