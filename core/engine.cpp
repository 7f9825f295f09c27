/*
 * Finds the engine and builds its argument list, and splits paths into folder and file name by the
 * platform's delimiters. The path helpers only look at the string, scanning back for the last
 * delimiter, and never touch the file system.
 */
#include "engine.h"

#include <QCoreApplication>

namespace {

bool isPathDelimiter(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'/' || c == u'\\' || c == u':';
#else
    return c == u'/';
#endif
}

// Scans back from the end. For "C:/a/b.mp4" the last delimiter is at 4, so the name starts at 5. A
// path with no delimiter starts its name at 0.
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

QString engineFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("whisper-faster.exe");
#else
    return QStringLiteral("whisper-faster");
#endif
}

QString defaultEnginePath()
{
    return AppDir() + QStringLiteral("bin/") + engineFileName();
}

QString engineNotFoundMessage()
{
    return QCoreApplication::translate("Engine", "%1 not found").arg(engineFileName());
}

QStringList engineArguments(const QString& mediaPath, const QString& language,
                            const QString& workDir)
{
    QStringList args{mediaPath};
    if (language.isEmpty())
        args << QStringLiteral("--task") << QStringLiteral("transcribe");
    else
        args << QStringLiteral("--language=") + language;
    args << QStringLiteral("--model=medium") << QStringLiteral("--output_format")
         << QStringLiteral("tsv") << QStringLiteral("--output_dir") << workDir
         << QStringLiteral("--beep_off") << QStringLiteral("-pp");
    return args;
}

QString fileNamePart(const QString& path)
{
    return path.mid(fileNameStart(path));
}

QString replaceExtension(const QString& path, const QString& ext)
{
    const qsizetype nameStart = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    // Only a dot inside the file name counts: "dir.x/file" becomes "dir.x/file.tsv", and ".hidden"
    // becomes ".hidden.tsv".
    if (dot > nameStart)
        return path.left(dot + 1) + ext;
    return path + u'.' + ext;
}
