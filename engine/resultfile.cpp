/*
 * Builds the paths and TSV text of a result and of its words file, and writes files so that they
 * appear under their names only when complete. resultPath and wordsPath derive the file names,
 * while tsvText and wordsText render segments as tab-separated lines whose text fields pass
 * through appendField. writeFileAtomically fills a temporary file beside the target through
 * writeAll, then renames or moves it over the target. On Linux it first tries an unnamed file that
 * is linked under the temporary name; on Windows it writes a hidden ".part" file and moves it with
 * replacement.
 */
#include "resultfile.h"

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace engine {

namespace {

// A write may take fewer bytes than asked, so this loops until every byte is out; an interrupted
// call is retried, and any other negative or zero return fails.
bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
#ifdef _WIN32
        // _write takes an unsigned count, so each call is capped at 1 << 30 bytes.
        const int n =
            ::_write(fd, data.data() + done,
                     static_cast<unsigned>(std::min<size_t>(data.size() - done, 1 << 30)));
#else
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A field of a TSV line: tabs and line breaks would break the layout.
void appendField(std::string& out, const std::string& text)
{
    for (const char c : text)
        out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

} // namespace

std::string resultPath(const std::string& outputDir, const std::string& mediaPath)
{
    std::string dir = outputDir.empty() ? std::string(".") : outputDir;
    std::error_code ec;
    // A final backslash goes only while the folder as written does not exist, so "out\" becomes
    // "out" unless "out\" is itself a folder; the size check keeps a lone "\".
    while (dir.size() > 1 && dir.back() == '\\' && !fs::is_directory(pathFromUtf8(dir), ec))
        dir.pop_back();
    // stem drops only the last extension: "talk.final.mp4" gives "talk.final.tsv".
    const fs::path stem = pathFromUtf8(mediaPath).stem();
    return utf8FromPath(pathFromUtf8(dir) / stem) + ".tsv";
}

std::string wordsPath(const std::string& resultPath)
{
    const std::string suffix = ".tsv";
    // Only a trailing ".tsv" is replaced; any other name keeps all of it, so "talk.txt" gives
    // "talk.txt.words.tsv".
    const bool tsv =
        resultPath.size() >= suffix.size() &&
        resultPath.compare(resultPath.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (tsv ? resultPath.substr(0, resultPath.size() - suffix.size()) : resultPath) +
           ".words.tsv";
}

std::string tsvText(const std::vector<Segment>& segments)
{
    std::string out = "start\tend\ttext\n";
    for (const Segment& s : segments) {
        out += std::to_string(s.startMs);
        out += '\t';
        out += std::to_string(s.endMs);
        out += '\t';
        appendField(out, s.text);
        out += '\n';
    }
    return out;
}

std::string wordsText(const std::vector<Segment>& segments)
{
    std::string out = "start\tend\tword\tconfidence\n";
    char confidence[16];
    for (const Segment& s : segments) {
        for (const SegmentWord& w : s.words) {
            out += std::to_string(w.startMs);
            out += '\t';
            out += std::to_string(w.endMs);
            out += '\t';
            appendField(out, w.text);
            // The clamp turns a negative confidence, as unmatched script words carry, into 0.000;
            // the buffer holds the tab, "1.000" and the line feed.
            std::snprintf(confidence, sizeof confidence, "\t%.3f\n",
                          std::clamp(w.confidence, 0.0, 1.0));
            out += confidence;
        }
    }
    return out;
}

#ifdef _WIN32

namespace {

std::string windowsErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        std::wstring wide(text, n);
        // Trailing line breaks, spaces and the final period are cut so the message reads inside a
        // longer error sentence.
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' ||
                                 wide.back() == L' ' || wide.back() == L'.'))
            wide.pop_back();
        out = utf8FromPath(fs::path(wide));
    }
    if (text)
        LocalFree(text);
    // With no message from the system, the numeric code stands in its place.
    return out.empty() ? "Windows error " + std::to_string(code) : out;
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& data, std::string* error)
{
    // Windows has no unnamed file to link into place: the data goes to a ".part" file
    // beside the target, which is then moved over it (rename would not replace a file there).
    // A kill before the move leaves the .part file, in the working folder that the program
    // running the engine removes.
    const fs::path target = pathFromUtf8(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tempName = ".";
    tempName += utf8FromPath(target.filename());
    tempName += '.';
    tempName += randomLetters(8);
    tempName += ".part";
    const fs::path temp = dir / pathFromUtf8(tempName);
    // _O_EXCL makes the open fail rather than reuse a file that already has the random name.
    const int fd = ::_wopen(temp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *error = "cannot write in " + utf8FromPath(dir) + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, data);
    // errno is kept before closing, since _close may change it and the error reported should be
    // the write's.
    const int savedErrno = errno;
    if (::_close(fd) != 0)
        ok = false;
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(savedErrno);
    } else if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return true;
    } else {
        *error = "cannot write " + path + ": " + windowsErrorText(GetLastError());
    }
    ::_wunlink(temp.c_str());
    return false;
}

#else

bool writeFileAtomically(const std::string& path, const std::string& data, std::string* error)
{
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string temp =
        (dir / ("." + target.filename().string() + "." + randomLetters(8) + ".part")).string();

    // An unnamed file vanishes with the process; only the final link step gives it a name.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot write in " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, data);
    if (ok && unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW gives the unnamed file the
        // temporary name, which the rename below can then move.
        ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    const int savedErrno = errno;
    if (::close(fd) != 0)
        ok = false;
    // The rename stays within one folder and replaces any existing target; on failure the error is
    // rename's own errno when the writes succeeded, otherwise the one saved before closing, and
    // the temporary name is then unlinked.
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    *error = "cannot write " + path + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(temp.c_str());
    return false;
}

#endif

} // namespace engine
