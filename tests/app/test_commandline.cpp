/*
 * Checks the command-line layer without starting a window or an engine. parseCommandLine turns an
 * argument list into an action, the files, the choices and a one-line error.
 * HeadlessBatch::batchOptions then merges those choices with saved Settings, falling back to the
 * first item of each list. The same parsed line feeds settingsNote, which reports only what the
 * settings supplied, and languageProblem, which checks a named language against the list an engine
 * reports. The other slots fix the terminal texts character for character: progress lines and
 * their narrowing to a width, the finished-file line, the batch summary and the help text.
 */
#include "commandline.h"
#include "engine.h"
#include "headlessbatch.h"

#include <QDir>
#include <QTest>

// Registers the column types with the meta-type system, so QTest can carry them through its data
// rows and QFETCH can read them back.
Q_DECLARE_METATYPE(CommandLine::Action)
Q_DECLARE_METATYPE(FileProgress)
Q_DECLARE_METATYPE(std::optional<QStringList>)

// The command line as the program reads it, before any window or engine.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parsing_data();
    void parsing();
    void batchChoices_data();
    void batchChoices();
    void batchOptionsFromSettings();
    void subtitleLayout_data();
    void subtitleLayout();
    void progressLines_data();
    void progressLines();
    void progressLineFitsTheTerminal_data();
    void progressLineFitsTheTerminal();
    void summaryLines_data();
    void summaryLines();
    void helpFitsATerminal();
    void languagesTheEngineKnows_data();
    void languagesTheEngineKnows();
};

