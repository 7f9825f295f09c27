/*
 * Builds the table of subtitle formats once and answers every lookup by code or label from it. The
 * list is made on first use from a fixed table, in the table's order. Each lookup walks that list
 * through findFormat and returns a pointer into it or nullptr. Since the list is static and never
 * changes, those pointers stay valid for the program's lifetime.
 */
#include "formats.h"

const QList<SubtitleFormat>& subtitleFormats()
{
    // A function-local static, so the lambda runs once, on first call, and C++ makes that
    // initialisation thread-safe.
    static const QList<SubtitleFormat> formats = [] {
        const struct
        {
            const char* code;
            const char* name;
            SubtitleWriter writer;
            SubtitleReader reader;
            double precision;
            bool keepsRawCues;
        } table[] = {
            {"SRT", "SubRip", writeSrt, readSrt, 0.001, false},
            {"VTT", "Web Video Text", writeVtt, readVtt, 0.001, false},
            {"LRC", "Lyrics", writeLrc, readLrc, 0.01, false},
            {"TSV", "Tab Separated", writeTsv, readTsv, 0.001, true},
            // TMPlayer has no end times: a cue lasts until the next starts.
            {"TXT", "TMPlayer", writeTxt, readTxt, 1.0, false},
            {"SUB", "SubViewer", writeSub, readSub, 0.01, false},
        };
        QList<SubtitleFormat> list;
        for (const auto& row : table) {
            // The code is passed twice: as the format's code and as its file extension.
            const QString code = QString::fromLatin1(row.code);
            // The label starts with the code: "SRT - SubRip".
            list.append({code, code + QStringLiteral(" - ") + QString::fromLatin1(row.name),
                         row.writer, row.reader, code, row.precision, row.keepsRawCues});
        }
        return list;
    }();
    return formats;
}

namespace {

// The first format in list order that matches wins.
template <typename Match> const SubtitleFormat* findFormat(Match match)
{
    for (const SubtitleFormat& format : subtitleFormats())
        if (match(format))
            return &format;
    return nullptr;
}

} // namespace

const SubtitleFormat* formatForCode(QStringView code)
{
    return findFormat([code](const SubtitleFormat& f) { return f.code == code; });
}

const SubtitleFormat* formatForCodeIgnoringCase(QStringView code)
{
    return findFormat(
        [code](const SubtitleFormat& f) { return f.code.compare(code, Qt::CaseInsensitive) == 0; });
}

const SubtitleFormat* formatForLabel(QStringView label)
{
    return findFormat([label](const SubtitleFormat& f) {
        return f.label.compare(label, Qt::CaseInsensitive) == 0;
    });
}

QString formatCodeForLabel(QStringView label)
{
    const SubtitleFormat* format = formatForLabel(label);
    // An unknown label such as "XYZ" falls back to the first format, giving "SRT".
    return (format ? *format : subtitleFormats().first()).code;
}

QStringList formatCodes()
{
    QStringList codes;
    for (const SubtitleFormat& f : subtitleFormats())
        codes << f.code;
    return codes;
}

QStringList formatLabels()
{
    QStringList labels;
    for (const SubtitleFormat& f : subtitleFormats())
        labels << f.label;
    return labels;
}
