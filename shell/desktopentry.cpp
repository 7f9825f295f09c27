#include "desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace {

const QString entryFileName = QStringLiteral("kestrava-subtitles-generator.desktop");
const QString mimeTypes = QStringLiteral("video/mp4;video/webm;video/x-msvideo;video/x-matroska;"
                                         "audio/mpeg;audio/x-wav;audio/mp4;");

QString menuText()
{
    return QString::fromStdWString(std::wstring(shellMenuText));
}

bool writeFile(const QString& path, const QString& content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content.toUtf8());
    return file.commit();
}

bool removeFile(const QString& path)
{
    return QFile::remove(path) || !QFileInfo::exists(path);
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
    // Field codes: a literal % is written twice.
    quoted.replace(u'%', QStringLiteral("%%"));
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
    return value + QStringLiteral(" %F");
}

DesktopContextMenu::DesktopContextMenu(QString exePath, QString dataHome)
    : m_exePath(std::move(exePath)), m_dataHome(std::move(dataHome))
{}

ShellResult DesktopContextMenu::add()
{
    install();
    return {};
}

ShellResult DesktopContextMenu::remove()
{
    uninstall();
    return {};
}

bool DesktopContextMenu::install() const
{
    const bool written =
        writeFile(applicationEntryPath(), applicationEntry()) &&
        writeFile(serviceMenuPath(), serviceMenu()) &&
        // KDE runs service menus from the user's folder only when executable.
        QFile::setPermissions(serviceMenuPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadGroup |
                                                     QFile::ExeGroup | QFile::ReadOther |
                                                     QFile::ExeOther);
    refreshDatabase();
    return written;
}

bool DesktopContextMenu::uninstall() const
{
    const bool entryGone = removeFile(applicationEntryPath());
    const bool menuGone = removeFile(serviceMenuPath());
    refreshDatabase();
    return entryGone && menuGone;
}

QString DesktopContextMenu::applicationEntryPath() const
{
    return m_dataHome + QStringLiteral("/applications/") + entryFileName;
}

QString DesktopContextMenu::serviceMenuPath() const
{
    return m_dataHome + QStringLiteral("/kio/servicemenus/") + entryFileName;
}

QString DesktopContextMenu::applicationEntry() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "MimeType=%3\n"
                          "Terminal=false\n")
        .arg(menuText(), desktopExecValue(m_exePath), mimeTypes);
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
        .arg(mimeTypes, QString::fromStdWString(std::wstring(shellVerbName)), menuText(),
             desktopExecValue(m_exePath));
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
