/*
 * Checks the translation files in the source tree's lang/ against the program and the translator.
 * There must be one file per language of the table, and each file holds UTF-8 "KEY=text" lines
 * covering exactly the texts that lupdate finds, plus the picker's language names, with the same
 * line breaks and placeholders as the English. programTexts runs lupdate into a temporary .ts file
 * and collects its source elements. Each row of fileHasExactlyTheKnownKeys maps every text to its
 * key and then walks one file line by line. Further tests load the English and two sample
 * languages, compare the build directory's copies byte for byte, and run the key tool.
 */
#include "interfacelanguages.h"
#include "translator.h"

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

#ifdef KSG_LUPDATE
// The names of the language picker, which come from the table of the interface languages.
QStringList languageNames()
{
    // One name per entry of the table, in the table's order, decoded from UTF-8.
    QStringList names;
    for (const InterfaceLanguage& language : interfaceLanguages())
        names << QString::fromUtf8(language.name);
    return names;
}
#endif

// The texts of the program: what it passes to tr() and the captions of its .ui files, as
// Qt's lupdate finds them in the sources, and the names of the language picker. Empty with
// *error set when that cannot be done.
QStringList programTexts(QString* error)
{
#ifdef KSG_LUPDATE
    // The temporary directory and the .ts file in it are deleted on return; only the list read
    // from the file outlives it.
    QTemporaryDir dir;
    const QString ts = dir.filePath("texts.ts");
    QProcess lupdate;
    // The folders passed below are relative, so they are resolved against the source root set
    // here.
    lupdate.setWorkingDirectory(QStringLiteral(KSG_SOURCE_DIR));
    // -no-obsolete and -locations none make lupdate write only live texts and no source positions,
    // so every source element is a current text.
    lupdate.start(QStringLiteral(KSG_LUPDATE), {"-silent", "-no-obsolete", "-locations", "none",
                                                "app", "core", "ui", "shell", "i18n", "-ts", ts});
    // A run longer than 60 s or a non-zero exit gives an empty list, with lupdate's standard error
    // as the reason; callers treat an empty list as a skip.
    if (!lupdate.waitForFinished(60000) || lupdate.exitCode() != 0) {
        *error = "lupdate failed: " + QString::fromUtf8(lupdate.readAllStandardError());
        return {};
    }
    QFile file(ts);
    // lupdate may exit with 0 and still write no file; that case is also an empty list.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "lupdate wrote nothing";
        return {};
    }
    QStringList texts;
    QXmlStreamReader xml(&file);
    // readNextStartElement returns false at each closing element, so the atEnd test keeps the walk
    // going until the document ends. atEnd is also true after an XML error, so a broken file ends
    // the loop instead of spinning forever.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        // The same text can appear in several contexts; it is kept once, at its first place.
        if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            const QString text = xml.readElementText();
            if (!texts.contains(text))
                texts << text;
        }
    }
    // The picker's names are shown untranslated by tr(), so they are added here unless lupdate
    // already found one of them.
    for (const QString& name : languageNames())
        if (!texts.contains(name))
            texts << name;
    return texts;
#else
    *error = "lupdate was not found when the tests were built (Debian package qt6-l10n-tools)";
    return {};
#endif
}

// The codes of the table of the interface languages.
QStringList languageCodes()
{
    QStringList codes;
    for (const InterfaceLanguage& language : interfaceLanguages())
        codes << QString::fromLatin1(language.code);
    return codes;
}

// An unreadable file and an empty one both give an empty array, which is why the callers check for
// emptiness.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestLangFiles : public QObject
{
    Q_OBJECT

private slots:
    void oneFilePerLanguage();
    void fileHasExactlyTheKnownKeys_data();
    void fileHasExactlyTheKnownKeys();
    void englishMapsEachTextToItself();
    void dutchUnderNo();
    void buildCopyMatchesSource();
    void textkeyPrintsKeys();
};

