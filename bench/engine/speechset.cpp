/*
 * Provides the pieces of a speech benchmark: a fixed table of speakers, split into tuning and
 * held-out sets, that are either synthetic voices (espeak-ng, flite, Festival's text2wave) or
 * LibriVox recordings with reference transcriptions. Synthesis writes a WAV file into a working
 * directory, and decode then has ffmpeg turn it into mono 16-bit PCM at SampleRate, loaded as
 * doubles. normalise and writeWav take those samples on to a scaled WAV file. External tools run
 * through runProcess, which also measures time and memory. Fallible steps return an empty string
 * on success and otherwise a message ending with the tail of the tool's log.
 */
#include "speechset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace speechset {

namespace {

// Festival reads its text as ISO 8859-1: UTF-8 letters of that range become single bytes.
std::string latin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Lead bytes 0xC2 and 0xC3 cover U+0080 to U+00FF, so their low bits and the
        // continuation's six bits give the Latin-1 byte: "é" is C3 A9, and (0x03 << 6) | 0x29
        // gives 0xE9. Other multi-byte sequences and a lone trailing lead byte pass through
        // unchanged.
        if ((c == 0xc2 || c == 0xc3) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3f));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

const std::vector<Speaker>& speakers()
{
    // Built once on the first call. The speed field is passed only to espeak-ng, so the 0 values
    // of the other sources are never read. LibriVox entries carry no sentences because their text
    // comes from the transcription file.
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

ProcessRun runProcess(const std::vector<std::string>& args, const fs::path& stdoutPath,
                      const fs::path& stderrPath)
{
    // Returned exactly as constructed when fork or wait4 fails, so none of its measurements are
    // filled in.
    ProcessRun r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        // Runs in the child. An empty path sends the stream to /dev/null, and an existing file is
        // truncated. If open fails, the stream the parent had is left in place.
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
        // execv does not search PATH, so args[0] must be a path to the program. If it returns,
        // _exit(127) ends the child without flushing stdio buffers it copied from the parent.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Blocks until this child ends and collects resource usage for it alone.
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // CPU time is user plus system time: 1 s 500000 µs of user time and 0 s 250000 µs of system
    // time give 1.75.
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakKb = usage.ru_maxrss;
    // A child killed by a signal gets -1, so ok is false.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.ok = r.exitCode == 0;
    return r;
}

// A file that cannot be opened yields an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lowercases the text and keeps runs of letters with inner apostrophes. "Don't stop, 42 times!"
// gives "don't", "stop", "times", and digits and punctuation are dropped.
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

// Keeps at most the last 600 bytes of the log, marked with "...". With no log path or an empty
// log, the message is just "<what> failed".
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

std::string decode(const fs::path& input, const fs::path& dir, std::vector<double>& samples)
{
    const fs::path raw = dir / "decoded.raw";
    const fs::path log = dir / "ffmpeg.log";
    // ffmpeg reports only errors, overwrites its output and resamples to SampleRate, mono, raw
    // signed 16-bit little-endian. The empty stdout path discards its standard output.
    if (!runProcess({Ffmpeg, "-v", "error", "-y", "-i", input.string(), "-ar",
                     std::to_string(SampleRate), "-ac", "1", "-f", "s16le", "-c:a", "pcm_s16le",
                     raw.string()},
                    {}, log)
             .ok)
        return failure("ffmpeg on " + input.string(), log);
    const std::string bytes = readText(raw);
    // Two bytes per sample, so an odd trailing byte is ignored. Values stay in the int16 range
    // -32768 to 32767.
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
    // Every call uses these fixed names inside dir, so each one overwrites the previous call's
    // files.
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
        // Festival reads the text from a file, converted to Latin-1. The voice is chosen by
        // evaluating the Scheme call "(voice_<voice>)", for example "(voice_kal_diphone)".
        std::ofstream(txt) << latin1(text) << '\n';
        args = {Text2wave, "-eval",      std::string("(voice_") + speaker.voice + ")",
                "-o",      wav.string(), txt.string()};
        break;
    }
    case Source::LibriVox:
        // LibriVox speakers are recordings, so callers load libriVoxClip instead.
        return "not a synthetic voice";
    }
    // The WAV file's existence is checked as well as the exit code, since a zero exit alone does
    // not prove the file was written.
    if (!runProcess(args, {}, log).ok || !fs::exists(wav))
        return failure(std::string(speaker.label) + " speaking", log);
    return decode(wav, dir, samples);
}

