// The engine's script alignment (whisper-faster --script) side by side with its free
// recognition on the same files: how close the script's sentences start to where their speech
// starts, how many of the script's words are found, whether a wrong script is caught, and the
// time and memory it takes, with two threads as the application runs it.
//
// The sets are made at run time in a temporary folder:
// - synthetic: each synthetic speaker of speechset.h reads eight sentences, its own and those
//   of the speakers after it, each spoken on its own, brought to the common level and joined
//   with the benchmark pauses into one 16 kHz wav file per speaker, with a faint noise floor.
//   Each sentence's start is known by construction: what the synthesiser wrote before the
//   speech (its leading pause, which flite and festival fill with a faint hiss) is set to
//   exact zeros up to the last zero crossing before the first sample above 1 % of the
//   sentence's peak, so the speech starts at a known sample; only the floor lies before it.
// - librivox: the five LibriVox clips of pocketsphinx-testdata in the book's order, each with
//   its own room tone, joined with a second of pause into one file. The clips' background
//   noise and breaths defeat any fixed threshold, so each clip's start of speech was read by
//   hand from its waveform, its energy and its high-passed energy in 5 ms steps: the step from
//   which the first word's energy stays above the clip's background (LibriVoxOnsets).
// - hour: the synthetic files one after another, again and again, to over an hour, as a
//   64 kbit/s MP3; its script is their scripts in the same order.
// The split into tuning and held-out speakers is speechset.h's: tune on the first, check on
// the second (--tuning-only leaves the held-out ones out).
//
// Per file the engine runs (--threads 2 --language English) with these scripts, and without:
//   script  the spoken text, a line a sentence
//   edited  the same with a tenth of its words deleted and a twentieth inserted, at random;
//           a sentence is measured when its first word is still in the script
//   wrong   another file's text cut to the same number of words: fewer than 60 % of its words
//           may be found, or the application would write it as if all were well
//   free    no script: the error of a sentence is the distance from its start to the nearest
//           word start recognised anywhere, which flatters free recognition
// Each script run is checked: every script word once, in order, as written, in the words file,
// and the result's lines are the script's words. A check that fails fails the benchmark.
//
// Reported per set, mode and part: the sentence-start error (median, 95th percentile,
// largest), the share of script words found (in all and of the worst file), wall and CPU time
// per audio second (sums over the set's files, medians of --reps N, default 3) and the peak
// resident memory of the largest run. The repetitions run the modes in a rotating order so
// that a change of the machine's load reaches all of them.
//
// Options, besides Google Benchmark's own (--benchmark_filter=align/librivox picks a set):
//   --reps N      repetitions (default 3; 1 with --quick)
//   --quick       three speakers and a ten-minute "hour", for a fast check of the benchmark
//   --tuning-only the tuning speakers only
//   --hour-free   also recognise the hour freely (about six minutes more per repetition)
//   --keep        keep the temporary folder
//   --before ENGINE  also align the script and the edited script with another build of the
//                 engine, for a before-and-after comparison in one run
// Needs at run time: ffmpeg with libmp3lame, espeak-ng, flite, festival with
// festvox-kallpc16k, festvox-kdlpc16k and festvox-us-slt-hts, pocketsphinx-en-us and
// pocketsphinx-testdata.

#include "speechset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace speechset;

constexpr size_t SentencesPerSpeaker = 8;
constexpr double OnsetShare = 0.01; // of a sentence's peak: where its speech surely began
constexpr double LibriVoxPause = 1.0;
constexpr double HourSeconds = 3600;
constexpr double QuickHourSeconds = 600;
constexpr double DeleteShare = 0.10;
constexpr double InsertShare = 0.05;
constexpr double MatchRule = 0.60; // the application's share of words found

// Start of each LibriVox clip's speech in the clip, seconds, read by hand (see the top).
const std::map<std::string, double> LibriVoxOnsets{
    {"0870", 0.205}, {"0880", 0.235}, {"0890", 0.240}, {"0920", 0.240}, {"0930", 0.235}};

