/*
 * Path helpers built on Qt: where a path's file-name part begins, names and comparison keys made
 * from a path, and whether two paths are one file. fileNameStart scans back for the last
 * delimiter, which on Windows also counts '\\' and ':'; fileNamePart and replaceExtension both
 * rely on it.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

bool isPathDelimiter(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'/' || c == u'\\' || c == u':';
#else
    return c == u'/';
#endif
}

qsizetype fileNameStart(const QString& path)
{
    // Scans backwards and returns the index just after the last delimiter, or 0 when there is
    // none: "a/b.txt" gives 2.
    for (qsizetype i = path.size(); i > 0; --i)
        if (isPathDelimiter(path.at(i - 1)))
            return i;
    return 0;
}

} // namespace

QString AppDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString fileNamePart(const QString& path)
{
    return path.mid(fileNameStart(path));
}

QString replaceExtension(const QString& path, const QString& ext)
{
    const qsizetype nameStart = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot only counts inside the file-name part: "/x/.rc" has nameStart 3 and dot 3, so it
    // becomes "/x/.rc.ext".
    if (dot > nameStart)
        return path.left(dot + 1) + ext;
    return path + u'.' + ext;
}

QString pathKey(const QString& path)
{
#ifdef Q_OS_WIN
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toCaseFolded();
#else
    return QDir::cleanPath(path);
#endif
}

bool isSameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a), second(b);
    // A path that does not exist never matches, not even itself.
    if (!first.exists() || !second.exists())
        return false;
#ifdef Q_OS_WIN
    return pathKey(first.canonicalFilePath()) == pathKey(second.canonicalFilePath());
#else
    // One inode on one device: also two spellings of a name on a file system that ignores
    // letter case, which the paths themselves do not show.
    struct stat one, other;
    if (::stat(QFile::encodeName(first.absoluteFilePath()).constData(), &one) != 0 ||
        ::stat(QFile::encodeName(second.absoluteFilePath()).constData(), &other) != 0)
        return first.canonicalFilePath() == second.canonicalFilePath();
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
#endif
}
