#include "model.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace engine {

namespace {

bool hasSuffix(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isAcousticFolder(const fs::path& dir)
{
    std::error_code ec;
    return fs::is_regular_file(dir / "mdef", ec) && fs::is_regular_file(dir / "means", ec);
}

} // namespace

std::string modelFolder()
{
    if (const char* env = std::getenv("KSG_ENGINE_MODEL_DIR"); env && *env)
        return env;
    return "/usr/share/pocketsphinx/model/en-us";
}

std::optional<ModelPaths> findModel(const std::string& folder, std::string* error)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        *error = "speech model folder not found: " + folder;
        return std::nullopt;
    }
    ModelPaths paths;
    if (isAcousticFolder(folder))
        paths.acoustic = folder;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(folder, ec))
        entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const std::string name = p.filename().string();
        if (paths.acoustic.empty() && isAcousticFolder(p))
            paths.acoustic = p.string();
        else if (fs::is_regular_file(p, ec)) {
            // The phone language model beside the word model is for phonetic decoding only.
            const bool lm = hasSuffix(name, ".lm.bin") || hasSuffix(name, ".lm") ||
                            hasSuffix(name, ".lm.gz") || hasSuffix(name, ".lm.dmp") ||
                            hasSuffix(name, ".lm.DMP");
            const bool phones = name.find("-phone") != std::string::npos;
            if (lm && phones && paths.phoneLanguageModel.empty())
                paths.phoneLanguageModel = p.string();
            else if (lm && paths.languageModel.empty() && !phones)
                paths.languageModel = p.string();
            if (hasSuffix(name, ".dict") && paths.dictionary.empty())
                paths.dictionary = p.string();
        }
    }
    std::string missing;
    if (paths.acoustic.empty())
        missing = "an acoustic model folder";
    else if (paths.languageModel.empty())
        missing = "a language model (*.lm.bin)";
    else if (paths.dictionary.empty())
        missing = "a dictionary (*.dict)";
    if (!missing.empty()) {
        *error = "the speech model folder " + folder + " has no " + missing;
        return std::nullopt;
    }
    return paths;
}

} // namespace engine
