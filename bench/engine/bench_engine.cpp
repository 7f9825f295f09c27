// The built-in engine against Debian's pocketsphinx_continuous (same acoustic model, same
// dictionary, same language model) on one evaluation set under several recording conditions.
//
// The set is made at run time in a temporary folder, one speaker after another:
// - LibriVox: the five clips of Debian's pocketsphinx-testdata, with their transcription.
//   They are one reader, so the clips in the held-out part are held-out text, not a held-out
//   voice.
// - Synthetic: 30 everyday English sentences, each spoken once, by eleven voices of
//   espeak-ng, flite and festival (text2wave); each voice says its own sentences.
// Every sentence or clip is brought to 16 kHz mono and to the same speech level (-23 dBFS RMS
// over its active 10 ms frames, those within 30 dB of its loudest, peaks kept under -1 dBFS),
// and the sentences are joined with 0.4 s to 1.5 s of pause (1.5 s between speakers).
//
// Speakers are split once into a tuning part and a held-out part. Tune the engine's decoder
// limits looking at the tuning figures only, and read the held-out ones to see whether a
// change holds on speech it was not tuned on. A person with two synthetic voices (flite's and
// festival's kal, flite's slt and festival's slt HTS voice) has both in the same part.
//   tuning:   espeak-ng en-us and en+f3, flite slt and kal, festival kal and slt,
//             LibriVox 0870 and 0890
//   held-out: espeak-ng en-gb and en-us+m3, flite rms and awb, festival ked,
//             LibriVox 0880, 0920 and 0930
//
// Conditions, each one file holding all speakers, both parts, the same speech:
//   clean      16 kHz mono wav, with a noise floor at -72 dBFS as any recording has
//   noise      clean plus white noise 10 dB below the active speech level
//   noise-20   the same noise 20 dB below it, as a fan or a room's hum may be
//   zero-gaps  the pauses (and lead-in, lead-out) are samples that are exactly 0; no floor
//   aac-mp4    clean as AAC, 64 kbit/s, 44.1 kHz stereo, in MP4
//   aac-mkv    clean as AAC, 128 kbit/s, 48 kHz stereo, in Matroska
//   opus-webm  clean as Opus, 32 kbit/s, 48 kHz stereo, in WebM
//   mp3        clean as MP3, 64 kbit/s, 44.1 kHz stereo
//   telephone  clean resampled to 8 kHz and band-limited to 300-3400 Hz, 16-bit wav
// The engine gets each file as it is. pocketsphinx_continuous only reads 16 kHz mono wav, so
// it gets each file decoded back to that by ffmpeg (the first three are that already): both
// hear the same degraded audio, and the decoding is not part of its time.
//
// Per condition and in total, for the engine with --threads 1, with --threads 2, and for
// pocketsphinx_continuous (one thread): the word error rate per part and overall, the
// real-time factor in wall time and in CPU time (user + system of the process from wait4,
// model loading included), medians over the repetitions, and the peak resident memory; then
// the word error rate per speaker over all conditions. A recogniser's words are given to the
// speaker whose stretch of the file holds their middle (the engine's words: the middle of
// their line; the boundary is the middle of the pause between two speakers); the errors are
// the edit distance of each speaker's words, lower-case, to the reference. The repetitions
// run the three recognisers in turn, in a rotating order, so that a change in the machine's
// load reaches all three.
//
// Options, besides Google Benchmark's own (--benchmark_filter=clean picks conditions):
//   --reps N   repetitions per condition (default 3, 1 in quick mode)
//   --quick    a small subset for a fast check: one sentence each from espeak-ng en-us,
//              festival kal and flite rms, and LibriVox 0880; also KSG_BENCH_ENGINE_QUICK=1
//   --keep     keep the temporary folder with the audio and the recognisers' output
//   --before ENGINE  also run another build of the engine (one thread) on every condition,
//              and on the short files, for a before-and-after comparison in one run
// After the conditions, short/2s and short/5s time the first 2 and 5 seconds of the clean
// file, where loading the model is most of the work: the engine as the application runs it
// (up to two threads), pocketsphinx_continuous and the --before engine, with peak memory.
// The full set is 2.7 minutes of audio per condition; three repetitions of all conditions
// with --before took 55 minutes on a two-core machine, most of it pocketsphinx_continuous
// and the noise conditions.
//
// Needs at run time: ffmpeg, espeak-ng, flite, festival with festvox-kallpc16k,
// festvox-kdlpc16k and festvox-us-slt-hts, pocketsphinx, pocketsphinx-en-us and
// pocketsphinx-testdata.

#include "editdistance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SampleRate = 16000;
constexpr int FrameSamples = SampleRate / 100; // 10 ms
constexpr double SpeechRms = 0.07 * 32767;     // -23 dBFS over the active frames
constexpr double SpeechPeak = 0.89 * 32767;    // -1 dBFS
constexpr double ActiveFrameRatio = 1e-3;      // energy within 30 dB of the loudest frame
constexpr double FloorSigma = 8;               // the clean condition's noise floor, -72 dBFS
constexpr double NoiseSnrDb = 10;              // the noise condition's signal-to-noise ratio
constexpr double MildNoiseSnrDb = 20;          // and the noise-20 condition's
constexpr double LeadIn = 0.5;                 // seconds before the first sentence
constexpr double LeadOut = 1.0;                // and after the last
constexpr double SpeakerPause = 1.5;           // between two speakers
constexpr std::array Pauses{0.6, 1.1, 0.4, 0.9, 1.4, 0.7, 1.2, 0.5, 1.0, 0.8};

