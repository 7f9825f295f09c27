/*
 * Checks how settings are read, written and round-tripped, and how the settings path, the
 * installed command, the window program and the output language are chosen. Each _data slot builds
 * a table of named columns, and Qt Test runs the matching slot once per row, which pulls the
 * columns out with QFETCH. The file tests write bytes into a temporary folder and read them back
 * through loadSettings. The round-trip test passes a Settings value through settingsLines and
 * parseSettings in memory. The layout tests build small folder trees of empty files and links.
 */
#include "installation.h"
#include "languages.h"
#include "linelist.h"
#include "paths.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Run under QTEST_APPLESS_MAIN, so no slot may need an application object or an event loop.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void savesFourCrLfLines();
    void laterSettingsRoundTrip();
    void folderChoice();
    void installedLayout_data();
    void installedLayout();
    void windowProgram_data();
    void windowProgram();
    void languageChoices_data();
    void languageChoices();
};

void TestSettings::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected"); // the four values as read

    // With no file written, the first three values come back empty and the code comes back as
    // "en"; the "two lines" row shows the same defaults filling lines a short file lacks.
    QTest::addRow("no file") << QByteArray() << QStringList{"", "", "", "en"};
    QTest::addRow("CR LF") << QByteArray("/out\r\nGerman\r\nSRT - SubRip\r\nDE\r\n")
                           << QStringList{"/out", "German", "SRT - SubRip", "DE"};
    QTest::addRow("LF only") << QByteArray("/out\nGerman\nSRT - SubRip\nDE\n")
                             << QStringList{"/out", "German", "SRT - SubRip", "DE"};
    QTest::addRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF/t\xC3\xA9st\r\nDutch\r\nLRC - Lyrics\r\nNO\r\n")
        << QStringList{"/tést", "Dutch", "LRC - Lyrics", "NO"};
    // The length 16 is given because the data holds zero bytes that would otherwise end the
    // literal early; the blank middle lines must stay empty, not shift the fourth line up.
    QTest::addRow("UTF-16 byte-order mark")
        << QByteArray("\xFF\xFE/\0o\0\n\0\n\0\n\0P\0L\0", 16) << QStringList{"/o", "", "", "PL"};
    // Only the first four lines feed these four fields; the fifth and sixth are not part of what
    // this test reads.
    QTest::addRow("six lines") << QByteArray("a\nb\nc\nSV\ne\nf\n")
                               << QStringList{"a", "b", "c", "SV"};
    QTest::addRow("two lines") << QByteArray("a\r\nb") << QStringList{"a", "b", "", "en"};
    // A fourth line of spaces is kept as read rather than replaced by "en", so only a missing line
    // brings the default.
    QTest::addRow("blank code kept") << QByteArray("\n\n\n  \n") << QStringList{"", "", "", "  "};
    // The length 7 keeps the zero bytes; invalid input must still load, with the results shown.
    QTest::addRow("binary junk")
        << QByteArray("\x00\x01\xFF\xFE\x80\n\x00", 7)
        << QStringList{QString::fromUtf8("\x00\x01\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 11),
                       QString(QChar(0)), "", "en"};
}

void TestSettings::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.txt");
    // The "no file" row leaves the file absent rather than empty, so loadSettings meets a missing
    // path.
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    const Settings s = loadSettings(path);
    QCOMPARE((QStringList{s.outputDir, s.outputLanguage, s.outputFormat, s.Lang}), expected);
}

void TestSettings::savesFourCrLfLines()
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, so saveSettings has to create it before writing.
    const QString path = dir.filePath("sub/config.txt");
    QVERIFY(saveSettings(path, Settings{"C:\\out", "*original*", "VTT - Web Video Text", "en"}));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The first four lines stay where older versions read them.
    QVERIFY(f.readAll().startsWith("C:\\out\r\n*original*\r\nVTT - Web Video Text\r\nen\r\n"));
}

