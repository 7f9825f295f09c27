#include "paths.h"

#include <QCoreApplication>
#include <QDir>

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
