/*
 * Runs the registry form of the context-menu entry: add, remove and isInstalled each get a fresh
 * Registry from the stored factory, pass it to the matching shellentries function and destroy it
 * on return.
 */
#include "contextmenu.h"

#include <utility>

RegistryContextMenu::RegistryContextMenu(std::wstring exePath, RegistryFactory openRegistry)
    : m_exePath(std::move(exePath)), m_openRegistry(std::move(openRegistry))
{}

ShellResult RegistryContextMenu::add()
{
    const std::unique_ptr<Registry> registry = m_openRegistry();
    return addShellEntries(*registry, m_exePath);
}

ShellResult RegistryContextMenu::remove()
{
    const std::unique_ptr<Registry> registry = m_openRegistry();
    return removeShellEntries(*registry);
}

bool RegistryContextMenu::isInstalled() const
{
    const std::unique_ptr<Registry> registry = m_openRegistry();
    return hasShellEntries(*registry, m_exePath);
}
