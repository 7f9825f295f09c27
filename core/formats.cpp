/*
 * Builds one fixed list of subtitle formats on first use and answers lookups against it. Each
 * entry holds its code, a display label, the function that writes it and the code once more. Every
 * lookup walks that list through findFormat and returns a pointer into it, or null. The code and
 * label lists keep the table's order.
 */
#include "formats.h"

const QList<SubtitleFormat>& subtitleFormats()
{
    // A function-local static: the table becomes formats once, on the first call, and the list
    // never changes afterwards, so pointers from the lookups stay valid for the rest of the
    // program.
    static const QList<SubtitleFormat> formats = [] {
        const struct
        {
            const char* code;
            const char* name;
            SubtitleWriter writer;
        } table[] = {{"SRT", "SubRip", writeSrt},   {"VTT", "Web Video Text", writeVtt},
                     {"LRC", "Lyrics", writeLrc},   {"TSV", "Tab Separated", writeTsv},
                     {"TXT", "TMPlayer", writeTxt}, {"SUB", "SubViewer", writeSub}};
        QList<SubtitleFormat> list;
        for (const auto& row : table) {
            const QString code = QString::fromLatin1(row.code);
            // The label starts with the code: "SRT - SubRip".
            list.append({code, code + QStringLiteral(" - ") + QString::fromLatin1(row.name),
                         row.writer, code});
        }
        return list;
    }();
    return formats;
}

namespace {

// Returns the first format in table order for which match holds, or null when none does.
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

// Example: "vtt" finds the VTT entry here, while formatForCode("vtt") returns null because that
// comparison keeps case.
const SubtitleFormat* formatForCodeIgnoringCase(QStringView code)
{
    return findFormat(
        [code](const SubtitleFormat& f) { return f.code.compare(code, Qt::CaseInsensitive) == 0; });
}

// Compares against the whole built label, such as "SRT - SubRip", not the code alone.
const SubtitleFormat* formatForLabel(QStringView label)
{
    return findFormat([label](const SubtitleFormat& f) {
        return f.label.compare(label, Qt::CaseInsensitive) == 0;
    });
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
