/*
 * Tests the translator: text keys and their CRC against zlib, how "|" becomes CR LF, the lookup
 * rules of a lang file, how TranslateForm switches windows between languages and what happens when
 * a file is missing or unreadable. It also tests Qt's own catalogues, where lang files are
 * searched, and how desktop locales map to interface codes. init gives each test a fresh temporary
 * working directory with an empty lang/ and reset translations, and cleanup undoes both, so no
 * test inherits another's dictionary. writeLangFile writes the files each test needs. FormWindow
 * stands in for the program's windows by setting its captions from English on every
 * LanguageChange.
 */
#include "crc32.h"
#include "engine.h"
#include "interfacelanguages.h"
#include "paths.h"
#include "translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#ifdef KSG_HAVE_ZLIB
#include <zlib.h>
#endif

#include <memory>

namespace {

// Every message the program logs while it lives.
QStringList g_messages;
// Appends every message. It is installed only around the calls whose log is being checked.
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

// These English texts must equal the literals in FormWindow::retranslate, since the tests build
// file keys from them and compare them with the captions.
const QString Title = QStringLiteral("Kestrava Subtitles Generator");
const QString AddFiles = QStringLiteral("Add files");
const QString StartText = QStringLiteral("Start!");
const QString OutputDir = QStringLiteral("Output directory");
const QString Completed = QStringLiteral("completed");

// One line of a lang file: the key of the English text, "=", then the translation.
QString line(const QString& english, const QString& translation)
{
    return TextKey(english) + u'=' + translation;
}

// A small window as the program's windows are made: its texts are set from the English
// ones whenever the language changes (retranslateUi does the same for the designed windows).
class FormWindow : public QWidget
{
public:
    FormWindow()
    {
        // The edit box is never touched by retranslate, so its text shows whether translation
        // reaches text that the user typed.
        edit->setText(Completed); // a user's text: no caption, never translated
        retranslate();
    }

    // The children are created in member initialisers with a parent, so Qt deletes them with the
    // window; the label's parent is the panel.
    QFrame* panel = new QFrame(this);
    QLabel* label = new QLabel(panel);
    QPushButton* push = new QPushButton(this);
    QToolButton* tool = new QToolButton(this);
    QLineEdit* edit = new QLineEdit(this);

protected:
    // Qt sends LanguageChange when a translator is installed or removed. Each delivery rebuilds
    // the captions from the English literals.
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }

private:
    void retranslate()
    {
        // The "Form" context does not matter: the lookup test shows that any context reaches the
        // same dictionary.
        setWindowTitle(QCoreApplication::translate("Form", "Kestrava Subtitles Generator"));
        label->setText(QCoreApplication::translate("Form", "Output directory"));
        push->setText(QCoreApplication::translate("Form", "Add files"));
        tool->setText(QCoreApplication::translate("Form", "Start!"));
    }
};

// The members are initialised in declaration order, so owned must come first for the raw pointers
// below to be valid.
struct Form
{
    std::unique_ptr<FormWindow> owned = std::make_unique<FormWindow>();
    FormWindow* window = owned.get();
    QLabel* label = window->label;
    QPushButton* push = window->push;
    QToolButton* tool = window->tool;
    QLineEdit* edit = window->edit;
};

} // namespace

class TestTranslator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void textKey_data();
    void textKey();
    void crcMatchesZlib();
    void unescapeLines_data();
    void unescapeLines();
    void lookup_data();
    void lookup();
    void noFileKeepsEnglish();
    void switchingRebuildsFromEnglish();
    void missingFileKeepsDictionary();
    void unreadableFileTouchesNothing();
    void badInput_data();
    void badInput();
    void qtTextsFollow();
    void qtCatalogueForEveryLanguage_data();
    void qtCatalogueForEveryLanguage();
    void fileBesideExecutableComesFirst();
    void codeIsNeverAPath();
    void englishWithoutAWord();
    void desktopLanguage_data();
    void desktopLanguage();

