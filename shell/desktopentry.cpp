#include "desktopentry.h"

#include "mediatypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

const QString entryName = QStringLiteral("kestrava-subtitles-generator");

// The MIME types of the media types the context menu offers, in their order, each ended
// with ";" as a list of the desktop entry format.
const QString mimeTypes = [] {
    QString list;
    for (const MediaType& type : menuMediaTypes) {
        list += QLatin1String(type.mimeType.data(), qsizetype(type.mimeType.size()));
        list += u';';
    }
    return list;
}();

QString menuText()
{
    return QString::fromStdWString(std::wstring(shellMenuText));
}

QString verbName()
{
    return QString::fromStdWString(std::wstring(shellVerbName));
}

const QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther;

bool writeFile(const QString& path, const QString& content, bool executable = false)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    return !executable || QFile::setPermissions(path, Executable);
}

bool holds(const QString& path, const QString& content, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (executable && !QFileInfo(path).isExecutable()))
        return false;
    // One byte more than the entry tells a longer file apart without reading all of it.
    const QByteArray expected = content.toUtf8();
    return file.read(expected.size() + 1) == expected;
}

bool removeFile(const QString& path)
{
    return QFile::remove(path) || !QFileInfo::exists(path);
}

// A string the POSIX shell reads back unchanged.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

QString desktopExecValue(const QString& exePath)
{
    // Quoting rule: within double quotes, ", `, $ and \ take a backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : exePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // Field codes: a literal % is written twice. GLib looks the program up before it expands
    // them, and finds no program with "%%" in its path; env is found, and runs the real one.
    QString prefix;
    if (exePath.contains(u'%')) {
        quoted.replace(u'%', QStringLiteral("%%"));
        prefix = QStringLiteral("env -- ");
    }
    // String escaping of the file applies on top, so one backslash of the path becomes four.
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return prefix + value + QStringLiteral(" %F");
}

DesktopContextMenu::DesktopContextMenu(QString exePath, QString dataHome)
    : m_exePath(std::move(exePath)), m_dataHome(std::move(dataHome))
{}

ShellResult DesktopContextMenu::add()
{
    QStringList failed;
    for (const EntryFile& entry : entryFiles())
        if (!writeFile(entry.path, entry.content, entry.executable))
            failed << QDir::toNativeSeparators(entry.path);
    // An entry of an older version, which offered itself as an application for the media
    // types, goes too.
    const bool hadLegacy = QFileInfo::exists(legacyApplicationEntryPath());
    removeFile(legacyApplicationEntryPath());
    if (hadLegacy)
        refreshDatabase();
    if (failed.isEmpty())
        return {};
    return {false, QCoreApplication::translate("ContextMenu", "Cannot write %1")
                       .arg(failed.join(QStringLiteral(", ")))
                       .toStdWString()};
}

bool DesktopContextMenu::isInstalled() const
{
    const QList<EntryFile> files = entryFiles();
    return std::all_of(files.begin(), files.end(), [](const EntryFile& entry) {
        return holds(entry.path, entry.content, entry.executable);
    });
}

ShellResult DesktopContextMenu::remove()
{
    QStringList remaining;
    for (const QString& path : entryPaths())
        if (!removeFile(path))
            remaining << QDir::toNativeSeparators(path);
    const bool hadLegacy = QFileInfo::exists(legacyApplicationEntryPath());
    if (!removeFile(legacyApplicationEntryPath()))
        remaining << QDir::toNativeSeparators(legacyApplicationEntryPath());
    if (hadLegacy)
        refreshDatabase();
    if (remaining.isEmpty())
        return {};
    return {false, QCoreApplication::translate("ContextMenu", "Cannot remove %1")
                       .arg(remaining.join(QStringLiteral(", ")))
                       .toStdWString()};
}

QStringList DesktopContextMenu::entryPaths() const
{
    return {serviceMenuPath(), nemoActionPath(), fileManagerActionPath(), nautilusScriptPath()};
}

QList<DesktopContextMenu::EntryFile> DesktopContextMenu::entryFiles() const
{
    // KDE runs service menus from the user's folder only when executable, and GNOME Files
    // lists only executable scripts.
    return {{serviceMenuPath(), serviceMenu(), true},
            {nemoActionPath(), nemoAction(), false},
            {fileManagerActionPath(), fileManagerAction(), false},
            {nautilusScriptPath(), nautilusScript(), true}};
}

QString DesktopContextMenu::serviceMenuPath() const
{
    return m_dataHome + QStringLiteral("/kio/servicemenus/") + entryName +
           QStringLiteral(".desktop");
}

QString DesktopContextMenu::nemoActionPath() const
{
    return m_dataHome + QStringLiteral("/nemo/actions/") + entryName +
           QStringLiteral(".nemo_action");
}

QString DesktopContextMenu::fileManagerActionPath() const
{
    return m_dataHome + QStringLiteral("/file-manager/actions/") + entryName +
           QStringLiteral(".desktop");
}

QString DesktopContextMenu::nautilusScriptPath() const
{
    // GNOME Files shows a script under its file name.
    return m_dataHome + QStringLiteral("/nautilus/scripts/") + menuText();
}

QString DesktopContextMenu::legacyApplicationEntryPath() const
{
    return m_dataHome + QStringLiteral("/applications/") + entryName + QStringLiteral(".desktop");
}

QString DesktopContextMenu::serviceMenu() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                          "MimeType=%1\n"
                          "Actions=%2;\n"
                          "\n"
                          "[Desktop Action %2]\n"
                          "Name=%3\n"
                          "Exec=%4\n")
        .arg(mimeTypes, verbName(), menuText(), desktopExecValue(m_exePath));
}

QString DesktopContextMenu::nemoAction() const
{
    return QStringLiteral("[Nemo Action]\n"
                          "Name=%1\n"
                          "Comment=%1\n"
                          "Exec=%2\n"
                          "Selection=notnone\n"
                          "Mimetypes=%3\n")
        .arg(menuText(), desktopExecValue(m_exePath), mimeTypes);
}

QString DesktopContextMenu::fileManagerAction() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Action\n"
                          "Name=%1\n"
                          "Tooltip=%1\n"
                          "Profiles=media;\n"
                          "\n"
                          "[X-Action-Profile media]\n"
                          "Name=%1\n"
                          "MimeTypes=%2\n"
                          "Exec=%3\n")
        .arg(menuText(), mimeTypes, desktopExecValue(m_exePath));
}

QString DesktopContextMenu::nautilusScript() const
{
    // The selected files come as arguments, relative to the folder shown; "--" keeps a name
    // that starts with "-" a file.
    return QStringLiteral("#!/bin/sh\n"
                          "# %1: queues the selected files.\n"
                          "exec %2 -- \"$@\"\n")
        .arg(menuText(), shellQuoted(m_exePath));
}

QString DesktopContextMenu::defaultDataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void DesktopContextMenu::refreshDatabase() const
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, {m_dataHome + QStringLiteral("/applications")});
    // A quick tool; a hung one must not keep the dialog waiting.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}
