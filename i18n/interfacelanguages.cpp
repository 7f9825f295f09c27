/*
 * Finds the interface language whose code matches, ignoring letter case, by scanning the table in
 * order.
 */
#include "interfacelanguages.h"

const InterfaceLanguage* interfaceLanguage(QStringView code)
{
    for (const InterfaceLanguage& language : interfaceLanguages())
        if (code.compare(QLatin1String(language.code), Qt::CaseInsensitive) == 0)
            return &language;
    return nullptr;
}
