/*
 * Settles how the engine is run: which file, with what arguments, and where its result lands. It
 * also reads the one output line that reports script alignment. engineArguments and
 * engineResultPath take the same workDir, so the result is looked for in the folder the engine was
 * told to write into.
 */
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
                            const QString& workDir, const QString& scriptPath)
{
    QStringList args{mediaPath};
    if (language.isEmpty())
        args << QStringLiteral("--task") << QStringLiteral("transcribe");
    else
        args << QStringLiteral("--language=") + language;
    args << QStringLiteral("--model=medium") << QStringLiteral("--output_format")
         << QStringLiteral("tsv") << QStringLiteral("--output_dir") << workDir
         << QStringLiteral("--beep_off") << QStringLiteral("-pp");
    if (!scriptPath.isEmpty())
        args << QStringLiteral("--script") << scriptPath;
    return args;
}

ScriptWordsFound parseScriptWordsLine(QByteArrayView line)
{
    static constexpr QByteArrayView Lead("script words found: ");
    ScriptWordsFound result;
    const QByteArrayView text = line.trimmed();
    if (!text.startsWith(Lead))
        return result;
    // What follows the lead must be exactly three words split on single spaces. "12 of 20" passes,
    // but "12  of 20" splits into four parts and fails.
    const QList<QByteArray> parts = text.sliced(Lead.size()).toByteArray().split(' ');
    if (parts.size() != 3 || parts[1] != "of")
        return result;
    bool foundOk = false;
    bool totalOk = false;
    const int found = parts[0].toInt(&foundOk);
    const int total = parts[2].toInt(&totalOk);
    // Any bad figure leaves both at -1. A found count above the total, such as 21 of 20, reads as
    // not told.
    if (!foundOk || !totalOk || found < 0 || total <= 0 || found > total)
        return result;
    result.found = found;
    result.total = total;
    return result;
}

QString engineResultPath(const QString& mediaPath, const QString& workDir)
{
    // For "/m/talk.mp4" and workDir "/w" this gives "/w/talk.tsv".
    return QDir(workDir).filePath(replaceExtension(fileNamePart(mediaPath), QStringLiteral("tsv")));
}