const fs::path LibriVoxDir = "/usr/share/pocketsphinx/test/data/librivox";
const fs::path ModelDir = "/usr/share/pocketsphinx/model/en-us";
const std::string Ffmpeg = "/usr/bin/ffmpeg";
const std::string Espeak = "/usr/bin/espeak-ng";
const std::string Flite = "/usr/bin/flite";
const std::string Text2wave = "/usr/bin/text2wave";
const std::string Pocketsphinx = "/usr/bin/pocketsphinx_continuous";

enum Part
{
    Tuning,
    HeldOut,
    PartCount
};

const char* partName(Part part)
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

const std::vector<Speaker>& speakers()
{
    static const std::vector<Speaker> all{
        {"espeak-ng en-us",
         Source::Espeak,
         "en-us",
         Tuning,
         true,
         165,
         {"The kettle is on and the tea will be ready soon.",
          "Could you please pass me the salt and the pepper?",
          "We forgot to buy bread on the way home from work."}},
        {"espeak-ng en+f3",
         Source::Espeak,
         "en+f3",
         Tuning,
         false,
         175,
         {"The little dog barked at the postman every single morning.",
          "She left her umbrella on the bus again yesterday.",
          "My sister is learning to play the piano this winter."}},
        {"flite slt",
         Source::Flite,
         "slt",
         Tuning,
         false,
         0,
         {"The shop on the corner closes early on Sundays.",
          "He painted the fence green because his wife asked him to.",
          "Turn left at the church and walk past the old school."}},
        {"flite kal",
         Source::Flite,
         "kal",
         Tuning,
         false,
         0,
         {"The soup needs a little more salt and some fresh herbs.",
          "I left my glasses somewhere in the living room."}},
        {"festival kal",
         Source::Festival,
         "kal_diphone",
         Tuning,
         true,
         0,
         {"The children are building a snowman in the front garden.",
          "Our flight was delayed because of the heavy fog."}},
        {"festival slt",
         Source::Festival,
         "cmu_us_slt_arctic_hts",
         Tuning,
         false,
         0,
         {"Remember to water the plants while we are away.",
          "The baker opens his shop before the sun comes up."}},
        {"LibriVox 0870", Source::LibriVox, "0870", Tuning, false, 0, {}},
        {"LibriVox 0890", Source::LibriVox, "0890", Tuning, false, 0, {}},
        {"espeak-ng en-gb",
         Source::Espeak,
         "en-gb",
         HeldOut,
         false,
         160,
         {"They sat by the fire and told stories until midnight.",
          "Please write your name at the top of the page.",
          "The museum is free for students on the first day of every month."}},
        {"espeak-ng en-us+m3",
         Source::Espeak,
         "en-us+m3",
         HeldOut,
         false,
         185,
         {"A strong wind blew the leaves across the empty playground.",
          "He always takes the stairs instead of the lift.",
          "The library has a quiet room where you can study."}},
        {"flite rms",
         Source::Flite,
         "rms",
         HeldOut,
         true,
         0,
         {"We should leave now if we want to catch the last train.",
          "My grandmother makes the best apple pie in the whole town.",
          "The cat is sleeping on the warm kitchen floor."}},
        {"flite awb",
         Source::Flite,
         "awb",
         HeldOut,
         false,
         0,
         {"Could you help me carry these boxes up to the attic?",
          "The doctor told him to rest and drink plenty of water.",
          "On clear nights you can see the stars from the hill."}},
        {"festival ked",
         Source::Festival,
         "ked_diphone",
         HeldOut,
         false,
         0,
         {"She wrote a long letter to her friend in another country.",
          "The meeting was moved to the small room on the second floor.",
          "Fresh fruit and vegetables are sold at the market every week."}},
        {"LibriVox 0880", Source::LibriVox, "0880", HeldOut, true, 0, {}},
        {"LibriVox 0920", Source::LibriVox, "0920", HeldOut, false, 0, {}},
        {"LibriVox 0930", Source::LibriVox, "0930", HeldOut, false, 0, {}},
    };
    return all;
}

enum Runner
{
    EngineOne,
    EngineTwo,
    Sphinx,
    Before, // another build of the engine, --threads 1; only with --before PATH
    RunnerCount
};

const char* const RunnerLabels[RunnerCount] = {"engine --threads 1", "engine --threads 2",
                                               "pocketsphinx_continuous", "before --threads 1"};
const char* const RunnerKeys[RunnerCount] = {"engine1", "engine2", "pocketsphinx", "before"};

struct ConditionInfo
{
    const char* name;
    const char* file; // the file the engine gets
    // ffmpeg arguments that turn clean.wav into it; none for the files written here
    std::vector<const char*> encode;
};