private:
    void writeLangFile(const QString& code, const QByteArray& bytes);
    void writeLangFile(const QString& code, const QStringList& lines);

    // Held through a pointer so that cleanup can delete the directory at a chosen point, after the
    // working directory has left it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
};

void TestTranslator::init()
{
    // Reset first, so that a dictionary left by an earlier test cannot answer here.
    resetTranslations();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("lang")));
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The tests put their files in the working directory's lang/, the second place looked at.
    QVERIFY2(!QFileInfo::exists(AppDir() + QStringLiteral("lang")),
             "a lang folder beside the test executable would hide the test files");
}

void TestTranslator::cleanup()
{
    // The old directory is restored before the temporary one is deleted, because a current
    // directory may not be removable.
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
    resetTranslations();
}

void TestTranslator::writeLangFile(const QString& code, const QByteArray& bytes)
{
    // Truncate replaces any earlier file of the same code within the test.
    QFile file(m_dir->filePath(QStringLiteral("lang/%1.txt").arg(code)));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestTranslator::writeLangFile(const QString& code, const QStringList& lines)
{
    // Lines are joined with CR LF and get a final CR LF; an empty list writes just "\r\n".
    writeLangFile(code, lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

void TestTranslator::textKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    // The well-known CRC-32 check value for "123456789".
    QTest::addRow("check value") << QStringLiteral("123456789") << "CBF43926";
    QTest::addRow("empty") << QStringLiteral("") << "00000000";
    // Keys are always eight digits, padded with leading zeros.
    QTest::addRow("leading zero") << QStringLiteral("c") << "06B9DF6F";
    QTest::addRow("two leading zeros") << QStringLiteral("t110") << "0034506E";
    QTest::addRow("completed") << QStringLiteral("completed") << "3AF85C6E";
    QTest::addRow("non-ASCII") << QStringLiteral("Zażółć gęślą jaźń") << "050571EB";
    // A character outside the BMP, controls, "|" and "=" are all hashed as they stand, without
    // escaping.
    QTest::addRow("astral and controls")
        << QStringLiteral("Übersetzung — 字幕 — ✓ 🙂|\r\n=") << "C9E3F991";
}

void TestTranslator::textKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(TextKey(text), key);
}

void TestTranslator::crcMatchesZlib()
{
#ifdef KSG_HAVE_ZLIB
    // Every length from 0 to 600, and a few long ones, of arbitrary bytes.
    QRandomGenerator random(20261215);
    // Step 1 up to 600, then 37: lengths 0 to 600, then 637 and 674, and the loop stops at 711.
    for (int length = 0; length < 700; length += length < 600 ? 1 : 37) {
        QByteArray data(length, Qt::Uninitialized);
        for (char& c : data)
            c = char(random.bounded(256));
        // zlib's crc32 started from 0, the CRC of no bytes.
        const uLong expected = crc32(0L, reinterpret_cast<const Bytef*>(data.constData()),
                                     static_cast<uInt>(data.size()));
        QCOMPARE(crc32Of(data), quint32(expected));
    }
#else
    QSKIP("zlib is not there to compare with");
#endif
}

void TestTranslator::unescapeLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::addRow("no bar") << QStringLiteral("plain text") << "plain text";
    QTest::addRow("empty") << QStringLiteral("") << "";
    QTest::addRow("one bar") << QStringLiteral("a|b") << "a\r\nb";
    // Each bar gives its own CR LF: doubled bars are not merged, and bars at the ends are kept.
    QTest::addRow("bars at the ends and doubled")
        << QStringLiteral("|a||b|") << "\r\na\r\n\r\nb\r\n";
}

void TestTranslator::unescapeLines()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(UnescapeLines(text), expected);
}