void TestCommandLine::parsing_data()
{
    using A = CommandLine::Action;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<A>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("detail"); // format code, language item, or part of the error

    // With no arguments the action is Window with no files, and the empty detail means no choice
    // is checked.
    QTest::addRow("nothing: the window") << QStringList{} << A::Window << QStringList{} << "";
    QTest::addRow("--script with one media file")
        << QStringList{"--batch", "--script", "notes.txt", "talk.mp4"} << A::Batch
        << QStringList{"talk.mp4"} << "";
    // --script pairs one notes file with exactly one media file, so a second media file turns the
    // whole line into an error.
    QTest::addRow("--script with two media files")
        << QStringList{"--batch", "--script", "notes.txt", "a.mp4", "b.mp4"} << A::Error
        << QStringList{} << "exactly one media file";
    QTest::addRow("--script and --script-dir")
        << QStringList{"--batch", "--script", "a.txt", "--script-dir", "s", "a.mp4"} << A::Error
        << QStringList{} << "give one of them";
    QTest::addRow("--script-dir for the window") << QStringList{"--script-dir", "s", "a.mp4"}
                                                 << A::Error << QStringList{} << "go with --batch";
    QTest::addRow("--review a media file")
        << QStringList{"--review", "talk.mp4"} << A::Review << QStringList{"talk.mp4"} << "";
    QTest::addRow("--review with its subtitle")
        << QStringList{"talk.mp4", "--review", "talk.srt"} << A::Review
        << QStringList{"talk.mp4", "talk.srt"} << "";
    QTest::addRow("--review without a file")
        << QStringList{"--review"} << A::Error << QStringList{} << "takes a media file";
    QTest::addRow("--review with three files") << QStringList{"--review", "a.mp4", "a.srt", "b.srt"}
                                               << A::Error << QStringList{} << "takes a media file";
    QTest::addRow("--review with --batch") << QStringList{"--review", "--batch", "a.mp4"}
                                           << A::Error << QStringList{} << "goes without --batch";
    // Plain arguments become files for the window, and a name with a space stays one argument.
    QTest::addRow("files for the window")
        << QStringList{"a.mp4", "b c.wav"} << A::Window << QStringList{"a.mp4", "b c.wav"} << "";
    // Help wins over everything else on the line and drops its files: files stays empty although
    // a.mp4 was given.
    QTest::addRow("--help") << QStringList{"--help", "a.mp4"} << A::Help << QStringList{} << "";
    QTest::addRow("-h with --batch")
        << QStringList{"--batch", "-h"} << A::Help << QStringList{} << "";
    QTest::addRow("--version") << QStringList{"--version"} << A::Version << QStringList{} << "";
    QTest::addRow("-v") << QStringList{"-v"} << A::Version << QStringList{} << "";
    QTest::addRow("unknown long option")
        << QStringList{"--fast", "a.mp4"} << A::Error << QStringList{} << "--fast";
    // -x.mp4 is taken as an unknown option and named in the error; only after -- (next row) does
    // it count as a file, and --help after -- is a file too.
    QTest::addRow("a file that looks like an option")
        << QStringList{"-x.mp4"} << A::Error << QStringList{} << "-x.mp4";
    QTest::addRow("-- ends the options") << QStringList{"--batch", "--", "-x.mp4", "--help"}
                                         << A::Batch << QStringList{"-x.mp4", "--help"} << "";
    // --batch may come after the files; the detail VTT is compared with formatCodes as a one-item
    // list, so vtt comes back upper-cased.
    QTest::addRow("batch anywhere on the line")
        << QStringList{"a.mp4", "--batch", "--format", "vtt"} << A::Batch << QStringList{"a.mp4"}
        << "VTT";
    QTest::addRow("format as value with =") << QStringList{"--batch", "--format=txt", "a.mp4"}
                                            << A::Batch << QStringList{"a.mp4"} << "TXT";
    QTest::addRow("format preselected in the window")
        << QStringList{"--format", "VTT", "a.mp4"} << A::Window << QStringList{"a.mp4"} << "VTT";
    // Language names match without regard to case and come back as the list's own label: german
    // gives German.
    QTest::addRow("language preselected in the window")
        << QStringList{"--language", "german"} << A::Window << QStringList{} << "German";
    // original is matched the same way, and the detail *original* is compared with languageLabel.
    QTest::addRow("original language") << QStringList{"--batch", "--language", "Original", "a.mp4"}
                                       << A::Batch << QStringList{"a.mp4"} << "*original*";
    // The error lists every valid code, so the detail is only that part of the message.
    QTest::addRow("unknown format lists valid ones")
        << QStringList{"--batch", "--format", "DOC", "a.mp4"} << A::Error << QStringList{}
        << "SRT, VTT, LRC, TSV, TXT, SUB";
    QTest::addRow("unknown language lists valid ones")
        << QStringList{"--language", "Klingon"} << A::Error << QStringList{}
        << "original, English, German";
    // A value option at the very end has nothing to take, and the error only has to name format.
    QTest::addRow("missing value")
        << QStringList{"--batch", "a.mp4", "--format"} << A::Error << QStringList{} << "format";
    QTest::addRow("context menu, add")
        << QStringList{"--context-menu", "add"} << A::ContextMenu << QStringList{} << "";
    QTest::addRow("context menu, neither add nor remove")
        << QStringList{"--context-menu=install"} << A::Error << QStringList{} << "add or remove";
    QTest::addRow("batch without files")
        << QStringList{"--batch"} << A::Error << QStringList{} << "no media file";
    // Qt's own options, with a single dash, with = or with a separate value, are neither files nor
    // errors; only a.mp4 is kept.
    QTest::addRow("Qt's own options are left for Qt")
        << QStringList{"-platform", "offscreen", "-style=fusion", "--reverse", "a.mp4"} << A::Window
        << QStringList{"a.mp4"} << "";
}

// Errors are checked by substring and must fit on one line; otherwise the files must match
// exactly, and a non-empty detail must equal either the single format code or the language label.
void TestCommandLine::parsing()
{
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, files);
    QFETCH(QString, detail);
    const CommandLine c = parseCommandLine(args);
    QCOMPARE(c.action, action);
    if (action == CommandLine::Action::Error) {
        QVERIFY2(c.error.contains(detail), qPrintable(c.error));
        QVERIFY2(!c.error.contains('\n'), qPrintable(c.error));
        return;
    }
    QCOMPARE(c.files, files);
    if (action == CommandLine::Action::ContextMenu)
        QVERIFY(c.addContextMenu);
    if (!detail.isEmpty())
        QVERIFY2(c.choices.formatCodes == QStringList{detail} || c.choices.languageLabel == detail,
                 qPrintable(c.choices.formatCodes.value_or(QStringList{}).join(',') + " " +
                            c.choices.languageLabel.value_or("-")));
}