void TestSettings::laterSettingsRoundTrip()
{
    // The four aggregate values follow the file's line order: output folder, language, format,
    // code.
    Settings s{"/out", "English", "SRT - SubRip", "de"};
    s.keepGoing = false;
    s.skipExisting = true;
    s.extraFormats = {"vtt", "lrc"};
    // The length 12 keeps the bytes after the zero-free prefix intact; binary geometry must
    // survive being stored among text lines.
    s.windowGeometry = QByteArray("\x01\x02\xff geometry", 12);
    s.mediaFolder = "/home/u/Videos";
    s.outputFolder = "/home/u/Subs";
    s.shaping = false;
    s.lineLength = 37;
    s.lines = 3;
    s.wordTiming = true;
    s.enginePath = "/opt/engines/whisper";
    // No disk is involved: settingsLines yields the file's lines and parseSettings reads them
    // back.
    const Settings back = parseSettings(settingsLines(s));
    QCOMPARE(back.Lang, QString("de"));
    QCOMPARE(back.keepGoing, false);
    QCOMPARE(back.skipExisting, true);
    QCOMPARE(back.extraFormats, (QStringList{"vtt", "lrc"}));
    QCOMPARE(back.windowGeometry, s.windowGeometry);
    QCOMPARE(back.mediaFolder, s.mediaFolder);
    QCOMPARE(back.outputFolder, s.outputFolder);
    QCOMPARE(back.enginePath, s.enginePath);
    // Packing into lists of ints checks the flag and both numbers in one comparison; false shows
    // as 0.
    QCOMPARE((QList<int>{back.shaping, back.lineLength, back.lines}), (QList<int>{0, 37, 3}));
    QVERIFY(back.wordTiming);
    // shapingRules must carry wordTiming across from the Settings value.
    QVERIFY(shapingRules(back).wordTiming);
    s.wordTiming = false;
    QVERIFY(!parseSettings(settingsLines(s)).wordTiming);

    // A file of an older version has the four lines only: the later settings keep their
    // defaults, and lines of unknown names or without a name are passed over.
    const Settings old = parseSettings(
        {"/out", "English", "SRT - SubRip", "en", "colour=red", "=1", "no equals sign"});
    QCOMPARE(old.keepGoing, true);
    QCOMPARE(old.skipExisting, false);
    QVERIFY(old.extraFormats.isEmpty());
    QVERIFY(old.enginePath.isEmpty());
    const ShapingRules rules = shapingRules(old);
    // Defaults when the lines are absent: shaping on, line length 42, two lines.
    QCOMPARE((QList<int>{rules.enabled, rules.lineLength, rules.lines}), (QList<int>{1, 42, 2}));
    QVERIFY(!rules.wordTiming);

    // Numbers out of range, or no numbers, come into the range or keep the default.
    const Settings odd =
        parseSettings({"", "", "", "", "line-length=5000", "lines=0", "shaping=maybe"});
    // "line-length=5000" is cut to MaxLineLength, "lines=0" is raised to MinLines, and
    // "shaping=maybe" is not taken as off, so shaping stays enabled.
    const ShapingRules clamped = shapingRules(odd);
    QCOMPARE((QList<int>{clamped.enabled, clamped.lineLength, clamped.lines}),
             (QList<int>{1, ShapingRules::MaxLineLength, ShapingRules::MinLines}));
    // Text that is not a number leaves the default 42 in place.
    QCOMPARE(parseSettings({"", "", "", "", "line-length=x"}).lineLength, 42);

    // A folder name holding a line break would break the file apart; it is forgotten.
    s.mediaFolder = "/home/u/two\nlines";
    // Written as is, the break would split the folder into two lines, so parsing back yields an
    // empty folder.
    QVERIFY(parseSettings(settingsLines(s)).mediaFolder.isEmpty());
}

void TestSettings::folderChoice()
{
    // When the second argument is true the file sits in the first folder, otherwise in the third;
    // the trailing slash is not doubled.
    QCOMPARE(settingsPathFor("/opt/app/", true, "/home/u/.config/k"), "/opt/app/config.txt");
    QCOMPARE(settingsPathFor("/opt/app/", false, "/home/u/.config/k"),
             "/home/u/.config/k/config.txt");
}

void TestSettings::installedLayout_data()
{
    // The executable is ROOT/usr/lib/kestrava-subtitles/kestrava-subtitles; "link" is what
    // ROOT/usr/bin/kestrava-subtitles is: a symbolic link to the path given ("ROOT" stands for
    // the folder), "copy" for a plain file, empty for nothing.
    QTest::addColumn<QString>("link");
    // The path from the executable's folder to the command; an empty value stands for a platform
    // with no such layout, which the last row uses.
    QTest::addColumn<QString>("linkFromAppDir");
    QTest::addColumn<bool>("installed");
    const QString layout = QStringLiteral("../../bin/kestrava-subtitles");
    const QString relative = QStringLiteral("../lib/kestrava-subtitles/kestrava-subtitles");

    // Both a relative and an absolute link count when they resolve to the running executable.
    QTest::addRow("installed: relative link") << relative << layout << true;
    QTest::addRow("installed: absolute link")
        << "ROOT/usr/lib/kestrava-subtitles/kestrava-subtitles" << layout << true;
    QTest::addRow("build folder or portable copy: no link") << "" << layout << false;
    QTest::addRow("link to another copy") << "../lib/other/kestrava-subtitles" << layout << false;
    // Nothing is created under "gone", so this link points at no file.
    QTest::addRow("dangling link") << "../lib/gone/kestrava-subtitles" << layout << false;
    QTest::addRow("a copy, not a link") << "copy" << layout << false;
    QTest::addRow("platform without the layout") << relative << "" << false;
}

