#pragma once

#include "registry.h"

// Keeps <windows.h> out of the includers: HKEY is a pointer to this.
struct HKEY__;

// The registry below HKEY_CURRENT_USER\Software\Classes: the per-user half of the classes
// root, which Explorer merges with the machine-wide half and which needs no elevation.
class WinRegistry final : public Registry
{
public:
    WinRegistry() = default;
    ~WinRegistry() override;
    WinRegistry(const WinRegistry&) = delete;
    WinRegistry& operator=(const WinRegistry&) = delete;

    bool openKey(const std::wstring& path) override;
    bool writeDefaultString(const std::wstring& data) override;
    std::optional<std::wstring> readDefaultString(const std::wstring& path) const override;
    bool deleteKey(const std::wstring& path) override;
    void notifyAssociationsChanged() override;

private:
    void closeKey();

    HKEY__* m_key = nullptr;
};
