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
//   brown      clean plus brown noise (white noise integrated, with a slight leak that keeps
//              it from drifting: its power falls 6 dB an octave above 15 Hz, a rumble like
//              traffic or wind), at unit RMS, 10 dB below the active speech level
//   brown-20   the same brown noise 20 dB below it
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
//   --keep     keep the temporary folder with the audio, the recognisers' output and
//              spans.tsv (each speaker's part, stretch of the file in seconds and reference)
//   --tuning-only  the tuning speakers only, here and in the language check: for tuning
//              without seeing the held-out figures, in half the time
//   --before ENGINE  also run another build of the engine (one thread) on every condition,
//              and on the short files, for a before-and-after comparison in one run
// After the conditions, short/2s and short/5s time the first 2 and 5 seconds of the clean
// file, where loading the model is most of the work: the engine as the application runs it
// (up to two threads), pocketsphinx_continuous and the --before engine, with peak memory.
// The full set is 2.7 minutes of audio per condition; three repetitions of all conditions
// with --before took 55 minutes on a two-core machine, most of it pocketsphinx_continuous
// and the noise conditions.
//
// The language check (lang/...): with no language named, the engine refuses speech that does
// not seem to be English. Judged here in this process by the engine's own transcription code,
// on one file per English speaker and condition but brown noise (the 16 speakers above, 144
// files in all), and
// on foreign files of three everyday sentences each: German, French, Spanish and Polish from
// four espeak-ng voices each, Italian from two espeak-ng and two festival voices (ten files a
// language), in the clean, noise, noise-20, mp3 and telephone conditions. The foreign voices
// are split into tuning and held-out halves as the English speakers are (foreignLanguages()).
// It prints the share of English files refused and of foreign files passed, per condition, per
// language and part; the threshold the tuning half alone would give for a few weightings of
// the score; the lowest-scoring English files; then (lang/cost) the executable's CPU time per
// audio second without the check (--language=English) and with it, medians of --reps runs,
// and whether both wrote the same result; and (lang/checks) the verdict and exit code on the
// repository's sample, the engine tests' fixture speech in each form they pack it in, and a
// tune without speech. --tuning-only leaves the held-out speakers out of the set, for tuning
// without seeing them. --benchmark_filter=lang/ runs only this part.
//
// Needs at run time: ffmpeg, espeak-ng, flite, festival with festvox-kallpc16k,
// festvox-kdlpc16k and festvox-us-slt-hts, pocketsphinx, pocketsphinx-en-us and
// pocketsphinx-testdata; the language check also festvox-italp16k, festvox-itapc16k and
// festlex-ifd.

#include "editdistance.h"
#include "languagecheck.h"
#include "model.h"
#include "recognizer.h"
#include "speechset.h"
#include "transcriber.h"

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

using namespace speechset;

constexpr double NoiseSnrDb = 10;     // the noise condition's signal-to-noise ratio
constexpr double MildNoiseSnrDb = 20; // and the noise-20 condition's
constexpr double BrownLeak = 0.994;   // the brown noise's integrator: a pole at 15 Hz
constexpr double SpeakerPause = 1.5;  // between two speakers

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
        {"brown", "brown.wav", {}},
        {"brown-20", "brown-20.wav", {}},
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
    double start = 0;                   // seconds: the speaker's first sample
    double end = 0;                     // and one past the last
    std::vector<std::string> reference; // lower-case words
    std::vector<std::string> written;   // the words as written, with capitals and punctuation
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
    bool tuningOnly = false; // the sets without their held-out speakers
    std::string langDump;    // a TSV file for the language check's evidence per file
    std::string before;      // the engine to compare with, if any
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

// Brown noise of unit RMS: the running sum of white noise, leaking a little so that it stays
// centred on zero.
std::vector<double> brownNoise(std::mt19937& random, size_t count)
{
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> noise(count);
    double level = 0;
    double sum = 0;
    for (double& s : noise) {
        level = BrownLeak * level + gauss(random);
        s = level;
        sum += level * level;
    }
    const double rms = count ? std::sqrt(sum / static_cast<double>(count)) : 1;
    for (double& s : noise)
        s /= rms;
    return noise;
}

// The condition's speech with its noise, when the condition is one of those with added noise:
// the noise at its signal-to-noise ratio below the active speech level.
std::optional<std::vector<double>>
noisyCondition(const std::string& name, const std::vector<double>& clean,
               const std::vector<double>& white, const std::vector<double>& brown, double activeRms)
{
    const std::vector<double>* noise = nullptr;
    if (name == "noise" || name == "noise-20")
        noise = &white;
    else if (name == "brown" || name == "brown-20")
        noise = &brown;
    else
        return std::nullopt;
    const double snrDb = name.ends_with("-20") ? MildNoiseSnrDb : NoiseSnrDb;
    const double sigma = activeRms / std::pow(10, snrDb / 20);
    std::vector<double> noisy = clean;
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += sigma * (*noise)[i];
    return noisy;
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
        if ((options().quick && !speaker.quick) || (options().tuningOnly && speaker.part != Tuning))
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
                error = decode(libriVoxClip(speaker.voice), work, samples);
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
            std::string written = texts[i];
            if (speaker.source == Source::LibriVox) {
                const auto w = libriVoxWritten().find(speaker.voice);
                if (w == libriVoxWritten().end() || words(w->second) != ref)
                    return std::string("no written reference matching ") + speaker.label;
                written = w->second;
            }
            const auto writtenRef = writtenWords(written);
            span.written.insert(span.written.end(), writtenRef.begin(), writtenRef.end());
        }
        span.end = static_cast<double>(speech.size()) / SampleRate;
        f.partSeconds[speaker.part] += span.end - span.start;
        f.partWords[speaker.part] += span.reference.size();
        f.spans.push_back(std::move(span));
    }
    speech.resize(speech.size() + static_cast<size_t>(LeadOut * SampleRate), 0.0);
    f.seconds = static_cast<double>(speech.size()) / SampleRate;
    // Each speaker's stretch and reference, for reading the kept output.
    std::ofstream spans(f.dir / "spans.tsv");
    for (const Span& span : f.spans) {
        spans << speakers()[span.speaker].label << '\t' << partName(speakers()[span.speaker].part)
              << '\t' << span.start << '\t' << span.end << '\t';
        for (size_t i = 0; i < span.reference.size(); ++i)
            spans << (i ? " " : "") << span.reference[i];
        spans << '\n';
    }

    std::mt19937 random(20240611);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> clean = speech;
    for (double& s : clean)
        s += FloorSigma * gauss(random);
    // The same noise of each kind at two levels.
    std::vector<double> noise(clean.size());
    for (double& s : noise)
        s = gauss(random);
    const std::vector<double> brown = brownNoise(random, clean.size());
    const double activeRms = std::sqrt(activeSum / static_cast<double>(activeSamples));

    for (const ConditionInfo& info : conditionInfos()) {
        Condition c;
        c.info = &info;
        c.media = f.dir / info.file;
        c.wav16 = c.media;
        std::string error;
        const std::string name = info.name;
        if (name == "clean")
            error = writeWav(c.media, clean);
        else if (const auto noisy = noisyCondition(name, clean, noise, brown, activeRms))
            error = writeWav(c.media, *noisy);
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
    std::vector<std::string> written; // as the recogniser wrote them
    double confidence = -1;           // of a single word, when the recogniser gave one
};