void TestCommandLine::batchChoices_data()
{
    using A = CommandLine::Action;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<A>("action");
    QTest::addColumn<QStringList>("formats"); // empty: none given
    QTest::addColumn<bool>("keepGoing");
    QTest::addColumn<bool>("skipExisting");
    QTest::addColumn<QString>("error");

    QTest::addRow("none given") << QStringList{"--batch", "a.mp4"} << A::Batch << QStringList{}
                                << false << false << "";
    // Codes are split on commas and upper-cased: srt,Vtt gives SRT, VTT.
    QTest::addRow("list of formats, letter case ignored")
        << QStringList{"--batch", "--format", "srt,Vtt", "a.mp4"} << A::Batch
        << QStringList{"SRT", "VTT"} << false << false << "";
    // Each --format appends in order, and a space after a comma is ignored: txt, then lrc, SRT
    // gives TXT, LRC, SRT.
    QTest::addRow("repeated option adds, in order")
        << QStringList{"--batch", "--format=txt", "--format", "lrc, SRT", "a.mp4"} << A::Batch
        << QStringList{"TXT", "LRC", "SRT"} << false << false << "";
    QTest::addRow("unknown code in a list")
        << QStringList{"--batch", "--format", "SRT,DOC", "a.mp4"} << A::Error << QStringList{}
        << false << false << "unknown format \"DOC\"; valid formats: SRT, VTT";
    // A trailing comma makes an empty code, which is reported in empty quotes.
    QTest::addRow("empty item in a list")
        << QStringList{"--batch", "--format", "SRT,", "a.mp4"} << A::Error << QStringList{} << false
        << false << "unknown format \"\"";
    // Duplicates are found after upper-casing, so srt after SRT is one too many and the error
    // names SRT.
    QTest::addRow("duplicate code, letter case aside")
        << QStringList{"--batch", "--format", "vtt,SRT,srt", "a.mp4"} << A::Error << QStringList{}
        << false << false << "format SRT is given more than once";
    QTest::addRow("duplicate code across options")
        << QStringList{"--batch", "--format", "VTT", "--format", "vtt", "a.mp4"} << A::Error
        << QStringList{} << false << false << "format VTT is given more than once";
    QTest::addRow("--keep-going") << QStringList{"--batch", "--keep-going", "a.mp4"} << A::Batch
                                  << QStringList{} << true << false << "";
    QTest::addRow("--skip-existing") << QStringList{"a.mp4", "--skip-existing", "--batch"}
                                     << A::Batch << QStringList{} << false << true << "";
    // Without --batch the same options are still parsed and kept for the window.
    QTest::addRow("without --batch, for the window")
        << QStringList{"--keep-going", "--format", "vtt,sub", "--skip-existing", "a.mp4"}
        << A::Window << QStringList{"VTT", "SUB"} << true << true << "";
}

// keepGoing and skipExisting are optionals that are set only when their flag is given; an absent
// flag leaves them empty rather than false, so the settings can fill them in later.
void TestCommandLine::batchChoices()
{
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, formats);
    QFETCH(bool, keepGoing);
    QFETCH(bool, skipExisting);
    QFETCH(QString, error);
    const CommandLine c = parseCommandLine(args);
    QCOMPARE(c.action, action);
    if (action == CommandLine::Action::Error) {
        QVERIFY2(c.error.contains(error), qPrintable(c.error));
        return;
    }
    // formatCodes has a value exactly when --format was given at least once.
    QCOMPARE(c.choices.formatCodes.has_value(), !formats.isEmpty());
    QCOMPARE(c.choices.formatCodes.value_or(QStringList{}), formats);
    QCOMPARE(c.choices.keepGoing, keepGoing ? std::optional(true) : std::nullopt);
    QCOMPARE(c.choices.skipExisting, skipExisting ? std::optional(true) : std::nullopt);
    QCOMPARE(c.files, QStringList{"a.mp4"});
}

