#include "reviewfiles.h"

#include "formats.h"
#include "mediatypes.h"
#include "subtitlefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

FileStamp FileStamp::of(const QString& path)
{
    FileStamp stamp;
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified();
    // The contents tell a change that keeps the size within the clock's step. A file too
    // large to be a subtitle file goes by its size and time alone.
    QFile file(path);
    if (stamp.size <= MaxSubtitleFileBytes && file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (hash.addData(&file))
            stamp.digest = hash.result();
    }
    return stamp;
}

namespace {

// Where the extension (lower case, without the dot) stands in the media type table; -1 when
// it is none of them.
int mediaRank(const QString& extension)
{
    const QByteArray ascii = extension.toLower().toLatin1();
    const std::string_view name(ascii.constData(), size_t(ascii.size()));
    for (std::size_t i = 0; i < std::size(mediaTypes); ++i)
        if (mediaTypes[i].extension == name)
            return int(i);
    return -1;
}

constexpr Qt::CaseSensitivity NameCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

} // namespace

QString mediaBesideSubtitle(const QString& subtitlePath)
{
    const QFileInfo subtitle(subtitlePath);
    const QString base = subtitle.completeBaseName();
    if (base.isEmpty())
        return QString();
    // "clip.mp4.srt": the name before the subtitle's extension is the media file's own.
    const QFileInfo whole(subtitle.absolutePath() + u'/' + base);
    if (mediaRank(whole.suffix()) >= 0 && whole.isFile())
        return whole.absoluteFilePath();
    // "clip.srt": a media extension after the same name, the first in the table's order (its
    // letter case as the file has it).
    QString found;
    int foundRank = -1;
    QDirIterator entries(subtitle.absolutePath(), QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (name.size() <= base.size() + 1 || name[base.size()] != u'.' ||
            !name.startsWith(base, NameCase))
            continue;
        const int rank = mediaRank(name.mid(base.size() + 1));
        if (rank >= 0 && (foundRank < 0 || rank < foundRank)) {
            found = entries.filePath();
            foundRank = rank;
        }
    }
    return found.isEmpty() ? QString() : QFileInfo(found).absoluteFilePath();
}

bool saveReviewedCues(const TSubs& cues, const QStringList& paths, bool wordTiming, QString* error)
{
    // Every name is checked before any file is written, so a wrong one changes nothing.
    QList<const SubtitleFormat*> formats;
    for (const QString& path : paths) {
        const SubtitleFormat* format = formatForCodeIgnoringCase(QFileInfo(path).suffix());
        if (!format) {
            if (error)
                *error = QStringLiteral("Cannot save %1: its extension is none of %2")
                             .arg(QDir::toNativeSeparators(path),
                                  formatCodes().join(QStringLiteral(", ")));
            return false;
        }
        formats << format;
    }
    // The writers write the words' times of the cues that have words, as writeSubtitles has
    // it; the document keeps its words either way.
    TSubs withoutWords;
    if (!wordTiming) {
        withoutWords = cues;
        for (TDialog& cue : withoutWords)
            cue.words.clear();
    }
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (!writeCues(wordTiming ? cues : withoutWords, paths[i], formats[i]->code, error))
            return false;
    return true;
}
