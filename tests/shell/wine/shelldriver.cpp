// Drives the registry context-menu entry from the command line, so that a script can check
// under Wine what Add and Remove leave in the registry.
//   ksg-shell-driver add <executable path>
//   ksg-shell-driver remove
#include "contextmenu.h"
#include "winregistry.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    const std::wstring action = argc > 1 ? argv[1] : L"";
    if (!((action == L"add" && argc == 3) || (action == L"remove" && argc == 2))) {
        std::fwprintf(stderr, L"usage: ksg-shell-driver add <executable path> | remove\n");
        return 2;
    }
    RegistryContextMenu menu(action == L"add" ? argv[2] : L"",
                             [] { return std::make_unique<WinRegistry>(); });
    const ShellResult result = action == L"add" ? menu.add() : menu.remove();
    if (!result.ok) {
        std::fwprintf(stderr, L"%ls\n", result.error.c_str());
        return 1;
    }
    return 0;
}