// The lookup rules, one row per rule: the file's lines, the English text
// asked for, and what TranslateText gives.
void TestTranslator::lookup_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString key = TextKey(Completed);
    const QString other = TextKey(AddFiles);

    // Keys match regardless of case, in upper, lower and mixed case alike.
    QTest::addRow("upper-case key") << QStringList{key + "=fertig"} << Completed << "fertig";
    QTest::addRow("lower-case key")
        << QStringList{key.toLower() + "=fertig"} << Completed << "fertig";
    QTest::addRow("mixed-case key")
        << QStringList{key.first(4).toLower() + key.sliced(4) + "=fertig"} << Completed << "fertig";
    // Only the first line with a key counts; later lines are ignored whatever their case.
    QTest::addRow("first of two lines wins")
        << QStringList{key + "=eins", key.toLower() + "=zwei", key + "=drei"} << Completed
        << "eins";
    // An empty first value still shadows "zwei", and since an empty value keeps the English, the
    // result is "completed".
    QTest::addRow("first line wins even when empty")
        << QStringList{key + "=", key + "=zwei"} << Completed << Completed;
    // The key must be followed directly by "=" and must start the line; any blank breaks the
    // match.
    QTest::addRow("blank before = never matches")
        << QStringList{key + " =fertig"} << Completed << Completed;
    QTest::addRow("blank before the key never matches")
        << QStringList{" " + key + "=fertig"} << Completed << Completed;
    // The value is not trimmed: the blanks stay part of the translation.
    QTest::addRow("blank after = belongs to the text")
        << QStringList{key + "= fertig "} << Completed << " fertig ";
    QTest::addRow("empty value keeps English") << QStringList{key + "="} << Completed << Completed;
    QTest::addRow("bar becomes CR LF")
        << QStringList{key + "=eins|zwei|"} << Completed << "eins\r\nzwei\r\n";
    QTest::addRow("bar alone is a line break") << QStringList{key + "=|"} << Completed << "\r\n";
    // Only the first "=" separates the key; the rest belongs to the value.
    QTest::addRow("further = belong to the text")
        << QStringList{key + "=a=b="} << Completed << "a=b=";
    QTest::addRow("line starting with = never matches")
        << QStringList{"=" + key + "=fertig", "=fertig"} << Completed << Completed;
    // Lines with extra characters, nine or seven digits, a tab or a comment are skipped, and the
    // valid line at the end still applies.
    QTest::addRow("junk lines ignored") << QStringList{"",
                                                       "junk",
                                                       "# " + key + " comment",
                                                       "=",
                                                       "==",
                                                       key,
                                                       key + "x=no",
                                                       "0" + key + "=no",
                                                       key.first(7) + "=no",
                                                       "\t" + key + "=no",
                                                       key + "=fertig"}
                                        << Completed << "fertig";
    QTest::addRow("other key does not match")
        << QStringList{other + "=Dateien"} << Completed << Completed;
    QTest::addRow("no entry for the text") << QStringList{key + "=fertig"} << AddFiles << AddFiles;
    // The empty text has a key as well, 00000000, and a null QString is looked up like an empty
    // one.
    QTest::addRow("key of the empty text fills it")
        << QStringList{"00000000=leer"} << QString() << "leer";
    QTest::addRow("non-ASCII text and translation")
        << QStringList{TextKey(QStringLiteral("Zażółć gęślą jaźń")) + "=Żółw"}
        << QStringLiteral("Zażółć gęślą jaźń") << QStringLiteral("Żółw");
    QTest::addRow("empty file") << QStringList{} << Completed << Completed;
}

void TestTranslator::lookup()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    writeLangFile(QStringLiteral("T1"), lines);
    QString error;
    // On failure the reason from TranslateForm is shown with the test.
    QVERIFY2(TranslateForm(QStringLiteral("T1"), nullptr, &error), qPrintable(error));
    QCOMPARE(TranslateText(text), expected);

    // The same rules reach every text of the program through Qt's translation.
    QCOMPARE(QCoreApplication::translate("Any", text.toUtf8().constData()), expected);
}

