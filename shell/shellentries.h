#pragma once

#include "registry.h"

#include <string>
#include <string_view>

// Outcome of an Add or Remove; error holds the message for the user when ok is false.
// skipped counts the places that could not be opened and were passed over, which the
// Options dialog does silently and the command line reports.
struct ShellResult
{
    bool ok = true;
    std::wstring error;
    int skipped = 0;
};

inline constexpr std::wstring_view shellVerbName = L"KestravaSubGenerator";
// Shown in the file manager as is, in every interface language.
inline constexpr std::wstring_view shellMenuText = L"Kestrava Subtitles Generator";

std::wstring shellVerbKeyPath(std::wstring_view ext);
std::wstring shellCommandKeyPath(std::wstring_view ext);
// The command value: the quoted executable path, a blank and the quoted file placeholder.
std::wstring shellCommand(std::wstring_view exePath);

// The entries are made for the media types the context menu offers (menuMediaTypes of
// mediatypes.h), in their order.

// Writes the verb and command keys for every extension, then notifies the shell. Keys that
// cannot be opened are skipped; a failing value write stops at once without notification.
ShellResult addShellEntries(Registry& registry, std::wstring_view exePath);
// True when every key addShellEntries writes holds the value it writes for exePath.
bool hasShellEntries(const Registry& registry, std::wstring_view exePath);
// Deletes the command and verb keys for every extension, ignoring failures, then notifies.
ShellResult removeShellEntries(Registry& registry);