// Words put into edited scripts: common words any of the sentences could hold.
const std::vector<std::string> InsertedWords{
    "really", "then",  "very", "quite", "also",  "just",   "still", "well",
    "now",    "again", "so",   "all",   "there", "indeed", "maybe", "certainly"};

enum Mode
{
    Script,
    Edited,
    Wrong,
    Free,
    BeforeScript, // the script and the edited script with the --before engine
    BeforeEdited,
    ModeCount
};
const char* const ModeNames[ModeCount] = {"script", "edited",        "wrong",
                                          "free",   "before-script", "before-edited"};

// The script a mode gives the engine; Free for none.
Mode scriptOf(Mode mode)
{
    return mode == BeforeScript ? Script : mode == BeforeEdited ? Edited : mode;
}

enum SetId
{
    Synthetic,
    LibriVox,
    Hour,
    SetCount
};
const char* const SetNames[SetCount] = {"synthetic", "librivox", "hour"};

struct Options
{
    int reps = 3;
    bool quick = false;
    bool tuningOnly = false;
    bool hourFree = false;
    bool keep = false;
    std::string before; // another build of the engine, run on the same scripts
};

Options& options()
{
    static Options o;
    return o;
}

struct Sentence
{
    std::string text;
    double start = 0; // seconds in its file
    Part part = Tuning;
};

// A script and, for each sentence of its file, the index of the script word measured against
// the sentence's start (-1: not measured).
struct ScriptText
{
    std::string text;
    std::vector<long> measured;
};

struct MediaFile
{
    std::string name;
    fs::path media;
    double seconds = 0;
    std::vector<Sentence> sentences;
    ScriptText scripts[Free];    // the script of each mode that has one
    std::vector<double> samples; // kept for the hour while the sets are made
    size_t firstSentence = 0;    // a synthetic file's first sentence in the pool
};

struct Set
{
    fs::path dir;
    std::vector<MediaFile> files[SetCount];
    std::string error;
};

// The sentences of the synthetic speakers in their order, each speaker's first at its index.
std::vector<std::string> allSentences(std::vector<size_t>& firstOf)
{
    std::vector<std::string> all;
    for (const Speaker& s : speakers()) {
        firstOf.push_back(all.size());
        all.insert(all.end(), s.sentences.begin(), s.sentences.end());
    }
    return all;
}

// The sample where a sentence's speech begins: the last zero crossing before its first
// sample above OnsetShare of its peak. Everything before it becomes exact silence.
size_t silenceLeadIn(std::vector<double>& samples)
{
    double peak = 0;
    for (double s : samples)
        peak = std::max(peak, std::abs(s));
    size_t first = 0;
    while (first < samples.size() && std::abs(samples[first]) <= OnsetShare * peak)
        ++first;
    size_t at = first;
    while (at > 0 && samples[at - 1] != 0 && (samples[at - 1] > 0) == (samples[first] > 0))
        --at;
    std::fill(samples.begin(), samples.begin() + static_cast<long>(at), 0.0);
    return at;
}

void addFloor(std::vector<double>& samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, FloorSigma);
    for (double& s : samples)
        s += gauss(random);
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The spoken text, a line a sentence; each sentence measured at its first word.
ScriptText exactScript(const std::vector<Sentence>& sentences)
{
    ScriptText s;
    long at = 0;
    std::vector<std::string> lines;
    for (const Sentence& sentence : sentences) {
        lines.push_back(sentence.text);
        s.measured.push_back(at);
        at += static_cast<long>(writtenWords(sentence.text).size());
    }
    s.text = joinLines(lines);
    return s;
}

