/*
 * Tests for naming subtitle files and writing them from an engine result. subtitlePath and
 * subtitlePathAvoiding build the output path from the media path, format code and output folder.
 * writeFromResult reads a result TSV with readResultFile and passes the cues to writeSubtitles,
 * and the tests compare the bytes written or the error text. init gives every test function a new
 * temporary directory, which write() fills with input files. Other slots check that a failed write
 * keeps the old file, check canWriteFile, and check word times read from the words file beside a
 * result.
 */
#include "linelist.h"
#include "paths.h"
#include "resultfile.h"
#include "subtitlefile.h"

#include "support/files.h"
#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where subtitle files go, and writing one from an engine result.
namespace {

// Separate outcomes let a test tell input that could not be read apart from output that could not
// be written.
enum class SubtitleWrite
{
    Written,
    BadResult,
    CannotWrite,
};

// The engine's result read and written as one subtitle file, as the batch does it.
SubtitleWrite writeFromResult(const QString& resultPath, const QString& outPath,
                              const QString& code, const ShapingRules& rules, QString* error)
{
    TSubs subs;
    // When the result cannot be read, writeSubtitles is never called, so no output file appears.
    if (!readResultFile(resultPath, subs, error))
        return SubtitleWrite::BadResult;
    // One format code is mapped to one output path.
    return writeSubtitles(subs, {{code, outPath}}, rules, nullptr, error)
               ? SubtitleWrite::Written
               : SubtitleWrite::CannotWrite;
}

} // namespace

class TestSubtitleFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void paths_data();
    void paths();
    void writes_data();
    void writes();
    void failedWriteKeepsOldFile();
    void namesNeverTaken();
    void writableOrNot();
    void resultWords_data();
    void resultWords();

private:
    QString write(const QString& name, const QByteArray& data);

    // Held by pointer so init can replace it before each test function, destroying the previous
    // directory along with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSubtitleFile::init()
{
    // QTest calls init before every test function, so each starts with an empty directory.
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestSubtitleFile::write(const QString& name, const QByteArray& data)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    // A partial write counts as failure too. qFatal ends the whole run, since a test that cannot
    // set up its input has nothing to check.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestSubtitleFile::paths_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("expected");

    // An absolute path starts with a drive on Windows.
#ifdef Q_OS_WIN
    const QString r = QStringLiteral("C:");
#else
    // Empty elsewhere, so r + "/m/..." is already an absolute path.
    const QString r;
#endif

    // The media extension is replaced by the code exactly as given, letter case included.
    QTest::addRow("beside the media") << r + "/m/talk.mp4"
                                      << "SRT"
                                      << "" << r + "/m/talk.SRT";
    // Only the last suffix is replaced.
    QTest::addRow("dotted name") << r + "/m/talk.final.mp4"
                                 << "VTT"
                                 << "" << r + "/m/talk.final.VTT";
    QTest::addRow("no extension") << r + "/m/talk"
                                  << "SRT"
                                  << "" << r + "/m/talk.SRT";
    // A name that starts with a dot has no extension to replace, so the code is appended.
    QTest::addRow("hidden name keeps its dot") << r + "/m/.talk"
                                               << "LRC"
                                               << "" << r + "/m/.talk.LRC";
    // A dot in a folder name is not taken for an extension.
    QTest::addRow("dot in a folder only") << r + "/m.v2/talk"
                                          << "SUB"
                                          << "" << r + "/m.v2/talk.SUB";
    QTest::addRow("output folder") << r + "/m/talk.mp4"
                                   << "TXT" << r + "/out" << r + "/out/talk.TXT";
    QTest::addRow("output folder with a final slash")
        << r + "/m/talk.mp4"
        << "TSV" << r + "/out/" << r + "/out/talk.TSV";
    // A relative media path is resolved against the current directory.
    QTest::addRow("relative media") << "sub/talk.mp4"
                                    << "SRT"
                                    << "" << QDir::current().absoluteFilePath("sub/talk.SRT");
    QTest::addRow("relative output folder")
        << r + "/m/talk.mp4"
        << "SRT"
        << "out" << QDir::current().absoluteFilePath("out/talk.SRT");
    QTest::addRow("unknown code names the file") << r + "/m/talk.mp4"
                                                 << "XYZ"
                                                 << "" << r + "/m/talk.XYZ";
#ifdef Q_OS_WIN
    // Windows separators come back as forward slashes.
    QTest::addRow("Windows separators") << "C:\\m\\talk.mp4"
                                        << "SRT"
                                        << ""
                                        << "C:/m/talk.SRT";
    QTest::addRow("Windows output folder with a final backslash") << "C:\\m\\talk.mp4"
                                                                  << "SRT"
                                                                  << "D:\\out\\"
                                                                  << "D:/out/talk.SRT";
#else
    // Elsewhere a backslash is an ordinary character of a file name.
    QTest::addRow("backslash in a name") << r + "/m/a\\b.mp4"
                                         << "SRT"
                                         << "" << r + "/m/a\\b.SRT";
#endif
}