const std::vector<ConditionInfo>& conditionInfos()
{
    static const std::vector<ConditionInfo> all{
        {"clean", "clean.wav", {}},
        {"noise", "noise.wav", {}},
        {"noise-20", "noise-20.wav", {}},
        {"zero-gaps", "zero-gaps.wav", {}},
        {"aac-mp4", "aac-mp4.mp4", {"-ar", "44100", "-ac", "2", "-c:a", "aac", "-b:a", "64k"}},
        {"aac-mkv", "aac-mkv.mkv", {"-ar", "48000", "-ac", "2", "-c:a", "aac", "-b:a", "128k"}},
        {"opus-webm",
         "opus-webm.webm",
         {"-ar", "48000", "-ac", "2", "-c:a", "libopus", "-b:a", "32k"}},
        {"mp3", "mp3.mp3", {"-ar", "44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k"}},
        {"telephone",
         "telephone.wav",
         {"-af", "aresample=8000,highpass=f=300,highpass=f=300,lowpass=f=3400,lowpass=f=3400",
          "-ar", "8000", "-ac", "1", "-c:a", "pcm_s16le"}},
    };
    return all;
}

// A speaker's stretch of the evaluation file.
struct Span
{
    int speaker = 0;
    double start = 0; // seconds: the speaker's first sample
    double end = 0;   // and one past the last
    std::vector<std::string> reference;
};

struct Condition
{
    const ConditionInfo* info = nullptr;
    fs::path media; // what the engine gets
    fs::path wav16; // what pocketsphinx_continuous gets
};

struct Fixture
{
    fs::path dir;
    double seconds = 0;
    double partSeconds[PartCount] = {0, 0};
    size_t partWords[PartCount] = {0, 0};
    std::vector<Span> spans;
    std::vector<Condition> conditions;
    std::string error;
};

struct Options
{
    int reps = 3;
    bool quick = false;
    bool keep = false;
    std::string before; // the engine to compare with, if any
};

Options& options()
{
    static Options o;
    return o;
}

bool runs(int runner)
{
    return runner != Before || !options().before.empty();
}

struct ProcessRun
{
    bool ok = false;
    double wall = 0; // seconds
    double cpu = 0;  // user + system seconds
    long peakKb = 0;
};

// Runs a program to its end with its standard output in stdoutPath (or discarded) and its
// standard error in stderrPath (or discarded), measuring wall time and, from wait4, the CPU
// time and peak resident memory of that process alone.
ProcessRun runProcess(const std::vector<std::string>& args, const fs::path& stdoutPath = {},
                      const fs::path& stderrPath = {})
{
    ProcessRun r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        const auto redirect = [](const fs::path& path, int target) {
            const int fd =
                open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, target);
                close(fd);
            }
        };
        redirect(stdoutPath, STDOUT_FILENO);
        redirect(stderrPath, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakKb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lower-case words of a text: runs of letters and inner apostrophes.
std::vector<std::string> words(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::regex word("[a-z]+('[a-z]+)*");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(lower.begin(), lower.end(), word);
         it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

std::string failure(const std::string& what, const fs::path& log)
{
    std::string message = what + " failed";
    if (!log.empty()) {
        std::string text = readText(log);
        if (text.size() > 600)
            text = "..." + text.substr(text.size() - 600);
        if (!text.empty())
            message += ": " + text;
    }
    return message;
}

// Reads 16 kHz mono samples of any audio file through ffmpeg.
std::string decode(const fs::path& input, const fs::path& dir, std::vector<double>& samples)
{
    const fs::path raw = dir / "decoded.raw";
    const fs::path log = dir / "ffmpeg.log";
    if (!runProcess({Ffmpeg, "-v", "error", "-y", "-i", input.string(), "-ar",
                     std::to_string(SampleRate), "-ac", "1", "-f", "s16le", "-c:a", "pcm_s16le",
                     raw.string()},
                    {}, log)
             .ok)
        return failure("ffmpeg on " + input.string(), log);
    const std::string bytes = readText(raw);
    samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t s = 0;
        std::memcpy(&s, bytes.data() + 2 * i, 2);
        samples[i] = s;
    }
    fs::remove(raw);
    return {};
}

std::string synthesize(const Speaker& speaker, const std::string& text, const fs::path& dir,
                       std::vector<double>& samples)
{
    const fs::path wav = dir / "sentence.wav";
    const fs::path log = dir / "synthesis.log";
    std::vector<std::string> args;
    switch (speaker.source) {
    case Source::Espeak:
        args = {Espeak, "-v",         speaker.voice, "-s", std::to_string(speaker.speed),
                "-w",   wav.string(), text};
        break;
    case Source::Flite:
        args = {Flite, "-voice", speaker.voice, "-t", text, "-o", wav.string()};
        break;
    case Source::Festival: {
        const fs::path txt = dir / "sentence.txt";
        std::ofstream(txt) << text << '\n';
        args = {Text2wave, "-eval",      std::string("(voice_") + speaker.voice + ")",
                "-o",      wav.string(), txt.string()};
        break;
    }
    case Source::LibriVox:
        return "not a synthetic voice";
    }
    if (!runProcess(args, {}, log).ok || !fs::exists(wav))
        return failure(std::string(speaker.label) + " speaking", log);
    return decode(wav, dir, samples);
}

// Brings a sentence to the common speech level; returns the sum of squares and the number of
// samples of its active frames, for the level of the noise.
std::pair<double, size_t> normalise(std::vector<double>& samples)
{
    std::vector<double> energy;
    for (size_t at = 0; at + FrameSamples <= samples.size(); at += FrameSamples) {
        double sum = 0;
        for (size_t i = at; i < at + FrameSamples; ++i)
            sum += samples[i] * samples[i];
        energy.push_back(sum / FrameSamples);
    }
    if (energy.empty())
        return {0, 0};
    const double loudest = *std::max_element(energy.begin(), energy.end());
    double activeSum = 0;
    size_t activeFrames = 0;
    for (double e : energy)
        if (e > loudest * ActiveFrameRatio) {
            activeSum += e;
            ++activeFrames;
        }
    double peak = 0;
    for (double s : samples)
        peak = std::max(peak, std::abs(s));
    if (activeFrames == 0 || peak == 0)
        return {0, 0};
    const double gain =
        std::min(SpeechRms / std::sqrt(activeSum / activeFrames), SpeechPeak / peak);
    for (double& s : samples)
        s *= gain;
    return {activeSum * FrameSamples * gain * gain, activeFrames * FrameSamples};
}

std::string writeWav(const fs::path& path, const std::vector<double>& samples)
{
    std::string data(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto s = static_cast<int16_t>(std::clamp(std::lround(samples[i]), -32768L, 32767L));
        std::memcpy(data.data() + 2 * i, &s, 2);
    }
    const auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    };
    const auto u16 = [](uint16_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    };
    const auto bytes = static_cast<uint32_t>(data.size());
    const std::string header = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                               u32(SampleRate) + u32(SampleRate * 2) + u16(2) + u16(16) + "data" +
                               u32(bytes);
    std::ofstream out(path, std::ios::binary);
    out << header << data;
    return out.good() ? std::string() : "cannot write " + path.string();
}

