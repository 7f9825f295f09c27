#pragma once

#include <string>
#include <unordered_map>

namespace engine {

// The usual case of English words that are written capitalised: names, places, months,
// days, nationalities. Made from a case-sensitive word list (one word a line): a word that
// appears there only with capitals is written as it appears; a word that also appears in
// lower case ("march", "may", "will") stays in lower case.
class WordCase
{
public:
    WordCase() = default;

    // Reads the list at path; an empty WordCase when it cannot be read.
    static WordCase load(const std::string& path);

    // The word list the engine uses: the one KSG_ENGINE_WORD_LIST names, else american-english
    // in the model folder, else the system's (on Linux). Empty when there is none: the engine
    // then writes names in lower case.
    static std::string findList(const std::string& modelFolder);

    bool empty() const { return m_proper.empty(); }
    size_t size() const { return m_proper.size(); }

    // The word in its usual case: "john" gives "John", "nasa" "NASA"; a word the list does
    // not write capitalised, or does not hold, comes back as it is.
    std::string properCase(const std::string& word) const;

private:
    std::unordered_map<std::string, std::string> m_proper; // lower-case key: written form
};

} // namespace engine
