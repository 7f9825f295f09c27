#pragma once

#include <QString>

class QLocale;
class QObject;

// Run-time translation of the interface from lang/<code>.txt: one line per text, the key
// of the English text (the CRC-32 of its UTF-8 bytes, eight hex digits), "=", the translation
// ("|" starts a new line). Every text of the program goes through it: the tr() texts, the
// captions of the .ui files (through retranslateUi when the language changes) and the texts
// drawn at run time. Qt's own texts (OK, Cancel, the file dialogs) come from Qt's
// translations for the same language where they are installed.

// CRC-32 (zlib / IEEE 802.3) of the UTF-8 bytes of text, as eight upper-case hex digits.
QString TextKey(const QString& text);

// Every "|" becomes CR LF.
QString UnescapeLines(const QString& text);

// The translation of text in the loaded dictionary, or text itself when there is none.
QString TranslateText(const QString& text);

// Loads lang/<code>.txt and makes it the language of the whole interface: every window gets
// a LanguageChange event (root, when given, before this returns). A missing file changes
// nothing (the previous language stays; a line on the log says so). A file that exists but
// cannot be read: false with *error set, nothing changed.
bool TranslateForm(const QString& code, QObject* root, QString* error = nullptr);

// The translation file of code: lang/<code>.txt beside the executable, else lang/<code>.txt
// in the working directory, as an absolute path; empty when neither exists. A code in
// lower case ("en", as a fresh settings file has it) finds the file of its upper-case
// name too, as on a file system that ignores case.
QString translationFilePath(const QString& code);

// The locale of Qt's own translations for an interface language code ("NO" is Dutch), from
// the table of interfacelanguages.h; empty for English and for an unknown code.
QString qtLocaleOf(const QString& code);

// The interface language code of a locale's language when the interface speaks it ("DE" for
// German, "NO" for Dutch); "en" for English and every other language.
QString interfaceLanguageOf(const QLocale& locale);

// Forgets the loaded dictionary and Qt's translations, as at program start (for tests).
void resetTranslations();