void TestTranslator::noFileKeepsEnglish()
{
    // With no lang folder at all, TranslateForm still returns true and every caption stays in
    // English.
    QDir(m_dir->path()).rmdir(QStringLiteral("lang"));
    Form form;
    QVERIFY(TranslateForm(QStringLiteral("DE"), form.window));
    QCOMPARE(form.window->windowTitle(), Title);
    QCOMPARE(form.label->text(), OutputDir);
    QCOMPARE(form.push->text(), AddFiles);
    QCOMPARE(TranslateText(Completed), Completed);
}

void TestTranslator::switchingRebuildsFromEnglish()
{
    writeLangFile(QStringLiteral("DE"), {line(Title, "Titel DE"), line(OutputDir, "Ausgabeordner"),
                                         line(AddFiles, "Hinzufügen"), line(StartText, "Start DE"),
                                         line(Completed, "abgeschlossen")});
    // PL has no entry for the tool button: it must fall back to English, not keep German.
    writeLangFile(QStringLiteral("PL"),
                  {line(Title, "Tytuł PL"), line(OutputDir, "Folder wyjściowy"),
                   line(AddFiles, "Dodaj pliki"), line(Completed, "ukończono")});
    // The form is built before any switch, so its captions start in English.
    Form form;

    QVERIFY(TranslateForm(QStringLiteral("DE"), form.window));
    QCOMPARE(form.window->windowTitle(), QStringLiteral("Titel DE"));
    QCOMPARE(form.label->text(), QStringLiteral("Ausgabeordner"));
    QCOMPARE(form.push->text(), QStringLiteral("Hinzufügen"));
    QCOMPARE(form.tool->text(), QStringLiteral("Start DE"));

    // Switching rebuilds from English: the tool button, which PL lacks, returns to "Start!" rather
    // than keeping German.
    QVERIFY(TranslateForm(QStringLiteral("PL"), form.window));
    QCOMPARE(form.window->windowTitle(), QStringLiteral("Tytuł PL"));
    QCOMPARE(form.label->text(), QStringLiteral("Folder wyjściowy"));
    QCOMPARE(form.push->text(), QStringLiteral("Dodaj pliki"));
    QCOMPARE(form.tool->text(), StartText);
    QCOMPARE(TranslateText(Completed), QStringLiteral("ukończono"));

    QVERIFY(TranslateForm(QStringLiteral("DE"), form.window));
    QCOMPARE(form.window->windowTitle(), QStringLiteral("Titel DE"));
    QCOMPARE(form.label->text(), QStringLiteral("Ausgabeordner"));
    QCOMPARE(form.push->text(), QStringLiteral("Hinzufügen"));
    QCOMPARE(form.tool->text(), QStringLiteral("Start DE"));
    QCOMPARE(TranslateText(Completed), QStringLiteral("abgeschlossen"));

    // The edit box holds the user's text: it stays as it is.
    QCOMPARE(form.edit->text(), Completed);
}

