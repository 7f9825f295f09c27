#pragma once

#include <QString>

class QWidget;

// Run-time translation of the interface: a dictionary loaded from
// lang/<code>.txt, keyed by the CRC-32 of the English texts.

// CRC-32 (zlib / IEEE 802.3) of the UTF-8 bytes of text, as eight upper-case hex digits.
QString TextKey(const QString& text);

// Every "|" becomes CR LF.
QString UnescapeLines(const QString& text);

// The translation of text in the loaded dictionary, or text itself when there is none.
QString TranslateText(const QString& text);

// Loads lang/<code>.txt when it exists (otherwise the previous dictionary stays), then
// translates root and everything it owns, always from the English captions. A file that
// exists but cannot be read: false with *error set, no widget touched, dictionary kept.
bool TranslateForm(const QString& code, QWidget* root, QString* error = nullptr);

// The translation file of code: lang/<code>.txt beside the executable, else lang/<code>.txt
// in the working directory, as an absolute path; empty when neither exists.
QString translationFilePath(const QString& code);

// Forgets the loaded dictionary, as at program start (for tests).
void resetTranslations();
