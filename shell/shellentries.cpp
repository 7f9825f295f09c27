#include "shellentries.h"

#include "mediatypes.h"

#include <vector>

namespace {

// The extensions that get the entry, with their dots, in the order they are written.
const std::vector<std::wstring>& shellExtensions()
{
    static const std::vector<std::wstring> extensions = [] {
        std::vector<std::wstring> list;
        for (const MediaType& type : menuMediaTypes) {
            // The extensions are ASCII: each character widens to itself.
            std::wstring ext = L".";
            ext.append(type.extension.begin(), type.extension.end());
            list.push_back(ext);
        }
        return list;
    }();
    return extensions;
}

// The registry layer's message for a failed write; the default value has an empty name.
std::wstring setDataError(std::wstring_view valueName)
{
    return L"Failed to set data for value \"" + std::wstring(valueName) + L"\"";
}

} // namespace

std::wstring shellVerbKeyPath(std::wstring_view ext)
{
    return L"\\SystemFileAssociations\\" + std::wstring(ext) + L"\\shell\\" +
           std::wstring(shellVerbName);
}

std::wstring shellCommandKeyPath(std::wstring_view ext)
{
    return shellVerbKeyPath(ext) + L"\\command";
}

std::wstring shellCommand(std::wstring_view exePath)
{
    return L"\"" + std::wstring(exePath) + L"\" \"%1\"";
}

ShellResult addShellEntries(Registry& registry, std::wstring_view exePath)
{
    const std::wstring command = shellCommand(exePath);
    ShellResult result;
    for (const std::wstring& ext : shellExtensions()) {
        const std::pair<std::wstring, std::wstring_view> writes[] = {
            {shellVerbKeyPath(ext), shellMenuText},
            {shellCommandKeyPath(ext), command},
        };
        for (const auto& [path, data] : writes) {
            if (!registry.openKey(path)) {
                ++result.skipped;
                continue;
            }
            if (!registry.writeDefaultString(std::wstring(data)))
                return {false, setDataError(L""), result.skipped};
        }
    }
    registry.notifyAssociationsChanged();
    return result;
}

bool hasShellEntries(const Registry& registry, std::wstring_view exePath)
{
    const std::wstring command = shellCommand(exePath);
    for (const std::wstring& ext : shellExtensions()) {
        if (registry.readDefaultString(shellVerbKeyPath(ext)) != shellMenuText ||
            registry.readDefaultString(shellCommandKeyPath(ext)) != command)
            return false;
    }
    return true;
}

ShellResult removeShellEntries(Registry& registry)
{
    for (const std::wstring& ext : shellExtensions()) {
        // The command key goes first: a key with sub-keys cannot be deleted.
        registry.deleteKey(shellCommandKeyPath(ext));
        registry.deleteKey(shellVerbKeyPath(ext));
    }
    registry.notifyAssociationsChanged();
    return {};
}
