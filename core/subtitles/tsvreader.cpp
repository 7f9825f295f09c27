#include "tsvreader.h"

#include <QCoreApplication>

#include <limits>

bool parseTsvMilliseconds(QStringView field, int& value)
{
    // An optional sign, then ASCII digits only: nothing else may hide in a field (Qt's own
    // conversion stops at a NUL and would take "12\0junk" for 12).
    qsizetype i = field.startsWith(u'-') || field.startsWith(u'+') ? 1 : 0;
    if (i == field.size())
        return false;
    const bool negative = field.front() == u'-';
    qint64 magnitude = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max())
        return false;
    value = int(signedValue);
    return true;
}

bool parseTsvLine(QStringView line, qsizetype lineNumber, TSubs& subs, QString* error)
{
    if (line.trimmed().isEmpty())
        return true;
    const qsizetype tab1 = line.indexOf(u'\t');
    const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf(u'\t', tab1 + 1);
    // Without a tab the whole line is the start field; without a second one the end field
    // is empty, so such a line fails on a field as it should.
    const QStringView start = tab1 < 0 ? line : line.left(tab1);
    const QStringView end = tab2 < 0 ? QStringView() : line.mid(tab1 + 1, tab2 - tab1 - 1);
    int startMs = 0;
    int endMs = 0;
    const bool startOk = parseTsvMilliseconds(start, startMs);
    if (!startOk || !parseTsvMilliseconds(end, endMs)) {
        if (error)
            *error =
                (startOk
                     ? QCoreApplication::translate(
                           "ResultFile", "line %1: the end field \"%2\" is not a whole number")
                     : QCoreApplication::translate(
                           "ResultFile", "line %1: the start field \"%2\" is not a whole number"))
                    .arg(lineNumber)
                    .arg(startOk ? end.toString() : start.toString());
        return false;
    }
    subs.append(TDialog{startMs / 1000.0, endMs / 1000.0,
                        tab2 < 0 ? QString() : line.mid(tab2 + 1).toString()});
    return true;
}

bool LoadTsv(const QStringList& lines, TSubs& subs, QString* error)
{
    TSubs result;
    result.reserve(lines.size() > 0 ? lines.size() - 1 : 0);
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!parseTsvLine(lines.at(i), i + 1, result, error))
            return false;
    subs = std::move(result);
    return true;
}