// Folders are listed too, so a stray subfolder fails the comparison. Both lists are sorted by
// name, so an extra, missing or misnamed file shows up as a difference.
void TestLangFiles::oneFilePerLanguage()
{
    // A file for each language of the table and no other, which the build would not ship.
    const QStringList files =
        QDir(QStringLiteral(KSG_SOURCE_DIR "/lang"))
            .entryList({"*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList expected;
    for (const QString& code : languageCodes())
        expected << code + ".txt";
    expected.sort();
    QCOMPARE(files, expected);
}

void TestLangFiles::fileHasExactlyTheKnownKeys_data()
{
    QTest::addColumn<QString>("code");
    // One row per code of the table, so each language's file fails on its own.
    for (const QString& code : languageCodes())
        QTest::addRow("%s", qPrintable(code)) << code;
}

void TestLangFiles::fileHasExactlyTheKnownKeys()
{
    QFETCH(QString, code);
    QString error;
    // lupdate is run again for every row.
    const QStringList texts = programTexts(&error);
    if (texts.isEmpty())
        QSKIP(qPrintable(error));
    // A floor on the count, so that a run finding almost nothing, for example with a wrong working
    // directory, cannot pass as an empty and complete set.
    QVERIFY2(texts.size() > 50, qPrintable(QString::number(texts.size())));
    const QByteArray bytes = readAll(QStringLiteral(KSG_SOURCE_DIR "/lang/%1.txt").arg(code));
    QVERIFY(!bytes.isEmpty());
    QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "UTF-8 without a byte-order mark");
    QVERIFY(!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    QVERIFY2(!decoder.hasError(), "valid UTF-8");
    // A CR that is not followed by LF is rejected, so the split on \r?\n below sees every line end
    // the file has.
    QVERIFY2(!text.contains(QRegularExpression("\r(?!\n)")), "CR LF or LF line ends");

    // Key to English. If two texts shared a key, the hash would hold fewer entries than the list
    // has texts.
    QHash<QString, QString> englishOfKey;
    for (const QString& english : texts)
        englishOfKey.insert(TextKey(english), english);
    QCOMPARE(englishOfKey.size(), texts.size()); // no two texts share a key

    // A key is exactly eight upper-case hex digits followed directly by "=". The value runs to the
    // end of the line, and its emptiness is checked below.
    static const QRegularExpression entry("^([0-9A-F]{8})=(.*)$");
    QSet<QString> seen;
    QString previous;
    const QStringList lines = text.split(QRegularExpression("\r?\n"));
    for (const QString& line : lines) {
        // The guard runs on every way out of the iteration, including continue, so previous always
        // holds the line just above the current one.
        const auto remember = qScopeGuard([&] { previous = line; });
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto match = entry.match(line);
        QVERIFY2(match.hasMatch(), qPrintable("not KEY=text: " + line));
        const QString key = match.captured(1);
        const QString value = match.captured(2);
        // A key that no program text yields is a stale entry.
        QVERIFY2(englishOfKey.contains(key), qPrintable("no such text in the program: " + line));
        QVERIFY2(!seen.contains(key), qPrintable("duplicate key: " + line));
        seen.insert(key);
        const QString english = englishOfKey.value(key);
        QVERIFY2(!value.trimmed().isEmpty(), qPrintable("empty translation: " + line));
        // A value that is not empty but carries spaces at either end, such as " Datei", fails this
        // check.
        QVERIFY2(value == value.trimmed(), qPrintable("blanks around the text: " + line));
        // Line breaks where the English has them, and nowhere else.
        QVERIFY2(value.contains(u'|') == english.contains(u'\n'),
                 qPrintable("line breaks differ: " + line));
        // Placeholders are kept.
        for (const char* placeholder : {"%1", "%2", "%3"})
            QVERIFY2(value.contains(QLatin1String(placeholder)) ==
                         english.contains(QLatin1String(placeholder)),
                     qPrintable(QStringLiteral("%1 lost or added: ").arg(placeholder) + line));
        // The comment above an entry names its English text; it must not lie.
        if (previous.startsWith(u'#'))
            QCOMPARE(previous, "# " + QString(english).replace(u'\n', u'|'));
    }
    // Every text of the program, as scripts/translations lists what is missing.
    QStringList missing;
    // The missing texts are listed in the order of the program's texts.
    for (const QString& english : texts)
        if (!seen.contains(TextKey(english)))
            missing << english;
    QVERIFY2(missing.isEmpty(), qPrintable("lacks: " + missing.join(" | ")));
}

void TestLangFiles::englishMapsEachTextToItself()
{
    const QString old = QDir::currentPath();
    // The translator looks in the working directory's lang/, so the source tree is made current.
    // The guard restores the old directory even when a check fails early.
    QVERIFY(QDir::setCurrent(QStringLiteral(KSG_SOURCE_DIR)));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(old); });
    // A lang folder beside the executable is searched first and would hide the source tree's
    // files.
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/lang"));

    resetTranslations();
    QString error;
    // The error is not checked here: without lupdate the list is empty and only the German checks
    // below run.
    const QStringList texts = programTexts(&error);
    QVERIFY(TranslateForm("EN", nullptr));
    // A "|" of the file is a CR LF; the English of the sources breaks lines with LF alone.
    for (const QString& english : texts)
        QCOMPARE(TranslateText(english).replace("\r\n", "\n"), english);

    // Two sample German entries, which show that switching away from English loads a real file.
    QVERIFY(TranslateForm("DE", nullptr));
    QCOMPARE(TranslateText("completed"), QStringLiteral("abgeschlossen"));
    QCOMPARE(TranslateText("Remove"), QStringLiteral("Entfernen"));
    resetTranslations();
}