void TestTranslator::missingFileKeepsDictionary()
{
    writeLangFile(QStringLiteral("DE"), {line(AddFiles, "Hinzufügen"), line(Completed, "fertig")});
    Form form;
    QVERIFY(TranslateForm(QStringLiteral("DE"), form.window));

    QString error;
    // When XX has no file, the call succeeds with no error and the German dictionary stays in
    // force.
    QVERIFY(TranslateForm(QStringLiteral("XX"), form.window, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(form.push->text(), QStringLiteral("Hinzufügen"));
    QCOMPARE(TranslateText(Completed), QStringLiteral("fertig"));

    // A window made afterwards is in the earlier language too.
    Form fresh;
    QCOMPARE(fresh.push->text(), QStringLiteral("Hinzufügen"));
}

void TestTranslator::unreadableFileTouchesNothing()
{
    writeLangFile(QStringLiteral("DE"), {line(AddFiles, "Hinzufügen"), line(Completed, "fertig")});
    Form translated;
    QVERIFY(TranslateForm(QStringLiteral("DE"), translated.window));
    // Pending events are run, so the LanguageChange from the German switch is handled before the
    // caption is overwritten; a late retranslate would otherwise reset it and muddy the check
    // below.
    QCoreApplication::processEvents(); // the change of language reaches every window
    translated.push->setText(QStringLiteral("changed since")); // must stay as it is

    // A folder where the file should be: it exists but cannot be read, even by root.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("lang/XX.txt")));
    Form fresh;
    QString error;
    // The failed switch returns false, and its error names the file.
    QVERIFY(!TranslateForm(QStringLiteral("XX"), fresh.window, &error));
    QVERIFY2(error.contains(QStringLiteral("XX.txt")), qPrintable(error));

    // Nothing was told of a change: every text stays as it was.
    QCoreApplication::processEvents();
    QCOMPARE(translated.push->text(), QStringLiteral("changed since"));
    // A form built after the failure still gets the German that was kept.
    QCOMPARE(fresh.push->text(), QStringLiteral("Hinzufügen"));
    QCOMPARE(TranslateText(Completed), QStringLiteral("fertig"));
    QCOMPARE(TranslateText(AddFiles), QStringLiteral("Hinzufügen"));
}

void TestTranslator::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // TranslateText("completed") afterwards

    const QByteArray entry = TextKey(Completed).toLatin1() + "=fertig";
    const QByteArray bigLine(2 * 1024 * 1024, 'x');

    // Lines with invalid UTF-8 are skipped, and the valid entry between them is still found.
    QTest::addRow("invalid UTF-8 around an entry")
        << QByteArray("\xC3\x28\x80\xFF=\xFE\r\n" + entry + "\r\n\xED\xA0\x80=x\r\n") << "fertig";
    QTest::addRow("invalid UTF-8 in the value")
        << QByteArray(entry + "\xC3\x28\r\n") << QStringLiteral("fertig\uFFFD(");
    QTest::addRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF" + entry + "\r\n") << "fertig";
    QTest::addRow("UTF-16 LE BOM")
        << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(
                                                   QString::fromLatin1(entry + "\r\n").utf16()),
                                               (entry.size() + 2) * 2)
        << "fertig";
    // A UTF-16 mark followed by an odd number of bytes finds no entry, but the file still loads.
    QTest::addRow("UTF-16 BOM, odd byte count") << QByteArray("\xFF\xFE\x41\x00\x42") << Completed;
    // The big-endian mark followed by single-byte text yields no entry, so the English stays.
    QTest::addRow("UTF-16 BE BOM, not really UTF-16")
        << QByteArray("\xFE\xFF" + entry) << Completed;
    QTest::addRow("CR-only line ends")
        << QByteArray("junk\r" + entry + "\rmore junk\r") << "fertig";
    QTest::addRow("LF line ends, no final line end") << QByteArray("junk\n" + entry) << "fertig";
    // A 2 MB line of junk is skipped, and the entry after it is still read.
    QTest::addRow("2 MB junk line before the entry")
        << QByteArray(bigLine + "\r\n" + entry + "\r\n") << "fertig";
    // A line that starts with "=" carries no key, however long it is.
    QTest::addRow("2 MB line of = signs") << QByteArray(2 * 1024 * 1024, '=') << Completed;
    // A 2 MB value is kept whole, with no cut.
    QTest::addRow("2 MB value") << QByteArray(TextKey(Completed).toLatin1() + "=" + bigLine +
                                              "\r\n")
                                << QString::fromLatin1(bigLine);
    // The explicit length keeps the NUL bytes in the array, and the line of NULs does not stop the
    // reading.
    QTest::addRow("NUL bytes") << QByteArray("\0\0=\0\n", 5) + entry << "fertig";
    QTest::addRow("empty file") << QByteArray() << Completed;
}

void TestTranslator::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    writeLangFile(QStringLiteral("BAD"), bytes);
    QString error;
    // Every one of these files must load without error; only the lookup result differs.
    QVERIFY2(TranslateForm(QStringLiteral("BAD"), nullptr, &error), qPrintable(error));
    QCOMPARE(TranslateText(Completed), expected);
}

