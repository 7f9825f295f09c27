/*
 * Names, writes and reads subtitle files. subtitlePath builds an output name from the media file,
 * and subtitlePathAvoiding steps around names already taken. writeSubtitles shapes the cues at
 * most once and hands each output to writeCues, which runs the format's writer into a
 * LineFileWriter. readSubtitleFile loads the bytes under a size limit and decodes them.
 * detectSubtitleFormat then picks a format by running every reader on a sample, and the winner
 * reads the whole text.
 */
#include "subtitlefile.h"

#include "formats.h"
#include "linelist.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString subtitlePath(const QString& mediaPath, const QString& formatCode, const QString& outputDir)
{
    // QFileInfo resolves a relative path against the working directory, so both the name and the
    // folder come out absolute.
    const QFileInfo media(QDir::fromNativeSeparators(mediaPath));
    const SubtitleFormat* format = formatForCode(formatCode);
    // An unknown code becomes the extension as it is.
    const QString name = replaceExtension(fileNamePart(media.absoluteFilePath()),
                                          format ? format->extension : formatCode);
    const QDir folder(outputDir.isEmpty() ? media.absolutePath()
                                          : QDir::fromNativeSeparators(outputDir));
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

QString subtitlePathAvoiding(const QString& mediaPath, const QString& formatCode,
                             const QString& outputDir, const QSet<QString>& taken)
{
    const QString first = subtitlePath(mediaPath, formatCode, outputDir);
    // taken holds keys, not paths, so each candidate is compared through pathKey.
    if (!taken.contains(pathKey(first)))
        return first;
    const SubtitleFormat* format = formatForCode(formatCode);
    const QString extension = u'.' + (format ? format->extension : formatCode);
    // The media file's whole name, extension and all, goes before the subtitle's.
    const QString withMediaName =
        QFileInfo(first).absolutePath() + u'/' +
        fileNamePart(QFileInfo(QDir::fromNativeSeparators(mediaPath)).absoluteFilePath());
    QString candidate = withMediaName + extension;
    // With "clip.wav.srt" taken, the next tries are "clip.wav (2).srt", then "clip.wav (3).srt",
    // and so on.
    for (int n = 2; taken.contains(pathKey(candidate)); ++n)
        candidate = withMediaName + QStringLiteral(" (%1)").arg(n) + extension;
    return candidate;
}

bool writeCues(const TSubs& subs, const QString& outPath, const QString& formatCode, QString* error)
{
    LineFileWriter file(outPath);
    if (!file.open(error))
        return false;
    // An unknown code writes nothing, and the commit still makes the file.
    if (const SubtitleFormat* format = formatForCode(formatCode))
        format->writer(subs, file);
    return file.commit(error);
}

bool writeSubtitles(const TSubs& cues, const QList<SubtitleOutput>& outputs,
                    const ShapingRules& rules, QStringList* written, QString* error)
{
    const auto keepsRaw = [](const SubtitleOutput& output) {
        const SubtitleFormat* format = formatForCode(output.formatCode);
        return format && format->keepsRawCues;
    };
    // Shaped once, and only when some format wants it.
    TSubs shaped;
    // With no outputs, all_of is true and nothing is shaped.
    if (!std::all_of(outputs.begin(), outputs.end(), keepsRaw)) {
        shaped = shapeCues(cues, rules);
        // The writers write the words' times of the cues that have words.
        if (!rules.wordTiming)
            for (TDialog& d : shaped)
                d.words.clear();
    }
    for (const SubtitleOutput& output : outputs) {
        if (!writeCues(keepsRaw(output) ? cues : shaped, output.path, output.formatCode, error))
            return false;
        // A path is added only once its file has been committed.
        if (written)
            *written << output.path;
    }
    return true;
}

namespace {

// Enough of a text to tell its format by: its start, cut at a line end.
QStringView formatSample(QStringView text)
{
    constexpr qsizetype Most = 64 * 1024;
    if (text.size() <= Most)
        return text;
    // Cuts at the last line end in the first 64 KiB, so no reader sees half a line. With no line
    // end past position 0, the sample is the full 64 KiB.
    const qsizetype cut = text.first(Most).lastIndexOf(u'\n');
    return text.first(cut > 0 ? cut : Most);
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

const SubtitleFormat* detectSubtitleFormat(const QString& path, QStringView text, QString* error)
{
    const QString suffix = QFileInfo(path).suffix();
    const SubtitleFormat* byExtension = nullptr;
    // When several formats share an extension, the last one listed counts.
    for (const SubtitleFormat& format : subtitleFormats())
        if (!suffix.isEmpty() && format.extension.compare(suffix, Qt::CaseInsensitive) == 0)
            byExtension = &format;
    const QStringView sample = formatSample(text);
    const SubtitleFormat* best = nullptr;
    qsizetype bestScore = 0;
    for (const SubtitleFormat& format : subtitleFormats()) {
        const SubtitleRead read = format.reader(sample);
        if (read.cues.isEmpty())
            continue;
        // Ten cues and two problems score 8. A format that reads no cue is skipped, even with no
        // problems.
        const qsizetype score = read.cues.size() - read.problems.size();
        // Only a higher score displaces the current best, except that the extension's format also
        // takes an equal one. The !best test admits a first score below zero.
        if (!best || score > bestScore || (score == bestScore && &format == byExtension)) {
            best = &format;
            bestScore = score;
        }
    }
    if (best)
        return best;
    if (byExtension)
        return byExtension;
    if (error)
        *error = QStringLiteral("Cannot tell the subtitle format of %1: its name has none of the "
                                "extensions %2 and its text reads as none of them")
                     .arg(nativePath(path), formatCodes().join(QStringLiteral(", ")));
    return nullptr;
}

bool readSubtitleFile(const QString& path, SubtitleRead* read, const SubtitleFormat** format,
                      QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (format)
        *format = nullptr;
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("Cannot read %1: it is a folder").arg(nativePath(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(nativePath(path), file.errorString()));
    const QString tooLarge = QStringLiteral("Cannot read %1: it is larger than %2 MiB, too large "
                                            "for a subtitle file")
                                 .arg(nativePath(path))
                                 .arg(MaxSubtitleFileBytes / (1024 * 1024));
    // Refused early when the size is known; the loop below guards the case where it is not.
    if (file.size() > MaxSubtitleFileBytes)
        return fail(tooLarge);
    // A block at a time, never past the limit: a device or a pipe may not tell its size.
    QByteArray bytes;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return fail(
                QStringLiteral("Cannot read %1: %2").arg(nativePath(path), file.errorString()));
        if (n == 0)
            break;
        // Checked before appending, so bytes never holds more than the limit.
        if (bytes.size() + n > MaxSubtitleFileBytes)
            return fail(tooLarge);
        bytes.append(block.constData(), n);
    }
    // Buffers are released as soon as they have been used, lowering the peak while the text and
    // cues are built.
    block = QByteArray();

    QList<ReadProblem> problems;
    const QString text = decodeSubtitleText(bytes, &problems);
    bytes = QByteArray();
    QString why;
    const SubtitleFormat* detected = detectSubtitleFormat(path, text, &why);
    if (!detected)
        return fail(why);
    if (format)
        *format = detected;
    SubtitleRead result = detected->reader(text);
    // Decoding problems come before the reader's, which the choice of message below relies on.
    problems += result.problems;
    result.problems = std::move(problems);
    // A file with no cues and no problems is read as empty without failing.
    const bool empty = result.cues.isEmpty() && !result.problems.isEmpty();
    if (empty) {
        // The first problem of a line says most: the decoding's come first and say less.
        const auto withLine = std::find_if(result.problems.cbegin(), result.problems.cend(),
                                           [](const ReadProblem& p) { return p.line > 0; });
        const ReadProblem& first =
            withLine != result.problems.cend() ? *withLine : result.problems.front();
        why = QStringLiteral("No subtitle could be read from %1 as %2: %3%4")
                  .arg(nativePath(path), detected->code,
                       first.line > 0 ? QStringLiteral("line %1: ").arg(first.line) : QString(),
                       first.what);
        if (result.problems.size() > 1)
            why += QStringLiteral(" (and other problems)");
    }
    // *read is set even when failing, so a caller can show every problem.
    if (read)
        *read = std::move(result);
    return empty ? fail(why) : true;
}
