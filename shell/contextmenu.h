#pragma once

#include "registry.h"
#include "shellentries.h"

#include <functional>
#include <memory>
#include <string>

// The file manager's entry for the seven media types, as the Options dialog adds and
// removes it on every platform.
class ContextMenu
{
public:
    virtual ~ContextMenu() = default;

    // Adds the entry; a failure the user must hear about comes back with its message.
    virtual ShellResult add() = 0;
    // Removes what add() wrote.
    virtual ShellResult remove() = 0;
    // True when every place add() writes holds what add() would write there now.
    virtual bool isInstalled() const = 0;
};

// The entry as registry verbs; a fresh registry object serves each call.
class RegistryContextMenu final : public ContextMenu
{
public:
    using RegistryFactory = std::function<std::unique_ptr<Registry>()>;

    RegistryContextMenu(std::wstring exePath, RegistryFactory openRegistry);

    ShellResult add() override;
    ShellResult remove() override;
    bool isInstalled() const override;

private:
    std::wstring m_exePath;
    RegistryFactory m_openRegistry;
};

// The platform's entry for this executable: registry verbs on Windows, desktop entries
// elsewhere.
std::unique_ptr<ContextMenu> createContextMenu();