ScriptText editedScript(const std::vector<Sentence>& sentences, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<size_t> pick(0, InsertedWords.size() - 1);
    ScriptText s;
    long at = 0;
    std::vector<std::string> lines;
    for (const Sentence& sentence : sentences) {
        std::string line;
        long measured = -1;
        const auto ws = writtenWords(sentence.text);
        for (size_t i = 0; i < ws.size(); ++i) {
            if (chance(random) >= DeleteShare) {
                if (i == 0)
                    measured = at;
                line += (line.empty() ? "" : " ") + ws[i];
                ++at;
            }
            if (chance(random) < InsertShare) {
                line += (line.empty() ? "" : " ") + InsertedWords[pick(random)];
                ++at;
            }
        }
        s.measured.push_back(measured);
        if (!line.empty())
            lines.push_back(line);
    }
    s.text = joinLines(lines);
    return s;
}

// Another text of the same number of words, a line where the other text has one.
ScriptText wrongScript(size_t wordCount, const std::vector<std::string>& otherLines)
{
    ScriptText s;
    std::vector<std::string> lines;
    size_t count = 0;
    for (size_t k = 0; count < wordCount; ++k) {
        std::string line;
        for (const std::string& w : writtenWords(otherLines[k % otherLines.size()])) {
            if (count == wordCount)
                break;
            line += (line.empty() ? "" : " ") + w;
            ++count;
        }
        lines.push_back(line);
    }
    s.text = joinLines(lines);
    return s;
}

size_t wordCount(const std::vector<Sentence>& sentences)
{
    size_t n = 0;
    for (const Sentence& s : sentences)
        n += writtenWords(s.text).size();
    return n;
}

std::string writeScripts(MediaFile& file, const fs::path& dir,
                         const std::vector<std::string>& otherLines, unsigned seed)
{
    file.scripts[Script] = exactScript(file.sentences);
    file.scripts[Edited] = editedScript(file.sentences, seed);
    file.scripts[Wrong] = wrongScript(wordCount(file.sentences), otherLines);
    for (int m = Script; m < Free; ++m) {
        std::ofstream out(dir / (file.name + "." + ModeNames[m] + ".txt"), std::ios::binary);
        out << file.scripts[m].text;
        if (!out)
            return "cannot write the scripts of " + file.name;
    }
    // The truth, for reading the kept results: each sentence's start, part and text.
    std::ofstream starts(dir / (file.name + ".starts.tsv"));
    for (const Sentence& s : file.sentences)
        starts << s.start << '\t' << partName(s.part) << '\t' << s.text << '\n';
    return starts ? std::string() : "cannot write the sentence starts of " + file.name;
}

std::string buildSynthetic(Set& set, const fs::path& work)
{
    std::vector<size_t> firstOf;
    const std::vector<std::string> pool = allSentences(firstOf);
    size_t pause = 0;
    const auto& all = speakers();
    for (size_t k = 0; k < all.size(); ++k) {
        const Speaker& speaker = all[k];
        if (speaker.source == Source::LibriVox || (options().quick && !speaker.quick) ||
            (options().tuningOnly && speaker.part != Tuning))
            continue;
        MediaFile file;
        file.name = "synthetic-" + std::to_string(k);
        file.firstSentence = firstOf[k];
        std::vector<double> speech(static_cast<size_t>(LeadIn * SampleRate), 0.0);
        const size_t count = options().quick ? 4 : SentencesPerSpeaker;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                speech.resize(speech.size() +
                                  static_cast<size_t>(Pauses[pause++ % Pauses.size()] * SampleRate),
                              0.0);
            const std::string text = pool[(firstOf[k] + i) % pool.size()];
            std::vector<double> samples;
            if (std::string error = synthesize(speaker, text, work, samples); !error.empty())
                return error;
            if (normalise(samples).second == 0)
                return std::string("no speech from ") + speaker.label + ": " + text;
            const size_t onset = silenceLeadIn(samples);
            file.sentences.push_back(
                {text, static_cast<double>(speech.size() + onset) / SampleRate, speaker.part});
            speech.insert(speech.end(), samples.begin(), samples.end());
        }
        speech.resize(speech.size() + static_cast<size_t>(LeadOut * SampleRate), 0.0);
        addFloor(speech, 7919 + static_cast<unsigned>(k));
        file.media = set.dir / (file.name + ".wav");
        file.seconds = static_cast<double>(speech.size()) / SampleRate;
        if (std::string error = writeWav(file.media, speech); !error.empty())
            return error;
        file.samples = std::move(speech);
        set.files[Synthetic].push_back(std::move(file));
    }
    // Each file's wrong script: the sentences of the pool that come after its own, none of
    // which it speaks.
    auto& files = set.files[Synthetic];
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> other;
        for (size_t j = files[i].sentences.size(); other.size() < files[i].sentences.size(); ++j)
            other.push_back(pool[(files[i].firstSentence + j) % pool.size()]);
        if (std::string error =
                writeScripts(files[i], set.dir, other, 104729 + static_cast<unsigned>(i));
            !error.empty())
            return error;
    }
    return {};
}