void TestSettings::installedLayout()
{
#ifdef Q_OS_WIN
    QSKIP("Installed as a folder of its own; no link on the PATH");
#else
    QFETCH(QString, link);
    QFETCH(QString, linkFromAppDir);
    QFETCH(bool, installed);
    QTemporaryDir root;
    const QString app = root.filePath("usr/lib/kestrava-subtitles/kestrava-subtitles");
    const QString other = root.filePath("usr/lib/other/kestrava-subtitles");
    const QString command = root.filePath("usr/bin/kestrava-subtitles");
    // The executable and the other copy become empty files; the command path becomes a plain file
    // only for the "copy" row, and the link rows add it below.
    for (const QString& path : {app, other, command}) {
        if (path == command && link != QStringLiteral("copy"))
            continue;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (!link.isEmpty() && link != QStringLiteral("copy")) {
        QVERIFY(QDir().mkpath(QFileInfo(command).absolutePath()));
        // The absolute row cannot know the temporary folder ahead of time, so "ROOT" is swapped
        // for it here.
        link.replace(QStringLiteral("ROOT"), root.path());
        // A relative target is resolved against the link's own folder, usr/bin.
        QVERIFY(QFile::link(link, command));
    }
    // Only a command that links to this very executable is reported; every other row expects an
    // empty string.
    QCOMPARE(installedCommandFor(app, linkFromAppDir), installed ? command : QString());
#endif
}

void TestSettings::windowProgram_data()
{
    QTest::addColumn<QString>("running");    // the executable's name
    QTest::addColumn<QStringList>("beside"); // the files in its folder
    QTest::addColumn<QString>("named");      // what a shell entry names
    const QStringList both{QStringLiteral("app.exe"), QStringLiteral("app.com")};
    // A .com program with a .exe twin beside it names the twin.
    QTest::addRow("the console twin names the window program") << "app.com" << both << "app.exe";
    // The extension is matched without regard to case, and the twin's name comes back as found in
    // the folder.
    QTest::addRow("in capitals") << "APP.COM" << QStringList{"APP.COM", "APP.exe"} << "APP.exe";
    QTest::addRow("the window program names itself") << "app.exe" << both << "app.exe";
    QTest::addRow("a console program alone names itself")
        << "app.com" << QStringList{"app.com"} << "app.com";
    // A name with no extension names itself even when a .exe lies beside it.
    QTest::addRow("no extension") << "app" << QStringList{"app", "app.exe"} << "app";
}

void TestSettings::windowProgram()
{
    QFETCH(QString, running);
    QFETCH(QStringList, beside);
    QFETCH(QString, named);
    QTemporaryDir dir;
    for (const QString& name : beside) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The result is a full path in the same folder as the running program.
    QCOMPARE(windowProgramFor(dir.filePath(running)), dir.filePath(named));
}

void TestSettings::languageChoices_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("asLabel");    // the list item a settings line selects
    QTest::addColumn<QString>("asName");     // the list item a command-line name selects
    QTest::addColumn<QString>("engineName"); // what the engine is told
    // The "*original*" item is found by its label only, and the engine is given an empty name for
    // it.
    QTest::addRow("original item") << "*original*"
                                   << "*original*"
                                   << ""
                                   << "";
    // "Original" finds the same item by name, though not as a label.
    QTest::addRow("original by name") << "Original"
                                      << ""
                                      << "*original*"
                                      << "";
    // Both lookups ignore case and hand back the canonical label.
    QTest::addRow("language, any case") << "gERMAN"
                                        << "German"
                                        << "German"
                                        << "German";
    QTest::addRow("Dutch") << "Dutch"
                           << "Dutch"
                           << "Dutch"
                           << "Dutch";
    // An unknown or empty text finds nothing either way, and the engine name is empty.
    QTest::addRow("unknown") << "Klingon"
                             << ""
                             << ""
                             << "";
    QTest::addRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void TestSettings::languageChoices()
{
    QFETCH(QString, text);
    QFETCH(QString, asLabel);
    QFETCH(QString, asName);
    QFETCH(QString, engineName);
    const OutputLanguage* byLabel = languageForLabel(text);
    const OutputLanguage* byName = languageForName(text);
    QCOMPARE(byLabel ? byLabel->label : QString(), asLabel);
    QCOMPARE(byName ? byName->label : QString(), asName);
    // A label match is preferred, falling back to a name match, before reading the engine name.
    const OutputLanguage* chosen = byLabel ? byLabel : byName;
    QCOMPARE(chosen ? chosen->engineName : QString(), engineName);
    // The list opens with the original item and holds 11 entries in all.
    QCOMPARE(languageLabels().first(), "*original*");
    QCOMPARE(languageLabels().size(), 11);
}

QTEST_APPLESS_MAIN(TestSettings)
#include "test_settings.moc"
