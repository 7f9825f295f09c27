#include "translator.h"

#include "crc32.h"
#include "engine.h"
#include "interfacelanguages.h"
#include "linelist.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Upper-cased key -> raw translated text ("|" not yet unescaped). Empty until a file loads.
QHash<QString, QString>& dictionary()
{
    static QHash<QString, QString> dict;
    return dict;
}

bool isKey(QStringView name)
{
    if (name.size() != 8)
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Name/value lines; a name that is not eight hex digits can never equal a TextKey, so such
// lines (comments, blanks, junk, a blank before "=") are dropped here. First line wins.
QHash<QString, QString> parseDictionary(const QStringList& lines)
{
    QHash<QString, QString> dict;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QStringView name = QStringView(line).first(eq);
        if (!isKey(name))
            continue;
        const QString key = name.toString().toUpper();
        if (!dict.contains(key))
            dict.insert(key, line.mid(eq + 1));
    }
    return dict;
}

// Looks every text of the program up in the dictionary by the key of its English text.
class KeyTranslator final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char*, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        if (!sourceText)
            return {};
        const QString value = dictionary().value(TextKey(QString::fromUtf8(sourceText)));
        // An empty value is no translation (a null text tells Qt so): the English text stays.
        if (value.isEmpty())
            return {};
        return UnescapeLines(value);
    }

    bool isEmpty() const override { return dictionary().isEmpty(); }
};

struct Translators
{
    KeyTranslator keys;
    QTranslator qt;
    bool installed = false;
    QString qtLocale;
};

Translators& translators()
{
    static Translators t;
    return t;
}

// Qt's own texts in locale: its translations beside the executable (a deployed copy),
// else where Qt keeps them.
bool loadQtTranslations(QTranslator& translator, const QString& locale)
{
    const QStringList folders{AppDir() + QStringLiteral("translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders)
        for (const char* catalog : {"qtbase_", "qt_"})
            if (translator.load(QLatin1String(catalog) + locale, folder))
                return true;
    return false;
}

// Makes the current dictionary (and Qt's catalogue for locale) the application's: removing
// and installing the translators is what tells every window that the language changed.
void applyTranslations(const QString& locale)
{
    Translators& t = translators();
    if (!QCoreApplication::instance())
        return;
    if (t.installed) {
        QCoreApplication::removeTranslator(&t.keys);
        QCoreApplication::removeTranslator(&t.qt);
    }
    if (locale != t.qtLocale) {
        t.qtLocale = locale;
        if (locale.isEmpty() || !loadQtTranslations(t.qt, locale))
            (void)t.qt.load(QString()); // English: an empty catalogue
    }
    // The last installed is asked first: the program's own texts before Qt's.
    QCoreApplication::installTranslator(&t.qt);
    QCoreApplication::installTranslator(&t.keys);
    t.installed = true;
}

} // namespace

QString TextKey(const QString& text)
{
    return QStringLiteral("%1").arg(crc32Of(text.toUtf8()), 8, 16, QLatin1Char('0')).toUpper();
}

QString UnescapeLines(const QString& text)
{
    QString out = text;
    out.replace(u'|', QStringLiteral("\r\n"));
    return out;
}

QString TranslateText(const QString& text)
{
    const QString result = UnescapeLines(dictionary().value(TextKey(text)));
    return result.isEmpty() ? text : result;
}

QString translationFilePath(const QString& code)
{
    // A code is a file name, never a path (it can come from the settings file).
    if (code.isEmpty() || code.contains(u'/') || code.contains(u'\\') || code.contains(QChar()))
        return {};
    QStringList names{code};
    if (code != code.toUpper())
        names << code.toUpper();
    for (const QString& name : std::as_const(names)) {
        const QString relative = QStringLiteral("lang/") + name + QStringLiteral(".txt");
        if (QCoreApplication::instance()) {
            const QString besideExe = AppDir() + relative;
            if (QFileInfo::exists(besideExe))
                return besideExe;
        }
        const QString inWorkDir = QDir::current().absoluteFilePath(relative);
        if (QFileInfo::exists(inWorkDir))
            return inWorkDir;
    }
    return {};
}

QString qtLocaleOf(const QString& code)
{
    const InterfaceLanguage* language = interfaceLanguage(code);
    return language ? QString::fromLatin1(language->qtLocale) : QString();
}

QString interfaceLanguageOf(const QLocale& locale)
{
    for (const InterfaceLanguage& language : interfaceLanguages())
        if (language.desktop != QLocale::AnyLanguage && language.desktop == locale.language())
            return QString::fromLatin1(language.code);
    return QStringLiteral("en");
}

bool TranslateForm(const QString& code, QObject* root, QString* error)
{
    const QString path = translationFilePath(code);
    // English needs no file: its texts are the program's own.
    const bool english = code.compare(QStringLiteral("en"), Qt::CaseInsensitive) == 0;
    if (path.isEmpty() && english) {
        dictionary().clear();
        applyTranslations(QString());
    } else if (path.isEmpty()) {
        qInfo("No translation file for the language \"%s\"; the texts stay as they are.",
              qPrintable(code));
    } else {
        QStringList lines;
        QString loadError;
        if (!loadLineFile(path, lines, &loadError)) {
            if (error)
                *error = loadError;
            return false;
        }
        dictionary() = parseDictionary(lines);
        applyTranslations(qtLocaleOf(code));
    }
    if (root) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(root, &change);
    }
    return true;
}

void resetTranslations()
{
    dictionary().clear();
    applyTranslations(QString());
}
