#include "translator.h"

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

namespace {

// Every text that passes through the dictionary (main window, Config dialog,
// and the run-time "completed").
const QStringList KnownTexts = {
    "Kestrava Subtitles Generator",
    "Add files",
    "Language",
    "About",
    "Options",
    "Start!",
    "Stop",
    "Output directory",
    "Output language",
    "Output format",
    "...",
    "Config",
    "Add",
    "Remove",
    "Add option to Explorer's context menu",
    "You might need to run this program as Administrator for this option to work",
    "completed",
};

const QStringList Codes = {"EN", "DE", "FR", "IT", "ES", "PL", "CS", "SK", "NO", "SV"};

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
    void tenFilesShipped();
    void fileHasExactlyTheKnownKeys_data();
    void fileHasExactlyTheKnownKeys();
    void englishMapsEachTextToItself();
    void dutchUnderNo();
    void buildCopyMatchesSource();
    void textkeyPrintsKeys();
};

void TestLangFiles::tenFilesShipped()
{
    const QStringList files =
        QDir(QStringLiteral(KSG_SOURCE_DIR "/lang"))
            .entryList({"*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList expected;
    for (const QString& code : Codes)
        expected << code + ".txt";
    expected.sort();
    QCOMPARE(files, expected);
}

void TestLangFiles::fileHasExactlyTheKnownKeys_data()
{
    QTest::addColumn<QString>("code");
    for (const QString& code : Codes)
        QTest::addRow("%s", qPrintable(code)) << code;
}

void TestLangFiles::fileHasExactlyTheKnownKeys()
{
    QFETCH(QString, code);
    const QByteArray bytes = readAll(QStringLiteral(KSG_SOURCE_DIR "/lang/%1.txt").arg(code));
    QVERIFY(!bytes.isEmpty());
    QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "UTF-8 without a byte-order mark");
    QVERIFY(!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    QVERIFY2(!decoder.hasError(), "valid UTF-8");
    QVERIFY2(!text.contains(QRegularExpression("\r(?!\n)")), "CR LF or LF line ends");

    QHash<QString, QString> englishOfKey;
    for (const QString& english : KnownTexts)
        englishOfKey.insert(TextKey(english), english);
    QCOMPARE(englishOfKey.size(), KnownTexts.size()); // no two texts share a key

    static const QRegularExpression entry("^([0-9A-F]{8})=(.*)$");
    QSet<QString> seen;
    QString previous;
    const QStringList lines = text.split(QRegularExpression("\r?\n"));
    for (const QString& line : lines) {
        const auto remember = qScopeGuard([&] { previous = line; });
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto match = entry.match(line);
        QVERIFY2(match.hasMatch(), qPrintable("not KEY=text: " + line));
        const QString key = match.captured(1);
        const QString value = match.captured(2);
        QVERIFY2(englishOfKey.contains(key), qPrintable("unknown key: " + line));
        QVERIFY2(!seen.contains(key), qPrintable("duplicate key: " + line));
        seen.insert(key);
        QVERIFY2(!value.trimmed().isEmpty(), qPrintable("empty translation: " + line));
        QVERIFY2(value == value.trimmed(), qPrintable("blanks around the text: " + line));
        QVERIFY2(!value.contains(u'|'), qPrintable("unexpected line break: " + line));
        // The comment above an entry names its English text; it must not lie.
        if (previous.startsWith(u'#')) {
            QCOMPARE(previous, "# " + englishOfKey.value(key));
        }
    }
    QCOMPARE(seen.size(), KnownTexts.size());
}

void TestLangFiles::englishMapsEachTextToItself()
{
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral(KSG_SOURCE_DIR)));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(old); });
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/lang"));

    resetTranslations();
    QVERIFY(TranslateForm("EN", nullptr));
    for (const QString& english : KnownTexts)
        QCOMPARE(TranslateText(english), english);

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
    QVERIFY(TranslateForm("NO", nullptr));
    QCOMPARE(TranslateText("Language"), QStringLiteral("Taal"));
    QCOMPARE(TranslateText("completed"), QStringLiteral("voltooid"));
    resetTranslations();
}

void TestLangFiles::buildCopyMatchesSource()
{
    for (const QString& code : Codes) {
        const QString name = code + ".txt";
        const QByteArray source = readAll(QStringLiteral(KSG_SOURCE_DIR "/lang/") + name);
        const QByteArray copy = readAll(QStringLiteral(KSG_BINARY_DIR "/lang/") + name);
        QVERIFY2(!copy.isEmpty(), qPrintable("missing build/lang/" + name));
        QVERIFY2(copy == source, qPrintable("build/lang/" + name + " is out of date"));
    }
}

void TestLangFiles::textkeyPrintsKeys()
{
    QProcess tool;
    tool.start(QStringLiteral(KSG_TEXTKEY), {"123456789", "", "Zażółć gęślą jaźń"});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    // Windows' text mode ends lines with CR LF; the keys are the same.
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).remove(u'\r'),
             QStringLiteral("CBF43926=123456789\n00000000=\n050571EB=Zażółć gęślą jaźń\n"));

    tool.start(QStringLiteral(KSG_TEXTKEY), {});
    tool.write("completed\r\nAdd files\nStop");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).remove(u'\r'),
             TextKey("completed") + "=completed\n" + TextKey("Add files") + "=Add files\n" +
                 TextKey("Stop") + "=Stop\n");
}

QTEST_GUILESS_MAIN(TestLangFiles)
#include "test_langfiles.moc"
