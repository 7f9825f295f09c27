/*
 * Holds the fixed list of spoken languages offered for output and looks entries up by label or by
 * the name passed to the engine. Entry 0 is the original language, labelled "*original*" with an
 * empty engine name. Every other entry uses its English name as both label and engine name.
 */
#include "languages.h"

namespace {

const QString OriginalName = QStringLiteral("original");

} // namespace

const QList<OutputLanguage>& outputLanguages()
{
    static const QList<OutputLanguage> languages = [] {
        QList<OutputLanguage> list{{QStringLiteral("*original*"), QString()}};
        for (const char* name : {"English", "German", "French", "Italian", "Spanish", "Polish",
                                 "Czech", "Slovak", "Dutch", "Swedish"})
            list.append({QString::fromLatin1(name), QString::fromLatin1(name)});
        return list;
    }();
    return languages;
}

const OutputLanguage* languageForLabel(QStringView label)
{
    for (const OutputLanguage& language : outputLanguages())
        if (language.label.compare(label, Qt::CaseInsensitive) == 0)
            return &language;
    return nullptr;
}

const OutputLanguage* languageForName(QStringView name)
{
    // The word original, in any case, stands for entry 0. The loop skips empty engine names, so an
    // empty argument returns null.
    if (name.compare(OriginalName, Qt::CaseInsensitive) == 0)
        return &outputLanguages().first();
    for (const OutputLanguage& language : outputLanguages())
        if (!language.engineName.isEmpty() &&
            language.engineName.compare(name, Qt::CaseInsensitive) == 0)
            return &language;
    return nullptr;
}

QStringList languageLabels()
{
    QStringList labels;
    for (const OutputLanguage& language : outputLanguages())
        labels << language.label;
    return labels;
}

QStringList languageNames()
{
    // Starts with "original" rather than entry 0's label, so the names and labels lists differ in
    // their first item.
    QStringList names{OriginalName};
    for (const OutputLanguage& language : outputLanguages())
        if (!language.engineName.isEmpty())
            names << language.engineName;
    return names;
}