// The LibriVox clips' references, by clip number.
std::map<std::string, std::string> libriVoxReferences()
{
    std::map<std::string, std::string> out;
    std::ifstream transcription(LibriVoxDir / "transcription");
    static const std::regex line(R"(<s>\s*(.*?)\s*</s>\s*\(\S+-(\d+)\))");
    for (std::string l; std::getline(transcription, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line))
            out[m[2].str()] = m[1].str();
    }
    return out;
}

std::string missingTools()
{
    const std::vector<std::pair<fs::path, const char*>> needed{
        {Ffmpeg, "ffmpeg"},
        {Espeak, "espeak-ng"},
        {Flite, "flite"},
        {Text2wave, "festival"},
        {"/usr/share/festival/voices/english/kal_diphone", "festvox-kallpc16k"},
        {"/usr/share/festival/voices/english/ked_diphone", "festvox-kdlpc16k"},
        {"/usr/share/festival/voices/us/cmu_us_slt_arctic_hts", "festvox-us-slt-hts"},
        {Pocketsphinx, "pocketsphinx"},
        {ModelDir / "en-us.lm.bin", "pocketsphinx-en-us"},
        {LibriVoxDir / "transcription", "pocketsphinx-testdata"},
    };
    std::string missing;
    for (const auto& [path, package] : needed)
        if (!fs::exists(path))
            missing += std::string(missing.empty() ? "" : " ") + package;
    return missing;
}