void TestSubtitleFile::paths()
{
    QFETCH(QString, media);
    QFETCH(QString, code);
    QFETCH(QString, outputDir);
    QFETCH(QString, expected);
    QCOMPARE(subtitlePath(media, code, outputDir), expected);
}

void TestSubtitleFile::writes_data()
{
    QTest::addColumn<QByteArray>("result"); // empty: no result file
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("shaped");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("written");   // the subtitle file, when written
    QTest::addColumn<QStringList>("mentions"); // in the error, when not

    // A TSV result with CRLF endings, a blank line, and a second cue from 61 s to 3725.5 s whose
    // text is non-ASCII UTF-8.
    const QByteArray twoCues = "start\tend\ttext\r\n0\t500\tzero\r\n\r\n61000\t3725500\t"
                               "\xC5\xBC\xC3\xB3\xC5\x82w\r\n";
    // Unshaped, the cues are numbered from 1, times become hh:mm:ss,mmm, the 3725.5 s end prints
    // as 01:02:05,500, and the blank line is skipped.
    QTest::addRow("SubRip, blank line skipped, UTF-8 kept")
        << twoCues << "SRT" << false << int(SubtitleWrite::Written)
        << QByteArray("1\r\n00:00:00,000 --> 00:00:00,500\r\nzero\r\n\r\n"
                      "2\r\n00:01:01,000 --> 01:02:05,500\r\n\xC5\xBC\xC3\xB3\xC5\x82w\r\n\r\n")
        << QStringList();
    // The 0.5 s cue grows to the 1 s minimum, and the cue of over an hour is cut to 7 s, from 61 s
    // to 68 s.
    QTest::addRow("SubRip shaped: shown 1 s at least, 7 s at most")
        << twoCues << "SRT" << true << int(SubtitleWrite::Written)
        << QByteArray("1\r\n00:00:00,000 --> 00:00:01,000\r\nzero\r\n\r\n"
                      "2\r\n00:01:01,000 --> 00:01:08,000\r\n\xC5\xBC\xC3\xB3\xC5\x82w\r\n\r\n")
        << QStringList();
    // TSV output is the result rewritten with CRLF and without the blank line, even with shaping
    // on.
    QTest::addRow("TSV never shaped")
        << twoCues << "TSV" << true << int(SubtitleWrite::Written)
        << QByteArray("start\tend\ttext\r\n0\t500\tzero\r\n61000\t3725500\t"
                      "\xC5\xBC\xC3\xB3\xC5\x82w\r\n")
        << QStringList();
    // A result with no cues still gives a valid WebVTT file that holds only its header.
    QTest::addRow("header only gives an empty WebVTT")
        << QByteArray("start\tend\ttext\n") << "VTT" << true << int(SubtitleWrite::Written)
        << QByteArray("WEBVTT\r\n\r\n") << QStringList();
    // The write counts as done although nothing is written for an unknown code.
    QTest::addRow("unknown code writes an empty file")
        << twoCues << "XYZ" << true << int(SubtitleWrite::Written) << QByteArray() << QStringList();
    // A start of "1.5" on the third line is refused, and the error names the file, the line and
    // the field.
    QTest::addRow("malformed result names file, line and field")
        << QByteArray("h\n0\t10\tok\n1.5\t20\tbad\n") << "SRT" << true
        << int(SubtitleWrite::BadResult) << QByteArray()
        << QStringList{"result.tsv", "line 3", "\"1.5\""};
    QTest::addRow("missing result names the file")
        << QByteArray() << "SRT" << true << int(SubtitleWrite::BadResult) << QByteArray()
        << QStringList{"result.tsv"};
}

void TestSubtitleFile::writes()
{
    QFETCH(QByteArray, result);
    QFETCH(QString, code);
    QFETCH(bool, shaped);
    QFETCH(int, outcome);
    QFETCH(QByteArray, written);
    QFETCH(QStringList, mentions);
    // An empty result gives a path where no file is ever created.
    const QString resultPath =
        result.isEmpty() ? m_dir->filePath("result.tsv") : write("result.tsv", result);
    const QString out = m_dir->filePath("talk.out");
    QString error;
    ShapingRules rules;
    rules.enabled = shaped;
    QCOMPARE(int(writeFromResult(resultPath, out, code, rules, &error)), outcome);
    if (outcome == int(SubtitleWrite::Written)) {
        QCOMPARE(readFile(out), written);
        return;
    }
    // On any failure no output file may be left behind.
    QVERIFY(!QFileInfo::exists(out));
    for (const QString& m : mentions)
        QVERIFY2(error.contains(m), qPrintable(error));
}

