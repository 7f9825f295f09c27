/*
 * Locates the files of a PocketSphinx model. modelFolder picks one folder from the environment,
 * from beside the executable or from a fixed system path, and it calls findModel to test the
 * folder beside the executable. findModel scans one folder for the acoustic model, the word and
 * phone language models and the dictionary, and fails with a message naming the first required
 * part it lacks.
 */
#include "model.h"

#include "platform.h"

#include <algorithm>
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
    // Both files must be regular files. The error code only keeps the checks from throwing, so an
    // unreadable entry simply reads as absent.
    return fs::is_regular_file(dir / "mdef", ec) && fs::is_regular_file(dir / "means", ec);
}

} // namespace

std::string modelFolder()
{
    if (const auto env = environmentVariable("KSG_ENGINE_MODEL_DIR"); env && !env->empty())
        return *env;
    // A model that came with the engine, as in the Windows zip: bin/model beside it.
    const fs::path self = executableFolder();
    if (!self.empty()) {
        const std::string beside = utf8FromPath(self / "model");
        std::string ignored;
        // The folder beside the executable is taken only when findModel accepts it in full; its
        // error message is thrown away.
        if (findModel(beside, &ignored))
            return beside;
#ifdef _WIN32
        // Windows has no system model; the error names the folder the zip brings.
        return beside;
#endif
    }
    // Reached when the executable's folder cannot be found, or, off Windows, when that folder
    // holds no usable model.
    return "/usr/share/pocketsphinx/model/en-us";
}

std::optional<ModelPaths> findModel(const std::string& folder, std::string* error)
{
    std::error_code ec;
    const fs::path dir = pathFromUtf8(folder);
    if (!fs::is_directory(dir, ec)) {
        *error = "speech model folder not found: " + folder;
        return std::nullopt;
    }
    ModelPaths paths;
    // A folder holding mdef and means itself is its own acoustic model; otherwise the first
    // subfolder in sorted order that holds them is used.
    if (isAcousticFolder(dir))
        paths.acoustic = folder;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(dir, ec))
        entries.push_back(e.path());
    // Sorting makes each first match repeatable, since directory order is unspecified. An error
    // opening the folder leaves entries empty, and the missing parts are then reported.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const std::string name = utf8FromPath(p.filename());
        if (paths.acoustic.empty() && isAcousticFolder(p))
            paths.acoustic = utf8FromPath(p);
        else if (fs::is_regular_file(p, ec)) {
            // The phone language model beside the word model is for phonetic decoding only.
            const bool lm = hasSuffix(name, ".lm.bin") || hasSuffix(name, ".lm") ||
                            hasSuffix(name, ".lm.gz") || hasSuffix(name, ".lm.dmp") ||
                            hasSuffix(name, ".lm.DMP");
            // A file counts as a phone model when "-phone" appears anywhere in its name, e.g.
            // en-us-phone.lm.bin. The first file of each kind in sorted order wins.
            const bool phones = name.find("-phone") != std::string::npos;
            if (lm && phones && paths.phoneLanguageModel.empty())
                paths.phoneLanguageModel = utf8FromPath(p);
            else if (lm && paths.languageModel.empty() && !phones)
                paths.languageModel = utf8FromPath(p);
            if (hasSuffix(name, ".dict") && paths.dictionary.empty())
                paths.dictionary = utf8FromPath(p);
        }
    }
    // Only the first missing part is named, checked in the order acoustic model, language model,
    // dictionary. A missing phone model is never an error.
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