void TestCommandLine::batchOptionsFromSettings()
{
    Settings saved;
    saved.outputDir = "/saved";
    saved.outputLanguage = "German";
    // The saved format is the label the window shows; batchOptions maps it to the code VTT.
    saved.outputFormat = "vtt - web video text";
    saved.Lang = "DE";
    // The window's own defaults do not reach the batch mode, whose defaults are documented.
    saved.keepGoing = true;
    saved.skipExisting = true;
    // The settings fill in what the command line leaves out.
    BatchOptions o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "a.mp4"}), saved);
    // Format, language and output folder come from the settings, while keepGoing and skipExisting
    // stay false although they were saved true.
    QCOMPARE(o.formatCodes, QStringList{"VTT"});
    QCOMPARE(o.language, "German");
    QCOMPARE(o.outputDir, "/saved");
    // No --engine on the line leaves enginePath empty.
    QCOMPARE(o.enginePath, QString());
    QCOMPARE(o.keepGoing, false);
    QCOMPARE(o.skipExisting, false);
    // The window's further formats come after its format, each once, unknown ones left out.
    saved.extraFormats = {"TXT", "vtt", "DOC", "lrc"};
    o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "a.mp4"}), saved);
    // The saved format leads and the extras follow: TXT is added, vtt repeats VTT and is dropped,
    // DOC is unknown and dropped, lrc becomes LRC.
    QCOMPARE(o.formatCodes, (QStringList{"VTT", "TXT", "LRC"}));
    // The command line wins.
    o = HeadlessBatch::batchOptions(
        parseCommandLine({"--batch", "--format", "lrc,srt", "--language", "original",
                          "--output-dir", "", "--engine", "e", "--keep-going", "--skip-existing",
                          "a.mp4"}),
        saved);
    QCOMPARE(o.formatCodes, (QStringList{"LRC", "SRT"}));
    // original gives an empty language: the empty string stands for letting the engine find it.
    QCOMPARE(o.language, QString());
    // An explicit empty --output-dir stays empty instead of falling back to /saved.
    QCOMPARE(o.outputDir, QString());
    // A relative engine path is made absolute against the current folder.
    QCOMPARE(o.enginePath, QDir::current().absoluteFilePath("e"));
    QCOMPARE(o.keepGoing, true);
    QCOMPARE(o.skipExisting, true);
    // Settings that name no item give the lists' first items.
    Settings unknown;
    unknown.outputLanguage = "Klingon";
    unknown.outputFormat = "DOC";
    o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "a.mp4"}), unknown);
    // DOC is no code and Klingon no language, so the first items are used: SRT, and the empty
    // string for original.
    QCOMPARE(o.formatCodes, QStringList{"SRT"});
    QCOMPARE(o.language, QString());
    // A saved language the engine does not know is left to the engine to find; one given on
    // the command line stays, for the start to refuse.
    const std::optional<QStringList> english{{"English"}};
    // The third argument is the list of languages the engine reports.
    o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "a.mp4"}), saved, english);
    QCOMPARE(o.language, QString());
    o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "--language", "german", "a.mp4"}),
                                    saved, english);
    QCOMPARE(o.language, "German");
    // What the settings chose is said, and only that.
    o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "a.mp4"}), saved, english);
    // The note names only what the settings supplied, in the order format, language, output
    // folder, with the folder in the platform's separators; German shows as original because the
    // engine's list lacks it.
    QCOMPARE(HeadlessBatch::settingsNote(parseCommandLine({"--batch", "a.mp4"}), o),
             "kestrava-subtitles: from the window's settings: format VTT, TXT, LRC; language "
             "original; output folder " +
                 QDir::toNativeSeparators("/saved"));
    const CommandLine named = parseCommandLine(
        {"--batch", "--format", "srt", "--output-dir", "", "--language", "english", "a.mp4"});
    // With format, output folder and language all on the line, the note is an empty string.
    QCOMPARE(HeadlessBatch::settingsNote(named, HeadlessBatch::batchOptions(named, saved)),
             QString());
    const CommandLine beside = parseCommandLine({"--batch", "--format", "srt", "a.mp4"});
    // unknown has no output folder, so the note says the subtitles go beside each media file.
    QCOMPARE(HeadlessBatch::settingsNote(beside, HeadlessBatch::batchOptions(beside, unknown)),
             "kestrava-subtitles: from the window's settings: language original; subtitles "
             "beside each media file");
}

