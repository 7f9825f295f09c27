/*
 * Checks engine::parseOptions on argument lists written as one string with '|' between arguments,
 * which split turns into the vector of strings the parser takes. Each data-driven slot pairs a
 * _data table with checks on the parse result's ok flag, error text and options fields, covering
 * the transcription line, refused lines, and the --list-languages, --probe and --peaks modes. The
 * last slots check that isEnglish accepts every name languageNames gives, and how resultPath names
 * the .tsv file from the output folder and the media name.
 */
#include "options.h"
#include "resultfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using engine::parseOptions;

class TestEngineOptions : public QObject
{
    Q_OBJECT

private slots:
    void acceptsTheContractLine_data();
    void acceptsTheContractLine();
    void rejectsBadLines_data();
    void rejectsBadLines();
    void listLanguagesNeedsNoMedia_data();
    void listLanguagesNeedsNoMedia();
    void probeTakesFiles_data();
    void probeTakesFiles();
    void peaksTakesOneFile_data();
    void peaksTakesOneFile();
    void englishNames_data();
    void englishNames();
    void listedLanguagesAreAccepted();
    void resultPathFromMediaName_data();
    void resultPathFromMediaName();
};

// Splitting only on '|' keeps spaces inside one argument, as in "/tmp/a b/"; an empty line would
// give one empty argument rather than none.
static std::vector<std::string> split(const QString& line)
{
    std::vector<std::string> args;
    for (const QString& a : line.split(u'|'))
        args.push_back(a.toStdString());
    return args;
}

void TestEngineOptions::acceptsTheContractLine_data()
{
    QTest::addColumn<QString>("args"); // '|' separates arguments
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("outputDir");

    // The space in the output folder stays inside one argument, and with no --language the parsed
    // language is the empty string.
    QTest::addRow("no language")
        << "/m/talk.mp4|--task|transcribe|--model=medium|--output_format|tsv|--output_dir|/tmp/a "
           "b/|--beep_off|-pp"
        << "/m/talk.mp4"
        << ""
        << "/tmp/a b/";
    QTest::addRow("with language")
        << "/m/talk.mp4|--language=English|--model=medium|--output_format|tsv|--output_dir|/w/|"
           "--beep_off|-pp"
        << "/m/talk.mp4"
        << "English"
        << "/w/";
    // Values joined with '=' are read like values given as the next argument, and --threads=1 is a
    // count the parser accepts.
    QTest::addRow("values after =") << "x.wav|--output_dir=/o|--language=en|--threads=1"
                                    << "x.wav"
                                    << "en"
                                    << "/o";
    // The media path may come after the options rather than first.
    QTest::addRow("media after the options") << "--output_dir|/o|x.wav"
                                             << "x.wav"
                                             << ""
                                             << "/o";
    // After "--" a leading dash no longer marks an option, and with no --output_dir the parser's
    // output folder is ".".
    QTest::addRow("a name that looks like an option after --") << "--|-odd.wav"
                                                               << "-odd.wav"
                                                               << ""
                                                               << ".";
}

void TestEngineOptions::acceptsTheContractLine()
{
    QFETCH(QString, args);
    const auto r = parseOptions(split(args));
    // On failure the parser's error text becomes the failure message, so a wrong refusal shows its
    // reason.
    QVERIFY2(r.ok, r.error.c_str());
    QFETCH(QString, media);
    QCOMPARE(QString::fromStdString(r.options.mediaPath), media);
    QFETCH(QString, language);
    QCOMPARE(QString::fromStdString(r.options.language), language);
    QFETCH(QString, outputDir);
    QCOMPARE(QString::fromStdString(r.options.outputDir), outputDir);
}

void TestEngineOptions::rejectsBadLines_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("messagePart");

    // Single- and double-dash names outside the parser's set are both refused and named in the
    // message.
    QTest::addRow("unknown option") << "x.wav|--fast"
                                    << "unknown option: --fast";
    QTest::addRow("unknown single-dash option") << "x.wav|-q"
                                                << "unknown option: -q";
    // A value-taking option as the last argument has nothing to take, and "--language=" with
    // nothing after '=' is refused the same way.
    QTest::addRow("value missing at the end") << "x.wav|--output_dir"
                                              << "--output_dir needs";
    QTest::addRow("empty value") << "x.wav|--language="
                                 << "--language needs";
    // The transcription line needs exactly one media path: none and two are both refused.
    QTest::addRow("no media") << "--task|transcribe"
                              << "no media file";
    QTest::addRow("two media") << "a.wav|b.wav"
                               << "more than one";
    // Only transcription and tsv output are accepted, and a thread count of zero is refused.
    QTest::addRow("other task") << "x.wav|--task|translate"
                                << "unsupported task";
    QTest::addRow("other format") << "x.wav|--output_format|srt"
                                  << "unsupported output format";
    QTest::addRow("bad thread count") << "x.wav|--threads=0"
                                      << "--threads";
}

void TestEngineOptions::rejectsBadLines()
{
    QFETCH(QString, args);
    QFETCH(QString, messagePart);
    const auto r = parseOptions(split(args));
    QVERIFY(!r.ok);
    // Only part of the message is compared, so the wording around it may change without breaking
    // the test.
    QVERIFY2(QString::fromStdString(r.error).contains(messagePart), r.error.c_str());
}

void TestEngineOptions::listLanguagesNeedsNoMedia_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("media");
    QTest::addColumn<bool>("listed");
    // --list-languages alone needs no media path, and beside a full transcription line the media
    // path is still read.
    QTest::addRow("alone") << "--list-languages"
                           << "" << true;
    QTest::addRow("with the contract line") << "x.wav|--task|transcribe|--list-languages"
                                            << "x.wav" << true;
    QTest::addRow("not asked for") << "x.wav|--task|transcribe"
                                   << "x.wav" << false;
}

