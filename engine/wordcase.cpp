#include "wordcase.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_set>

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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return result;
    std::unordered_set<std::string> inLowerCase;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::string key = lowered(line);
        if (key == line)
            inLowerCase.insert(std::move(key));
        else
            result.m_proper.emplace(std::move(key), line); // the first capitalised form wins
    }
    for (const std::string& key : inLowerCase)
        result.m_proper.erase(key);
    return result;
}

std::string WordCase::findList(const std::string& modelFolder)
{
    if (const char* env = std::getenv("KSG_ENGINE_WORD_LIST"))
        return env; // set but empty: no list
    std::error_code ec;
    for (const fs::path& candidate : {fs::path(modelFolder) / "american-english",
                                      fs::path("/usr/share/dict/american-english")}) {
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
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
