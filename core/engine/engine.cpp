#include "engine.h"

#include "paths.h"

#include <QCoreApplication>
#include <QDir>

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

QString enginePathOrDefault(const QString& chosen)
{
    return chosen.isEmpty() ? defaultEnginePath() : chosen;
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

QString engineResultPath(const QString& mediaPath, const QString& workDir)
{
    return QDir(workDir).filePath(replaceExtension(fileNamePart(mediaPath), QStringLiteral("tsv")));
}