void TestTranslator::qtTextsFollow()
{
    // Qt's own texts (the buttons of its dialogs) come from Qt's translations of the language.
    const QString qtGerman = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm";
    // Skipped when Qt's German catalogue is not installed.
    if (!QFileInfo::exists(qtGerman))
        QSKIP("Qt's translations are not installed (Debian package qt6-translations-l10n)");
    writeLangFile(QStringLiteral("DE"), {line(Completed, "abgeschlossen")});
    QVERIFY(TranslateForm(QStringLiteral("DE"), nullptr));
    // Both catalogues answer at once: Qt's for its own context, and the lang file for the rest.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("Any", "completed"), QStringLiteral("abgeschlossen"));
    // No file for English: Qt's texts go back to English with the interface.
    writeLangFile(QStringLiteral("EN"), QStringList{});
    QVERIFY(TranslateForm(QStringLiteral("EN"), nullptr));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

void TestTranslator::qtCatalogueForEveryLanguage_data()
{
    QTest::addColumn<QString>("code");
    for (const InterfaceLanguage& language : interfaceLanguages())
        if (*language.qtLocale)
            QTest::newRow(language.code) << QString::fromLatin1(language.code);
}

void TestTranslator::qtCatalogueForEveryLanguage()
{
    // The Qt locale of a language of the table names that language, and Qt has a catalogue
    // for it, as the translator looks for them (the Windows build copies the same ones):
    // else Qt's dialogs stay English in that interface language, without a word.
    QFETCH(QString, code);
    const InterfaceLanguage* language = interfaceLanguage(code);
    QVERIFY(language);
    const QString locale = qtLocaleOf(code);
    // AnyLanguage in the table skips the check that the locale names the language.
    if (language->desktop != QLocale::AnyLanguage)
        QCOMPARE(QLocale(locale).language(), language->desktop);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + "/qtbase_de.qm"))
        QSKIP("Qt's translations are not installed (Debian package qt6-translations-l10n)");
    QTranslator catalogue;
    // A catalogue under either the qtbase_ or the qt_ prefix counts; load appends ".qm" to the
    // base name in the folder.
    QVERIFY2(catalogue.load("qtbase_" + locale, folder) || catalogue.load("qt_" + locale, folder),
             qPrintable(locale));
    QVERIFY(!catalogue.isEmpty());
}