std::string buildLibriVox(Set& set, const fs::path& work)
{
    const auto written = libriVoxWritten();
    MediaFile file;
    file.name = "librivox";
    std::vector<double> speech;
    for (const Speaker& speaker : speakers()) {
        if (speaker.source != Source::LibriVox || (options().tuningOnly && speaker.part != Tuning))
            continue;
        if (!speech.empty())
            speech.resize(speech.size() + static_cast<size_t>(LibriVoxPause * SampleRate), 0.0);
        std::vector<double> samples;
        if (std::string error = decode(libriVoxClip(speaker.voice), work, samples); !error.empty())
            return error;
        normalise(samples);
        const auto text = written.find(speaker.voice);
        const auto onset = LibriVoxOnsets.find(speaker.voice);
        if (text == written.end() || onset == LibriVoxOnsets.end())
            return std::string("no text or start for ") + speaker.label;
        file.sentences.push_back({text->second,
                                  static_cast<double>(speech.size()) / SampleRate + onset->second,
                                  speaker.part});
        speech.insert(speech.end(), samples.begin(), samples.end());
    }
    // The pauses between clips are a room's, not digital silence.
    std::vector<double> floor(speech.size(), 0.0);
    addFloor(floor, 4409);
    for (size_t i = 0; i < speech.size(); ++i)
        if (speech[i] == 0)
            speech[i] = floor[i];
    file.media = set.dir / "librivox.wav";
    file.seconds = static_cast<double>(speech.size()) / SampleRate;
    if (std::string error = writeWav(file.media, speech); !error.empty())
        return error;
    std::vector<std::string> other;
    for (const MediaFile& f : set.files[Synthetic])
        for (const Sentence& s : f.sentences)
            other.push_back(s.text);
    if (other.empty())
        return "the LibriVox set takes its wrong script from the synthetic set";
    if (std::string error = writeScripts(file, set.dir, other, 15485863); !error.empty())
        return error;
    set.files[LibriVox].push_back(std::move(file));
    return {};
}

