#pragma once

#include <optional>
#include <string>

// The few registry and shell calls that the context-menu entry needs. Paths are absolute
// below the implementation's root and start with a backslash.
class Registry
{
public:
    virtual ~Registry() = default;

    // Opens the key at path, creating every missing key on the way; false when it cannot.
    virtual bool openKey(const std::wstring& path) = 0;
    // Writes data into the default value of the key opened last; false when it cannot.
    virtual bool writeDefaultString(const std::wstring& data) = 0;
    // The default value of the key at path; nullopt when the key or a string value is missing.
    virtual std::optional<std::wstring> readDefaultString(const std::wstring& path) const = 0;
    // Deletes the key at path; false when it is missing or still has sub-keys.
    virtual bool deleteKey(const std::wstring& path) = 0;
    // Tells the shell that file associations changed.
    virtual void notifyAssociationsChanged() = 0;
};