void TestSubtitleFile::failedWriteKeepsOldFile()
{
    if (!FileSizeLimit::supported())
        QSKIP("needs a file-size limit to make writing fail");
    // The result is 81 bytes, under the 200-byte limit. Its 60 ampersands grow once they are
    // escaped for WebVTT.
    const QString result = write("r.tsv", "start\tend\ttext\n0\t10\t" + QByteArray(60, '&') + '\n');
    const QString out = write("talk.VTT", "old subtitles\r\n");
    // The result fits under the limit; the escaped subtitle file does not.
    const FileSizeLimit limit(200);
    QString error;
    QCOMPARE(writeFromResult(result, out, "VTT", ShapingRules{}, &error),
             SubtitleWrite::CannotWrite);
    QVERIFY2(error.contains(out), qPrintable(error));
    // The existing subtitle file keeps its old content when the new one cannot be written.
    QCOMPARE(readFile(out), QByteArray("old subtitles\r\n"));
}

void TestSubtitleFile::namesNeverTaken()
{
#ifdef Q_OS_WIN
    const QString r = QStringLiteral("C:");
#else
    const QString r;
#endif
    // Holds the pathKey of every path handed out so far, so later calls avoid them.
    QSet<QString> taken;
    const auto next = [&](const QString& media, const QString& code) {
        const QString path = subtitlePathAvoiding(media, code, r + "/out", taken);
        taken.insert(pathKey(path));
        return path;
    };
    QCOMPARE(next(r + "/m/clip.mp3", "SRT"), r + "/out/clip.SRT");
    // clip.SRT is taken, so the media's extension stays in the name to tell the two apart.
    QCOMPARE(next(r + "/m/clip.wav", "SRT"), r + "/out/clip.wav.SRT");
    // clip.wav.SRT is taken as well, so a number in brackets is added, starting at 2.
    QCOMPARE(next(r + "/n/clip.wav", "SRT"), r + "/out/clip.wav (2).SRT");
    QCOMPARE(next(r + "/o/clip.wav", "SRT"), r + "/out/clip.wav (3).SRT");
    // A different code gives a different file, so the plain name is free.
    QCOMPARE(next(r + "/m/clip.mp3", "VTT"), r + "/out/clip.VTT");
    // With no media extension to keep, the only way out of the clash is a number.
    QCOMPARE(next(r + "/m/clip", "SRT"), r + "/out/clip (2).SRT");
#ifdef Q_OS_WIN
    // One file on Windows, whatever the letter case.
    QCOMPARE(next(r + "/m/CLIP.mkv", "SRT"), r + "/out/CLIP.mkv.SRT");
#endif
}

void TestSubtitleFile::writableOrNot()
{
    QString error;
    QVERIFY(canWriteFile(m_dir->filePath("new.SRT"), &error));
    const QString existing = write("old.SRT", "x");
    QVERIFY(canWriteFile(existing, &error));
    QCOMPARE(readFile(existing), QByteArray("x")); // looking changes nothing
    QVERIFY(QDir(m_dir->path()).mkdir("folder.SRT"));
    // A folder with a file's name cannot be written, and the error starts with the path in native
    // separators.
    QVERIFY(!canWriteFile(m_dir->filePath("folder.SRT"), &error));
    QVERIFY2(
        error.startsWith("Cannot write " + QDir::toNativeSeparators(m_dir->filePath("folder.SRT"))),
        qPrintable(error));
    // A missing parent folder makes the path unwritable.
    QVERIFY(!canWriteFile(m_dir->filePath("missing/a.SRT"), &error));
    // Checking left no files behind, hidden probe files included.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.SRT"});
}