std::string buildFixture(Fixture& f)
{
    if (const std::string missing = missingTools(); !missing.empty())
        return "missing Debian packages: " + missing;
    const fs::path work = f.dir / "work";
    fs::create_directories(work);
    const auto references = libriVoxReferences();

    // All speakers' speech at the common level, with exact zeros between sentences.
    std::vector<double> speech(static_cast<size_t>(LeadIn * SampleRate), 0.0);
    double activeSum = 0;
    size_t activeSamples = 0;
    size_t pause = 0;
    const auto& all = speakers();
    for (size_t k = 0; k < all.size(); ++k) {
        const Speaker& speaker = all[k];
        if (options().quick && !speaker.quick)
            continue;
        std::vector<std::string> texts;
        if (speaker.source == Source::LibriVox) {
            const auto it = references.find(speaker.voice);
            if (it == references.end())
                return std::string("no transcription for ") + speaker.label;
            texts.push_back(it->second);
        } else {
            texts.assign(speaker.sentences.begin(), speaker.sentences.end());
        }
        if (options().quick)
            texts.resize(1);
        if (!f.spans.empty())
            speech.resize(speech.size() + static_cast<size_t>(SpeakerPause * SampleRate), 0.0);
        Span span;
        span.speaker = static_cast<int>(k);
        span.start = static_cast<double>(speech.size()) / SampleRate;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i > 0)
                speech.resize(speech.size() +
                                  static_cast<size_t>(Pauses[pause++ % Pauses.size()] * SampleRate),
                              0.0);
            std::vector<double> samples;
            std::string error;
            if (speaker.source == Source::LibriVox)
                error = decode(LibriVoxDir / ("sense_and_sensibility_01_austen_64kb-" +
                                              std::string(speaker.voice) + ".wav"),
                               work, samples);
            else
                error = synthesize(speaker, texts[i], work, samples);
            if (!error.empty())
                return error;
            const auto [sum, count] = normalise(samples);
            if (count == 0)
                return std::string("no speech from ") + speaker.label + ": " + texts[i];
            activeSum += sum;
            activeSamples += count;
            speech.insert(speech.end(), samples.begin(), samples.end());
            const auto ref = words(texts[i]);
            span.reference.insert(span.reference.end(), ref.begin(), ref.end());
        }
        span.end = static_cast<double>(speech.size()) / SampleRate;
        f.partSeconds[speaker.part] += span.end - span.start;
        f.partWords[speaker.part] += span.reference.size();
        f.spans.push_back(std::move(span));
    }
    speech.resize(speech.size() + static_cast<size_t>(LeadOut * SampleRate), 0.0);
    f.seconds = static_cast<double>(speech.size()) / SampleRate;

    std::mt19937 random(20240611);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> clean = speech;
    for (double& s : clean)
        s += FloorSigma * gauss(random);
    // The same noise at two levels.
    std::vector<double> noise(clean.size());
    for (double& s : noise)
        s = gauss(random);
    const double activeRms = std::sqrt(activeSum / static_cast<double>(activeSamples));
    const auto withNoise = [&](double snrDb) {
        const double sigma = activeRms / std::pow(10, snrDb / 20);
        std::vector<double> noisy = clean;
        for (size_t i = 0; i < noisy.size(); ++i)
            noisy[i] += sigma * noise[i];
        return noisy;
    };

    for (const ConditionInfo& info : conditionInfos()) {
        Condition c;
        c.info = &info;
        c.media = f.dir / info.file;
        c.wav16 = c.media;
        std::string error;
        const std::string name = info.name;
        if (name == "clean")
            error = writeWav(c.media, clean);
        else if (name == "noise")
            error = writeWav(c.media, withNoise(NoiseSnrDb));
        else if (name == "noise-20")
            error = writeWav(c.media, withNoise(MildNoiseSnrDb));
        else if (name == "zero-gaps")
            error = writeWav(c.media, speech);
        if (!error.empty())
            return error;
        if (!info.encode.empty()) {
            const fs::path log = work / "ffmpeg.log";
            std::vector<std::string> args{Ffmpeg, "-v", "error",
                                          "-y",   "-i", (f.dir / "clean.wav").string()};
            args.insert(args.end(), info.encode.begin(), info.encode.end());
            args.push_back(c.media.string());
            if (!runProcess(args, {}, log).ok)
                return failure("ffmpeg making " + c.media.string(), log);
            // A plain 44-byte header: pocketsphinx_continuous skips exactly that much.
            c.wav16 = f.dir / (name + "-16k.wav");
            if (!runProcess({Ffmpeg, "-v", "error", "-y", "-i", c.media.string(), "-ar",
                             std::to_string(SampleRate), "-ac", "1", "-c:a", "pcm_s16le",
                             "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
                             c.wav16.string()},
                            {}, log)
                     .ok)
                return failure("ffmpeg decoding " + c.media.string(), log);
        }
        f.conditions.push_back(c);
    }
    fs::remove_all(work);
    return {};
}

std::optional<Fixture>& builtFixture()
{
    static std::optional<Fixture> f;
    return f;
}

