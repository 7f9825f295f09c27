#pragma once

// The speech the engine benchmarks are made of: the speakers (synthetic voices and the
// LibriVox clips of Debian's pocketsphinx-testdata) with their sentences and their split into
// tuning and held-out parts, the synthesis and decoding of their speech at a common level, and
// running a program with its time and memory measured.

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace speechset {

namespace fs = std::filesystem;

constexpr int SampleRate = 16000;
constexpr int FrameSamples = SampleRate / 100; // 10 ms
constexpr double SpeechRms = 0.07 * 32767;     // -23 dBFS over the active frames
constexpr double SpeechPeak = 0.89 * 32767;    // -1 dBFS
constexpr double ActiveFrameRatio = 1e-3;      // energy within 30 dB of the loudest frame
constexpr double FloorSigma = 8;               // a recording's noise floor, -72 dBFS
constexpr double LeadIn = 0.5;                 // seconds before the first sentence
constexpr double LeadOut = 1.0;                // and after the last
// Pauses between two sentences of a file, seconds, taken in turn.
inline constexpr std::array Pauses{0.6, 1.1, 0.4, 0.9, 1.4, 0.7, 1.2, 0.5, 1.0, 0.8};

inline const fs::path LibriVoxDir = "/usr/share/pocketsphinx/test/data/librivox";
inline const fs::path ModelDir = "/usr/share/pocketsphinx/model/en-us";
inline const std::string Ffmpeg = "/usr/bin/ffmpeg";
inline const std::string Espeak = "/usr/bin/espeak-ng";
inline const std::string Flite = "/usr/bin/flite";
inline const std::string Text2wave = "/usr/bin/text2wave";
inline const std::string Pocketsphinx = "/usr/bin/pocketsphinx_continuous";

enum Part
{
    Tuning,
    HeldOut,
    PartCount
};

inline const char* partName(Part part)
{
    return part == Tuning ? "tuning" : "held-out";
}

enum class Source
{
    Espeak,
    Flite,
    Festival,
    LibriVox
};

struct Speaker
{
    const char* label;
    Source source;
    const char* voice; // the synthesiser's voice, or the LibriVox clip's number
    Part part;
    bool quick;                         // in the quick subset, with its first sentence
    int speed;                          // espeak-ng words a minute
    std::vector<const char*> sentences; // none for LibriVox: its transcription says them
};

// The English speakers, split once into a tuning part and a held-out part. A person with two
// synthetic voices (flite's and festival's kal, flite's slt and festival's slt HTS voice) has
// both in the same part.
const std::vector<Speaker>& speakers();

struct ProcessRun
{
    bool ok = false;
    int exitCode = -1;
    double wall = 0; // seconds
    double cpu = 0;  // user + system seconds
    long peakKb = 0;
};

// Runs a program to its end with its standard output in stdoutPath (or discarded) and its
// standard error in stderrPath (or discarded), measuring wall time and, from wait4, the CPU
// time and peak resident memory of that process alone.
ProcessRun runProcess(const std::vector<std::string>& args, const fs::path& stdoutPath = {},
                      const fs::path& stderrPath = {});

std::string readText(const fs::path& path);

// The lower-case words of a text: runs of letters and inner apostrophes.
std::vector<std::string> words(const std::string& text);

// The words of a text as written: what is between spaces, capitals and punctuation kept.
std::vector<std::string> writtenWords(const std::string& text);

// "<what> failed", with the end of the log when there is one.
std::string failure(const std::string& what, const fs::path& log);

// Reads 16 kHz mono samples of any audio file through ffmpeg; "" or what went wrong.
std::string decode(const fs::path& input, const fs::path& dir, std::vector<double>& samples);

// A synthetic speaker says text; its samples as decode gives them.
std::string synthesize(const Speaker& speaker, const std::string& text, const fs::path& dir,
                       std::vector<double>& samples);

// Brings a sentence to the common speech level; returns the sum of squares and the number of
// samples of its active frames, for the level of the noise.
std::pair<double, size_t> normalise(std::vector<double>& samples);

// A 16 kHz mono 16-bit wav file of the samples; "" or what went wrong.
std::string writeWav(const fs::path& path, const std::vector<double>& samples);

// The LibriVox clip of a number ("0870").
fs::path libriVoxClip(const std::string& number);

// The LibriVox clips' references, lower case as transcribed, by clip number.
std::map<std::string, std::string> libriVoxReferences();

// The LibriVox clips' references as they would be written, by clip number: the transcription's
// words with capitals and punctuation. Each clip is heard apart from the others, so each
// ends with a full stop.
const std::map<std::string, std::string>& libriVoxWritten();

double median(std::vector<double> v);

// When argv[i] is the option name ("--reps") or name=value, its value: the next argument for
// the first form (i then passes it), "" when there is none; nothing for another argument.
std::optional<std::string> optionValue(const std::string& name, int& i, int argc, char** argv);

// The options both engine benchmarks take: --reps N (*reps, at least 1) and --before ENGINE
// (*before, an executable). Nothing when argv[i] is neither; false when its value is bad.
std::optional<bool> sharedOption(int& i, int argc, char** argv, int* reps, std::string* before);

} // namespace speechset