std::string buildHour(Set& set, const fs::path& work)
{
    const double target = options().quick ? QuickHourSeconds : HourSeconds;
    MediaFile hour;
    hour.name = "hour";
    std::vector<double> speech;
    std::vector<std::string> other;
    for (size_t round = 0; static_cast<double>(speech.size()) / SampleRate < target; ++round) {
        for (const MediaFile& f : set.files[Synthetic]) {
            const double offset = static_cast<double>(speech.size()) / SampleRate;
            for (const Sentence& s : f.sentences)
                hour.sentences.push_back({s.text, offset + s.start, s.part});
            speech.insert(speech.end(), f.samples.begin(), f.samples.end());
        }
        if (set.files[Synthetic].empty())
            return "the hour is made of the synthetic set";
    }
    const fs::path wav = work / "hour.wav";
    if (std::string error = writeWav(wav, speech); !error.empty())
        return error;
    hour.seconds = static_cast<double>(speech.size()) / SampleRate;
    speech = {};
    hour.media = set.dir / "hour.mp3";
    const fs::path log = work / "ffmpeg.log";
    if (!runProcess({Ffmpeg, "-v", "error", "-y", "-i", wav.string(), "-c:a", "libmp3lame", "-b:a",
                     "64k", hour.media.string()},
                    {}, log)
             .ok)
        return failure("ffmpeg making the hour", log);
    fs::remove(wav);
    for (const Sentence& s :
         set.files[LibriVox].empty() ? std::vector<Sentence>{} : set.files[LibriVox][0].sentences)
        other.push_back(s.text);
    if (other.empty())
        other = {"He might even have been made amiable himself."};
    if (std::string error = writeScripts(hour, set.dir, other, 32452843); !error.empty())
        return error;
    set.files[Hour].push_back(std::move(hour));
    return {};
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
        {ModelDir / "en-us.lm.bin", "pocketsphinx-en-us"},
        {LibriVoxDir / "transcription", "pocketsphinx-testdata"},
    };
    std::string missing;
    for (const auto& [path, package] : needed)
        if (!fs::exists(path))
            missing += std::string(missing.empty() ? "" : " ") + package;
    return missing;
}

std::optional<Set>& builtSet()
{
    static std::optional<Set> s;
    return s;
}

Set& theSet()
{
    std::optional<Set>& s = builtSet();
    if (s)
        return *s;
    s.emplace();
    s->dir = fs::temp_directory_path() / ("ksg-bench-scriptalign-" + std::to_string(getpid()));
    const fs::path work = s->dir / "work";
    fs::create_directories(work);
    const auto t0 = std::chrono::steady_clock::now();
    if (const std::string missing = missingTools(); !missing.empty())
        s->error = "missing Debian packages: " + missing;
    if (s->error.empty())
        s->error = buildSynthetic(*s, work);
    if (s->error.empty())
        s->error = buildLibriVox(*s, work);
    if (s->error.empty())
        s->error = buildHour(*s, work);
    for (MediaFile& f : s->files[Synthetic])
        f.samples = {};
    fs::remove_all(work);
    std::fprintf(stderr, "bench_scriptalign: sets made in %.0f s in %s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                 s->dir.c_str());
    return *s;
}

struct TimedWord
{
    double start = 0; // seconds
    std::string word;
};

// The engine's words file: start and end in milliseconds, the word, its confidence.
std::vector<TimedWord> readWords(const fs::path& path)
{
    std::vector<TimedWord> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string start;
        std::string end;
        std::string word;
        std::getline(cols, start, '\t');
        std::getline(cols, end, '\t');
        std::getline(cols, word, '\t');
        out.push_back({std::strtod(start.c_str(), nullptr) / 1000.0, word});
    }
    return out;
}

// The text of the engine's result lines, joined by spaces.
std::string resultText(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::string text;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto tab = line.find('\t', line.find('\t') + 1);
        if (tab != std::string::npos)
            text += (text.empty() ? "" : " ") + line.substr(tab + 1);
    }
    return text;
}

struct RunResult
{
    double wall = 0;
    double cpu = 0;
    long peakKb = 0;
    size_t found = 0;
    size_t scriptWords = 0;
    std::vector<double> errors[PartCount];
    std::string checkFailure; // the script's words not once, in order, as written
};

