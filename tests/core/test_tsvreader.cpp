/*
 * Checks the TSV reader and the plain-text line file helpers. LoadTsv skips its first line, turns
 * millisecond fields into seconds on TSubs entries, and reports a bad field with its line number
 * while leaving the output list as it was. SaveTsv must write loaded numbers back unchanged.
 * decodeLines turns raw bytes into lines across CR, LF and CR LF endings and the BOMs.
 * saveLineFile and loadLineFile are checked byte for byte, and a write made to fail must leave the
 * old file readable.
 */
#include "linelist.h"
#include "tsvreader.h"
#include "writers.h"

#include "support/filesizelimit.h"

#include <QTemporaryDir>
#include <QTest>

class TestTsvReader : public QObject
{
    Q_OBJECT

private slots:
    void loadTsv_data();
    void loadTsv();
    void badFields_data();
    void badFields();
    void roundTripKeepsNumbers();
    void decodeLines_data();
    void decodeLines();
    void saveWritesCrLfWithoutBom();
    void failedSaveKeepsOldFile();
};

void TestTsvReader::loadTsv_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TSubs>("subs");

    QTest::addRow("nothing") << QStringList{} << TSubs{};
    QTest::addRow("header only") << QStringList{"start\tend\ttext"} << TSubs{};
    QTest::addRow("one cue") << QStringList{"start\tend\ttext", "1500\t4250\tHello"}
                             << TSubs{{1.5, 4.25, "Hello"}};
    QTest::addRow("text keeps its tabs and blanks")
        << QStringList{"h", "0\t1000\ta\tb ", "2000\t3000\t"} << TSubs{{0, 1, "a\tb "}, {2, 3, ""}};
    // The first line is skipped unread, so even one without tabs is accepted. 5 ms becomes 0.005
    // s.
    QTest::addRow("header is not read")
        << QStringList{"junk without tabs", "5\t6\tx"} << TSubs{{0.005, 0.006, "x"}};
    QTest::addRow("blank lines skipped") << QStringList{"h", "", "10\t20\ta", "  ", "30\t40\tb", ""}
                                         << TSubs{{0.01, 0.02, "a"}, {0.03, 0.04, "b"}};
    // The full signed 32-bit range is accepted, and so is a leading plus sign: 2147483647 ms is
    // 2147483.647 s.
    QTest::addRow("negative and large")
        << QStringList{"h", "-1000\t2147483647\tx", "+5\t-2147483648\ty"}
        << TSubs{{-1, 2147483.647, "x"}, {0.005, -2147483.648, "y"}};
}

void TestTsvReader::loadTsv()
{
    QFETCH(QStringList, lines);
    QFETCH(TSubs, subs);
    TSubs out;
    QString error;
    QVERIFY2(LoadTsv(lines, out, &error), qPrintable(error));
    QCOMPARE(out.size(), subs.size());
    for (qsizetype i = 0; i < subs.size(); ++i) {
        QCOMPARE(out[i].StartTime, subs[i].StartTime);
        QCOMPARE(out[i].EndTime, subs[i].EndTime);
        QCOMPARE(out[i].Text, subs[i].Text);
    }
}

void TestTsvReader::badFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::addRow("fraction") << "1.5\t2\tx"
                              << "line 3: the start field \"1.5\" is not a whole number";
    // A line with one tab has an empty end field, and that field is the one reported.
    QTest::addRow("one tab") << "100\t200"
                             << "line 3: the end field \"\" is not a whole number";
    QTest::addRow("no tab") << "hello"
                            << "line 3: the start field \"hello\" is not a whole number";
    QTest::addRow("empty start") << "\t200\tx"
                                 << "line 3: the start field \"\" is not a whole number";
    QTest::addRow("out of 32-bit range")
        << "0\t2147483648\tx"
        << "line 3: the end field \"2147483648\" is not a whole number";
    QTest::addRow("blank inside") << "1 0\t20\tx"
                                  << "line 3: the start field \"1 0\" is not a whole number";
    // The digits "12" must not be accepted with the rest of the field ignored; the whole field,
    // NUL included, goes into the message.
    QTest::addRow("NUL and junk after the digits")
        << QStringLiteral("12") + QChar(0) + "junk\t20\tx"
        << QStringLiteral("line 3: the start field \"12") + QChar(0) +
               "junk\" is not a whole number";
    QTest::addRow("sign alone") << "-\t20\tx"
                                << "line 3: the start field \"-\" is not a whole number";
    QTest::addRow("below 32-bit range")
        << "-2147483649\t0\tx"
        << "line 3: the start field \"-2147483649\" is not a whole number";
}

