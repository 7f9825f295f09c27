#include "conversion.h"

#include "linelist.h"
#include "paths.h"
#include "readers.h"
#include "subtitlefile.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Problems shown for one file; a file full of them needs a look, not a list.
constexpr qsizetype ShownProblems = 5;

QStringList problemLines(const QList<ReadProblem>& problems)
{
    QStringList lines;
    for (const ReadProblem& problem : problems.first(std::min(problems.size(), ShownProblems)))
        lines << (problem.line > 0
                      ? QStringLiteral("line %1: %2").arg(problem.line).arg(problem.what)
                      : problem.what);
    if (problems.size() > ShownProblems)
        lines << QStringLiteral("and %1 more").arg(problems.size() - ShownProblems);
    return lines;
}

} // namespace

Conversion convertSubtitleFile(const QString& inputPath, const QStringList& formatCodes,
                               const QString& outputDir, const ShapingRules& rules,
                               bool skipExisting, QSet<QString>& taken)
{
    Conversion result;
    const QString input = QFileInfo(inputPath).absoluteFilePath();
    // Where each format goes, never onto the input: "talk.SRT" from "talk.SRT" becomes
    // "talk.SRT.SRT", as a second media file of one name would.
    QSet<QString> avoid = taken;
    avoid.insert(pathKey(input));
    QList<SubtitleOutput> outputs;
    for (const QString& code : formatCodes) {
        QString target = subtitlePathAvoiding(input, code, outputDir, avoid);
        // A file system that ignores letter case shows "talk.srt" as "talk.SRT" too.
        while (isSameFile(target, input)) {
            avoid.insert(pathKey(target));
            target = subtitlePathAvoiding(input, code, outputDir, avoid);
        }
        avoid.insert(pathKey(target));
        outputs.append({code, target});
    }
    if (skipExisting && std::all_of(outputs.begin(), outputs.end(), [](const SubtitleOutput& o) {
            return QFileInfo::exists(o.path);
        })) {
        result.outcome = Conversion::Outcome::Skipped;
        for (const SubtitleOutput& output : std::as_const(outputs))
            result.written << output.path;
        return result;
    }

    SubtitleRead read;
    if (!readSubtitleFile(input, &read, nullptr, &result.error))
        return result;
    result.problems = problemLines(read.problems);
    for (const SubtitleOutput& output : std::as_const(outputs)) {
        QString why;
        if (!canWriteFile(output.path, &why)) {
            result.error = why;
            return result;
        }
    }
    const bool allWritten =
        writeSubtitles(read.cues, outputs, rules, &result.written, &result.error);
    for (const QString& path : std::as_const(result.written))
        taken.insert(pathKey(path));
    if (allWritten)
        result.outcome = Conversion::Outcome::Written;
    return result;
}
