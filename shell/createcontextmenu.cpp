#include "contextmenu.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include "winregistry.h"
#include <QDir>
#else
#include "desktopentry.h"
#endif

std::unique_ptr<ContextMenu> createContextMenu()
{
#ifdef Q_OS_WIN
    const std::wstring exePath =
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
    return std::make_unique<RegistryContextMenu>(exePath,
                                                 [] { return std::make_unique<WinRegistry>(); });
#else
    return std::make_unique<DesktopContextMenu>(QCoreApplication::applicationFilePath(),
                                                DesktopContextMenu::defaultDataHome());
#endif
}
