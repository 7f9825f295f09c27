#include "subtitlefile.h"

#include "formats.h"
#include "linelist.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString subtitlePath(const QString& mediaPath, const QString& formatCode, const QString& outputDir)
{
    const QFileInfo media(QDir::fromNativeSeparators(mediaPath));
    const SubtitleFormat* format = formatForCode(formatCode);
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
    if (!taken.contains(pathKey(first)))
        return first;
    const SubtitleFormat* format = formatForCode(formatCode);
    const QString extension = u'.' + (format ? format->extension : formatCode);
    // The media file's whole name, extension and all, goes before the subtitle's.
    const QString withMediaName =
        QFileInfo(first).absolutePath() + u'/' +
        fileNamePart(QFileInfo(QDir::fromNativeSeparators(mediaPath)).absoluteFilePath());
    QString candidate = withMediaName + extension;
    for (int n = 2; taken.contains(pathKey(candidate)); ++n)
        candidate = withMediaName + QStringLiteral(" (%1)").arg(n) + extension;
    return candidate;
}

bool writeCues(const TSubs& subs, const QString& outPath, const QString& formatCode, QString* error)
{
    LineFileWriter file(outPath);
    if (!file.open(error))
        return false;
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
    if (!std::all_of(outputs.begin(), outputs.end(), keepsRaw))
        shaped = shapeCues(cues, rules);
    for (const SubtitleOutput& output : outputs) {
        if (!writeCues(keepsRaw(output) ? cues : shaped, output.path, output.formatCode, error))
            return false;
        if (written)
            *written << output.path;
    }
    return true;
}
