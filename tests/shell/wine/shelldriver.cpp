// Drives the registry context-menu entry from the command line, so that a script can check
// under Wine what Add and Remove leave in the registry and tell the shell.
//   ksg-shell-driver add <executable path>
//   ksg-shell-driver remove
//   ksg-shell-driver installed <executable path>
// Add and remove print "writes <n> unterminated <n> notifications <n>": the string values
// written, those whose byte count does not end in exactly one null, and the association
// change notifications that reached a window of ours; they exit 1 when the action fails.
// "installed" prints "yes" or "no": whether the entry for that executable is complete.
#include "contextmenu.h"
#include "winregistry.h"

#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <string>
#include <string_view>

// MinGW's import slot for RegSetValueExW: every call in this program goes through it.
extern "C" decltype(&RegSetValueExW) __imp_RegSetValueExW;

namespace {

decltype(&RegSetValueExW) systemRegSetValueExW = nullptr;
int stringWrites = 0;
int unterminatedWrites = 0;

// Windows and Wine store a missing terminating null themselves when one follows the data,
// so only the call shows whether the caller counted it.
LSTATUS WINAPI recordRegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type,
                                    const BYTE* data, DWORD bytes)
{
    if (type == REG_SZ) {
        ++stringWrites;
        const auto* text = reinterpret_cast<const wchar_t*>(data);
        const size_t units = bytes / sizeof(wchar_t);
        if (!text || bytes % sizeof(wchar_t) != 0 || units == 0 ||
            std::wstring_view(text, units).find(L'\0') != units - 1) {
            ++unterminatedWrites;
            std::fwprintf(stderr,
                          L"REG_SZ data of %lu bytes does not end in exactly one null: [%.*ls]\n",
                          static_cast<unsigned long>(bytes), static_cast<int>(text ? units : 0),
                          text ? text : L"");
        }
    }
    return systemRegSetValueExW(key, name, reserved, type, data, bytes);
}

bool recordStringWrites()
{
    DWORD protection = 0;
    if (!VirtualProtect(&__imp_RegSetValueExW, sizeof(__imp_RegSetValueExW), PAGE_READWRITE,
                        &protection))
        return false;
    systemRegSetValueExW = __imp_RegSetValueExW;
    __imp_RegSetValueExW = recordRegSetValueExW;
    VirtualProtect(&__imp_RegSetValueExW, sizeof(__imp_RegSetValueExW), protection, &protection);
    return true;
}

constexpr UINT changeMessage = WM_APP + 1;
int notifications = 0;

LRESULT CALLBACK changeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != changeMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    PIDLIST_ABSOLUTE* items = nullptr;
    LONG event = 0;
    HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam),
                                            static_cast<DWORD>(lParam), &items, &event);
    if (lock) {
        if (event == SHCNE_ASSOCCHANGED)
            ++notifications;
        SHChangeNotification_Unlock(lock);
    }
    return 0;
}

// A message-only window, which needs no display, registered for association changes.
HWND listenForAssociationChanges(ULONG& registration)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = changeWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KsgShellDriverChanges";
    if (!RegisterClassW(&windowClass))
        return nullptr;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return nullptr;
    SHChangeNotifyEntry everywhere = {nullptr, TRUE};
    registration = SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                                          SHCNE_ASSOCCHANGED, changeMessage, 1, &everywhere);
    if (!registration) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

// Wine delivers while SHChangeNotify runs, Windows a moment later.
void waitForNotification()
{
    const ULONGLONG deadline = GetTickCount64() + 1000;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        const ULONGLONG now = GetTickCount64();
        if (notifications > 0 || now >= deadline)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                  QS_ALLINPUT);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring action = argc > 1 ? argv[1] : L"";
    if (!(((action == L"add" || action == L"installed") && argc == 3) ||
          (action == L"remove" && argc == 2))) {
        std::fwprintf(stderr, L"usage: ksg-shell-driver add <executable path> | remove | "
                              L"installed <executable path>\n");
        return 2;
    }
    if (action == L"installed") {
        const RegistryContextMenu menu(argv[2], [] { return std::make_unique<WinRegistry>(); });
        std::wprintf(L"%ls\n", menu.isInstalled() ? L"yes" : L"no");
        return 0;
    }
    ULONG registration = 0;
    HWND window = listenForAssociationChanges(registration);
    if (!window || !recordStringWrites()) {
        std::fwprintf(stderr, L"cannot watch the registry writes and shell notifications\n");
        return 2;
    }
    RegistryContextMenu menu(action == L"add" ? argv[2] : L"",
                             [] { return std::make_unique<WinRegistry>(); });
    const ShellResult result = action == L"add" ? menu.add() : menu.remove();
    waitForNotification();
    SHChangeNotifyDeregister(registration);
    DestroyWindow(window);
    std::wprintf(L"writes %d unterminated %d notifications %d\n", stringWrites, unterminatedWrites,
                 notifications);
    if (!result.ok) {
        std::fwprintf(stderr, L"%ls\n", result.error.c_str());
        return 1;
    }
    return 0;
}
