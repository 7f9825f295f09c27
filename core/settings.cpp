/*
 * Reads and writes the four remembered settings as the lines of a text file. parseSettings and
 * settingsLines turn lines into settings and back. loadSettings and saveSettings wrap them with
 * the line-file helpers. defaultSettingsPath chooses the file's folder by actually trying to
 * create a file beside the executable.
 */
#include "settings.h"

#include "engine.h"
#include "linelist.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

Settings parseSettings(const QStringList& lines)
{
    const auto line = [&](int i) { return i < lines.size() ? lines.at(i) : QString(); };
    Settings s;
    s.outputDir = line(0);
    s.outputLanguage = line(1);
    s.outputFormat = line(2);
    s.Lang = line(3).isEmpty() ? QStringLiteral("en") : line(3);
    return s;
}

QStringList settingsLines(const Settings& settings)
{
    return {settings.outputDir, settings.outputLanguage, settings.outputFormat, settings.Lang};
}

Settings loadSettings(const QString& path)
{
    QStringList lines;
    // A failed read can leave some lines behind; clearing them means the result is all defaults:
    // empty texts and "en".
    if (!loadLineFile(path, lines))
        lines.clear();
    return parseSettings(lines);
}

bool saveSettings(const QString& path, const Settings& settings)
{
    const QString dir = QFileInfo(path).absolutePath();
    // The per-user configuration folder may not exist yet on first save.
    if (!QDir().mkpath(dir))
        return false;
    return saveLineFile(path, settingsLines(settings));
}

QString settingsPathFor(const QString& appDir, bool appDirWritable, const QString& userConfigDir)
{
    return QDir(appDirWritable ? appDir : userConfigDir).filePath(QStringLiteral("config.txt"));
}

QString defaultSettingsPath()
{
    const QString appDir = AppDir();
    // Asking the file system is the only sure test: permissions, read-only mounts and
    // access control lists all have their say.
    QTemporaryFile probe(QDir(appDir).filePath(QStringLiteral(".write-test-XXXXXX")));
    // The probe file is removed again when probe goes out of scope.
    const bool writable = probe.open();
    return settingsPathFor(appDir, writable,
                           QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}
