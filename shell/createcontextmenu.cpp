#include "contextmenu.h"

#include <QCoreApplication>

#include "installation.h"

#ifdef Q_OS_WIN
#include "winregistry.h"
#include <QDir>
#else
#include "desktopentry.h"
#endif

std::unique_ptr<ContextMenu> createContextMenu()
{
#ifdef Q_OS_WIN
    // Run from a console as kestrava-subtitles.com, the entry still names the window program.
    const std::wstring exePath =
        QDir::toNativeSeparators(windowProgramFor(QCoreApplication::applicationFilePath()))
            .toStdWString();
    return std::make_unique<RegistryContextMenu>(exePath,
                                                 [] { return std::make_unique<WinRegistry>(); });
#else
    // An installed copy is named by its command on the PATH, which stays the same when the
    // private folder behind it moves with an upgrade.
    return std::make_unique<DesktopContextMenu>(programCommand(),
                                                DesktopContextMenu::defaultDataHome());
#endif
}
