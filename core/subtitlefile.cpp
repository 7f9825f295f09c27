/*
 * Works out where subtitle files go and writes them. Candidate paths are checked against already
 * taken ones by pathKey. The engine's result file is read into cues line by line.
 * writeSubtitleFile chains reading, shaping (skipped for TSV) and writing, and maps each failing
 * stage to its SubtitleWrite value.
 */
#include "subtitlefile.h"

#include "engine.h"
#include "formats.h"
#include "linelist.h"
#include "tsvreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString subtitlePath(const QString& mediaPath, const QString& formatCode, const QString& outputDir)
{
    const QFileInfo media(QDir::fromNativeSeparators(mediaPath));
    const SubtitleFormat* format = formatForCode(formatCode);
    // An unknown format code is used as the extension itself.
    const QString name = replaceExtension(fileNamePart(media.absoluteFilePath()),
                                          format ? format->extension : formatCode);
    const QDir folder(outputDir.isEmpty() ? media.absolutePath()
                                          : QDir::fromNativeSeparators(outputDir));
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

QString pathKey(const QString& path)
{
#ifdef Q_OS_WIN
    // On Windows, "C:\A\Clip.srt" and "c:/a/clip.SRT" give one key. Elsewhere only cleanPath
    // applies, so these stay two files.
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toCaseFolded();
#else
    return QDir::cleanPath(path);
#endif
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
    // The folder comes from first, so outputDir still holds. With "clip.srt" and "clip.wav.srt"
    // taken, the loop tries "clip.wav (2).srt", then "(3)" and so on until one is free.
    QString candidate = withMediaName + extension;
    for (int n = 2; taken.contains(pathKey(candidate)); ++n)
        candidate = withMediaName + QStringLiteral(" (%1)").arg(n) + extension;
    return candidate;
}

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
    // The caller's subs change only on success; on any failure they keep their old cues.
    subs = std::move(read);
    return true;
}

bool writeCues(const TSubs& subs, const QString& outPath, const QString& formatCode, QString* error)
{
    LineFileWriter file(outPath);
    if (!file.open(error))
        return false;
    // An unknown code runs no writer, so committing leaves an empty file at outPath.
    if (const SubtitleFormat* format = formatForCode(formatCode))
        format->writer(subs, file);
    return file.commit(error);
}

bool writesRawCues(QStringView formatCode)
{
    return formatCode == u"TSV";
}

SubtitleWrite writeSubtitleFile(const QString& resultPath, const QString& outPath,
                                const QString& formatCode, const ShapingRules& rules,
                                QString* error)
{
    TSubs subs;
    if (!readResultFile(resultPath, subs, error))
        return SubtitleWrite::BadResult;
    // TSV gets the engine's cues unshaped; every other format gets them shaped by rules.
    if (!writesRawCues(formatCode))
        subs = shapeCues(std::move(subs), rules);
    if (!writeCues(subs, outPath, formatCode, error))
        return SubtitleWrite::CannotWrite;
    return SubtitleWrite::Written;
}
