/*
 * Holds the fixed list of output languages and looks choices up in it by shown label or by
 * command-line name, with letter case ignored. Every lookup walks the one static list built on
 * first use, so the pointers it returns stay valid for the program's life. The first entry,
 * "*original*", has an empty engine name, and by name it is reached only through the word
 * "original".
 */
#include "languages.h"

#include <QCoreApplication>

namespace {

const QString OriginalName = QStringLiteral("original");

} // namespace

const QList<OutputLanguage>& outputLanguages()
{
    static const QList<OutputLanguage> languages = [] {
        // Marked for the translation files: the list shows the names in the interface
        // language.
        QList<OutputLanguage> list{
            {QString::fromLatin1(QT_TRANSLATE_NOOP("Languages", "*original*")), QString()}};
        // Each language keeps its English name as both label and engine name. The macro only marks
        // the text for translation and leaves it as it is.
        for (const char* name :
             {QT_TRANSLATE_NOOP("Languages", "English"), QT_TRANSLATE_NOOP("Languages", "German"),
              QT_TRANSLATE_NOOP("Languages", "French"), QT_TRANSLATE_NOOP("Languages", "Italian"),
              QT_TRANSLATE_NOOP("Languages", "Spanish"), QT_TRANSLATE_NOOP("Languages", "Polish"),
              QT_TRANSLATE_NOOP("Languages", "Czech"), QT_TRANSLATE_NOOP("Languages", "Slovak"),
              QT_TRANSLATE_NOOP("Languages", "Dutch"), QT_TRANSLATE_NOOP("Languages", "Swedish")})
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
    // This is checked first because the first entry has no engine name for the loop to match.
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
    QStringList names{OriginalName};
    for (const OutputLanguage& language : outputLanguages())
        if (!language.engineName.isEmpty())
            names << language.engineName;
    return names;
}

QString languageDisplayName(const QString& label)
{
    // The label is looked up under the same context it was marked with, so an untranslated label
    // comes back unchanged.
    return QCoreApplication::translate("Languages", label.toUtf8().constData());
}
