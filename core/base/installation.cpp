/*
 * Finds the command that starts this program. installedCommandFor accepts a path relative to the
 * executable's folder only when it is a symbolic link that resolves to the executable itself.
 * programCommand uses that link when the build defines KSG_INSTALL_LINK and it holds, else the
 * executable's own path. windowProgramFor swaps a ".com" path for the ".exe" beside it when that
 * file exists.
 */
#include "installation.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString installedCommandFor(const QString& appFilePath, const QString& linkFromAppDir)
{
    if (linkFromAppDir.isEmpty() || appFilePath.isEmpty())
        return {};
    const QFileInfo app(appFilePath);
    // cleanPath folds the ".." steps: "/usr/lib/k/k" with "../../bin/k" gives "/usr/bin/k".
    const QString link = QDir::cleanPath(app.absolutePath() + u'/' + linkFromAppDir);
    const QFileInfo linkInfo(link);
    if (!linkInfo.isSymLink())
        return {};
    // Both sides resolved: the executable may itself be reached through linked folders.
    const QString target = linkInfo.canonicalFilePath();
    // A dangling link has an empty canonical path and is rejected here.
    if (target.isEmpty() || target != app.canonicalFilePath())
        return {};
    return link;
}

QString installedCommand()
{
#ifdef KSG_INSTALL_LINK
    return installedCommandFor(QCoreApplication::applicationFilePath(),
                               QStringLiteral(KSG_INSTALL_LINK));
#else
    return {};
#endif
}

QString programCommand()
{
    const QString installed = installedCommand();
    return installed.isEmpty() ? QCoreApplication::applicationFilePath() : installed;
}

QString windowProgramFor(const QString& appFilePath)
{
    if (!appFilePath.endsWith(QStringLiteral(".com"), Qt::CaseInsensitive))
        return appFilePath;
    // chopped(4) drops ".com" in any case, so "X.COM" looks for "X.exe".
    const QString exe = appFilePath.chopped(4) + QStringLiteral(".exe");
    return QFileInfo(exe).isFile() ? exe : appFilePath;
}
