#pragma once

#include <QString>
#include <QStringList>

// The four remembered settings, kept in config.txt one per line.
struct Settings
{
    QString outputDir;                   // line 1
    QString outputLanguage;              // line 2: the language item's text, such as "*original*"
    QString outputFormat;                // line 3: the format item's text, such as "SRT - SubRip"
    QString Lang = QStringLiteral("en"); // line 4: the interface language code
};

// The settings from the file's lines: missing lines count as empty, lines after the
// fourth are ignored, and an empty fourth line gives "en".
Settings parseSettings(const QStringList& lines);
QStringList settingsLines(const Settings& settings);

// Reads the file; a missing or unreadable file gives the defaults, silently.
Settings loadSettings(const QString& path);
// Writes the file atomically; on failure the old file stays as it was.
bool saveSettings(const QString& path, const Settings& settings);

// config.txt beside the executable, or in the per-user configuration folder when the
// executable's folder cannot be written (an installed copy).
QString defaultSettingsPath();
QString settingsPathFor(const QString& appDir, bool appDirWritable, const QString& userConfigDir);
