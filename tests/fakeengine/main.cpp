// A scriptable stand-in for the speech engine, for tests and benchmarks.
//
// It takes the engine's argument list (media path first, --output_dir DIR among the rest)
// and runs the script in the environment variable KSG_FAKE_SCRIPT, one command a line:
//   args PATH        write the arguments received to PATH, one a line
//   pid PATH         write the process id to PATH
//   out TEXT         write TEXT to standard output in one write (\n \r \t \\ escapes)
//   err TEXT         the same on standard error
//   stderr BYTES     write that many bytes of text lines to standard error
//   stream RATE MS   for MS milliseconds write progress lines at RATE bytes a second
//   result TEXT      write TEXT as the result file OUTPUT_DIR/<media stem>.tsv
//   words TEXT       write TEXT as the words file OUTPUT_DIR/<media stem>.words.tsv
//   cues N           write a result file of N numbered cues, 61 bytes a line
//   sleep MS         wait
//   closeout         close standard output and go on
//   crash            end by a signal
//   hang             wait until killed
//   exit CODE        end with CODE
//   ifmedia TEXT CMD run the command CMD (with its argument) only when the media path
//                    contains TEXT
// Without a script it writes " 50%", then " 100%", and a result with one cue.
//
// Run with --list-languages it prints KSG_FAKE_LANGUAGES (with the escapes above) and ends,
// or waits until killed when that is "hang"; without that variable it refuses the option,
// as an engine that cannot say. Run with
// --probe and files, when KSG_FAKE_PROBE is set, it answers a line for each file: what
// follows "probe " on the file's first line (with the escapes), or "-1\t1"; unset, it
// refuses the option too.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

// The few calls on file descriptors, under one name on every platform.
namespace sys {
#ifdef _WIN32
inline long write(int fd, const char* data, size_t n)
{
    return _write(fd, data, static_cast<unsigned>(n));
}
inline void close(int fd)
{
    // The runtime may keep the standard handle apart from its descriptor; both must go.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    _close(fd);
    if (fd == 1 && GetStdHandle(STD_OUTPUT_HANDLE) == handle) {
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        CloseHandle(handle);
    }
}
inline int pid()
{
    return _getpid();
}
#else
inline long write(int fd, const char* data, size_t n)
{
    return long(::write(fd, data, n));
}
inline void close(int fd)
{
    ::close(fd);
}
inline int pid()
{
    return int(::getpid());
}
#endif
} // namespace sys

namespace {

std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

void writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const long n = sys::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// Paths travel as UTF-8 and become file-system paths only where a file is opened.
std::filesystem::path pathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string resultPath(const std::vector<std::string>& args)
{
    std::string dir;
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--output_dir")
            dir = args[i + 1];
    std::string name = args.empty() ? std::string("media") : args[0];
    // A path may come with either separator; on Windows usually with backslashes.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return dir + name + ".tsv";
}

void sleepMs(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

#ifdef _WIN32
// The arguments as the wide command line holds them, in UTF-8.
std::vector<std::string> arguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) {
        const std::u8string utf8 = std::filesystem::path(wide[i]).u8string();
        args.emplace_back(utf8.begin(), utf8.end());
    }
    LocalFree(wide);
    return args;
}