std::string joinWords(const std::vector<std::string>& ws)
{
    std::string out;
    for (const std::string& w : ws)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Runs the engine on one file in one mode; "" or what went wrong.
std::string runEngine(const Set& set, const MediaFile& file, Mode mode, RunResult& r)
{
    const fs::path out = set.dir / ("out-" + file.name + "-" + ModeNames[mode]);
    fs::remove_all(out);
    const Mode given = scriptOf(mode);
    const fs::path script = set.dir / (file.name + "." + ModeNames[given] + ".txt");
    const bool before = mode == BeforeScript || mode == BeforeEdited;
    std::vector<std::string> args{before ? options().before : std::string(KSG_ENGINE),
                                  "--threads",
                                  "2",
                                  "--language",
                                  "English",
                                  "--output_dir",
                                  out.string()};
    if (given != Free) {
        args.push_back("--script");
        args.push_back(script.string());
    }
    args.push_back(file.media.string());
    const fs::path stdoutPath = set.dir / "engine.out";
    const fs::path stderrPath = set.dir / "engine.err";
    const ProcessRun p = runProcess(args, stdoutPath, stderrPath);
    if (!p.ok)
        return failure("the engine on " + file.name + " (" + ModeNames[mode] + ")", stderrPath);
    r.wall = p.wall;
    r.cpu = p.cpu;
    r.peakKb = p.peakKb;
    const fs::path stem = out / file.media.stem();
    const std::vector<TimedWord> heard = readWords(stem.string() + ".words.tsv");
    if (given == Free) {
        for (const Sentence& s : file.sentences) {
            double best = 1e9;
            for (const TimedWord& w : heard)
                best = std::min(best, std::abs(w.start - s.start));
            r.errors[s.part].push_back(best);
        }
        return {};
    }
    const std::string output = readText(stdoutPath);
    unsigned long long found = 0;
    unsigned long long total = 0;
    const auto at = output.find("script words found: ");
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at, "script words found: %llu of %llu", &found, &total) != 2)
        return "the engine did not say how many script words it found on " + file.name;
    r.found = found;
    r.scriptWords = total;

    // Every script word once, in order, as written, in the words file and the result.
    const ScriptText& st = file.scripts[given];
    const std::vector<std::string> expected = writtenWords(st.text);
    std::vector<std::string> got;
    for (const TimedWord& w : heard)
        got.push_back(w.word);
    if (got != expected || total != expected.size())
        r.checkFailure = file.name + " (" + ModeNames[mode] + "): the words file holds " +
                         std::to_string(got.size()) + " words, the script " +
                         std::to_string(expected.size());
    else if (resultText(stem.string() + ".tsv") != joinWords(expected))
        r.checkFailure =
            file.name + " (" + ModeNames[mode] + "): the result's lines are not the script's words";
    if (mode == Wrong || !r.checkFailure.empty())
        return {};
    for (size_t i = 0; i < file.sentences.size() && i < st.measured.size(); ++i) {
        const long w = st.measured[i];
        if (w >= 0 && static_cast<size_t>(w) < heard.size())
            r.errors[file.sentences[i].part].push_back(
                std::abs(heard[static_cast<size_t>(w)].start - file.sentences[i].start));
    }
    return {};
}

double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const auto at = static_cast<long>(std::ceil(share * static_cast<double>(v.size()))) - 1;
    return v[static_cast<size_t>(std::clamp<long>(at, 0, static_cast<long>(v.size()) - 1))];
}

// One set's figures in one mode, gathered over the repetitions.
struct ModeResult
{
    bool ran = false;
    std::vector<double> wall; // per repetition: the sums over the set's files
    std::vector<double> cpu;
    long peakKb = 0;
    size_t found = 0;
    size_t scriptWords = 0;
    double worstFileShare = 1; // the lowest share of a file's script words found
    double bestFileShare = 0;  // and the highest
    size_t filesCaught = 0;    // files under the application's rule
    size_t files = 0;
    std::vector<double> errors[PartCount];
    std::vector<std::string> checkFailures;
};

ModeResult results[SetCount][ModeCount];

bool modeRuns(SetId set, Mode mode)
{
    if ((mode == BeforeScript || mode == BeforeEdited) && options().before.empty())
        return false;
    return set != Hour || mode == Script || mode == BeforeScript ||
           (mode == Free && options().hourFree);
}

