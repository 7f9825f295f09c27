/*
 * Implements Registry on HKEY_CURRENT_USER\Software\Classes, appending each given path to that
 * root. openKey and writeDefaultString share one handle: the write goes to the key opened last and
 * fails when none is open. Reads and deletes open their key by path each time. Each openKey, and
 * the destructor, closes the previous handle.
 */
#include "winregistry.h"

#include <windows.h>

#include <shlobj.h>

namespace {

// No trailing backslash, because the given paths start with one.
constexpr wchar_t classesRoot[] = L"Software\\Classes";

std::wstring fullPath(const std::wstring& path)
{
    return classesRoot + path;
}

} // namespace

WinRegistry::~WinRegistry()
{
    closeKey();
}

bool WinRegistry::openKey(const std::wstring& path)
{
    // A failed open leaves no key open, so the next writeDefaultString fails instead of writing
    // into the key opened before.
    closeKey();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, fullPath(path).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    m_key = key;
    return true;
}

bool WinRegistry::writeDefaultString(const std::wstring& data)
{
    if (!m_key)
        return false;
    // REG_SZ data is counted in bytes and includes the terminating null.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(m_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          bytes) == ERROR_SUCCESS;
}

std::optional<std::wstring> WinRegistry::readDefaultString(const std::wstring& path) const
{
    const std::wstring key = fullPath(path);
    std::wstring data(MAX_PATH, L'\0');
    // A value that grows between the calls asks for a second, larger buffer.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ,
                                            nullptr, data.data(), &bytes);
        if (status == ERROR_MORE_DATA) {
            // bytes now holds the size the value needs; for example, 600 bytes gives 301
            // characters.
            data.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The byte count includes the terminating null, which RegGetValueW always stores.
        data.resize(bytes / sizeof(wchar_t));
        // Trailing nulls are dropped so the result compares equal to the string that was written.
        while (!data.empty() && data.back() == L'\0')
            data.pop_back();
        return data;
    }
    return std::nullopt;
}

bool WinRegistry::deleteKey(const std::wstring& path)
{
    // RegDeleteKeyW refuses a key that still has sub-keys.
    return RegDeleteKeyW(HKEY_CURRENT_USER, fullPath(path).c_str()) == ERROR_SUCCESS;
}

void WinRegistry::notifyAssociationsChanged()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void WinRegistry::closeKey()
{
    if (m_key) {
        RegCloseKey(m_key);
        m_key = nullptr;
    }
}