void TestEngineOptions::probeTakesFiles_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("paths"); // empty: refused
    QTest::addRow("several files") << "--probe|a.mp4|b c.mkv"
                                   << "a.mp4|b c.mkv";
    // After "--" names like "--help" are taken as files, in the order given.
    QTest::addRow("names like options after --") << "--probe|--|-a.mp4|--help"
                                                 << "-a.mp4|--help";
    // --probe with no files parses successfully, with an empty list of paths.
    QTest::addRow("no file: nothing to tell") << "--probe"
                                              << "";
    // A media path before --probe makes the line fail to parse.
    QTest::addRow("a file before it") << "a.mp4|--probe|b.mp4"
                                      << "refused";
}

void TestEngineOptions::probeTakesFiles()
{
    QFETCH(QString, args);
    QFETCH(QString, paths);
    const auto r = parseOptions(split(args));
    // Rows marked "refused" only check that parsing failed, not the message.
    if (paths == u"refused") {
        QVERIFY(!r.ok);
        return;
    }
    QVERIFY2(r.ok, r.error.c_str());
    QVERIFY(r.options.probe);
    QStringList got;
    for (const std::string& path : r.options.probePaths)
        got << QString::fromStdString(path);
    // Joining with '|' makes both the order and the number of paths part of the comparison.
    QCOMPARE(got.join(u'|'), paths);
}

void TestEngineOptions::peaksTakesOneFile_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("path"); // "refused": the line is refused
    QTest::addRow("one file") << "--peaks|/m/a b.mp4"
                              << "/m/a b.mp4";
    QTest::addRow("a name like an option after --") << "--peaks|--|-a.mp4"
                                                    << "-a.mp4";
    QTest::addRow("no file") << "--peaks"
                             << "refused";
    // --peaks takes exactly one file: none, two, a file before it, or --probe beside it are all
    // refused.
    QTest::addRow("two files") << "--peaks|a.mp4|b.mp4"
                               << "refused";
    QTest::addRow("a file before it") << "a.mp4|--peaks|b.mp4"
                                      << "refused";
    QTest::addRow("with --probe") << "--probe|--peaks|a.mp4"
                                  << "refused";
}

void TestEngineOptions::peaksTakesOneFile()
{
    QFETCH(QString, args);
    QFETCH(QString, path);
    const auto r = parseOptions(split(args));
    if (path == u"refused") {
        QVERIFY(!r.ok);
        return;
    }
    QVERIFY2(r.ok, r.error.c_str());
    QVERIFY(r.options.peaks);
    QCOMPARE(QString::fromStdString(r.options.peaksPath), path);
    // The --peaks file goes to peaksPath only, leaving mediaPath empty.
    QVERIFY(r.options.mediaPath.empty());
}

void TestEngineOptions::listLanguagesNeedsNoMedia()
{
    QFETCH(QString, args);
    QFETCH(QString, media);
    QFETCH(bool, listed);
    const auto r = parseOptions(split(args));
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(r.options.listLanguages, listed);
    // --list-languages must not turn on help as well.
    QVERIFY(!r.options.help);
    QCOMPARE(QString::fromStdString(r.options.mediaPath), media);
}

void TestEngineOptions::englishNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("english");
    QTest::addRow("item name") << "English" << true;
    // Case does not matter and the code "en" counts, but a prefix of the name does not.
    QTest::addRow("lower case") << "english" << true;
    QTest::addRow("code") << "en" << true;
    QTest::addRow("German") << "German" << false;
    QTest::addRow("prefix only") << "Eng" << false;
}

void TestEngineOptions::englishNames()
{
    QFETCH(QString, name);
    QFETCH(bool, english);
    QCOMPARE(engine::isEnglish(name.toStdString()), english);
}

void TestEngineOptions::listedLanguagesAreAccepted()
{
    // Every name --list-languages prints is one --language takes.
    const std::vector<std::string> names = engine::languageNames();
    // The language list holds exactly "English", so this fails as soon as another name is added;
    // the loop below then keeps every new name one isEnglish accepts.
    QCOMPARE(names, std::vector<std::string>{"English"});
    for (const std::string& name : names)
        QVERIFY2(engine::isEnglish(name), name.c_str());
    // The usage text must mention the option.
    QVERIFY(QString::fromStdString(engine::usageText()).contains(u"--list-languages"));
}

void TestEngineOptions::resultPathFromMediaName_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("expected");
    QTest::addRow("slash-terminated dir") << "/w/"
                                          << "/m/talk.mp4"
                                          << "/w/talk.tsv";
    QTest::addRow("plain dir") << "/w"
                               << "talk.mp4"
                               << "/w/talk.tsv";
    // Only the last extension is replaced, and a name with none gains ".tsv".
    QTest::addRow("inner dots") << "/w"
                                << "/m/a.b.mkv"
                                << "/w/a.b.tsv";
    QTest::addRow("no extension") << "/w"
                                  << "/m/talk"
                                  << "/w/talk.tsv";
    // A trailing backslash counts as a separator, so no second one is added.
    QTest::addRow("backslash-terminated dir") << "/w/x\\"
                                              << "talk.mp4"
                                              << "/w/x/talk.tsv";
}

void TestEngineOptions::resultPathFromMediaName()
{
    QFETCH(QString, dir);
    QFETCH(QString, media);
    QFETCH(QString, expected);
    // Windows joins with its own separator, which it reads as one as well.
    QCOMPARE(QDir::fromNativeSeparators(QString::fromStdString(
                 engine::resultPath(dir.toStdString(), media.toStdString()))),
             expected);
}

QTEST_GUILESS_MAIN(TestEngineOptions)
#include "test_engineoptions.moc"