void TestCommandLine::subtitleLayout_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");    // empty: accepted
    QTest::addColumn<QList<int>>("rules"); // enabled, line length, lines, word timing
    // The saved layout below is 30 characters, 3 lines, shaping on.
    QTest::addRow("the window's layout") << QStringList{} << "" << QList<int>{1, 30, 3, 0};
    QTest::addRow("line length and lines given")
        << QStringList{"--line-length", "37", "--lines=1"} << "" << QList<int>{1, 37, 1, 0};
    QTest::addRow("--no-shaping") << QStringList{"--no-shaping"} << "" << QList<int>{0, 30, 3, 0};
    QTest::addRow("--word-timing") << QStringList{"--word-timing"} << "" << QList<int>{1, 30, 3, 1};
    QTest::addRow("--word-timing with --no-shaping")
        << QStringList{"--no-shaping", "--word-timing"} << "" << QList<int>{0, 30, 3, 1};
    // Line length must lie in 16..100 and lines in 1..4; each message names its option and the
    // range.
    QTest::addRow("line length out of range")
        << QStringList{"--line-length", "5"} << "--line-length takes a whole number from 16 to 100"
        << QList<int>{};
    QTest::addRow("lines not a number")
        << QStringList{"--lines", "two"} << "--lines takes a whole number from 1 to 4, not \"two\""
        << QList<int>{};
    // --no-shaping refuses layout values; the error mentions --line-length even when only --lines
    // was given.
    QTest::addRow("no shaping with a layout") << QStringList{"--no-shaping", "--lines", "2"}
                                              << "it goes without --line-length" << QList<int>{};
}

// Each row runs twice, once with --batch and once without, so the window parses layout options the
// same way; the rules come from batchOptions against a saved layout of 30 characters and 3 lines.
void TestCommandLine::subtitleLayout()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QList<int>, rules);
    Settings saved;
    saved.lineLength = 30;
    saved.lines = 3;
    for (const bool batch : {true, false}) {
        const CommandLine c = parseCommandLine((batch ? QStringList{"--batch"} : QStringList{}) +
                                               args + QStringList{"a.mp4"});
        if (!error.isEmpty()) {
            QCOMPARE(c.action, CommandLine::Action::Error);
            QVERIFY2(c.error.contains(error), qPrintable(c.error));
            continue;
        }
        QCOMPARE(c.action, batch ? CommandLine::Action::Batch : CommandLine::Action::Window);
        const ShapingRules r = HeadlessBatch::batchOptions(c, saved).shaping;
        // The booleans enter the int list as 0 or 1.
        QCOMPARE((QList<int>{r.enabled, r.lineLength, r.lines, r.wordTiming}), rules);
    }
}

