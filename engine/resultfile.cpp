#include "resultfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine {

namespace {

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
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

std::string randomSuffix()
{
    std::random_device rd;
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += digits[rd() % 36];
    return s;
}

} // namespace

std::string resultPath(const std::string& outputDir, const std::string& mediaPath)
{
    std::string dir = outputDir.empty() ? std::string(".") : outputDir;
    std::error_code ec;
    while (dir.size() > 1 && dir.back() == '\\' && !fs::is_directory(dir, ec))
        dir.pop_back();
    const fs::path stem = fs::path(mediaPath).stem();
    return (fs::path(dir) / stem).string() + ".tsv";
}

std::string wordsPath(const std::string& resultPath)
{
    const std::string suffix = ".tsv";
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
            std::snprintf(confidence, sizeof confidence, "\t%.3f\n",
                          std::clamp(w.confidence, 0.0, 1.0));
            out += confidence;
        }
    }
    return out;
}

bool writeFileAtomically(const std::string& path, const std::string& data, std::string* error)
{
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string temp =
        (dir / ("." + target.filename().string() + "." + randomSuffix() + ".part")).string();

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
        ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    const int savedErrno = errno;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    *error = "cannot write " + path + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(temp.c_str());
    return false;
}

} // namespace engine
