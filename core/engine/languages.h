#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One choice of the output-language list: the item shown (and kept in the settings file)
// and the name the engine is given, empty when the engine is to find the language itself.
struct OutputLanguage
{
    QString label;
    QString engineName;
};

// "*original*" first, then the ten languages, in the order of the list.
const QList<OutputLanguage>& outputLanguages();

// The choice of a list item or settings line, letter case ignored, or nullptr.
const OutputLanguage* languageForLabel(QStringView label);
// The choice a user names on the command line: "original" or a language name, letter case
// ignored; nullptr for anything else.
const OutputLanguage* languageForName(QStringView name);

QStringList languageLabels();
// The names the command line takes: "original" and the ten languages.
QStringList languageNames();

// A list item as the interface shows it: in the interface language.
QString languageDisplayName(const QString& label);
