#include "resultfile.h"

#include "linelist.h"
#include "tsvreader.h"

#include <QCoreApplication>
#include <QDir>

bool readResultFile(const QString& resultPath, TSubs& subs, QString* error)
{
    TSubs read;
    QString why;
    qsizetype number = 0;
    bool parsed = true;
    if (!readLineFile(
            resultPath,
            [&](QStringView line) {
                // The first line is the header.
                parsed = ++number == 1 || parseTsvLine(line, number, read, &why);
                return parsed;
            },
            error))
        return false;
    if (!parsed) {
        if (error)
            *error = QCoreApplication::translate("SubtitleFile",
                                                 "The speech engine's result cannot be read: %1")
                         .arg(why) +
                     u'\n' +
                     QCoreApplication::translate("SubtitleFile", "It is kept in %1")
                         .arg(QDir::toNativeSeparators(resultPath));
        return false;
    }
    subs = std::move(read);
    return true;
}