void TestTranslator::fileBesideExecutableComesFirst()
{
    const QString exeLang = AppDir() + QStringLiteral("lang");
    // Skipped where the folder cannot be created. The guard removes it on every exit, because init
    // fails when it exists.
    if (!QDir().mkpath(exeLang))
        QSKIP("cannot create a lang folder beside the test executable");
    const auto removeIt = qScopeGuard([&] { QDir(exeLang).removeRecursively(); });
    {
        QFile file(exeLang + QStringLiteral("/T3.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line(Completed, "beside the executable").toUtf8());
    }
    writeLangFile(QStringLiteral("T3"), {line(Completed, "working directory")});
    writeLangFile(QStringLiteral("T4"), {line(Completed, "only in the working directory")});

    // T3 exists in both places, and the file beside the executable wins.
    QCOMPARE(translationFilePath(QStringLiteral("T3")), exeLang + QStringLiteral("/T3.txt"));
    QVERIFY(TranslateForm(QStringLiteral("T3"), nullptr));
    QCOMPARE(TranslateText(Completed), QStringLiteral("beside the executable"));

    // T4 exists only in the working directory, and its absolute path is given.
    QCOMPARE(translationFilePath(QStringLiteral("T4")),
             QDir(m_dir->path()).absoluteFilePath(QStringLiteral("lang/T4.txt")));
    QVERIFY(TranslateForm(QStringLiteral("T4"), nullptr));
    QCOMPARE(TranslateText(Completed), QStringLiteral("only in the working directory"));
    // No file anywhere gives an empty path.
    QVERIFY(translationFilePath(QStringLiteral("T5")).isEmpty());
}

void TestTranslator::codeIsNeverAPath()
{
    writeLangFile(QStringLiteral("T6"), {line(Completed, "fertig")});
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(translationFilePath(QStringLiteral("T6")).endsWith(QStringLiteral("/lang/T6.txt")));
    // The empty code gives no path.
    QVERIFY(translationFilePath(QString()).isEmpty());
    // Codes holding ".." and a separator, in either slash style, give no path.
    QVERIFY(translationFilePath(QStringLiteral("../lang/T6")).isEmpty());
    QVERIFY(translationFilePath(QStringLiteral("..\\lang\\T6")).isEmpty());
    // Such a code is treated like a missing file: the call succeeds and the English stays.
    QVERIFY(TranslateForm(QStringLiteral("../lang/T6"), nullptr));
    QCOMPARE(TranslateText(Completed), Completed);
}

void TestTranslator::englishWithoutAWord()
{
    // A first start has "en", in lower case: it finds EN.txt, and English without any file
    // is English, with nothing said in the log.
    writeLangFile(QStringLiteral("EN"), {line(Completed, "completed")});
    // Windows' file names ignore case, so there "en.txt" names the same file.
    const QString found = translationFilePath(QStringLiteral("en"));
    // QFileInfo is compared rather than strings, so the two paths are judged the way the file
    // system names them.
    QVERIFY2(QFileInfo(found) == QFileInfo(m_dir->filePath(QStringLiteral("lang/EN.txt"))),
             qPrintable(found));
    writeLangFile(QStringLiteral("DE"), {line(Completed, "fertig")});
    Form form;
    // German is loaded first, so switching to "en" has a real translation to undo.
    QVERIFY(TranslateForm(QStringLiteral("DE"), form.window));
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("lang/EN.txt"))));
    g_messages.clear();
    // The handler is removed before QVERIFY can return early, so it never outlives the call it
    // watches.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    const bool translated = TranslateForm(QStringLiteral("en"), form.window);
    qInstallMessageHandler(previous);
    QVERIFY(translated);
    // Nothing is logged for English without a file.
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(u'\n')));
    QCOMPARE(TranslateText(Completed), Completed);
    // Another language without its file still says so.
    qInstallMessageHandler(collectMessages);
    // A missing file for another language logs exactly one message.
    TranslateForm(QStringLiteral("XX"), form.window);
    qInstallMessageHandler(previous);
    QCOMPARE(g_messages.size(), 1);
}

void TestTranslator::desktopLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    QTest::addRow("German") << "de_DE"
                            << "DE";
    QTest::addRow("Austrian German") << "de_AT"
                                     << "DE";
    QTest::addRow("French") << "fr_FR"
                            << "FR";
    QTest::addRow("Italian") << "it_IT"
                             << "IT";
    QTest::addRow("Spanish, Mexico") << "es_MX"
                                     << "ES";
    QTest::addRow("Polish") << "pl_PL"
                            << "PL";
    QTest::addRow("Czech") << "cs_CZ"
                           << "CS";
    QTest::addRow("Slovak") << "sk_SK"
                            << "SK";
    // The entry labelled Dutch has the code NO; Norwegian is not among the ten.
    QTest::addRow("Dutch") << "nl_NL"
                           << "NO";
    QTest::addRow("Norwegian") << "nb_NO"
                               << "en";
    QTest::addRow("Swedish") << "sv_SE"
                             << "SV";
    QTest::addRow("English") << "en_GB"
                             << "en";
    QTest::addRow("Japanese") << "ja_JP"
                              << "en";
    QTest::addRow("C") << "C"
                       << "en";
}

void TestTranslator::desktopLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    // The locale is built from its name, and the table's code for it is compared with the expected
    // one.
    QCOMPARE(interfaceLanguageOf(QLocale(locale)), code);
}

QTEST_MAIN(TestTranslator)
#include "test_translator.moc"