// The engine's result (start, end, text) or words file (start, end, word, confidence): times
// in milliseconds, after a header line. Each line's words with the time of their middle, and
// the confidence when there is a fourth column.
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
        std::string confidence;
        std::getline(cols, start, '\t');
        std::getline(cols, end, '\t');
        std::getline(cols, text, '\t');
        const bool confident = static_cast<bool>(std::getline(cols, confidence));
        const double a = std::strtod(start.c_str(), nullptr);
        const double b = std::strtod(end.c_str(), nullptr);
        out.push_back({(a + b) / 2000.0, words(text), writtenWords(text),
                       confident ? std::strtod(confidence.c_str(), nullptr) : -1.0});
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
        out.push_back({(numbers[0] + numbers[1]) / 2, words(word), {word}, numbers[2]});
    }
    return out;
}

// The span whose stretch holds a time, the stretches meeting in the middle of the pause
// between two speakers.
size_t spanAt(const std::vector<Span>& spans, double t)
{
    size_t k = 0;
    while (k + 1 < spans.size() && t >= (spans[k].end + spans[k + 1].start) / 2)
        ++k;
    return k;
}

// Word errors per span: each recognised word goes to the span that holds its middle. With
// written, the words as written are compared, capitals and punctuation counting.
std::vector<size_t> spanErrors(const std::vector<Span>& spans, const std::vector<TimedWords>& heard,
                               bool written = false)
{
    std::vector<std::vector<std::string>> hypothesis(spans.size());
    for (const TimedWords& t : heard) {
        const auto& w = written ? t.written : t.words;
        auto& h = hypothesis[spanAt(spans, t.middle)];
        h.insert(h.end(), w.begin(), w.end());
    }
    std::vector<size_t> errors(spans.size());
    for (size_t k = 0; k < spans.size(); ++k)
        errors[k] = editDistance(written ? spans[k].written : spans[k].reference, hypothesis[k]);
    return errors;
}

// Which words of the hypothesis are right: those an alignment of least edit distance to the
// reference pairs with an equal word.
std::vector<bool> correctWords(const std::vector<std::string>& reference,
                               const std::vector<std::string>& hypothesis)
{
    const size_t n = reference.size();
    const size_t m = hypothesis.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)});
    std::vector<bool> correct(m, false);
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 &&
            d[i][j] == d[i - 1][j - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)) {
            correct[j - 1] = reference[i - 1] == hypothesis[j - 1];
            --i;
            --j;
        } else if (j > 0 && d[i][j] == d[i][j - 1] + 1) {
            --j;
        } else {
            --i;
        }
    }
    return correct;
}

// A recognised word's confidence and whether it was right.
struct Scored
{
    double confidence = 0;
    bool correct = false;
};

// Each recognised word with a confidence, scored against its span's reference.
std::vector<std::vector<Scored>> spanScores(const std::vector<Span>& spans,
                                            const std::vector<TimedWords>& heard)
{
    std::vector<std::vector<std::string>> hypothesis(spans.size());
    std::vector<std::vector<double>> confidences(spans.size());
    for (const TimedWords& t : heard) {
        if (t.confidence < 0)
            continue;
        const size_t k = spanAt(spans, t.middle);
        for (const std::string& w : t.words) {
            hypothesis[k].push_back(w);
            confidences[k].push_back(t.confidence);
        }
    }
    std::vector<std::vector<Scored>> out(spans.size());
    for (size_t k = 0; k < spans.size(); ++k) {
        const std::vector<bool> correct = correctWords(spans[k].reference, hypothesis[k]);
        for (size_t j = 0; j < correct.size(); ++j)
            out[k].push_back({confidences[k][j], correct[j]});
    }
    return out;
}

// The probability that a right word has a higher confidence than a wrong one, ties counting
// half: the area under the ROC curve. NaN without both kinds of word.
double areaUnderCurve(std::vector<Scored> scored)
{
    std::sort(scored.begin(), scored.end(),
              [](const Scored& a, const Scored& b) { return a.confidence < b.confidence; });
    double pairs = 0;
    double wrongBelow = 0; // wrong words of lower confidence than the current group
    size_t right = 0;
    size_t wrong = 0;
    for (size_t i = 0; i < scored.size();) {
        size_t groupRight = 0;
        size_t groupWrong = 0;
        size_t j = i;
        for (; j < scored.size() && scored[j].confidence == scored[i].confidence; ++j)
            ++(scored[j].correct ? groupRight : groupWrong);
        pairs +=
            static_cast<double>(groupRight) * (wrongBelow + 0.5 * static_cast<double>(groupWrong));
        wrongBelow += static_cast<double>(groupWrong);
        right += groupRight;
        wrong += groupWrong;
        i = j;
    }
    return right && wrong ? pairs / (static_cast<double>(right) * static_cast<double>(wrong))
                          : std::nan("");
}

struct RunnerResult
{
    std::vector<double> wall;
    std::vector<double> cpu;
    long peakKb = 0;
    std::vector<size_t> errors;              // per span, from the last repetition
    std::vector<size_t> writtenErrors;       // the same, capitals and punctuation counting
    std::vector<std::vector<Scored>> scores; // per span, words with a confidence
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
        if (run.ok)
            result.scores = spanScores(f.spans, heard);
    } else {
        const fs::path tsv = out / (c.media.stem().string() + ".tsv");
        fs::remove(tsv);
        fs::remove(out / (c.media.stem().string() + ".words.tsv"));
        run = runProcess({runner == Before ? options().before : std::string(KSG_ENGINE),
                          c.media.string(), "--task", "transcribe", "--output_dir", out.string(),
                          "--threads", runner == EngineTwo ? "2" : "1"},
                         {}, log);
        if (run.ok && !fs::exists(tsv))
            return std::string(RunnerLabels[runner]) + " wrote no " + tsv.string();
        if (run.ok)
            heard = engineWords(tsv);
        result.scores =
            spanScores(f.spans, engineWords(out / (c.media.stem().string() + ".words.tsv")));
    }
    if (!run.ok)
        return failure(std::string(RunnerLabels[runner]) + " on " + c.media.string(), log);
    result.wall.push_back(run.wall);
    result.cpu.push_back(run.cpu);
    result.peakKb = std::max(result.peakKb, run.peakKb);
    result.errors = spanErrors(f.spans, heard);
    result.writtenErrors = spanErrors(f.spans, heard, true);
    return {};
}

size_t partErrors(const Fixture& f, const RunnerResult& r, int part, bool written = false)
{
    const std::vector<size_t>& errors = written ? r.writtenErrors : r.errors;
    size_t n = 0;
    for (size_t k = 0; k < f.spans.size(); ++k)
        if (part < 0 || speakers()[f.spans[k].speaker].part == part)
            n += errors.empty() ? 0 : errors[k];
    return n;
}

