/*
 * Gives Windows and other systems one set of functions. Arguments, paths and environment variables
 * pass as UTF-8 strings, the executable's folder is located, the standard streams are put in
 * binary mode, and a uniquely named private folder is made. On Windows, text is converted to and
 * from UTF-16 and the arguments are reread from the wide command line; elsewhere, strings pass
 * through as bytes.
 */
#include "platform.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// shellapi.h needs what windows.h defines.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace fs = std::filesystem;

namespace engine {

std::string randomLetters(int count)
{
    std::random_device random;
    const char* letters = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (int i = 0; i < count; ++i)
        out += letters[random() % 36];
    return out;
}

#ifdef _WIN32

namespace {

std::string utf8FromWide(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminating zero, so 1 or less means empty text or a failed conversion.
    if (size <= 1)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1); // the terminating zero
    return out;
}

} // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    // Starting at 1 skips the program name, as argv + 1 does on other systems.
    for (int i = 1; i < count; ++i)
        args.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
}

void useBinaryStandardStreams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

fs::path pathFromUtf8(const std::string& utf8)
{
    try {
        // Building the path from a u8string makes the bytes read as UTF-8 whatever the system code
        // page is.
        return fs::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (const std::exception&) {
        // Not UTF-8 after all (a variable of the environment, say): the system's decoding,
        // which puts U+FFFD for what it cannot read, rather than an exception.
        const int n =
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        // A zero result from the failed size query leaves the wide string, and so the path, empty.
        std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
        return fs::path(wide);
    }
}

std::string utf8FromPath(const fs::path& path)
{
    return utf8FromWide(path.c_str());
}

std::optional<std::string> environmentVariable(const char* name)
{
    const std::wstring wideName = pathFromUtf8(name).native();
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (!value)
        return std::nullopt;
    return utf8FromWide(value);
}

fs::path executableFolder()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the full buffer size when it cuts the name short, so the
        // buffer doubles until the name fits, up to 32768 characters.
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0)
            return {};
        if (n < name.size()) {
            name.resize(n);
            return fs::path(name).parent_path();
        }
        if (name.size() >= 32768)
            return {};
        name.resize(name.size() * 2);
    }
}

std::string makePrivateFolder(const std::string& parent, const std::string& prefix)
{
    // CreateDirectoryW fails on a name that exists, so a folder made here is ours alone; it
    // takes the rights of the folder it is in, which the program running the engine made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomLetters(12);
        const fs::path folder = pathFromUtf8(parent) / pathFromUtf8(name);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return utf8FromPath(folder);
        // Only a name clash leads to another try; any other failure, or 100 clashes, gives an
        // empty string.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

#else

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void useBinaryStandardStreams() {}

fs::path pathFromUtf8(const std::string& utf8)
{
    return fs::path(utf8);
}

std::optional<std::string> environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::string utf8FromPath(const fs::path& path)
{
    // The native narrow string is returned with no conversion.
    return path.string();
}

fs::path executableFolder()
{
    std::error_code ec;
    // Reads the link to the running executable; when it cannot be read, the folder is empty and
    // modelFolder skips looking beside it.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

std::string makePrivateFolder(const std::string& parent, const std::string& prefix)
{
    std::string pattern = (fs::path(parent) / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place with a unique name and creates the folder for its
    // owner only; on failure the result is an empty string.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

#endif

} // namespace engine
