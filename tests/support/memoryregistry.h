#pragma once

#include "registry.h"

#include <map>
#include <optional>
#include <set>
#include <string>

// A registry held in memory, for tests: a tree of keys with optional default values, plus
// keys that refuse to open and values that refuse to be written.
class MemoryRegistry final : public Registry
{
public:
    // Every key by its absolute path, with its default value when it has one.
    using Keys = std::map<std::wstring, std::optional<std::wstring>>;

    bool openKey(const std::wstring& path) override;
    bool writeDefaultString(const std::wstring& data) override;
    std::optional<std::wstring> readDefaultString(const std::wstring& path) const override;
    bool deleteKey(const std::wstring& path) override;
    void notifyAssociationsChanged() override;

    // Opening or reading path, or any key below it, fails from now on.
    void denyOpen(const std::wstring& path);
    // Writing the default value of the key at path fails from now on.
    void failWrite(const std::wstring& path);

    const Keys& keys() const { return m_keys; }
    bool hasKey(const std::wstring& path) const;
    std::optional<std::wstring> defaultValue(const std::wstring& path) const;
    int notifications() const { return m_notifications; }

private:
    bool isDenied(const std::wstring& path) const;

    Keys m_keys;
    std::set<std::wstring> m_denied;
    std::set<std::wstring> m_failingWrites;
    std::optional<std::wstring> m_openKey;
    int m_notifications = 0;
};

// A registry object that acts on a MemoryRegistry held elsewhere: what code that opens a
// fresh registry for each call gets in tests, so that every call sees the same keys.
class BorrowedRegistry final : public Registry
{
public:
    explicit BorrowedRegistry(MemoryRegistry& target) : m_target(target) {}

    bool openKey(const std::wstring& path) override { return m_target.openKey(path); }
    bool writeDefaultString(const std::wstring& data) override
    {
        return m_target.writeDefaultString(data);
    }
    std::optional<std::wstring> readDefaultString(const std::wstring& path) const override
    {
        return m_target.readDefaultString(path);
    }
    bool deleteKey(const std::wstring& path) override { return m_target.deleteKey(path); }
    void notifyAssociationsChanged() override { m_target.notifyAssociationsChanged(); }

private:
    MemoryRegistry& m_target;
};
