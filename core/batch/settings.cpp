/*
 * Turns Settings into the lines of config.txt and back, and picks where that file lives.
 * settingsLines writes the four positional lines and then name=value lines under the fixed keys
 * declared here; parseSettings reads those keys in any order, so both depend on the same strings.
 * loadSettings and saveSettings wrap the two with the line-file helpers, and defaultSettingsPath
 * chooses between the program's folder and the per-user configuration folder by trying to create a
 * file.
 */
#include "settings.h"

#include "engine.h"
#include "installation.h"
#include "linelist.h"
#include "paths.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// These strings are what files already written contain; renaming one leaves its stored value
// unread, and the default takes its place.
const QString KeepGoing = QStringLiteral("keep-going");
const QString SkipExisting = QStringLiteral("skip-existing");
const QString ExtraFormats = QStringLiteral("also-formats");
const QString WindowGeometry = QStringLiteral("window");
const QString MediaFolder = QStringLiteral("media-folder");
const QString OutputFolder = QStringLiteral("output-folder");
const QString Shaping = QStringLiteral("shaping");
const QString LineLength = QStringLiteral("line-length");
const QString Lines = QStringLiteral("lines");
const QString Engine = QStringLiteral("engine");
const QString WordTiming = QStringLiteral("word-timing");

// Stored as 1 or 0; parseSettings reads anything but 1 as false, except shaping, which is true
// unless the value is exactly 0.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

Settings parseSettings(const QStringList& lines)
{
    // Lines past the end read as empty, so an empty file gives empty output fields and the
    // language "en".
    const auto line = [&](int i) { return i < lines.size() ? lines.at(i) : QString(); };
    Settings s;
    s.outputDir = line(0);
    s.outputLanguage = line(1);
    s.outputFormat = line(2);
    s.Lang = line(3).isEmpty() ? QStringLiteral("en") : line(3);
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const QString& entry = lines.at(i);
        const qsizetype eq = entry.indexOf(u'=');
        // Lines with no '=' or with '=' first are skipped. The value is everything after the first
        // '=', so a folder name holding '=' survives; a name seen twice keeps its last value.
        if (eq <= 0)
            continue;
        const QStringView name = QStringView(entry).first(eq);
        const QString value = entry.mid(eq + 1);
        if (name == KeepGoing)
            s.keepGoing = value == QStringLiteral("1");
        else if (name == SkipExisting)
            s.skipExisting = value == QStringLiteral("1");
        else if (name == ExtraFormats)
            s.extraFormats = value.split(u',', Qt::SkipEmptyParts);
        else if (name == WindowGeometry)
            s.windowGeometry = QByteArray::fromBase64(value.toLatin1());
        else if (name == MediaFolder)
            s.mediaFolder = value;
        else if (name == OutputFolder)
            s.outputFolder = value;
        else if (name == Engine)
            s.enginePath = value;
        else if (name == WordTiming)
            s.wordTiming = value == QStringLiteral("1");
        else if (name == Shaping)
            s.shaping = value != QStringLiteral("0");
        else if (name == LineLength || name == Lines) {
            // A value that does not parse leaves the default; a parsed one is kept whatever its
            // size, and only shapingRules brings it into range.
            bool ok = false;
            const int number = value.toInt(&ok);
            if (ok)
                (name == Lines ? s.lines : s.lineLength) = number;
        }
    }
    return s;
}

QStringList settingsLines(const Settings& settings)
{
    // parseSettings reads these four by position, so their order here is fixed.
    QStringList lines{settings.outputDir, settings.outputLanguage, settings.outputFormat,
                      settings.Lang};
    lines << KeepGoing + u'=' + flag(settings.keepGoing)
          << SkipExisting + u'=' + flag(settings.skipExisting)
          << ExtraFormats + u'=' + settings.extraFormats.join(u',');
    lines << Shaping + u'=' + flag(settings.shaping)
          << LineLength + u'=' + QString::number(settings.lineLength)
          << Lines + u'=' + QString::number(settings.lines)
          << WordTiming + u'=' + flag(settings.wordTiming);
    // Base64 keeps the geometry's bytes free of line breaks; with no geometry the line is left out
    // and the field reads back empty.
    if (!settings.windowGeometry.isEmpty())
        lines << WindowGeometry + u'=' + QString::fromLatin1(settings.windowGeometry.toBase64());
    // A folder with a line break in its name cannot be kept in a line file; it is forgotten.
    for (const auto& [name, folder] :
         {std::pair{MediaFolder, settings.mediaFolder},
          std::pair{OutputFolder, settings.outputFolder}, std::pair{Engine, settings.enginePath}})
        if (!folder.isEmpty() && !folder.contains(u'\n') && !folder.contains(u'\r'))
            lines << name + u'=' + folder;
    return lines;
}

ShapingRules shapingRules(const Settings& settings)
{
    ShapingRules rules;
    rules.enabled = settings.shaping;
    rules.lineLength =
        std::clamp(settings.lineLength, ShapingRules::MinLineLength, ShapingRules::MaxLineLength);
    rules.lines = std::clamp(settings.lines, ShapingRules::MinLines, ShapingRules::MaxLines);
    rules.wordTiming = settings.wordTiming;
    return rules;
}

Settings loadSettings(const QString& path)
{
    QStringList lines;
    if (!loadLineFile(path, lines))
        lines.clear();
    return parseSettings(lines);
}

bool saveSettings(const QString& path, const Settings& settings)
{
    const QString dir = QFileInfo(path).absolutePath();
    // The per-user configuration folder may not exist yet at the first save; mkpath also succeeds
    // when the folder is already there.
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
    // An installed copy keeps each user's settings apart, even where its folder could be
    // written (run by root): a file there would outlive the package.
    if (!installedCommand().isEmpty())
        return settingsPathFor(appDir, false,
                               QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    // Asking the file system is the only sure test: permissions, read-only mounts and
    // access control lists all have their say.
    QTemporaryFile probe(QDir(appDir).filePath(QStringLiteral(".write-test-XXXXXX")));
    // The probe file is removed when it goes out of scope; only whether it could be opened counts.
    const bool writable = probe.open();
    return settingsPathFor(appDir, writable,
                           QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}
