#pragma once

#include <QStringList>

// The output languages offered, "*original*" first: the engine then finds the language.
inline QStringList languageItems()
{
    return {QStringLiteral("*original*"), QStringLiteral("English"), QStringLiteral("German"),
            QStringLiteral("French"),     QStringLiteral("Italian"), QStringLiteral("Spanish"),
            QStringLiteral("Polish"),     QStringLiteral("Czech"),   QStringLiteral("Slovak"),
            QStringLiteral("Dutch"),      QStringLiteral("Swedish")};
}

// The output formats; the first three characters of an item are its format code.
inline QStringList formatItems()
{
    return {QStringLiteral("SRT - SubRip"),   QStringLiteral("VTT - Web Video Text"),
            QStringLiteral("LRC - Lyrics"),   QStringLiteral("TSV - Tab Separated"),
            QStringLiteral("TXT - TMPlayer"), QStringLiteral("SUB - SubViewer")};
}

// The format codes, in the order of the format items.
inline QStringList formatCodes()
{
    QStringList codes;
    for (const QString& item : formatItems())
        codes << item.left(3);
    return codes;
}