// Splits the samples into non-overlapping frames of FrameSamples and takes each frame's mean
// square. A partial trailing frame is left out of the energy but still scaled. Fewer samples than
// one frame, or all zeros, return {0, 0} and leave the samples untouched.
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
    // The gain is the smaller of two: the one that brings the active RMS to SpeechRms and the one
    // that brings the peak to SpeechPeak. With an active RMS of 1000 and a peak of 8000, it is
    // min(SpeechRms/1000, SpeechPeak/8000).
    const double gain =
        std::min(SpeechRms / std::sqrt(activeSum / activeFrames), SpeechPeak / peak);
    for (double& s : samples)
        s *= gain;
    // Gives the sum of squares over the active frames after scaling (mean square times frame
    // length times gain squared) and the number of samples in those frames.
    return {activeSum * FrameSamples * gain * gain, activeFrames * FrameSamples};
}

std::string writeWav(const fs::path& path, const std::vector<double>& samples)
{
    std::string data(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        // Rounds and clamps to int16, so values outside -32768 to 32767 saturate instead of
        // wrapping.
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
    // Writes a 44-byte PCM header: mono, 16-bit, block align 2, byte rate SampleRate*2, RIFF size
    // 36 plus the data size. For example, 16000 samples give 32000 data bytes and a RIFF size of
    // 32036.
    const std::string header = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                               u32(SampleRate) + u32(SampleRate * 2) + u16(2) + u16(16) + "data" +
                               u32(bytes);
    std::ofstream out(path, std::ios::binary);
    out << header << data;
    return out.good() ? std::string() : "cannot write " + path.string();
}

const std::map<std::string, std::string>& libriVoxWritten()
{
    // Written text keyed by the same clip numbers as the LibriVox speakers.
    static const std::map<std::string, std::string> written{
        {"0870", "And mister John Dashwood had then leisure to consider how much there might be "
                 "prudently in his power to do for them."},
        {"0880", "He was not an ill disposed young man."},
        {"0890", "Unless to be rather cold hearted and rather selfish is to be ill disposed."},
        {"0920", "Had he married a more a amiable woman he might have been made still more "
                 "respectable than he was."},
        {"0930", "He might even have been made amiable himself."}};
    return written;
}

// Splits only on whitespace and keeps case and punctuation, unlike words: "man." stays "man.".
std::vector<std::string> writtenWords(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::map<std::string, std::string> libriVoxReferences()
{
    std::map<std::string, std::string> out;
    std::ifstream transcription(LibriVoxDir / "transcription");
    // Matches lines such as "<s> HE WAS NOT </s> (sense-0880)" and stores the trimmed text under
    // "0880". Backtracking makes the key the digits after the last hyphen before ")".
    static const std::regex line(R"(<s>\s*(.*?)\s*</s>\s*\(\S+-(\d+)\))");
    for (std::string l; std::getline(transcription, l);) {
        std::smatch m;
        // Lines that do not match are skipped, and a later line with the same number replaces an
        // earlier one. A missing file gives an empty map.
        if (std::regex_search(l, m, line))
            out[m[2].str()] = m[1].str();
    }
    return out;
}

fs::path libriVoxClip(const std::string& number)
{
    return LibriVoxDir / ("sense_and_sensibility_01_austen_64kb-" + number + ".wav");
}

// Takes a copy, so sorting does not reorder the caller's data. {3, 1, 2, 10} sorts to 1, 2, 3, 10,
// and the median is (2+3)/2 = 2.5. Empty input gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Accepts "--reps 5" and "--reps=5". The first form moves i past the value, and a missing value
// gives an empty string rather than nullopt. rfind(..., 0) == 0 is a prefix test.
std::optional<std::string> optionValue(const std::string& name, int& i, int argc, char** argv)
{
    const std::string arg = argv[i];
    if (arg == name)
        return i + 1 < argc ? std::string(argv[++i]) : std::string();
    if (arg.rfind(name + "=", 0) == 0)
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

// nullopt means the argument is neither option, so the caller can try its own options. Otherwise
// the result says whether the value is valid.
std::optional<bool> sharedOption(int& i, int argc, char** argv, int* reps, std::string* before)
{
    if (const auto value = optionValue("--reps", i, argc, argv)) {
        *reps = std::atoi(value->c_str());
        return *reps >= 1;
    }
    if (const auto value = optionValue("--before", i, argc, argv)) {
        *before = *value;
        // The value must be a path the process may execute, as checked by access with X_OK.
        return !before->empty() && access(before->c_str(), X_OK) == 0;
    }
    return std::nullopt;
}

} // namespace speechset