// The evaluation set, made the first time a condition runs.
Fixture& fixture()
{
    std::optional<Fixture>& f = builtFixture();
    if (!f) {
        f.emplace();
        f->dir = fs::temp_directory_path() / ("ksg-bench-engine-" + std::to_string(getpid()));
        fs::create_directories(f->dir);
        const auto t0 = std::chrono::steady_clock::now();
        f->error = buildFixture(*f);
        std::fprintf(stderr, "bench_engine: evaluation set made in %.0f s in %s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                     f->dir.c_str());
    }
    return *f;
}

struct TimedWords
{
    double middle = 0; // seconds
    std::vector<std::string> words;
};

// The engine's result: start and end in milliseconds, then the text, after a header line.
std::vector<TimedWords> engineWords(const fs::path& tsv)
{
    std::vector<TimedWords> out;
    std::ifstream in(tsv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string start;
        std::string end;
        std::string text;
        std::getline(cols, start, '\t');
        std::getline(cols, end, '\t');
        std::getline(cols, text);
        char* stop = nullptr;
        const double a = std::strtod(start.c_str(), &stop);
        const double b = std::strtod(end.c_str(), &stop);
        out.push_back({(a + b) / 2000.0, words(text)});
    }
    return out;
}

// pocketsphinx_continuous with -time yes: after each utterance's text, one line a word with
// its start and end in seconds and its posterior; fillers are in brackets, and alternative
// pronunciations carry "(2)".
std::vector<TimedWords> sphinxWords(const fs::path& txt)
{
    std::vector<TimedWords> out;
    std::ifstream in(txt);
    for (std::string line; std::getline(in, line);) {
        std::istringstream cols(line);
        std::vector<std::string> tokens;
        for (std::string t; cols >> t;)
            tokens.push_back(t);
        if (tokens.size() != 4)
            continue;
        double numbers[3];
        bool timed = true;
        for (int i = 0; i < 3; ++i) {
            char* stop = nullptr;
            numbers[i] = std::strtod(tokens[i + 1].c_str(), &stop);
            timed = timed && stop && *stop == '\0';
        }
        std::string word = tokens[0];
        if (!timed || word.empty() || word[0] == '<' || word[0] == '[')
            continue;
        if (const auto paren = word.find('('); paren != std::string::npos)
            word.erase(paren);
        out.push_back({(numbers[0] + numbers[1]) / 2, words(word)});
    }
    return out;
}

// Word errors per span: each recognised word goes to the span whose stretch holds its middle,
// the stretches meeting in the middle of the pause between two speakers.
std::vector<size_t> spanErrors(const std::vector<Span>& spans, const std::vector<TimedWords>& heard)
{
    std::vector<std::vector<std::string>> hypothesis(spans.size());
    for (const TimedWords& t : heard) {
        size_t k = 0;
        while (k + 1 < spans.size() && t.middle >= (spans[k].end + spans[k + 1].start) / 2)
            ++k;
        hypothesis[k].insert(hypothesis[k].end(), t.words.begin(), t.words.end());
    }
    std::vector<size_t> errors(spans.size());
    for (size_t k = 0; k < spans.size(); ++k)
        errors[k] = editDistance(spans[k].reference, hypothesis[k]);
    return errors;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct RunnerResult
{
    std::vector<double> wall;
    std::vector<double> cpu;
    long peakKb = 0;
    std::vector<size_t> errors; // per span, from the last repetition
};

struct ConditionResult
{
    size_t condition = 0;
    RunnerResult runners[RunnerCount];
};

std::vector<ConditionResult>& results()
{
    static std::vector<ConditionResult> r;
    return r;
}

// Runs one recogniser on one condition's file; returns "" or what went wrong.
std::string recognise(Runner runner, const Fixture& f, const Condition& c, RunnerResult& result)
{
    const fs::path out = f.dir / "out" / RunnerKeys[runner];
    fs::create_directories(out);
    const fs::path log = out / "stderr.txt";
    ProcessRun run;
    std::vector<TimedWords> heard;
    if (runner == Sphinx) {
        const fs::path txt = out / (std::string(c.info->name) + ".txt");
        run = runProcess({Pocketsphinx, "-hmm", (ModelDir / "en-us").string(), "-dict",
                          (ModelDir / "cmudict-en-us.dict").string(), "-lm",
                          (ModelDir / "en-us.lm.bin").string(), "-infile", c.wav16.string(),
                          "-time", "yes", "-logfn", "/dev/null"},
                         txt, log);
        if (run.ok)
            heard = sphinxWords(txt);
    } else {
        const fs::path tsv = out / (c.media.stem().string() + ".tsv");
        fs::remove(tsv);
        run = runProcess({runner == Before ? options().before : std::string(KSG_ENGINE),
                          c.media.string(), "--task", "transcribe", "--output_dir", out.string(),
                          "--threads", runner == EngineTwo ? "2" : "1"},
                         {}, log);
        if (run.ok && !fs::exists(tsv))
            return std::string(RunnerLabels[runner]) + " wrote no " + tsv.string();
        if (run.ok)
            heard = engineWords(tsv);
    }
    if (!run.ok)
        return failure(std::string(RunnerLabels[runner]) + " on " + c.media.string(), log);
    result.wall.push_back(run.wall);
    result.cpu.push_back(run.cpu);
    result.peakKb = std::max(result.peakKb, run.peakKb);
    result.errors = spanErrors(f.spans, heard);
    return {};
}

size_t partErrors(const Fixture& f, const RunnerResult& r, int part)
{
    size_t n = 0;
    for (size_t k = 0; k < f.spans.size(); ++k)
        if (part < 0 || speakers()[f.spans[k].speaker].part == part)
            n += r.errors.empty() ? 0 : r.errors[k];
    return n;
}

double percent(size_t errors, size_t total)
{
    return total ? 100.0 * static_cast<double>(errors) / static_cast<double>(total) : 0.0;
}

void BM_Condition(benchmark::State& state, size_t index)
{
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const Condition& c = f.conditions[index];
    ConditionResult result;
    result.condition = index;
    std::string error;
    int rep = 0;
    for (auto _ : state) {
        for (int k = 0; k < RunnerCount && error.empty(); ++k) {
            const auto runner = static_cast<Runner>((k + rep) % RunnerCount);
            if (runs(runner))
                error = recognise(runner, f, c, result.runners[runner]);
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(result.runners[EngineOne].wall.back());
        ++rep;
    }
    if (!error.empty())
        return;
    const size_t total = f.partWords[Tuning] + f.partWords[HeldOut];
    state.counters["audio_s"] = f.seconds;
    for (int r = 0; r < RunnerCount; ++r) {
        if (!runs(r))
            continue;
        const RunnerResult& rr = result.runners[r];
        const std::string key = RunnerKeys[r];
        state.counters[key + "_wer_pct"] = percent(partErrors(f, rr, -1), total);
        state.counters[key + "_rtf"] = median(rr.wall) / f.seconds;
        state.counters[key + "_cpu_rtf"] = median(rr.cpu) / f.seconds;
        state.counters[key + "_peak_MB"] = static_cast<double>(rr.peakKb) / 1024.0;
    }
    results().push_back(std::move(result));
}

// A short file, where loading the model is most of the work: the first seconds of the clean
// condition (its lead-in and the start of the first speaker), given to the engine as the
// application runs it (two threads allowed) and to pocketsphinx_continuous.
struct ShortResult
{
    int seconds = 0;
    std::vector<double> wall[RunnerCount];
    std::vector<double> cpu[RunnerCount];
    long peakKb[RunnerCount] = {};
};

std::vector<ShortResult>& shortResults()
{
    static std::vector<ShortResult> r;
    return r;
}

void BM_Short(benchmark::State& state, int seconds)
{
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const fs::path clip = f.dir / ("short-" + std::to_string(seconds) + "s.wav");
    const fs::path log = f.dir / "ffmpeg-short.log";
    if (!runProcess({Ffmpeg, "-v", "error", "-y", "-i", (f.dir / "clean.wav").string(), "-t",
                     std::to_string(seconds), "-c:a", "pcm_s16le", "-map_metadata", "-1", "-fflags",
                     "+bitexact", "-flags:a", "+bitexact", clip.string()},
                    {}, log)
             .ok) {
        state.SkipWithError(failure("ffmpeg cutting " + clip.string(), log).c_str());
        return;
    }
    const fs::path out = f.dir / "out" / "short";
    fs::create_directories(out);
    ShortResult result;
    result.seconds = seconds;
    int rep = 0;
    for (auto _ : state) {
        for (int k = 0; k < RunnerCount; ++k) {
            const int r = (k + rep) % RunnerCount;
            if (!runs(r) || r == EngineOne)
                continue;
            ProcessRun run;
            if (r == Sphinx)
                run = runProcess({Pocketsphinx, "-hmm", (ModelDir / "en-us").string(), "-dict",
                                  (ModelDir / "cmudict-en-us.dict").string(), "-lm",
                                  (ModelDir / "en-us.lm.bin").string(), "-infile", clip.string(),
                                  "-logfn", "/dev/null"});
            else
                run = runProcess({r == Before ? options().before : std::string(KSG_ENGINE),
                                  clip.string(), "--task", "transcribe", "--output_dir",
                                  out.string()});
            if (!run.ok) {
                state.SkipWithError(
                    (std::string(RunnerLabels[r]) + " failed on " + clip.string()).c_str());
                return;
            }
            result.wall[r].push_back(run.wall);
            result.cpu[r].push_back(run.cpu);
            result.peakKb[r] = std::max(result.peakKb[r], run.peakKb);
        }
        state.SetIterationTime(result.wall[EngineTwo].back());
        ++rep;
    }
    for (int r = 0; r < RunnerCount; ++r) {
        if (!runs(r) || r == EngineOne)
            continue;
        const std::string key = r == EngineTwo ? "engine" : RunnerKeys[r];
        state.counters[key + "_wall_s"] = median(result.wall[r]);
        state.counters[key + "_cpu_s"] = median(result.cpu[r]);
        state.counters[key + "_peak_MB"] = static_cast<double>(result.peakKb[r]) / 1024.0;
    }
    shortResults().push_back(std::move(result));
}

// One line of the table; `times` is how many conditions the errors and times add up.
void printRow(const char* condition, int runner, const size_t errors[PartCount], size_t times,
              const Fixture& f, double wall, double cpu, long peakKb)
{
    const size_t tuning = f.partWords[Tuning] * times;
    const size_t heldOut = f.partWords[HeldOut] * times;
    const double seconds = f.seconds * static_cast<double>(times);
    std::printf("%-11s %-24s %7.1f %9.1f %6.1f %9.3f %8.3f %8.0f\n", condition,
                RunnerLabels[runner], percent(errors[Tuning], tuning),
                percent(errors[HeldOut], heldOut),
                percent(errors[Tuning] + errors[HeldOut], tuning + heldOut), wall / seconds,
                cpu / seconds, static_cast<double>(peakKb) / 1024.0);
}

void printReport()
{
    const auto& rs = results();
    if (!builtFixture() || !builtFixture()->error.empty() || rs.empty())
        return;
    const Fixture& f = *builtFixture();
    size_t tuningSpeakers = 0;
    size_t heldOutSpeakers = 0;
    for (const Span& s : f.spans)
        ++(speakers()[s.speaker].part == Tuning ? tuningSpeakers : heldOutSpeakers);
    std::printf("\nEvaluation set%s: %.1f s of audio per condition; tuning %zu speakers, %.1f s "
                "of speech, %zu words; held-out %zu speakers, %.1f s, %zu words.\n",
                options().quick ? " (quick subset)" : "", f.seconds, tuningSpeakers,
                f.partSeconds[Tuning], f.partWords[Tuning], heldOutSpeakers, f.partSeconds[HeldOut],
                f.partWords[HeldOut]);
    std::printf("Word error rate in %%; real-time factor = processing time / audio time, wall "
                "clock and CPU (user+system),\nmedian of %d run(s), model loading included; "
                "peak = maximum resident memory in MB.\n\n",
                options().reps);
    std::printf("%-11s %-24s %7s %9s %6s %9s %8s %8s\n", "condition", "recogniser", "WER tun",
                "WER held", "WER", "RTF wall", "RTF cpu", "peak MB");
    double totalWall[RunnerCount] = {};
    double totalCpu[RunnerCount] = {};
    long totalPeak[RunnerCount] = {};
    size_t totalErrors[RunnerCount][PartCount] = {};
    for (const ConditionResult& cr : rs) {
        const char* name = f.conditions[cr.condition].info->name;
        for (int r = 0; r < RunnerCount; ++r) {
            if (!runs(r))
                continue;
            const RunnerResult& rr = cr.runners[r];
            const size_t errors[PartCount] = {partErrors(f, rr, Tuning),
                                              partErrors(f, rr, HeldOut)};
            const double wall = median(rr.wall);
            const double cpu = median(rr.cpu);
            printRow(r == 0 ? name : "", r, errors, 1, f, wall, cpu, rr.peakKb);
            totalWall[r] += wall;
            totalCpu[r] += cpu;
            totalPeak[r] = std::max(totalPeak[r], rr.peakKb);
            totalErrors[r][Tuning] += errors[Tuning];
            totalErrors[r][HeldOut] += errors[HeldOut];
        }
    }
    for (int r = 0; r < RunnerCount; ++r)
        if (runs(r))
            printRow(r == 0 ? "all" : "", r, totalErrors[r], rs.size(), f, totalWall[r],
                     totalCpu[r], totalPeak[r]);

    std::printf("\nWord error rate in %% per speaker over the %zu condition(s)\n", rs.size());
    std::printf("%-20s %-9s %6s", "speaker", "part", "words");
    for (int r = 0; r < RunnerCount; ++r)
        if (runs(r))
            std::printf(" %24s", RunnerLabels[r]);
    std::printf("\n");
    for (size_t k = 0; k < f.spans.size(); ++k) {
        const Speaker& speaker = speakers()[f.spans[k].speaker];
        std::printf("%-20s %-9s %6zu", speaker.label, partName(speaker.part),
                    f.spans[k].reference.size());
        for (int r = 0; r < RunnerCount; ++r) {
            if (!runs(r))
                continue;
            size_t errors = 0;
            for (const ConditionResult& cr : rs)
                errors += cr.runners[r].errors.empty() ? 0 : cr.runners[r].errors[k];
            std::printf(" %24.1f", percent(errors, f.spans[k].reference.size() * rs.size()));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

void printShortFiles()
{
    if (shortResults().empty())
        return;
    std::printf("\nShort files: wall and CPU seconds (medians), peak MB; the engine as the "
                "application runs it (up to two threads)\n");
    std::printf("%-6s %-24s %8s %8s %8s\n", "file", "recogniser", "wall s", "CPU s", "peak MB");
    for (const ShortResult& sr : shortResults())
        for (int r = 0; r < RunnerCount; ++r)
            if (runs(r) && r != EngineOne)
                std::printf("%-6s %-24s %8.2f %8.2f %8.0f\n",
                            r == EngineTwo ? (std::to_string(sr.seconds) + " s").c_str() : "",
                            r == EngineTwo ? "engine"
                            : r == Before  ? "before"
                                           : RunnerLabels[r],
                            median(sr.wall[r]), median(sr.cpu[r]),
                            static_cast<double>(sr.peakKb[r]) / 1024.0);
    std::fflush(stdout);
}

int usage(FILE* to)
{
    std::fprintf(to, "Usage: bench_engine [--reps N] [--quick] [--keep] [--before ENGINE]\n"
                     "                    [benchmark options]\n"
                     "  --reps N  runs per condition and recogniser; times are their median\n"
                     "            (default 3, 1 with --quick)\n"
                     "  --quick   a small subset for a fast check (or KSG_BENCH_ENGINE_QUICK=1)\n"
                     "  --keep    keep the temporary folder with the audio and the results\n"
                     "  --before ENGINE  also run another build of the engine, one thread\n"
                     "Conditions: --benchmark_filter=REGEX on eval/<condition>.\n");
    return to == stdout ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options& o = options();
    const char* quick = std::getenv("KSG_BENCH_ENGINE_QUICK");
    o.quick = quick && *quick && std::strcmp(quick, "0") != 0;
    int reps = 0;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage(stdout);
        if (arg == "--quick") {
            o.quick = true;
        } else if (arg == "--keep") {
            o.keep = true;
        } else if (arg == "--before" || arg.rfind("--before=", 0) == 0) {
            o.before = arg == "--before" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(9);
            if (o.before.empty() || access(o.before.c_str(), X_OK) != 0)
                return usage(stderr);
        } else if (arg == "--reps" || arg.rfind("--reps=", 0) == 0) {
            const std::string value =
                arg == "--reps" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(7);
            reps = std::atoi(value.c_str());
            if (reps < 1)
                return usage(stderr);
        } else {
            rest.push_back(argv[i]);
        }
    }
    o.reps = reps > 0 ? reps : o.quick ? 1 : 3;
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);

    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    for (size_t i = 0; i < conditionInfos().size(); ++i)
        benchmark::RegisterBenchmark((std::string("eval/") + conditionInfos()[i].name).c_str(),
                                     BM_Condition, i)
            ->Iterations(o.reps)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    for (int seconds : {2, 5})
        benchmark::RegisterBenchmark(("short/" + std::to_string(seconds) + "s").c_str(), BM_Short,
                                     seconds)
            ->Iterations(o.reps)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printReport();
    printShortFiles();
    const std::optional<Fixture>& f = builtFixture();
    if (!f)
        return 0;
    std::fprintf(stderr, "bench_engine: %.0f s in all\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (o.keep)
        std::fprintf(stderr, "bench_engine: kept %s\n", f->dir.c_str());
    else
        fs::remove_all(f->dir);
    return f->error.empty() ? 0 : 1;
}