std::string scriptText()
{
    // The environment is read wide too, so a script may name any path.
    const DWORD size = GetEnvironmentVariableW(L"KSG_FAKE_SCRIPT", nullptr, 0);
    if (size == 0)
        return {};
    std::wstring wide(size, L'\0');
    wide.resize(GetEnvironmentVariableW(L"KSG_FAKE_SCRIPT", wide.data(), size));
    const std::u8string utf8 = std::filesystem::path(wide).u8string();
    return std::string(utf8.begin(), utf8.end());
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const std::vector<std::string> args = arguments();
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    const std::string envScript = scriptText();
    const char* env = envScript.empty() ? nullptr : envScript.c_str();
#else
    std::vector<std::string> args(argv + 1, argv + argc);
    const char* env = std::getenv("KSG_FAKE_SCRIPT");
#endif
    std::string script = env ? env
                             : "out  50%\\n\nout  100%\\n\n"
                               "result start\\tend\\ttext\\n0\\t1500\\tHello\\n\nexit 0";

    if (!args.empty() && args[0] == "--list-languages") {
        const char* languages = std::getenv("KSG_FAKE_LANGUAGES");
        if (!languages) {
            writeAll(2, "unknown option --list-languages\n");
            return 2;
        }
        while (std::string(languages) == "hang")
            sleepMs(1000);
        writeAll(1, unescape(languages));
        return 0;
    }

    if (!args.empty() && args[0] == "--probe") {
        if (!std::getenv("KSG_FAKE_PROBE")) {
            writeAll(2, "unknown option --probe\n");
            return 2;
        }
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--")
                continue;
            std::ifstream file(pathOf(args[i]), std::ios::binary);
            std::string first;
            std::getline(file, first);
            writeAll(1,
                     (first.rfind("probe ", 0) == 0 ? unescape(first.substr(6)) : "-1\t1") + "\n");
        }
        return 0;
    }

    const std::string media = args.empty() ? std::string() : args[0];
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ifmedia ", 0) == 0) {
            const size_t end = line.find(' ', 8);
            if (end == std::string::npos ||
                media.find(line.substr(8, end - 8)) == std::string::npos)
                continue;
            line = line.substr(end + 1);
        }
        const size_t space = line.find(' ');
        const std::string cmd = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (cmd == "args") {
            std::ofstream f(pathOf(rest), std::ios::binary);
            for (const std::string& a : args)
                f << a << '\n';
        } else if (cmd == "pid") {
            std::ofstream(pathOf(rest)) << sys::pid() << '\n';
        } else if (cmd == "out") {
            writeAll(1, unescape(rest));
        } else if (cmd == "err") {
            writeAll(2, unescape(rest));
        } else if (cmd == "stderr") {
            long left = std::atol(rest.c_str());
            const std::string chunk(1023, 'e');
            while (left > 0) {
                writeAll(2, chunk + "\n");
                left -= 1024;
            }
        } else if (cmd == "stream") {
            std::istringstream in(rest);
            long rate = 0, ms = 0;
            in >> rate >> ms;
            const auto start = std::chrono::steady_clock::now();
            const auto end = start + std::chrono::milliseconds(ms);
            long written = 0;
            int line = 0;
            while (std::chrono::steady_clock::now() < end) {
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (written < elapsed * rate) {
                    std::string text = "frame " + std::to_string(line++) + " " +
                                       std::to_string(int(100 * elapsed * 1000 / ms)) + "%\n";
                    text.insert(0, std::string(200, '.'));
                    writeAll(1, text);
                    written += long(text.size());
                } else {
                    sleepMs(1);
                }
            }
        } else if (cmd == "result") {
            std::ofstream f(pathOf(resultPath(args)), std::ios::binary);
            f << unescape(rest);
        } else if (cmd == "words") {
            std::string path = resultPath(args);
            path.replace(path.size() - 4, 4, ".words.tsv");
            std::ofstream f(pathOf(path), std::ios::binary);
            f << unescape(rest);
        } else if (cmd == "cues") {
            std::ofstream f(pathOf(resultPath(args)), std::ios::binary);
            f << "start\tend\ttext\n";
            const long n = std::atol(rest.c_str());
            char line[96];
            for (long i = 0; i < n; ++i) {
                std::snprintf(line, sizeof line, "%ld\t%ld\tcue number %09ld of the long results\n",
                              i * 1000, i * 1000 + 900, i);
                f << line;
            }
        } else if (cmd == "sleep") {
            sleepMs(std::atol(rest.c_str()));
        } else if (cmd == "closeout") {
            sys::close(1);
        } else if (cmd == "crash") {
#ifdef _WIN32
            // raise() ends a Windows program with exit code 3, as abort() does; a real crash
            // ends it with the exception's code, which is what the caller must recognise.
            ExitProcess(EXCEPTION_ACCESS_VIOLATION);
#else
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
#endif
        } else if (cmd == "hang") {
            for (;;)
                sleepMs(1000);
        } else if (cmd == "exit") {
            return std::atoi(rest.c_str());
        }
    }
    return 0;
}