void TestSubtitleFile::resultWords_data()
{
    // QByteArray() is null, while the empty or header-only rows below are not, so only this row
    // has no words file at all.
    QTest::addColumn<QByteArray>("words"); // null: no words file
    QTest::addColumn<QStringList>("cueWords");

    QTest::addRow("no words file") << QByteArray() << QStringList{"", "", ""};
    const QByteArray header = "start\tend\tword\tconfidence\n";
    // Two words for "Hello  there.", none for the blank cue, and three for the third cue.
    const QByteArray all = header + "0\t400\tHello\t0.873\n500\t1000\tthere.\t0.5\n"
                                    "2000\t2500\tGood\t1.000\n2500\t2900\tmorning,\t0.020\n"
                                    "3000\t3500\tall.\t0.700\n";
    // Confidences are printed through arg(double), so 1.000 shows as 1 and 0.020 as 0.02.
    QTest::addRow("every line its words")
        << all
        << QStringList{"Hello@0-400:0.873 there.@500-1000:0.5", "",
                       "Good@2000-2500:1 morning,@2500-2900:0.02 all.@3000-3500:0.7"};
    QTest::addRow("CRLF lines") << QByteArray(all).replace("\n", "\r\n")
                                << QStringList{"Hello@0-400:0.873 there.@500-1000:0.5", "",
                                               "Good@2000-2500:1 morning,@2500-2900:0.02 "
                                               "all.@3000-3500:0.7"};
    // "then" does not match "there.", so only the first cue loses its words. The matching
    // continues cue by cue.
    QTest::addRow("a line whose words do not make it: none, the next still has its own")
        << header + "0\t400\tHello\t0.9\n500\t1000\tthen\t0.9\n2000\t2500\tGood\t0.9\n"
                    "2500\t2900\tmorning,\t0.9\n3000\t3500\tall.\t0.9\n"
        << QStringList{"", "", "Good@2000-2500:0.9 morning,@2500-2900:0.9 all.@3000-3500:0.9"};
    QTest::addRow("a word missing: that line none, the next still has its own")
        << header + "0\t400\tHello\t0.9\n2000\t2500\tGood\t0.9\n"
                    "2500\t2900\tmorning,\t0.9\n3000\t3500\tall.\t0.9\n"
        << QStringList{"", "", "Good@2000-2500:0.9 morning,@2500-2900:0.9 all.@3000-3500:0.9"};
    // Any malformed line discards the whole words file, not only its own cue.
    QTest::addRow("a confidence out of range: no words at all")
        << QByteArray(all).replace("0.873", "1.5") << QStringList{"", "", ""};
    QTest::addRow("a start not a number: no words at all")
        << QByteArray(all).replace("2000\t2500", "2s\t2500") << QStringList{"", "", ""};
    QTest::addRow("a field missing: no words at all")
        << QByteArray(all).replace("\t0.5\n", "\n") << QStringList{"", "", ""};
    // One word left over after the last cue also discards every word.
    QTest::addRow("more words than the text: no words at all") << all + "3600\t3700\textra\t0.5\n"
                                                               << QStringList{"", "", ""};
    QTest::addRow("header alone") << header << QStringList{"", "", ""};
    QTest::addRow("not text at all")
        << QByteArray("\x00\x01\xff\xfe", 4) << QStringList{"", "", ""};
}

void TestSubtitleFile::resultWords()
{
    QFETCH(QByteArray, words);
    QFETCH(QStringList, cueWords);
    // The second line is blank speech: no words are said for it.
    const QString result =
        write(QStringLiteral("clip.tsv"), "start\tend\ttext\n0\t1000\tHello  there.\n1200\t1800\t\n"
                                          "2000\t3500\tGood morning, all.\n");
    if (!words.isNull())
        write(QStringLiteral("clip.words.tsv"), words);
    // The words file sits beside the result, with ".words" before ".tsv".
    QCOMPARE(wordsFilePath(result), m_dir->filePath(QStringLiteral("clip.words.tsv")));
    TSubs subs;
    QString error;
    // Reading must succeed whatever state the words file is in, since a bad words file only costs
    // the words.
    QVERIFY2(readResultFile(result, subs, &error), qPrintable(error));
    QStringList got;
    // std::as_const keeps the loop from detaching the shared list.
    for (const TDialog& d : std::as_const(subs)) {
        QStringList ws;
        for (const CueWord& w : d.words)
            ws << QStringLiteral("%1@%2-%3:%4")
                      .arg(w.text)
                      .arg(qRound(w.start * 1000))
                      .arg(qRound(w.end * 1000))
                      .arg(w.confidence);
        got << ws.join(u' ');
    }
    QCOMPARE(got, cueWords);
    QCOMPARE(subs.size(), 3);
    QCOMPARE(subs.at(0).Text, QStringLiteral("Hello  there."));
    // The words' times are written with the option alone, and only where there are words.
    for (const bool wordTiming : {false, true}) {
        ShapingRules rules;
        rules.wordTiming = wordTiming;
        const QString out = m_dir->filePath(wordTiming ? "on.VTT" : "off.VTT");
        QVERIFY2(writeSubtitles(subs, {{"VTT", out}}, rules, nullptr, &error), qPrintable(error));
        const QByteArray written = readFile(out);
        QCOMPARE(written.contains("Good <00:00:02.500>morning, <00:00:03.000>all."),
                 wordTiming && !cueWords.last().isEmpty());
    }
}

// This main creates a QCoreApplication with no GUI before running the slots.
QTEST_GUILESS_MAIN(TestSubtitleFile)
#include "test_subtitlefile.moc"