void BM_Set(benchmark::State& state, SetId id)
{
    Set& set = theSet();
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    double audio = 0;
    for (const MediaFile& f : set.files[id])
        audio += f.seconds;
    int rep = 0;
    for (auto _ : state) {
        double scriptWall = 0;
        for (int k = 0; k < ModeCount; ++k) {
            const auto mode = static_cast<Mode>((k + rep) % ModeCount);
            if (!modeRuns(id, mode))
                continue;
            ModeResult& m = results[id][mode];
            const bool first = !m.ran;
            m.ran = true;
            double wall = 0;
            double cpu = 0;
            for (const MediaFile& f : set.files[id]) {
                RunResult r;
                if (std::string error = runEngine(set, f, mode, r); !error.empty()) {
                    state.SkipWithError(error.c_str());
                    return;
                }
                wall += r.wall;
                cpu += r.cpu;
                m.peakKb = std::max(m.peakKb, r.peakKb);
                if (!r.checkFailure.empty())
                    m.checkFailures.push_back(r.checkFailure);
                if (!first)
                    continue;
                // Alignment is the same every time: its figures are taken once.
                m.files += 1;
                m.found += r.found;
                m.scriptWords += r.scriptWords;
                if (r.scriptWords > 0) {
                    const double share =
                        static_cast<double>(r.found) / static_cast<double>(r.scriptWords);
                    m.worstFileShare = std::min(m.worstFileShare, share);
                    m.bestFileShare = std::max(m.bestFileShare, share);
                    m.filesCaught += share < MatchRule ? 1 : 0;
                }
                for (int p = 0; p < PartCount; ++p)
                    m.errors[p].insert(m.errors[p].end(), r.errors[p].begin(), r.errors[p].end());
            }
            m.wall.push_back(wall);
            m.cpu.push_back(cpu);
            if (mode == Script)
                scriptWall = wall;
        }
        state.SetIterationTime(scriptWall);
        ++rep;
    }
    const ModeResult& script = results[id][Script];
    state.counters["audio_s"] = audio;
    state.counters["script_wall_per_audio_s"] = median(script.wall) / audio;
    state.counters["script_peak_MB"] = static_cast<double>(script.peakKb) / 1024.0;
    bool failed = false;
    for (const ModeResult& m : results[id])
        failed = failed || !m.checkFailures.empty();
    if (failed)
        state.SkipWithError("a script's words did not come out once each, in order");
    if (id != Hour && results[id][Wrong].filesCaught != results[id][Wrong].files)
        state.SkipWithError("a wrong script was not caught by the rule of 60 % of words found");
}

