#pragma once

#include <string>
#include <vector>

namespace engine {

// What the command line asks for. Filled by parseOptions.
struct Options
{
    std::string mediaPath;
    std::string language; // empty: not given
    std::string model = "medium";
    std::string outputFormat = "tsv";
    std::string outputDir = ".";
    int threads = 2;
    // --script: the words spoken are these; only their times are to be found.
    std::string scriptPath;
    bool help = false;
    bool listLanguages = false;
    // --probe: tell of each file its length and audio streams instead of transcribing.
    bool probe = false;
    std::vector<std::string> probePaths;
    // --peaks: write the file's loudness over time to standard output instead of transcribing.
    bool peaks = false;
    std::string peaksPath;
};

struct ParseResult
{
    bool ok = false;
    Options options;
    std::string error; // for standard error when !ok
};

// Reads the arguments after the program name. Accepts "--name value" and "--name=value" for
// every option that takes a value.
ParseResult parseOptions(const std::vector<std::string>& args);

// The text printed for --help.
std::string usageText();

// True for the languages the built-in model speaks: English, under its name or code.
bool isEnglish(const std::string& language);

// The names of the languages the engine recognizes, as --language takes them.
std::vector<std::string> languageNames();

} // namespace engine
