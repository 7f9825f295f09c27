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
    const QString name = replaceExtension(fileNamePart(media.absoluteFilePath()),
                                          format ? format->extension : formatCode);
    const QDir folder(outputDir.isEmpty() ? media.absolutePath()
                                          : QDir::fromNativeSeparators(outputDir));
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

SubtitleWrite writeSubtitleFile(const QString& resultPath, const QString& outPath,
                                const QString& formatCode, QString* error)
{
    QStringList lines;
    if (!loadLineFile(resultPath, lines, error))
        return SubtitleWrite::BadResult;
    TSubs subs;
    QString why;
    if (!LoadTsv(lines, subs, &why)) {
        if (error)
            *error =
                QCoreApplication::translate("SubtitleFile", "The result file %1 cannot be read, %2")
                    .arg(QDir::toNativeSeparators(resultPath), why);
        return SubtitleWrite::BadResult;
    }
    lines.clear();
    if (const SubtitleFormat* format = formatForCode(formatCode))
        format->writer(subs, lines);
    if (!saveLineFile(outPath, lines, error))
        return SubtitleWrite::CannotWrite;
    return SubtitleWrite::Written;
}