// The scored words of a part (or both, with part < 0).
std::vector<Scored> partScores(const Fixture& f, const RunnerResult& r, int part)
{
    std::vector<Scored> out;
    for (size_t k = 0; k < r.scores.size(); ++k)
        if (part < 0 || speakers()[f.spans[k].speaker].part == part)
            out.insert(out.end(), r.scores[k].begin(), r.scores[k].end());
    return out;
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
    // With --tuning-only there are no held-out words to count errors in.
    char heldOutRate[16] = "-";
    if (heldOut > 0)
        std::snprintf(heldOutRate, sizeof heldOutRate, "%.1f", percent(errors[HeldOut], heldOut));
    std::printf("%-11s %-24s %7.1f %9s %6.1f %9.3f %8.3f %8.0f\n", condition, RunnerLabels[runner],
                percent(errors[Tuning], tuning), heldOutRate,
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

    // Written words and confidences: the errors with capitals and punctuation counting,
    // against the references as written (pocketsphinx_continuous writes neither), and how well
    // the confidences tell right words from wrong ones.
    std::printf("\nWritten word error rate in %% (capitals and punctuation count), and the area "
                "under the ROC curve of the\nwords' confidences (the probability that a right "
                "word has a higher confidence than a wrong one)\n");
    std::printf("%-11s %-24s %7s %9s %6s %7s %9s %6s\n", "condition", "recogniser", "WWER tun",
                "WWER held", "WWER", "AUC tun", "AUC held", "AUC");
    std::vector<Scored> allScores[RunnerCount][PartCount];
    size_t allWritten[RunnerCount][PartCount] = {};
    size_t writtenTotal[PartCount] = {};
    for (const Span& span : f.spans)
        writtenTotal[speakers()[span.speaker].part] += span.written.size();
    const auto printWritten = [&](const char* condition, int r, const size_t errors[PartCount],
                                  size_t times, const std::vector<Scored>* scores) {
        std::vector<Scored> both = scores[Tuning];
        both.insert(both.end(), scores[HeldOut].begin(), scores[HeldOut].end());
        std::printf("%-11s %-24s %7.1f %9.1f %6.1f %7.3f %9.3f %6.3f\n", condition, RunnerLabels[r],
                    percent(errors[Tuning], writtenTotal[Tuning] * times),
                    percent(errors[HeldOut], writtenTotal[HeldOut] * times),
                    percent(errors[Tuning] + errors[HeldOut],
                            (writtenTotal[Tuning] + writtenTotal[HeldOut]) * times),
                    areaUnderCurve(scores[Tuning]), areaUnderCurve(scores[HeldOut]),
                    areaUnderCurve(both));
    };
    for (const ConditionResult& cr : rs) {
        const char* name = f.conditions[cr.condition].info->name;
        for (int r = 0; r < RunnerCount; ++r) {
            if (!runs(r) || r == EngineTwo)
                continue;
            const RunnerResult& rr = cr.runners[r];
            const size_t errors[PartCount] = {partErrors(f, rr, Tuning, true),
                                              partErrors(f, rr, HeldOut, true)};
            const std::vector<Scored> scores[PartCount] = {partScores(f, rr, Tuning),
                                                           partScores(f, rr, HeldOut)};
            printWritten(r == 0 ? name : "", r, errors, 1, scores);
            for (int p = 0; p < PartCount; ++p) {
                allWritten[r][p] += errors[p];
                allScores[r][p].insert(allScores[r][p].end(), scores[p].begin(), scores[p].end());
            }
        }
    }
    for (int r = 0; r < RunnerCount; ++r)
        if (runs(r) && r != EngineTwo)
            printWritten(r == 0 ? "all" : "", r, allWritten[r], rs.size(), allScores[r]);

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

// ---- The engine's check that the speech is English ---------------------------------------

// Foreign speech: thirty everyday sentences a language, dealt out to four voices in files of
// three sentences (two voices say three files, two say two). Voices 0 and 2 of a language are
// tuning speakers, 1 and 3 held-out ones.
struct ForeignLanguage
{
    const char* name;
    std::array<Speaker, 4> voices; // their sentences come from the language's
    std::vector<const char*> sentences;
};

constexpr int SentencesPerFile = 3;
const std::array<std::vector<int>, 4> FilesOfVoice{{{0, 1, 2}, {3, 4, 5}, {6, 7}, {8, 9}}};

Speaker espeakVoice(const char* label, const char* voice, Part part, int speed)
{
    return {label, Source::Espeak, voice, part, false, speed, {}};
}

const std::vector<ForeignLanguage>& foreignLanguages()
{
    static const std::vector<ForeignLanguage> all{
        {"German",
         {espeakVoice("espeak-ng de", "de", Tuning, 165),
          espeakVoice("espeak-ng de+m3", "de+m3", HeldOut, 175),
          espeakVoice("espeak-ng de+f3", "de+f3", Tuning, 160),
          espeakVoice("espeak-ng de+klatt", "de+klatt", HeldOut, 170)},
         {"Heute Morgen habe ich den Bus zur Arbeit verpasst.",
          "Kannst du mir bitte das Salz und den Pfeffer geben?",
          "Wir müssen noch Brot und Milch für das Frühstück kaufen.",
          "Der kleine Hund bellt jeden Morgen den Briefträger an.",
          "Meine Schwester lernt in diesem Winter Klavier spielen.",
          "Das Geschäft an der Ecke schließt am Sonntag früh.",
          "Er hat den Zaun grün gestrichen, weil seine Frau es wollte.",
          "Biegen Sie an der Kirche links ab und gehen Sie an der alten Schule vorbei.",
          "Die Suppe braucht noch etwas Salz und frische Kräuter.",
          "Ich habe meine Brille irgendwo im Wohnzimmer liegen lassen.",
          "Die Kinder bauen im Garten einen großen Schneemann.",
          "Unser Flug hatte wegen des dichten Nebels Verspätung.",
          "Vergiss nicht, die Blumen zu gießen, während wir weg sind.",
          "Der Bäcker öffnet seinen Laden, bevor die Sonne aufgeht.",
          "Am Wochenende fahren wir mit dem Fahrrad an den See.",
          "Bitte schreiben Sie Ihren Namen oben auf die Seite.",
          "Das Museum ist am ersten Tag jedes Monats kostenlos.",
          "Ein starker Wind wehte die Blätter über den leeren Spielplatz.",
          "Er nimmt immer die Treppe statt des Aufzugs.",
          "In der Bibliothek gibt es einen ruhigen Raum zum Lernen.",
          "Wir sollten jetzt gehen, wenn wir den letzten Zug erreichen wollen.",
          "Meine Großmutter backt den besten Apfelkuchen der ganzen Stadt.",
          "Die Katze schläft auf dem warmen Küchenboden.",
          "Kannst du mir helfen, diese Kisten auf den Dachboden zu tragen?",
          "Der Arzt hat ihm gesagt, er soll sich ausruhen und viel Wasser trinken.",
          "In klaren Nächten kann man vom Hügel aus die Sterne sehen.",
          "Sie hat ihrer Freundin im Ausland einen langen Brief geschrieben.",
          "Das Treffen wurde in den kleinen Raum im zweiten Stock verlegt.",
          "Auf dem Markt gibt es jede Woche frisches Obst und Gemüse.",
          "Morgen soll es den ganzen Tag regnen, also nimm einen Schirm mit."}},
        {"French",
         {espeakVoice("espeak-ng fr", "fr", Tuning, 165),
          espeakVoice("espeak-ng fr+f3", "fr+f3", HeldOut, 170),
          espeakVoice("espeak-ng fr+m3", "fr+m3", Tuning, 175),
          espeakVoice("espeak-ng fr+klatt", "fr+klatt", HeldOut, 160)},
         {"Ce matin, j'ai raté le bus pour aller au travail.",
          "Peux-tu me passer le sel et le poivre, s'il te plaît ?",
          "Nous devons encore acheter du pain et du lait pour le petit déjeuner.",
          "Le petit chien aboie tous les matins après le facteur.",
          "Ma sœur apprend à jouer du piano cet hiver.",
          "Le magasin du coin ferme tôt le dimanche.",
          "Il a peint la clôture en vert parce que sa femme le voulait.",
          "Tournez à gauche après l'église et passez devant la vieille école.",
          "La soupe a besoin d'un peu plus de sel et d'herbes fraîches.",
          "J'ai laissé mes lunettes quelque part dans le salon.",
          "Les enfants font un bonhomme de neige dans le jardin.",
          "Notre vol a été retardé à cause du brouillard épais.",
          "N'oublie pas d'arroser les plantes pendant notre absence.",
          "Le boulanger ouvre sa boutique avant le lever du soleil.",
          "Ce week-end, nous irons au lac à vélo.",
          "Écrivez votre nom en haut de la page, s'il vous plaît.",
          "Le musée est gratuit le premier jour de chaque mois.",
          "Un vent fort a poussé les feuilles sur le terrain de jeux vide.",
          "Il prend toujours l'escalier au lieu de l'ascenseur.",
          "La bibliothèque a une salle calme où l'on peut étudier.",
          "Nous devrions partir maintenant si nous voulons prendre le dernier train.",
          "Ma grand-mère fait la meilleure tarte aux pommes de toute la ville.",
          "Le chat dort sur le sol chaud de la cuisine.",
          "Peux-tu m'aider à monter ces cartons au grenier ?",
          "Le médecin lui a dit de se reposer et de boire beaucoup d'eau.",
          "Par les nuits claires, on voit les étoiles depuis la colline.",
          "Elle a écrit une longue lettre à son amie qui vit à l'étranger.",
          "La réunion a été déplacée dans la petite salle du deuxième étage.",
          "On vend des fruits et des légumes frais au marché chaque semaine.",
          "Il va pleuvoir toute la journée demain, alors prends un parapluie."}},
        {"Spanish",
         {espeakVoice("espeak-ng es", "es", Tuning, 170),
          espeakVoice("espeak-ng es+klatt", "es+klatt", HeldOut, 165),
          espeakVoice("espeak-ng es-419+f3", "es-419+f3", Tuning, 160),
          espeakVoice("espeak-ng es+m3", "es+m3", HeldOut, 175)},
         {"Esta mañana perdí el autobús para ir al trabajo.",
          "¿Me puedes pasar la sal y la pimienta, por favor?",
          "Todavía tenemos que comprar pan y leche para el desayuno.",
          "El perro pequeño le ladra al cartero todas las mañanas.",
          "Mi hermana está aprendiendo a tocar el piano este invierno.",
          "La tienda de la esquina cierra temprano los domingos.",
          "Pintó la valla de verde porque su mujer se lo pidió.",
          "Gira a la izquierda en la iglesia y pasa por delante de la escuela vieja.",
          "A la sopa le falta un poco de sal y hierbas frescas.",
          "Dejé mis gafas en algún lugar del salón.",
          "Los niños están haciendo un muñeco de nieve en el jardín.",
          "Nuestro vuelo se retrasó por la niebla espesa.",
          "No te olvides de regar las plantas mientras estamos fuera.",
          "El panadero abre su tienda antes de que salga el sol.",
          "El fin de semana vamos al lago en bicicleta.",
          "Por favor, escriba su nombre en la parte de arriba de la hoja.",
          "El museo es gratis el primer día de cada mes.",
          "Un viento fuerte llevó las hojas por el parque vacío.",
          "Siempre sube por las escaleras en lugar de tomar el ascensor.",
          "La biblioteca tiene una sala tranquila donde se puede estudiar.",
          "Deberíamos salir ahora si queremos tomar el último tren.",
          "Mi abuela hace la mejor tarta de manzana de todo el pueblo.",
          "El gato duerme en el suelo caliente de la cocina.",
          "¿Me ayudas a subir estas cajas al desván?",
          "El médico le dijo que descansara y bebiera mucha agua.",
          "En las noches claras se ven las estrellas desde la colina.",
          "Ella escribió una carta larga a su amiga que vive en otro país.",
          "La reunión se cambió a la sala pequeña del segundo piso.",
          "En el mercado venden fruta y verdura fresca todas las semanas.",
          "Mañana va a llover todo el día, así que lleva un paraguas."}},
        {"Polish",
         {espeakVoice("espeak-ng pl", "pl", Tuning, 165),
          espeakVoice("espeak-ng pl+m3", "pl+m3", HeldOut, 170),
          espeakVoice("espeak-ng pl+f3", "pl+f3", Tuning, 160),
          espeakVoice("espeak-ng pl+klatt", "pl+klatt", HeldOut, 175)},
         {"Dziś rano spóźniłem się na autobus do pracy.",
          "Czy możesz mi podać sól i pieprz?",
          "Musimy jeszcze kupić chleb i mleko na śniadanie.",
          "Mały pies co rano szczeka na listonosza.",
          "Moja siostra uczy się tej zimy grać na pianinie.",
          "W niedzielę sklep na rogu jest otwarty krócej.",
          "Pomalował płot na zielono, bo żona go o to poprosiła.",
          "Przy kościele skręć w lewo i idź obok starej szkoły.",
          "Do zupy trzeba dodać trochę soli i świeżych ziół.",
          "Zostawiłam gdzieś okulary w salonie.",
          "Dzieci lepią bałwana w ogrodzie przed domem.",
          "Nasz lot był opóźniony z powodu gęstej mgły.",
          "Nie zapomnij podlewać kwiatów, kiedy nas nie będzie.",
          "Piekarz otwiera sklep, zanim wzejdzie słońce.",
          "W weekend pojedziemy rowerami nad jezioro.",
          "Proszę napisać imię i nazwisko na górze strony.",
          "W pierwszy dzień każdego miesiąca wstęp do muzeum jest bezpłatny.",
          "Silny wiatr rozwiał liście po pustym placu zabaw.",
          "On zawsze chodzi po schodach zamiast jeździć windą.",
          "W bibliotece jest cicha sala, w której można się uczyć.",
          "Powinniśmy już wyjść, jeśli chcemy zdążyć na ostatni pociąg.",
          "Moja babcia piecze najlepszą szarlotkę w całym mieście.",
          "Kot śpi na ciepłej podłodze w kuchni.",
          "Pomożesz mi wnieść te pudła na strych?",
          "Lekarz kazał mu odpoczywać i pić dużo wody.",
          "W pogodne noce ze wzgórza widać gwiazdy.",
          "Napisała długi list do przyjaciółki, która mieszka za granicą.",
          "Spotkanie przeniesiono do małej sali na drugim piętrze.",
          "Na targu co tydzień sprzedają świeże owoce i warzywa.",
          "Jutro cały dzień ma padać, więc weź parasol."}},
        {"Italian",
         {espeakVoice("espeak-ng it", "it", Tuning, 165),
          {"festival pc", Source::Festival, "pc_diphone", HeldOut, false, 0, {}},
          {"festival lp", Source::Festival, "lp_diphone", Tuning, false, 0, {}},
          espeakVoice("espeak-ng it+m3", "it+m3", HeldOut, 170)},
         {"Stamattina ho perso l'autobus per andare al lavoro.",
          "Mi passi il sale e il pepe, per favore?",
          "Dobbiamo ancora comprare il pane e il latte per la colazione.",
          "Il cagnolino abbaia al postino ogni mattina.",
          "Mia sorella sta imparando a suonare il pianoforte quest'inverno.",
          "Il negozio all'angolo chiude presto la domenica.",
          "Ha dipinto il recinto di verde perché glielo ha chiesto sua moglie.",
          "Gira a sinistra alla chiesa e passa davanti alla vecchia scuola.",
          "La minestra ha bisogno di un po' di sale e di erbe fresche.",
          "Ho lasciato gli occhiali da qualche parte in salotto.",
          "I bambini stanno facendo un pupazzo di neve in giardino.",
          "Il nostro volo è partito in ritardo per la nebbia.",
          "Non dimenticare di annaffiare le piante mentre siamo via.",
          "Il fornaio apre la bottega prima che sorga il sole.",
          "Nel fine settimana andiamo al lago in bicicletta.",
          "Per favore, scriva il suo nome in cima alla pagina.",
          "Il museo è gratuito il primo giorno di ogni mese.",
          "Un vento forte ha portato le foglie nel parco giochi vuoto.",
          "Prende sempre le scale invece dell'ascensore.",
          "In biblioteca c'è una sala tranquilla dove si può studiare.",
          "Dovremmo partire adesso se vogliamo prendere l'ultimo treno.",
          "Mia nonna fa la torta di mele più buona di tutto il paese.",
          "Il gatto dorme sul pavimento caldo della cucina.",
          "Mi aiuti a portare queste scatole in soffitta?",
          "Il medico gli ha detto di riposare e di bere molta acqua.",
          "Nelle notti serene si vedono le stelle dalla collina.",
          "Ha scritto una lunga lettera a un'amica che vive all'estero.",
          "La riunione è stata spostata nella saletta al secondo piano.",
          "Al mercato vendono frutta e verdura fresca ogni settimana.",
          "Domani pioverà tutto il giorno, quindi prendi l'ombrello."}},
    };
    return all;
}

// The conditions the language check's English files are made in: all but brown noise, which
// came after the check's threshold was chosen.
bool languageCondition(const std::string& name)
{
    return !name.starts_with("brown");
}

// The conditions the foreign files are made in: clean, both levels of white noise, a codec and
// the telephone.
bool foreignCondition(const std::string& name)
{
    return name == "clean" || name == "noise" || name == "noise-20" || name == "mp3" ||
           name == "telephone";
}

// One speaker's file: an English speaker's sentences (or LibriVox clip), or three sentences
// of a foreign voice.
struct LangFile
{
    std::string language; // "English" or a foreign language's name
    std::string speaker;
    Part part = Tuning;
    std::vector<double> speech; // lead-in, sentences, pauses of exact zeros, lead-out
    double activeRms = 0;
    std::vector<fs::path> media; // per condition; empty where it is not made
};

struct LangJudgement
{
    size_t file = 0;
    size_t condition = 0;
    engine::LanguageEvidence evidence;
};

struct LangSet
{
    fs::path dir;
    std::vector<LangFile> files;
    std::vector<LangJudgement> judgements;
    std::optional<engine::ModelPaths> model;
    std::string error;
};

std::optional<LangSet>& builtLangSet()
{
    static std::optional<LangSet> set;
    return set;
}

bool isEnglishFile(const LangFile& f)
{
    return f.language == "English";
}

// Speaks texts (or decodes a LibriVox clip) into one file's speech at the common level, the
// sentences joined by the benchmark's pauses.
std::string speakFile(const Speaker& speaker, const std::vector<std::string>& texts,
                      const fs::path& work, size_t& pause, LangFile& file)
{
    file.speech.assign(static_cast<size_t>(LeadIn * SampleRate), 0.0);
    double activeSum = 0;
    size_t activeSamples = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            file.speech.resize(
                file.speech.size() +
                    static_cast<size_t>(Pauses[pause++ % Pauses.size()] * SampleRate),
                0.0);
        std::vector<double> samples;
        const std::string error = speaker.source == Source::LibriVox
                                      ? decode(libriVoxClip(speaker.voice), work, samples)
                                      : synthesize(speaker, texts[i], work, samples);
        if (!error.empty())
            return error;
        const auto [sum, count] = normalise(samples);
        if (count == 0)
            return std::string("no speech from ") + speaker.label + ": " + texts[i];
        activeSum += sum;
        activeSamples += count;
        file.speech.insert(file.speech.end(), samples.begin(), samples.end());
    }
    file.speech.resize(file.speech.size() + static_cast<size_t>(LeadOut * SampleRate), 0.0);
    file.activeRms = std::sqrt(activeSum / static_cast<double>(activeSamples));
    return {};
}

// Writes one file in every condition it is made in, as the evaluation file of the word error
// benchmark is made: a noise floor, white noise relative to the speech level, the codecs.
std::string writeConditions(LangFile& file, size_t index, const fs::path& dir, const fs::path& work)
{
    const auto& infos = conditionInfos();
    file.media.assign(infos.size(), {});
    std::mt19937 random(20240611 + static_cast<unsigned>(index));
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> clean = file.speech;
    for (double& s : clean)
        s += FloorSigma * gauss(random);
    std::vector<double> noise(clean.size());
    for (double& s : noise)
        s = gauss(random);
    const std::vector<double> brown = brownNoise(random, clean.size());
    const std::string stem = "file-" + std::to_string(index);
    const fs::path cleanWav = dir / "clean" / (stem + ".wav");
    for (size_t c = 0; c < infos.size(); ++c) {
        const std::string name = infos[c].name;
        if (!languageCondition(name) || (!isEnglishFile(file) && !foreignCondition(name)))
            continue;
        fs::create_directories(dir / name);
        const fs::path media = dir / name / (stem + fs::path(infos[c].file).extension().string());
        std::string error;
        if (name == "clean")
            error = writeWav(media, clean);
        else if (const auto noisy = noisyCondition(name, clean, noise, brown, file.activeRms))
            error = writeWav(media, *noisy);
        else if (name == "zero-gaps")
            error = writeWav(media, file.speech);
        if (!error.empty())
            return error;
        if (!infos[c].encode.empty()) {
            const fs::path log = work / "ffmpeg.log";
            std::vector<std::string> args{Ffmpeg, "-v", "error", "-y", "-i", cleanWav.string()};
            args.insert(args.end(), infos[c].encode.begin(), infos[c].encode.end());
            args.push_back(media.string());
            if (!runProcess(args, {}, log).ok)
                return failure("ffmpeg making " + media.string(), log);
        }
        file.media[c] = media;
    }
    return {};
}

std::string buildLangSet(LangSet& set)
{
    if (const std::string missing = missingTools(); !missing.empty())
        return "missing Debian packages: " + missing;
    for (const char* voice : {"pc_diphone", "lp_diphone"})
        if (!fs::exists(fs::path("/usr/share/festival/voices/italian") / voice))
            return "missing Debian packages: festvox-italp16k festvox-itapc16k festlex-ifd";
    std::string error;
    set.model = engine::findModel(engine::modelFolder(), &error);
    if (!set.model)
        return error;
    const fs::path work = set.dir / "work";
    fs::create_directories(work);
    const auto references = libriVoxReferences();
    size_t pause = 0;
    for (const Speaker& speaker : speakers()) {
        if ((options().quick && !speaker.quick) || (options().tuningOnly && speaker.part != Tuning))
            continue;
        LangFile file{"English", speaker.label, speaker.part, {}, 0, {}};
        std::vector<std::string> texts(speaker.sentences.begin(), speaker.sentences.end());
        if (speaker.source == Source::LibriVox)
            texts = {references.count(speaker.voice) ? references.at(speaker.voice) : ""};
        if (const std::string e = speakFile(speaker, texts, work, pause, file); !e.empty())
            return e;
        set.files.push_back(std::move(file));
    }
    for (const ForeignLanguage& language : foreignLanguages()) {
        for (size_t v = 0; v < language.voices.size(); ++v) {
            const Speaker& voice = language.voices[v];
            if (options().tuningOnly && voice.part != Tuning)
                continue;
            for (int group : FilesOfVoice[v]) {
                if (options().quick && group != FilesOfVoice[v].front())
                    continue;
                std::vector<std::string> texts;
                for (int i = 0; i < SentencesPerFile; ++i)
                    texts.emplace_back(language.sentences[group * SentencesPerFile + i]);
                LangFile file{language.name, voice.label, voice.part, {}, 0, {}};
                if (const std::string e = speakFile(voice, texts, work, pause, file); !e.empty())
                    return e;
                set.files.push_back(std::move(file));
            }
        }
    }
    for (size_t i = 0; i < set.files.size(); ++i)
        if (const std::string e = writeConditions(set.files[i], i, set.dir, work); !e.empty())
            return e;
    return {};
}

LangSet& langSet()
{
    std::optional<LangSet>& set = builtLangSet();
    if (!set) {
        set.emplace();
        set->dir = fs::temp_directory_path() / ("ksg-bench-language-" + std::to_string(getpid()));
        fs::create_directories(set->dir);
        engine::silenceSpeechLibraryLogs();
        const auto t0 = std::chrono::steady_clock::now();
        set->error = buildLangSet(*set);
        std::fprintf(stderr, "bench_engine: language set made in %.0f s in %s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                     set->dir.c_str());
    }
    return *set;
}

// The engine's own transcription, in this process, with the evidence the executable judges
// by when no language is given.
std::string judge(const fs::path& media, const engine::ModelPaths& model,
                  engine::LanguageEvidence& evidence)
{
    std::string error;
    engine::AudioDecoder audio;
    if (!audio.open(media.string(), &error))
        return error;
    engine::TranscribeOptions options;
    options.threads = 1;
    options.judgeLanguage = true;
    const engine::Transcript transcript = engine::transcribe(audio, model, options);
    if (!transcript.ok)
        return transcript.error + " on " + media.string();
    evidence = transcript.language;
    return {};
}

void BM_Language(benchmark::State& state, size_t condition)
{
    LangSet& set = langSet();
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    double seconds = 0;
    size_t judged = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < set.files.size(); ++i) {
            const fs::path& media = set.files[i].media[condition];
            if (media.empty())
                continue;
            LangJudgement j{i, condition, {}};
            if (const std::string error = judge(media, *set.model, j.evidence); !error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            seconds += static_cast<double>(set.files[i].speech.size()) / SampleRate;
            set.judgements.push_back(j);
            ++judged;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["files"] = static_cast<double>(judged);
    state.counters["audio_s"] = seconds;
}

// CPU time of the executable with the check (no language given) and without it
// (--language=English), on all English speakers in one clean file and on one short file.
struct CostResult
{
    std::string label;
    double seconds = 0;
    std::vector<double> cpu[2]; // without, with the check
    int exitCode[2] = {0, 0};
    bool sameResult = true; // the two wrote the same TSV every time
};

std::vector<CostResult>& costResults()
{
    static std::vector<CostResult> r;
    return r;
}

void BM_LanguageCost(benchmark::State& state)
{
    LangSet& set = langSet();
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    // Every English speaker in turn, with the benchmark's pauses between them.
    std::vector<double> all;
    for (const LangFile& f : set.files)
        if (isEnglishFile(f)) {
            if (!all.empty())
                all.resize(all.size() + static_cast<size_t>(SpeakerPause * SampleRate), 0.0);
            all.insert(all.end(), f.speech.begin(), f.speech.end());
        }
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, FloorSigma);
    for (double& s : all)
        s += gauss(random);
    const fs::path long_ = set.dir / "english-all.wav";
    if (const std::string error = writeWav(long_, all); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<CostResult> results{
        {"all English speakers", static_cast<double>(all.size()) / SampleRate, {}, {}},
        {"one English speaker",
         static_cast<double>(set.files.front().speech.size()) / SampleRate,
         {},
         {}}};
    const fs::path media[2] = {long_, set.files.front().media[0]};
    const fs::path out[2] = {set.dir / "out-without", set.dir / "out-with"};
    int rep = 0;
    for (auto _ : state) {
        double wall = 0;
        for (size_t m = 0; m < 2; ++m) {
            std::string tsv[2];
            for (int k = 0; k < 2; ++k) {
                const int check = (k + rep) % 2;
                fs::remove_all(out[check]);
                fs::create_directories(out[check]);
                std::vector<std::string> args{KSG_ENGINE, media[m].string(), "--output_dir",
                                              out[check].string()};
                args.emplace_back(check ? "--task=transcribe" : "--language=English");
                const ProcessRun run = runProcess(args);
                results[m].cpu[check].push_back(run.cpu);
                results[m].exitCode[check] = std::max(results[m].exitCode[check], run.exitCode);
                tsv[check] = readText(out[check] / (media[m].stem().string() + ".tsv"));
                wall += run.wall;
            }
            results[m].sameResult = results[m].sameResult && tsv[0] == tsv[1] && !tsv[0].empty();
        }
        state.SetIterationTime(wall);
        ++rep;
    }
    costResults() = std::move(results);
}

// Files that must never be refused: the repository's sample, the engine tests' fixture
// speech in every form they pack it in, and a tune with no speech.
struct CheckResult
{
    std::string label;
    engine::LanguageEvidence evidence;
    int exitCode = 0;
};

std::vector<CheckResult>& checkResults()
{
    static std::vector<CheckResult> r;
    return r;
}

void BM_LanguageChecks(benchmark::State& state)
{
    LangSet& set = langSet();
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    const fs::path dir = set.dir / "checks";
    fs::create_directories(dir);
    const fs::path log = dir / "log.txt";
    const fs::path talk = dir / "talk-speech.wav";
    // The engine tests' speech: espeak-ng's Klatt American voice, a pause after the first of
    // four sentences.
    if (!runProcess({Espeak, "-m", "-v", "en-us+klatt", "-w", talk.string(),
                     "<speak>The weather is nice today and we are going to the park. <break "
                     "time=\"1200ms\"/> I would like a cup of coffee with milk please. She "
                     "opened the door and walked into the kitchen. My brother lives in a small "
                     "house near the river.</speak>"},
                    {}, log)
             .ok) {
        state.SkipWithError(failure("espeak-ng", log).c_str());
        return;
    }
    const std::vector<std::string> video{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10"};
    const std::vector<std::string> withVideo{"-map", "0:v", "-map", "1:a", "-shortest"};
    struct Made
    {
        std::string name;
        bool video;
        std::vector<std::string> args;
    };
    const std::vector<Made> made{
        {"talk.wav", false, {"-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le"}},
        {"talk.mp3", false, {"-c:a", "libmp3lame"}},
        {"talk.m4a", false, {"-c:a", "aac"}},
        {"talk.mp4", true, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"talk.mkv", true, {"-c:v", "mpeg4", "-c:a", "libvorbis"}},
        {"talk.webm", true, {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libopus"}},
        {"talk.avi", true, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"telephone.wav",
         false,
         {"-af", "aresample=8000,highpass=f=300,lowpass=f=3400", "-ar", "8000", "-ac", "1"}},
        {"noisy.wav",
         false,
         {"-af",
          "aresample=16000,volume=0.5[s];anoisesrc=r=16000:a=0.01:c=white:s=7[n];"
          "[s][n]amix=inputs=2:duration=first:normalize=0",
          "-ac", "1"}},
    };
    std::vector<std::pair<std::string, fs::path>> files{
        {"samples/speech-sample.mp3", fs::path(KSG_SOURCE_DIR) / "samples/speech-sample.mp3"}};
    for (const Made& m : made) {
        std::vector<std::string> args{Ffmpeg, "-v", "error", "-y"};
        if (m.video)
            args.insert(args.end(), video.begin(), video.end());
        args.insert(args.end(), {"-i", talk.string()});
        if (m.video)
            args.insert(args.end(), withVideo.begin(), withVideo.end());
        args.insert(args.end(), m.args.begin(), m.args.end());
        args.push_back((dir / m.name).string());
        if (!runProcess(args, {}, log).ok) {
            state.SkipWithError(failure("ffmpeg making " + m.name, log).c_str());
            return;
        }
        files.emplace_back("test fixture " + m.name, dir / m.name);
    }
    // Half a minute of two tunes: chords that move every half second over a beat, and plucked
    // square waves.
    const std::vector<std::pair<std::string, std::string>> tunes{
        {"a tune of chords, no speech",
         "aevalsrc=0.2*sin(2*PI*t*220*pow(2\\,mod(floor(2*t)\\,5)/4))"
         "+0.15*sin(2*PI*t*330*pow(2\\,mod(floor(2*t)\\,3)/6))"
         "+0.1*sin(2*PI*t*55)*exp(-8*mod(t\\,0.5)):s=16000:d=30"},
        {"a plucked tune, no speech", "aevalsrc=0.3*sgn(sin(2*PI*t*(262+131*mod(floor(3*t)\\,4))))"
                                      "*exp(-3*mod(t\\,0.33)):s=16000:d=30"}};
    for (size_t k = 0; k < tunes.size(); ++k) {
        const fs::path tune = dir / ("tune-" + std::to_string(k) + ".wav");
        if (!runProcess(
                 {Ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i", tunes[k].second, tune.string()},
                 {}, log)
                 .ok) {
            state.SkipWithError(failure("ffmpeg making a tune", log).c_str());
            return;
        }
        files.emplace_back(tunes[k].first, tune);
    }

    std::vector<CheckResult> results;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        results.clear();
        for (const auto& [label, path] : files) {
            CheckResult r{label, {}, 0};
            if (const std::string error = judge(path, *set.model, r.evidence); !error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            r.exitCode = runProcess({KSG_ENGINE, path.string(), "--task", "transcribe",
                                     "--output_dir", dir.string()})
                             .exitCode;
            results.push_back(r);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    checkResults() = std::move(results);
}

double wordSeconds(const engine::LanguageEvidence& e)
{
    return static_cast<double>(e.wordFrames) / 100.0;
}

bool judged(const engine::LanguageEvidence& e)
{
    return wordSeconds(e) >= engine::kMinJudgedSpeechSeconds;
}

bool refused(const engine::LanguageEvidence& e)
{
    return engine::judgeLanguage(e) == engine::LanguageVerdict::NotEnglish;
}

// A cell "n/N pct": of N files, n (and their share) had the property.
std::string share(size_t n, size_t total)
{
    char cell[40];
    std::snprintf(cell, sizeof cell, "%3zu/%-3zu %5.1f%%", n, total, percent(n, total));
    return cell;
}

void printLanguageReport()
{
    const std::optional<LangSet>& built = builtLangSet();
    if (!built || !built->error.empty())
        return;
    const LangSet& set = *built;
    const auto& infos = conditionInfos();
    if (!set.judgements.empty()) {
        size_t english[PartCount] = {};
        size_t foreign[PartCount] = {};
        double englishSeconds = 0;
        double foreignSeconds = 0;
        for (const LangFile& f : set.files) {
            const double s = static_cast<double>(f.speech.size()) / SampleRate;
            ++(isEnglishFile(f) ? english : foreign)[f.part];
            (isEnglishFile(f) ? englishSeconds : foreignSeconds) += s;
        }
        std::printf("\nLanguage check%s: %zu English files per condition (tuning %zu, held-out "
                    "%zu, %.1f s on average), %zu foreign (tuning %zu, held-out %zu, %.1f s)\n",
                    options().quick ? " (quick subset)" : "", english[0] + english[1], english[0],
                    english[1], englishSeconds / static_cast<double>(english[0] + english[1]),
                    foreign[0] + foreign[1], foreign[0], foreign[1],
                    foreignSeconds / static_cast<double>(foreign[0] + foreign[1]));
        std::printf("The engine refuses a file with at least %.0f s of recognized words whose "
                    "score (word path score - phone loop path score, per word frame) is below "
                    "%.1f.\n",
                    engine::kMinJudgedSpeechSeconds, engine::kNotEnglishBelow);

        // English refused per condition and part, then foreign passed.
        std::printf("\n%-10s %-15s %-15s %-15s | %-15s %-15s %-15s\n", "condition",
                    "Eng refused tun", "held-out", "all", "foreign passed", "held-out", "all");
        size_t totals[2][PartCount][2] = {}; // English/foreign, part, {hits, files}
        const auto cell = [](const size_t counts[PartCount][2], int part) {
            if (part < 0)
                return share(counts[0][0] + counts[1][0], counts[0][1] + counts[1][1]);
            return share(counts[part][0], counts[part][1]);
        };
        for (size_t c = 0; c < infos.size(); ++c) {
            size_t counts[2][PartCount][2] = {};
            bool any = false;
            for (const LangJudgement& j : set.judgements) {
                if (j.condition != c)
                    continue;
                any = true;
                const LangFile& f = set.files[j.file];
                const int kind = isEnglishFile(f) ? 0 : 1;
                const bool hit = kind == 0 ? refused(j.evidence) : !refused(j.evidence);
                for (auto* t : {&counts, &totals}) {
                    (*t)[kind][f.part][0] += hit ? 1 : 0;
                    (*t)[kind][f.part][1] += 1;
                }
            }
            if (!any)
                continue;
            std::printf("%-10s %-15s %-15s %-15s | %-15s %-15s %-15s\n", infos[c].name,
                        cell(counts[0], Tuning).c_str(), cell(counts[0], HeldOut).c_str(),
                        cell(counts[0], -1).c_str(),
                        counts[1][0][1] + counts[1][1][1] ? cell(counts[1], Tuning).c_str() : "",
                        counts[1][0][1] + counts[1][1][1] ? cell(counts[1], HeldOut).c_str() : "",
                        counts[1][0][1] + counts[1][1][1] ? cell(counts[1], -1).c_str() : "");
        }
        std::printf("%-10s %-15s %-15s %-15s | %-15s %-15s %-15s\n", "all",
                    cell(totals[0], Tuning).c_str(), cell(totals[0], HeldOut).c_str(),
                    cell(totals[0], -1).c_str(), cell(totals[1], Tuning).c_str(),
                    cell(totals[1], HeldOut).c_str(), cell(totals[1], -1).c_str());

        // Foreign passed per language, over its conditions; with those too short to judge.
        std::printf("\n%-10s %-15s %-15s %-15s %s\n", "language", "passed tuning", "held-out",
                    "all", "too little speech to judge");
        std::vector<std::string> languages{"English"};
        for (const ForeignLanguage& l : foreignLanguages())
            languages.emplace_back(l.name);
        for (const std::string& language : languages) {
            size_t counts[PartCount][2] = {};
            size_t unjudged = 0;
            for (const LangJudgement& j : set.judgements) {
                const LangFile& f = set.files[j.file];
                if (f.language != language)
                    continue;
                counts[f.part][0] += refused(j.evidence) ? 0 : 1;
                counts[f.part][1] += 1;
                unjudged += judged(j.evidence) ? 0 : 1;
            }
            std::printf("%-10s %-15s %-15s %-15s %zu\n", language.c_str(),
                        cell(counts, Tuning).c_str(), cell(counts, HeldOut).c_str(),
                        cell(counts, -1).c_str(), unjudged);
        }

        // The threshold from the tuning half alone, for a few weights of the score gap: just
        // below the lowest English tuning score, by a tenth of the distance between the
        // English and foreign tuning medians.
        std::printf("\nTuning half only: threshold per weighting (English tuning files all "
                    "pass), and the foreign tuning files it lets pass\n");
        std::printf("%-24s %10s %10s %10s %10s %15s\n", "score", "lowest Eng", "median Eng",
                    "median for", "threshold", "foreign passed");
        const auto sweep = [&](const char* label, double postWeight, double gapWeight) {
            std::vector<double> eng;
            std::vector<double> foreign;
            for (const LangJudgement& j : set.judgements) {
                const LangFile& f = set.files[j.file];
                if (f.part != Tuning || !judged(j.evidence))
                    continue;
                const auto frames = static_cast<double>(j.evidence.wordFrames);
                const double score = postWeight * j.evidence.posteriorFrames / frames +
                                     gapWeight * static_cast<double>(j.evidence.scoreGap) / frames;
                (isEnglishFile(f) ? eng : foreign).push_back(score);
            }
            if (eng.empty() || foreign.empty())
                return;
            const double lowest = *std::min_element(eng.begin(), eng.end());
            const double threshold = lowest - (median(eng) - median(foreign)) / 10;
            size_t passed = 0;
            for (const LangJudgement& j : set.judgements) {
                const LangFile& f = set.files[j.file];
                if (f.part != Tuning || isEnglishFile(f))
                    continue;
                const auto frames = static_cast<double>(j.evidence.wordFrames);
                const double score =
                    frames > 0 ? postWeight * j.evidence.posteriorFrames / frames +
                                     gapWeight * static_cast<double>(j.evidence.scoreGap) / frames
                               : 0;
                passed += !judged(j.evidence) || score >= threshold ? 1 : 0;
            }
            size_t foreignTuning = 0;
            for (const LangJudgement& j : set.judgements)
                foreignTuning +=
                    set.files[j.file].part == Tuning && !isEnglishFile(set.files[j.file]);
            std::printf("%-24s %10.3f %10.3f %10.3f %10.3f %15s\n", label, lowest, median(eng),
                        median(foreign), threshold, share(passed, foreignTuning).c_str());
        };
        sweep("posterior only", 1, 0);
        sweep("score gap (the engine's)", 0, 1);
        for (double w : {0.01, 0.02, 0.03, 0.05, 0.1}) {
            char label[40];
            std::snprintf(label, sizeof label, "posterior + %.2f gap", w);
            sweep(label, 1, w);
        }

        if (!options().langDump.empty()) {
            std::ofstream dump(options().langDump);
            dump << "language\tspeaker\tpart\tcondition\tword_frames\tposterior_frames\t"
                    "score_gap\n";
            for (const LangJudgement& j : set.judgements) {
                const LangFile& f = set.files[j.file];
                dump << f.language << '\t' << f.speaker << '\t' << partName(f.part) << '\t'
                     << infos[j.condition].name << '\t' << j.evidence.wordFrames << '\t'
                     << j.evidence.posteriorFrames << '\t' << j.evidence.scoreGap << '\n';
            }
        }

        // The English files nearest the threshold.
        std::vector<const LangJudgement*> englishJudged;
        for (const LangJudgement& j : set.judgements)
            if (isEnglishFile(set.files[j.file]) && judged(j.evidence))
                englishJudged.push_back(&j);
        std::sort(englishJudged.begin(), englishJudged.end(), [](const auto* a, const auto* b) {
            return engine::englishScore(a->evidence) < engine::englishScore(b->evidence);
        });
        std::printf("\nLowest-scoring English files\n%-22s %-9s %-10s %7s %9s %7s\n", "speaker",
                    "part", "condition", "score", "posterior", "words s");
        for (size_t k = 0; k < std::min<size_t>(8, englishJudged.size()); ++k) {
            const LangJudgement& j = *englishJudged[k];
            const LangFile& f = set.files[j.file];
            const auto frames = static_cast<double>(j.evidence.wordFrames);
            std::printf("%-22s %-9s %-10s %7.2f %9.3f %7.1f\n", f.speaker.c_str(), partName(f.part),
                        infos[j.condition].name, engine::englishScore(j.evidence),
                        j.evidence.posteriorFrames / frames, wordSeconds(j.evidence));
        }
    }

    if (!costResults().empty()) {
        std::printf("\nCost of the check: the executable's CPU seconds (user+system) per audio "
                    "second, median of %d, without (--language=English) and with it\n",
                    options().reps);
        std::printf("%-22s %8s %10s %10s %8s %-10s %s\n", "file", "audio s", "without", "with",
                    "extra", "exit codes", "same result");
        for (const CostResult& r : costResults()) {
            const double without = median(r.cpu[0]) / r.seconds;
            const double with = median(r.cpu[1]) / r.seconds;
            std::printf("%-22s %8.1f %10.3f %10.3f %7.1f%% %d, %-7d %s\n", r.label.c_str(),
                        r.seconds, without, with, 100.0 * (with - without) / without, r.exitCode[0],
                        r.exitCode[1], r.sameResult ? "yes" : "NO");
        }
    }
    if (!checkResults().empty()) {
        std::printf("\nFiles that must pass: score, recognized speech, verdict, and the "
                    "executable's exit code without --language\n");
        std::printf("%-34s %7s %8s %-17s %s\n", "file", "score", "words s", "verdict", "exit");
        for (const CheckResult& r : checkResults()) {
            const engine::LanguageVerdict v = engine::judgeLanguage(r.evidence);
            std::printf("%-34s %7.3f %8.1f %-17s %d\n", r.label.c_str(),
                        engine::englishScore(r.evidence), wordSeconds(r.evidence),
                        v == engine::LanguageVerdict::English      ? "English"
                        : v == engine::LanguageVerdict::NotEnglish ? "not English"
                                                                   : "too little speech",
                        r.exitCode);
        }
    }
    std::fflush(stdout);
}

int usage(FILE* to)
{
    std::fprintf(
        to, "Usage: bench_engine [--reps N] [--quick] [--keep] [--tuning-only] [--before ENGINE]\n"
            "                    [benchmark options]\n"
            "  --reps N  runs per condition and recogniser; times are their median\n"
            "            (default 3, 1 with --quick)\n"
            "  --quick   a small subset for a fast check (or KSG_BENCH_ENGINE_QUICK=1)\n"
            "  --keep    keep the temporary folder with the audio and the results\n"
            "  --before ENGINE  also run another build of the engine, one thread\n"
            "  --tuning-only  the tuning speakers only (word errors and language check)\n"
            "  --lang-dump=FILE  write the language check's evidence per file to FILE\n"
            "Conditions: --benchmark_filter=REGEX on eval/<condition>; the language\n"
            "check is lang/<condition>, lang/cost and lang/checks (--benchmark_filter=lang/).\n");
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
        } else if (arg == "--tuning-only") {
            o.tuningOnly = true;
        } else if (arg.rfind("--lang-dump=", 0) == 0) {
            o.langDump = arg.substr(12);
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
    for (size_t i = 0; i < conditionInfos().size(); ++i)
        if (languageCondition(conditionInfos()[i].name))
            benchmark::RegisterBenchmark((std::string("lang/") + conditionInfos()[i].name).c_str(),
                                         BM_Language, i)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("lang/cost", BM_LanguageCost)
        ->Iterations(o.reps)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("lang/checks", BM_LanguageChecks)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printReport();
    printShortFiles();
    printLanguageReport();
    std::fprintf(stderr, "bench_engine: %.0f s in all\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    bool ok = true;
    for (const fs::path& dir : {builtFixture() ? builtFixture()->dir : fs::path(),
                                builtLangSet() ? builtLangSet()->dir : fs::path()}) {
        if (dir.empty())
            continue;
        if (o.keep)
            std::fprintf(stderr, "bench_engine: kept %s\n", dir.c_str());
        else
            fs::remove_all(dir);
    }
    if (builtFixture())
        ok = ok && builtFixture()->error.empty();
    if (builtLangSet())
        ok = ok && builtLangSet()->error.empty();
    return ok ? 0 : 1;
}