void TestCommandLine::progressLines_data()
{
    QTest::addColumn<FileProgress>("progress");
    QTest::addColumn<QString>("line"); // on a terminal as wide as it needs
    QTest::addColumn<QString>("done"); // had the file ended there

    // The arguments are the file's number, the file count, the name, the percent, the elapsed time
    // and the media length in milliseconds, with -1 for an unknown length.
    const auto at = [](int index, int count, const QString& name, int percent, qint64 elapsedMs,
                       qint64 durationMs) {
        return FileProgress{index, count, name, percent, elapsedMs, durationMs};
    };
    // At 0% nothing is estimated; the bar is 20 characters wide and the percent is right-aligned
    // in three.
    QTest::addRow("start: no guesses")
        << at(2, 8, "talk show.mp4", 0, 0, -1)
        << "[2/8] talk show.mp4  [--------------------]   0%  0:00 elapsed"
        << "done in 0:00";
    // Time left scales the elapsed time by the share still to do: 12 s at 42% gives about 28.6 s
    // in all, so about 17 s are left, shown as 0:17.
    QTest::addRow("progress, length unknown: time left, no speed")
        << at(2, 8, "talk show.mp4", 42, 12'000, -1)
        << "[2/8] talk show.mp4  [########------------]  42%  0:12 elapsed  about 0:17 left"
        << "done in 0:12";
    // The speed is media time covered over elapsed time: 42% of 66 s is 27.7 s in 12 s, 2.3x; the
    // done text uses the whole 66 s in 12 s, 5.5x.
    QTest::addRow("progress, length known: speed")
        << at(2, 8, "talk show.mp4", 42, 12'000, 66'000)
        << "[2/8] talk show.mp4  [########------------]  42%  0:12 elapsed  about 0:17 left  2.3x"
        << "done in 0:12 (5.5x)";
    // Below 1x two decimals are shown: 5 s of media in 20 s is 0.25x, and the whole 10 s in 20 s
    // is 0.50x.
    QTest::addRow("slower than real time")
        << at(1, 1, "a.wav", 50, 20'000, 10'000)
        << "[1/1] a.wav  [##########----------]  50%  0:20 elapsed  about 0:20 left  0.25x"
        << "done in 0:20 (0.50x)";
    // Under one second elapsed, neither time left nor speed is guessed, yet the done text still
    // gives 60 s in 0.4 s, 150.0x.
    QTest::addRow("under a second of work: no guesses yet")
        << at(1, 3, "a.wav", 30, 400, 60'000)
        << "[1/3] a.wav  [######--------------]  30%  0:00 elapsed"
        << "done in 0:00 (150.0x)";
    // Hours add a field: 3,723 s is 1:02:03, and at 10% the remaining 33,507 s are 9:18:27.
    QTest::addRow("hours") << at(3, 3, "long.mkv", 10, 3'723'000, -1)
                           << "[3/3] long.mkv  [##------------------]  10%  1:02:03 elapsed  "
                              "about 9:18:27 left"
                           << "done in 1:02:03";
    // At 100% the time left is dropped but the speed stays: 60 s in 30 s, 2.0x.
    QTest::addRow("all done: nothing left to guess")
        << at(1, 1, "a.wav", 100, 30'000, 60'000)
        << "[1/1] a.wav  [####################] 100%  0:30 elapsed  2.0x"
        << "done in 0:30 (2.0x)";
    // ESC and CR become ? and a tab becomes a space, so a file name cannot move the cursor or
    // colour the terminal.
    QTest::addRow("control characters in the name")
        << at(1, 1, "a\x1b[31m\r\tb.mp4", 0, 0, -1)
        << "[1/1] a?[31m? b.mp4  [--------------------]   0%  0:00 elapsed"
        << "done in 0:00";
}

void TestCommandLine::progressLines()
{
    QFETCH(FileProgress, progress);
    QFETCH(QString, line);
    QFETCH(QString, done);
    QCOMPARE(progressLine(progress), line);
    // fileLine keeps the part before the bar, that is the number and the name, and appends ": "
    // and the done text.
    QCOMPARE(fileLine(progress, doneText(progress)), line.left(line.indexOf("  [")) + ": " + done);
}

void TestCommandLine::progressLineFitsTheTerminal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole"); // nothing but the name may give way

    QTest::addRow("wide terminal: as it is") << "talk show.mp4" << 120 << true;
    QTest::addRow("long name: the middle goes")
        << "a rather long name of a talk show, episode 12.mp4" << 80 << true;
    // Each emoji takes two UTF-16 units, so a cut at an odd unit would leave half a character.
    QTest::addRow("name of characters in two halves")
        << QString("\U0001F600").repeated(40) + ".mp4" << 80 << true;
    // At 40 columns even the fixed parts do not fit, so the line is cut at its end and only the
    // width is checked.
    QTest::addRow("narrow terminal: the end goes") << "talk show.mp4" << 40 << false;
    QTest::addRow("very narrow") << "talk show.mp4" << 5 << false;
}

void TestCommandLine::progressLineFitsTheTerminal()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(bool, whole);
    const FileProgress progress{2, 8, name, 42, 12'000, 66'000};
    const QString line = progressLine(progress, width);
    // The line stays strictly narrower than the width, which leaves the terminal's last column
    // free.
    QVERIFY2(line.size() < width, qPrintable(line));
    // Not cut inside a character.
    QCOMPARE(QString::fromUtf8(line.toUtf8()), line);
    if (!whole)
        return;
    QVERIFY2(line.startsWith("[2/8] "), qPrintable(line));
    QVERIFY2(line.endsWith("  42%  0:12 elapsed  about 0:17 left  2.3x"), qPrintable(line));
    // When the full line already fits, it comes back unchanged.
    if (progressLine(progress).size() < width) {
        QCOMPARE(line, progressLine(progress));
        return;
    }
    // The extension stays, and the bar gives way before it goes below half its length.
    QVERIFY2(line.contains("...") && line.contains(".mp4  ["), qPrintable(line));
    // At 80 columns the bar shrinks from 20 to 10 characters, and 42% of 10 gives 4 #.
    QVERIFY2(line.contains(".mp4  [####------]  42%"), qPrintable(line));
}

