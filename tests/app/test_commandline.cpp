#include "commandline.h"
#include "headlessbatch.h"

#include <QDir>
#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Action)

// The command line as the program reads it, before any window or engine.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parsing_data();
    void parsing();
    void batchOptionsFromSettings();
};

void TestCommandLine::parsing_data()
{
    using A = CommandLine::Action;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<A>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("detail"); // format code, language item, or part of the error

    QTest::addRow("nothing: the window") << QStringList{} << A::Window << QStringList{} << "";
    QTest::addRow("files for the window")
        << QStringList{"a.mp4", "b c.wav"} << A::Window << QStringList{"a.mp4", "b c.wav"} << "";
    QTest::addRow("--help") << QStringList{"--help", "a.mp4"} << A::Help << QStringList{} << "";
    QTest::addRow("-h with --batch")
        << QStringList{"--batch", "-h"} << A::Help << QStringList{} << "";
    QTest::addRow("--version") << QStringList{"--version"} << A::Version << QStringList{} << "";
    QTest::addRow("-v") << QStringList{"-v"} << A::Version << QStringList{} << "";
    QTest::addRow("unknown long option")
        << QStringList{"--fast", "a.mp4"} << A::Error << QStringList{} << "--fast";
    QTest::addRow("a file that looks like an option")
        << QStringList{"-x.mp4"} << A::Error << QStringList{} << "-x.mp4";
    QTest::addRow("-- ends the options") << QStringList{"--batch", "--", "-x.mp4", "--help"}
                                         << A::Batch << QStringList{"-x.mp4", "--help"} << "";
    QTest::addRow("batch anywhere on the line")
        << QStringList{"a.mp4", "--batch", "--format", "vtt"} << A::Batch << QStringList{"a.mp4"}
        << "VTT";
    QTest::addRow("format as value with =") << QStringList{"--batch", "--format=txt", "a.mp4"}
                                            << A::Batch << QStringList{"a.mp4"} << "TXT";
    QTest::addRow("format preselected in the window")
        << QStringList{"--format", "VTT", "a.mp4"} << A::Window << QStringList{"a.mp4"} << "VTT";
    QTest::addRow("language preselected in the window")
        << QStringList{"--language", "german"} << A::Window << QStringList{} << "German";
    QTest::addRow("original language") << QStringList{"--batch", "--language", "Original", "a.mp4"}
                                       << A::Batch << QStringList{"a.mp4"} << "*original*";
    QTest::addRow("unknown format lists valid ones")
        << QStringList{"--batch", "--format", "DOC", "a.mp4"} << A::Error << QStringList{}
        << "SRT, VTT, LRC, TSV, TXT, SUB";
    QTest::addRow("unknown language lists valid ones")
        << QStringList{"--language", "Klingon"} << A::Error << QStringList{}
        << "original, English, German";
    QTest::addRow("missing value")
        << QStringList{"--batch", "a.mp4", "--format"} << A::Error << QStringList{} << "format";
    QTest::addRow("context menu, add")
        << QStringList{"--context-menu", "add"} << A::ContextMenu << QStringList{} << "";
    QTest::addRow("context menu, neither add nor remove")
        << QStringList{"--context-menu=install"} << A::Error << QStringList{} << "add or remove";
    QTest::addRow("batch without files")
        << QStringList{"--batch"} << A::Error << QStringList{} << "no media file";
    QTest::addRow("Qt's own options are left for Qt")
        << QStringList{"-platform", "offscreen", "-style=fusion", "--reverse", "a.mp4"} << A::Window
        << QStringList{"a.mp4"} << "";
}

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
        QVERIFY2(c.formatCode == detail || c.languageLabel == detail,
                 qPrintable(c.formatCode.value_or("-") + " " + c.languageLabel.value_or("-")));
}

void TestCommandLine::batchOptionsFromSettings()
{
    const Settings saved{"/saved", "German", "vtt - web video text", "DE"};
    // The settings fill in what the command line leaves out.
    BatchOptions o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "a.mp4"}), saved);
    QCOMPARE(o.formatCodes, QStringList{"VTT"});
    QCOMPARE(o.language, "German");
    QCOMPARE(o.outputDir, "/saved");
    QCOMPARE(o.enginePath, QString());
    // The command line wins.
    o = HeadlessBatch::batchOptions(
        parseCommandLine({"--batch", "--format", "lrc", "--language", "original", "--output-dir",
                          "", "--engine", "e", "a.mp4"}),
        saved);
    QCOMPARE(o.formatCodes, QStringList{"LRC"});
    QCOMPARE(o.language, QString());
    QCOMPARE(o.outputDir, QString());
    QCOMPARE(o.enginePath, QDir::current().absoluteFilePath("e"));
    // Settings that name no item give the lists' first items.
    o = HeadlessBatch::batchOptions(parseCommandLine({"--batch", "a.mp4"}),
                                    Settings{"", "Klingon", "DOC", "en"});
    QCOMPARE(o.formatCodes, QStringList{"SRT"});
    QCOMPARE(o.language, QString());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
