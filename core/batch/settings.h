#pragma once

#include "shaping.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The remembered settings, kept in config.txt: the four lines of old, one per line, and after
// them one "name=value" line for each of the later ones (older versions of the program read
// the first four lines only).
struct Settings
{
    Settings() = default;
    Settings(QString dir, QString language, QString format, QString lang)
        : outputDir(std::move(dir)), outputLanguage(std::move(language)),
          outputFormat(std::move(format)), Lang(std::move(lang))
    {}

    QString outputDir;                   // line 1
    QString outputLanguage;              // line 2: the language item's text, such as "*original*"
    QString outputFormat;                // line 3: the format item's text, such as "SRT - SubRip"
    QString Lang = QStringLiteral("en"); // line 4: the interface language code

    // A file that fails is marked and the batch goes on (true), or the batch ends there.
    bool keepGoing = true;
    // Files whose subtitle files are there already are skipped.
    bool skipExisting = false;
    // Formats written besides the one of the format list, as codes.
    QStringList extraFormats;
    // The main window's size and place, as QWidget::saveGeometry() gives them.
    QByteArray windowGeometry;
    // The folders the file dialogs were last left in.
    QString mediaFolder;
    QString outputFolder;
    // How the subtitles are shaped for reading: on or off, characters a line, lines a cue.
    bool shaping = true;
    int lineLength = ShapingRules{}.lineLength;
    int lines = ShapingRules{}.lines;
    // Each word's time written in WebVTT and LRC where the engine gave the words; off in
    // files from before there was the choice.
    bool wordTiming = false;
    // The speech engine chosen in Options; empty for the built-in one beside the program.
    QString enginePath;
};

// The shaping rules of the settings (word timing among them); numbers out of range are
// brought into it.
ShapingRules shapingRules(const Settings& settings);

// The settings from the file's lines: missing lines count as empty, an empty fourth line
// gives "en", and of the lines after the fourth those named as above are read; others are
// ignored.
Settings parseSettings(const QStringList& lines);
QStringList settingsLines(const Settings& settings);

// Reads the file; a missing or unreadable file gives the defaults, silently.
Settings loadSettings(const QString& path);
// Writes the file atomically; on failure the old file stays as it was.
bool saveSettings(const QString& path, const Settings& settings);

// config.txt beside the executable, or in the per-user configuration folder when the program
// is installed (see installation.h) or its folder cannot be written.
QString defaultSettingsPath();
QString settingsPathFor(const QString& appDir, bool appDirWritable, const QString& userConfigDir);
