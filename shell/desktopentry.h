#pragma once

#include "contextmenu.h"

#include <QList>
#include <QString>
#include <QStringList>

// The value of an Exec key that runs exePath on the selected files, quoted and escaped so
// that any path names exactly that executable.
QString desktopExecValue(const QString& exePath);

// The entry in the context menus of the Linux file managers, each by the mechanism it offers
// for a per-user entry of its own: a KDE service menu (Dolphin, Konqueror), a Nemo action, a
// file-manager action (Caja with its actions extension, PCManFM, PCManFM-Qt) and a script of
// GNOME Files. None of them is an application entry with media types, so adding the entry
// never changes which program opens a file. Thunar keeps its custom actions in one settings
// file of its own, which is left alone.
class DesktopContextMenu final : public ContextMenu
{
public:
    DesktopContextMenu(QString exePath, QString dataHome);

    // Writes every file; on failure says which file could not be written.
    ShellResult add() override;
    // Deletes every file, and the application entry older versions wrote.
    ShellResult remove() override;
    // Every file there with the content add() writes, and executable where add() makes it so.
    bool isInstalled() const override;

    // The files add() writes, below the data home.
    QStringList entryPaths() const;
    QString serviceMenuPath() const;
    QString nemoActionPath() const;
    QString fileManagerActionPath() const;
    QString nautilusScriptPath() const;

    QString serviceMenu() const;
    QString nemoAction() const;
    QString fileManagerAction() const;
    QString nautilusScript() const;

    // $XDG_DATA_HOME, or ~/.local/share when it is unset.
    static QString defaultDataHome();

private:
    struct EntryFile
    {
        QString path;
        QString content;
        bool executable = false;
    };
    // The files add() writes, with what they hold.
    QList<EntryFile> entryFiles() const;
    QString legacyApplicationEntryPath() const;
    void refreshDatabase() const;

    QString m_exePath;
    QString m_dataHome;
};
