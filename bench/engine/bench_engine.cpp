// The built-in engine on at least a minute of speech: Debian's LibriVox test recordings
// followed by espeak-ng sentences, with a second of silence after each clip.
// Reports the real-time factor of the whole engine process (model loading included) with
// one recognizer thread and with the pool, its peak resident memory, and the word error
// rate on the LibriVox clips against their transcription.

#include "editdistance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kLibriVox = "/usr/share/pocketsphinx/test/data/librivox";

const char* const kEspeakSentences[] = {
    "The weather is nice today and we are going to the park.",
    "I would like a cup of coffee with milk please.",
    "She opened the door and walked into the kitchen.",
    "My brother lives in a small house near the river.",
    "We will meet at the station at seven o'clock tomorrow morning.",
    "The children played in the garden until it was dark.",
    "He reads the newspaper every morning before work.",
    "Please close the window because it is cold outside.",
    "Our teacher gave us a long list of books to read.",
    "The train to the city leaves from platform two.",
};

struct Clip
{
    std::string reference; // empty for the espeak-ng part
    double start = 0;
    double end = 0;
};

struct Fixture
{
    fs::path dir;
    fs::path media;
    double seconds = 0;
    std::vector<Clip> clips;
    std::string error;
};

struct ProcessRun
{
    int status = -1;
    double seconds = 0;
    long peakKb = 0;
};

// Runs a program and waits for it, measuring wall time and its own peak resident memory.
ProcessRun runProcess(const std::vector<std::string>& args, bool quiet = true)
{
    ProcessRun r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakKb = usage.ru_maxrss;
    return r;
}

// Seconds of a 16 kHz mono 16-bit PCM wav file, from its data size.
double wavSeconds(const fs::path& wav)
{
    return (static_cast<double>(fs::file_size(wav)) - 44) / (16000 * 2);
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    static const std::regex word("[a-z']+");
    for (auto it = std::sregex_iterator(lower.begin(), lower.end(), word);
         it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

Fixture makeFixture()
{
    Fixture f;
    f.dir = fs::temp_directory_path() / ("ksg-bench-engine-" + std::to_string(getpid()));
    fs::create_directories(f.dir);
    const std::string ffmpeg = "/usr/bin/ffmpeg";
    const std::string espeak = "/usr/bin/espeak-ng";

    // Every part becomes 16 kHz mono PCM, then ffmpeg's concat demuxer joins them.
    const fs::path silence = f.dir / "silence.wav";
    if (runProcess({ffmpeg, "-y", "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "1",
                    "-c:a", "pcm_s16le", silence.string()})
            .status != 0) {
        f.error = "ffmpeg failed";
        return f;
    }
    std::ifstream transcription(kLibriVox / "transcription");
    std::vector<std::pair<fs::path, std::string>> parts;
    static const std::regex line(R"(<s>\s*(.*?)\s*</s>\s*\((\S+)\))");
    for (std::string l; std::getline(transcription, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line))
            parts.emplace_back(kLibriVox / (m[2].str() + ".wav"), m[1].str());
    }
    if (parts.empty()) {
        f.error = "pocketsphinx-testdata is not installed";
        return f;
    }
    int n = 0;
    for (const char* sentence : kEspeakSentences) {
        const fs::path raw = f.dir / ("espeak" + std::to_string(n) + ".wav");
        const fs::path pcm = f.dir / ("espeak" + std::to_string(n++) + "-16k.wav");
        if (runProcess({espeak, "-v", "en-us+klatt", "-w", raw.string(), sentence}).status != 0 ||
            runProcess({ffmpeg, "-y", "-i", raw.string(), "-ar", "16000", "-ac", "1", "-c:a",
                        "pcm_s16le", pcm.string()})
                    .status != 0) {
            f.error = "espeak-ng or ffmpeg failed";
            return f;
        }
        parts.emplace_back(pcm, std::string());
    }
    std::ofstream list(f.dir / "list.txt");
    for (const auto& [path, reference] : parts) {
        const double length = wavSeconds(path);
        f.clips.push_back({reference, f.seconds, f.seconds + length});
        f.seconds += length + wavSeconds(silence);
        list << "file '" << path.string() << "'\nfile '" << silence.string() << "'\n";
    }
    list.close();
    f.media = f.dir / "speech.wav";
    if (runProcess({ffmpeg, "-y", "-f", "concat", "-safe", "0", "-i", (f.dir / "list.txt").string(),
                    "-c:a", "pcm_s16le", f.media.string()})
            .status != 0)
        f.error = "ffmpeg could not join the parts";
    return f;
}

Fixture& fixture()
{
    static Fixture f = makeFixture();
    return f;
}

// Word error rate over the LibriVox clips: the result's segments are given to the clip
// their middle falls in.
double libriVoxWer(const Fixture& f, const fs::path& tsv)
{
    std::vector<std::string> heard(f.clips.size());
    std::ifstream in(tsv);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string start;
        std::string end;
        std::string text;
        std::getline(cols, start, '\t');
        std::getline(cols, end, '\t');
        std::getline(cols, text);
        const double middle = (std::stod(start) + std::stod(end)) / 2000.0;
        for (size_t i = 0; i < f.clips.size(); ++i)
            if (middle >= f.clips[i].start && middle < f.clips[i].end + 0.5)
                heard[i] += " " + text;
    }
    size_t errors = 0;
    size_t total = 0;
    for (size_t i = 0; i < f.clips.size(); ++i) {
        if (f.clips[i].reference.empty())
            continue;
        const auto ref = words(f.clips[i].reference);
        errors += editDistance(ref, words(heard[i]));
        total += ref.size();
    }
    return total ? static_cast<double>(errors) / total : 1.0;
}

void BM_Engine(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    const fs::path out = f.dir / ("out" + std::to_string(threads));
    fs::create_directories(out);
    ProcessRun run;
    double total = 0;
    long peakKb = 0;
    for (auto _ : state) {
        run = runProcess({KSG_ENGINE, f.media.string(), "--task", "transcribe", "--output_dir",
                          out.string(), "--threads", std::to_string(threads)});
        if (run.status != 0) {
            state.SkipWithError("the engine failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        peakKb = std::max(peakKb, run.peakKb);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audio_s"] = f.seconds;
    state.counters["rtf"] = total / iterations / f.seconds;
    state.counters["peak_rss_MB"] = peakKb / 1024.0;
    state.counters["librivox_wer_pct"] = 100.0 * libriVoxWer(f, out / "speech.tsv");
}

} // namespace

BENCHMARK(BM_Engine)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!fixture().dir.empty())
        fs::remove_all(fixture().dir);
    return 0;
}