std::string figure(double seconds)
{
    char buf[32];
    if (std::isnan(seconds))
        return "-";
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

void printReport()
{
    const Set* set = builtSet() ? &*builtSet() : nullptr;
    if (!set)
        return;
    std::printf("\nScript alignment against free recognition (engine --threads 2; times are "
                "medians of %d)\n",
                options().reps);
    std::printf("%-10s %-13s %-9s %5s  %-24s %-32s %9s %9s %8s\n", "set", "mode", "part", "n",
                "start error med/p95/max", "words found", "wall s/s", "CPU s/s", "peak MB");
    bool allChecked = true;
    for (int id = 0; id < SetCount; ++id) {
        double audio = 0;
        for (const MediaFile& f : set->files[id])
            audio += f.seconds;
        for (int mode = 0; mode < ModeCount; ++mode) {
            const ModeResult& m = results[id][mode];
            if (!m.ran)
                continue;
            allChecked = allChecked && m.checkFailures.empty();
            for (int p = -1; p < PartCount; ++p) {
                std::vector<double> errors;
                if (p < 0) {
                    for (const auto& e : m.errors)
                        errors.insert(errors.end(), e.begin(), e.end());
                } else {
                    errors = m.errors[p];
                    if (errors.empty())
                        continue;
                }
                char found[64] = "";
                if (p < 0 && m.scriptWords > 0)
                    std::snprintf(found, sizeof found, "%zu/%zu %.1f%% (files %.0f-%.0f%%)",
                                  m.found, m.scriptWords,
                                  100.0 * static_cast<double>(m.found) /
                                      static_cast<double>(m.scriptWords),
                                  100 * m.worstFileShare, 100 * m.bestFileShare);
                const std::string err = mode == Wrong ? "-"
                                                      : figure(percentile(errors, 0.5)) + " / " +
                                                            figure(percentile(errors, 0.95)) +
                                                            " / " + figure(percentile(errors, 1));
                if (p < 0)
                    std::printf("%-10s %-13s %-9s %5zu  %-24s %-32s %9.3f %9.3f %8.0f\n",
                                SetNames[id], ModeNames[mode], "all", errors.size(), err.c_str(),
                                found, median(m.wall) / audio, median(m.cpu) / audio,
                                static_cast<double>(m.peakKb) / 1024.0);
                else
                    std::printf("%-10s %-13s %-9s %5zu  %-24s\n", "", "",
                                partName(static_cast<Part>(p)), errors.size(), err.c_str());
            }
            for (const std::string& f : m.checkFailures)
                std::printf("  CHECK FAILED: %s\n", f.c_str());
        }
        if (results[id][Wrong].ran)
            std::printf("%-10s wrong scripts caught by the 60%% rule: %zu of %zu files\n",
                        SetNames[id], results[id][Wrong].filesCaught, results[id][Wrong].files);
    }
    std::printf("Every script word once, in order, as written: %s\n",
                allChecked ? "yes, in every script run" : "NO (see CHECK FAILED)");
    std::printf("Audio: synthetic %zu files, librivox %zu, hour %.0f s\n",
                set->files[Synthetic].size(), set->files[LibriVox].size(),
                set->files[Hour].empty() ? 0.0 : set->files[Hour][0].seconds);
    std::fflush(stdout);
}

int usage(FILE* to)
{
    std::fprintf(to, "Usage: bench_scriptalign [--reps N] [--quick] [--tuning-only] [--hour-free]\n"
                     "                         [--keep] [--before ENGINE] [benchmark options]\n"
                     "  --reps N       repetitions; times are their median (default 3, 1 with "
                     "--quick)\n"
                     "  --quick        three speakers and a ten-minute file instead of the hour\n"
                     "  --tuning-only  the tuning speakers only\n"
                     "  --hour-free    also recognise the hour without its script\n"
                     "  --keep         keep the temporary folder with the media and the results\n"
                     "  --before ENGINE  also align the scripts with another build of the engine\n"
                     "Sets: --benchmark_filter=REGEX on align/synthetic, align/librivox, "
                     "align/hour.\n");
    return to == stdout ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options& o = options();
    int reps = 0;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage(stdout);
        if (arg == "--quick") {
            o.quick = true;
        } else if (arg == "--tuning-only") {
            o.tuningOnly = true;
        } else if (arg == "--hour-free") {
            o.hourFree = true;
        } else if (arg == "--keep") {
            o.keep = true;
        } else if (const auto ok = sharedOption(i, argc, argv, &reps, &o.before)) {
            if (!*ok)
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
    for (int id = 0; id < SetCount; ++id)
        benchmark::RegisterBenchmark((std::string("align/") + SetNames[id]).c_str(), BM_Set,
                                     static_cast<SetId>(id))
            ->Iterations(o.reps)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printReport();
    std::fprintf(stderr, "bench_scriptalign: %.0f s in all\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    bool ok = true;
    if (builtSet()) {
        ok = builtSet()->error.empty();
        for (const auto& set : results)
            for (const ModeResult& m : set)
                ok = ok && m.checkFailures.empty();
        if (o.keep)
            std::fprintf(stderr, "bench_scriptalign: kept %s\n", builtSet()->dir.c_str());
        else
            fs::remove_all(builtSet()->dir);
    }
    return ok ? 0 : 1;
}
