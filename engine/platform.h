#pragma once

// What the engine does differently on Windows, behind a few seams: the command line, paths,
// standard output and the engine's own folder. Every string the engine handles is UTF-8, on
// Linux as on Windows; only these functions meet the system's own forms.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The arguments after the program's name, in UTF-8. On Windows they are taken from the wide
// command line, as argv holds them in the ANSI code page; elsewhere they are argv's.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Standard output and error carry bytes as written: on Windows no carriage return is slipped
// in before a line feed, so the lines are those of Linux. Nothing elsewhere.
void useBinaryStandardStreams();

// A path from UTF-8 and back. GCC on Windows reads a std::string given to std::filesystem in
// the C locale, not as UTF-8, so every path goes through std::u8string there; elsewhere the
// bytes are the path.
std::filesystem::path pathFromUtf8(const std::string& utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// A variable of the environment in UTF-8 (on Windows read wide), or nothing when not set.
std::optional<std::string> environmentVariable(const char* name);

// The folder of the running executable, empty when it cannot be told.
std::filesystem::path executableFolder();

// count random letters and digits, for names no other process picks.
std::string randomLetters(int count);

// Makes a new folder inside parent whose name is prefix followed by random letters, created
// only if no folder of that name exists (and on Linux readable by its owner alone); returns
// its UTF-8 path, or an empty string when none could be made.
std::string makePrivateFolder(const std::string& parent, const std::string& prefix);

} // namespace engine