void TestCommandLine::summaryLines_data()
{
    QTest::addColumn<BatchSummary>("summary");
    QTest::addColumn<QString>("line");
    // 3 + 1 + 2 accounts for all 6 files, so nothing is "not processed"; 252,000 ms is 4:12.
    QTest::addRow("every file handled")
        << BatchSummary{3, 1, 2, 6, 252'000} << "3 done, 1 failed, 2 skipped in 4:12";
    // Of 5 files only 2 were counted, which leaves 3 not processed; 2,500 ms shows as 0:02, the
    // half second dropped.
    QTest::addRow("ended at a failure") << BatchSummary{1, 1, 0, 5, 2'500}
                                        << "1 done, 1 failed, 0 skipped, 3 not processed in 0:02";
    // An empty summary still prints every count and 0:00.
    QTest::addRow("nothing to do") << BatchSummary{} << "0 done, 0 failed, 0 skipped in 0:00";
}

void TestCommandLine::summaryLines()
{
    QFETCH(BatchSummary, summary);
    QFETCH(QString, line);
    QCOMPARE(summaryLine(summary), line);
}

void TestCommandLine::helpFitsATerminal()
{
    // Every line within 80 columns, whatever the engine's path; the batch's defaults told.
    const QString help = helpText();
    for (const QString& line : help.split(u'\n')) {
        // The engine's default path may be wider than 80 columns, so it must stand alone on its
        // line once trimmed; every other line stays under 80.
        if (line.contains(QDir::toNativeSeparators(defaultEnginePath())))
            QVERIFY2(line.trimmed() == QDir::toNativeSeparators(defaultEnginePath()),
                     qPrintable(line));
        else
            QVERIFY2(line.size() < 80, qPrintable(line));
    }
    // The help must say that options left out come from the window's settings, and it must list
    // the languages, Swedish among them.
    QVERIFY(help.contains("not given here are the window's settings"));
    QVERIFY(help.contains("Swedish"));
}

void TestCommandLine::languagesTheEngineKnows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::optional<QStringList>>("known");
    QTest::addColumn<QString>("problem");
    const std::optional<QStringList> english{{"English"}};
    QTest::addRow("known") << QStringList{"--language", "english"} << english << "";
    QTest::addRow("original") << QStringList{"--language", "original"} << english << "";
    QTest::addRow("none named") << QStringList{} << english << "";
    // An engine that cannot list its languages (nullopt) raises no problem for any name.
    QTest::addRow("an engine that cannot say")
        << QStringList{"--language", "Dutch"} << std::optional<QStringList>() << "";
    // The problem names the language, what the engine knows, and points to original.
    QTest::addRow("unknown to the engine")
        << QStringList{"--language", "Dutch"} << english
        << "the speech engine does not recognise Dutch; it knows English, and original lets it "
           "find the language";
}

void TestCommandLine::languagesTheEngineKnows()
{
    QFETCH(QStringList, args);
    QFETCH(std::optional<QStringList>, known);
    QFETCH(QString, problem);
    QCOMPARE(languageProblem(parseCommandLine(QStringList{"--batch"} + args + QStringList{"a.mp4"}),
                             known),
             problem);
}

// The generated main runs the slots under a QCoreApplication, since none of them needs a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
