#pragma once

#include "contextmenu.h"

#include <QString>

// The value of a desktop entry's Exec key that runs exePath on the selected files, quoted
// and escaped so that any path names exactly that executable.
QString desktopExecValue(const QString& exePath);

// The entry as freedesktop files below a data home: an application entry for the seven
// media types (the file managers' "Open With") and a KDE service menu (a context-menu item).
class DesktopContextMenu final : public ContextMenu
{
public:
    DesktopContextMenu(QString exePath, QString dataHome);

    // Failures stay silent, as unopenable registry keys do: both always return ok.
    ShellResult add() override;
    ShellResult remove() override;

    // Writes both files and refreshes the desktop database; false when a file failed.
    bool install() const;
    // Deletes both files and refreshes the desktop database; false when one remains.
    bool uninstall() const;

    QString applicationEntryPath() const;
    QString serviceMenuPath() const;
    QString applicationEntry() const;
    QString serviceMenu() const;

    // $XDG_DATA_HOME, or ~/.local/share when it is unset.
    static QString defaultDataHome();

private:
    void refreshDatabase() const;

    QString m_exePath;
    QString m_dataHome;
};