void TestLangFiles::dutchUnderNo()
{
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral(KSG_SOURCE_DIR)));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(old); });

    resetTranslations();
    // The code NO is the one that loads the Dutch file.
    QVERIFY(TranslateForm("NO", nullptr));
    QCOMPARE(TranslateText("Language"), QStringLiteral("Taal"));
    QCOMPARE(TranslateText("completed"), QStringLiteral("voltooid"));
    resetTranslations();
}

void TestLangFiles::buildCopyMatchesSource()
{
    for (const QString& code : languageCodes()) {
        const QString name = code + ".txt";
        const QByteArray source = readAll(QStringLiteral(KSG_SOURCE_DIR "/lang/") + name);
        const QByteArray copy = readAll(QStringLiteral(KSG_BINARY_DIR "/lang/") + name);
        // An empty copy is reported as missing, because readAll gives an empty array for a file it
        // cannot open.
        QVERIFY2(!copy.isEmpty(), qPrintable("missing build/lang/" + name));
        QVERIFY2(copy == source, qPrintable("build/lang/" + name + " is out of date"));
    }
}

void TestLangFiles::textkeyPrintsKeys()
{
    QProcess tool;
    // Each argument prints one "KEY=text" line; the empty argument gives the key of the empty
    // text.
    tool.start(QStringLiteral(KSG_TEXTKEY), {"123456789", "", "Zażółć gęślą jaźń"});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    // Windows' text mode ends lines with CR LF; the keys are the same.
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).remove(u'\r'),
             QStringLiteral("CBF43926=123456789\n00000000=\n050571EB=Zażółć gęślą jaźń\n"));

    // The same QProcess is started again once the first run has finished. With no arguments, the
    // tool reads its lines from standard input.
    tool.start(QStringLiteral(KSG_TEXTKEY), {});
    // Both CR LF and LF end an input line, and the last line, which has no line end, still gets a
    // key.
    tool.write("completed\r\nAdd files\nStop");
    // Closing the write channel gives the tool end of input, without which it would not finish.
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    // The expected output is built with the library's TextKey, so this comparison ties the tool to
    // the program's keys.
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).remove(u'\r'),
             TextKey("completed") + "=completed\n" + TextKey("Add files") + "=Add files\n" +
                 TextKey("Stop") + "=Stop\n");
}

QTEST_GUILESS_MAIN(TestLangFiles)
#include "test_langfiles.moc"
