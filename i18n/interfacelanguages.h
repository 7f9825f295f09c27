#pragma once

#include <QLocale>
#include <QStringView>

#include <span>

// An interface language: a line of i18n/languages.txt, from which the build makes the table.
struct InterfaceLanguage
{
    // "DE": names lang/DE.txt; the settings file keeps it.
    const char* code;
    // "de": the locale of Qt's own translations; empty for none.
    const char* qtLocale;
    // "de": the picture flags/de.
    const char* flag;
    // A desktop in this language starts the program in it; AnyLanguage for none.
    QLocale::Language desktop;
    // "German": the name in the language picker, in English, translated as any other text.
    const char* name;
};

// Every interface language, in the language picker's reading order.
std::span<const InterfaceLanguage> interfaceLanguages();

// The interface language of a code in either letter case ("en" is English); null for none.
const InterfaceLanguage* interfaceLanguage(QStringView code);
