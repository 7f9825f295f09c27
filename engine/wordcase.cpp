#include "wordcase.h"

#include "platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace engine {

namespace {

// ASCII letters only: the recognizer's dictionary is ASCII, and a list's other bytes (UTF-8
// or Latin-1 accents) are compared as they are.
std::string lowered(const std::string& word)
{
    std::string out = word;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

WordCase WordCase::load(const std::string& path)
{
    WordCase result;
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        return result;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string_view> lines;
    for (size_t from = 0; from < text.size();) {
        size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        std::string_view line(text.data() + from, to - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        from = to + 1;
    }
    // The words written in lower case first, then each capitalised word none of them matches;
    // the first capitalised form of a word wins.
    std::unordered_set<std::string_view> inLowerCase;
    inLowerCase.reserve(lines.size());
    for (const std::string_view line : lines)
        if (std::none_of(line.begin(), line.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            inLowerCase.insert(line);
    for (const std::string_view line : lines) {
        std::string key = lowered(std::string(line));
        if (key != line && !inLowerCase.contains(key))
            result.m_proper.emplace(std::move(key), line);
    }
    return result;
}

std::string WordCase::findList(const std::string& modelFolder)
{
    if (const auto env = environmentVariable("KSG_ENGINE_WORD_LIST"))
        return *env; // set but empty: no list
    std::error_code ec;
    std::vector<fs::path> candidates{pathFromUtf8(modelFolder) / "american-english"};
#ifndef _WIN32
    // Windows has no system list: the zip brings one in the model folder.
    candidates.push_back("/usr/share/dict/american-english");
#endif
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate, ec))
            return utf8FromPath(candidate);
    }
    return {};
}

std::string WordCase::properCase(const std::string& word) const
{
    if (m_proper.empty())
        return word;
    const auto it = m_proper.find(lowered(word));
    return it == m_proper.end() ? word : it->second;
}

} // namespace engine