void TestTsvReader::badFields()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    TSubs out{{9, 9, "kept"}};
    QString error;
    QVERIFY(!LoadTsv({"start\tend\ttext", "0\t1\tok", line}, out, &error));
    QCOMPARE(error, message);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].Text, "kept");
}

void TestTsvReader::roundTripKeepsNumbers()
{
    // Most of these counts divided by 1000 are inexact in binary, for example 2062 to 2.062 s.
    // Saving must round back to the same whole number rather than truncate.
    const QStringList file{"start\tend\ttext", "0\t2062\ta", "999\t1001\tb", "3599999\t3600001\tc",
                           "10000000\t10000001\td"};
    TSubs subs;
    QVERIFY(LoadTsv(file, subs));
    QStringList again;
    SaveTsv(subs, again);
    QCOMPARE(again, file);
}

void TestTsvReader::decodeLines_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");
    QTest::addRow("empty") << QByteArray() << QStringList{};
    QTest::addRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::addRow("LF, last line open") << QByteArray("a\nb") << QStringList{"a", "b"};
    // Each lone CR ends a line, so "\r\r" gives an empty line. A final terminator adds no empty
    // line.
    QTest::addRow("CR only") << QByteArray("a\rb\r\rc") << QStringList{"a", "b", "", "c"};
    QTest::addRow("mixed") << QByteArray("a\r\n\nb\r") << QStringList{"a", "", "b"};
    QTest::addRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBFz\xC3\xA9\n") << QStringList{"zé"};
    // Only a leading BOM is dropped; a second one stays in the text as U+FEFF.
    QTest::addRow("only the first BOM is a mark")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFz\n")
        << QStringList{QChar(0xFEFF) + QStringLiteral("z")};
    QTest::addRow("UTF-16 LE BOM")
        << QByteArray("\xFF\xFEz\0\xE9\0\r\0\n\0x\0", 12) << QStringList{"zé", "x"};
    QTest::addRow("UTF-16 BE BOM") << QByteArray("\xFE\xFF\0z\0\xE9\0\n", 8) << QStringList{"zé"};
    // Each invalid byte becomes one U+FFFD, and the line is kept rather than the file refused.
    QTest::addRow("invalid UTF-8 survives")
        << QByteArray("a\xFF\xFE\nb") << QStringList{"a\uFFFD\uFFFD", "b"};
}

void TestTsvReader::decodeLines()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);
    QCOMPARE(::decodeLines(data), lines);
}

void TestTsvReader::saveWritesCrLfWithoutBom()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    QVERIFY(saveLineFile(path, {"żółw", "", "end"}));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Every line, the last included, ends with CR LF, and no BOM is written before the first line.
    QCOMPARE(f.readAll(), QByteArray("\xC5\xBC\xC3\xB3\xC5\x82w\r\n\r\nend\r\n"));
    f.close(); // Windows replaces no file that is open
    QStringList back;
    QVERIFY(loadLineFile(path, back));
    QCOMPARE(back, (QStringList{"żółw", "", "end"}));
    // Text that itself starts with U+FEFF comes back whole.
    // (Built from the character: a string literal starting with it loses it in QString.)
    const QString bom(QChar(0xFEFF));
    // A line that starts with U+FEFF, and a file holding only that character, must not lose it to
    // BOM handling on the way back.
    for (const QStringList& lines : {QStringList{bom + "/out", "x"}, QStringList{bom}}) {
        QVERIFY(saveLineFile(path, lines));
        QVERIFY(loadLineFile(path, back));
        QCOMPARE(back, lines);
    }
}

void TestTsvReader::failedSaveKeepsOldFile()
{
    if (!FileSizeLimit::supported())
        QSKIP("needs a file-size limit to make writing fail");
    QTemporaryDir dir;
    const QString path = dir.filePath("old.SRT");
    QVERIFY(saveLineFile(path, {"old"}));
    // A file-size limit makes the write fail even for root, as a full disk would.
    const FileSizeLimit limit(16);
    QString error;
    QVERIFY(!saveLineFile(path, {QString(1000, u'n')}, &error));
    // The error message names the file.
    QVERIFY2(error.contains(path), qPrintable(error));
    QStringList back;
    QVERIFY(loadLineFile(path, back));
    // The old content must still be readable after the failed save.
    QCOMPARE(back, QStringList{"old"});
}

QTEST_APPLESS_MAIN(TestTsvReader)
#include "test_tsvreader.moc"
