// whisper-faster: the built-in speech engine. Decodes a media file with FFmpeg, recognizes
// its English speech with PocketSphinx and writes the segments as a TSV file, printing
// " N%" progress lines on standard output meanwhile. With --peaks it writes the file's
// loudness over time instead, for drawing its waveform.

#include "audiodecoder.h"
#include "languagecheck.h"
#include "model.h"
#include "options.h"
#include "peaks.h"
#include "platform.h"
#include "recognizer.h"
#include "resultfile.h"
#include "script.h"
#include "transcriber.h"
#include "wordcase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;     // the media, the model or the output let us down
constexpr int kExitUsage = 2;       // the command line asks for something we cannot do
constexpr int kExitNotEnglish = 65; // no language given, and the speech is not English

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "whisper-faster: %s\n", message.c_str());
    return code;
}

void printProgress(int percent)
{
    std::printf(" %d%%\n", percent);
    std::fflush(stdout);
}

// Loudness steps are written once this many have gathered (10 s of sound): the reader can
// draw the waveform as it grows, without a write for every decoded frame.
constexpr size_t kPeaksBlock = 1000;

// A private folder for the script's language model and dictionary, removed with it.
class ScratchFolder
{
public:
    // Made inside parent: the output folder, which the program running the engine removes
    // with everything in it should the engine be killed.
    explicit ScratchFolder(const std::string& parent)
    {
        std::error_code ec;
        std::filesystem::create_directories(engine::pathFromUtf8(parent), ec);
        m_path = engine::makePrivateFolder(parent, ".script-");
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(engine::pathFromUtf8(m_path), ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }

    // Writes a file of the folder; false when it cannot.
    bool write(const std::string& name, const std::string& data, std::string* file) const
    {
        if (m_path.empty())
            return false;
        const auto path = engine::pathFromUtf8(m_path) / engine::pathFromUtf8(name);
        *file = engine::utf8FromPath(path);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << data;
        out.close();
        return out.good();
    }

private:
    std::string m_path;
};

int writePeaks(const std::string& path)
{
    std::string error;
    engine::AudioDecoder audio;
    if (!audio.open(path, &error))
        return fail(kExitFailure, error);
    engine::PeakScanner scanner;
    std::vector<int16_t> samples;
    std::string block;
    block.reserve(kPeaksBlock * 2);
    bool any = false;
    const auto write = [&block] {
        const bool ok = std::fwrite(block.data(), 1, block.size(), stdout) == block.size() &&
                        std::fflush(stdout) == 0;
        block.clear();
        return ok;
    };
    while (audio.read(samples)) {
        any = true;
        scanner.add(samples.data(), samples.size(), block);
        if (block.size() >= kPeaksBlock && !write())
            return fail(kExitFailure, "cannot write to standard output");
    }
    scanner.finish(block);
    if (!write())
        return fail(kExitFailure, "cannot write to standard output");
    if (!any)
        return fail(kExitFailure, "no audio could be decoded from " + path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Bytes, not text: no carriage return may be slipped in before a 10, in the loudness
    // written by --peaks as in the lines of progress.
    engine::useBinaryStandardStreams();
    const std::vector<std::string> args = engine::commandLineArguments(argc, argv);
    const engine::ParseResult parsed = engine::parseOptions(args);
    if (!parsed.ok)
        return fail(kExitUsage, parsed.error + " (see --help)");
    const engine::Options& options = parsed.options;
    if (options.help) {
        std::fputs(engine::usageText().c_str(), stdout);
        return 0;
    }
    if (options.listLanguages) {
        for (const std::string& name : engine::languageNames())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (options.probe) {
        // A line for each file, in the order given, whatever the file is.
        for (const std::string& path : options.probePaths) {
            const engine::MediaFacts facts = engine::probeMedia(path);
            const long long ms = facts.seconds >= 0 ? std::llround(facts.seconds * 1000) : -1;
            std::printf("%lld\t%d\n", ms, facts.readable ? facts.audioStreams : -1);
        }
        return 0;
    }
    if (options.peaks)
        return writePeaks(options.peaksPath);
    if (!options.language.empty() && !engine::isEnglish(options.language))
        return fail(kExitUsage, "no speech model installed for " + options.language);

    engine::silenceSpeechLibraryLogs();
    std::string error;
    std::vector<engine::ScriptWord> script;
    if (!options.scriptPath.empty()) {
        const auto text = engine::readScriptText(options.scriptPath, &error);
        if (!text)
            return fail(kExitFailure, error);
        script = engine::scriptWords(*text);
        // Punctuation alone is nothing to listen for.
        if (std::none_of(script.begin(), script.end(),
                         [](const engine::ScriptWord& w) { return !w.key.empty(); }))
            return fail(kExitFailure, "the script " + options.scriptPath + " has no words");
    }
    engine::AudioDecoder audio;
    if (!audio.open(options.mediaPath, &error))
        return fail(kExitFailure, error);
    if (!audio.streamChoice().empty())
        std::fprintf(stderr, "whisper-faster: using %s\n", audio.streamChoice().c_str());
    const std::string modelFolder = engine::modelFolder();
    auto model = engine::findModel(modelFolder, &error);
    if (!model)
        return fail(kExitFailure, error);
    // With a script, the decoders know only its words, in the order it gives them.
    // The folder is made only for a script: a plain transcription leaves nothing behind.
    std::optional<ScratchFolder> scratch;
    if (!script.empty())
        scratch.emplace(options.outputDir);
    if (scratch &&
        (!scratch->write("script.lm", engine::scriptLanguageModel(script), &model->languageModel) ||
         !scratch->write(
             "script.dict",
             engine::dictionaryText(engine::scriptPronunciations(script, model->dictionary)),
             &model->dictionary)))
        return fail(kExitFailure,
                    "cannot write the script's language model into the output folder " +
                        options.outputDir);

    const std::string target = engine::resultPath(options.outputDir, options.mediaPath);
    std::error_code ec;
    const auto targetDir = engine::pathFromUtf8(target).parent_path();
    if (!targetDir.empty() && !std::filesystem::is_directory(targetDir, ec) &&
        !std::filesystem::create_directories(targetDir, ec))
        return fail(kExitFailure,
                    "cannot create the output folder " + engine::utf8FromPath(targetDir));

    engine::TranscribeOptions transcribeOptions;
    transcribeOptions.threads = options.threads;
    // Told the language, we believe it; otherwise foreign speech would come out as nonsense.
    // A file too short to hold enough speech to judge needs no evidence gathered.
    // A script says what is spoken; whether it fits the speech shows in the words found.
    transcribeOptions.judgeLanguage =
        options.language.empty() && script.empty() &&
        !(audio.duration() > 0 && audio.duration() < engine::kMinJudgedSpeechSeconds);
    transcribeOptions.onProgress = printProgress;
    const engine::WordCase casing = engine::WordCase::load(engine::WordCase::findList(modelFolder));
    transcribeOptions.casing = &casing;
    const engine::Transcript transcript = engine::transcribe(audio, *model, transcribeOptions);
    if (!transcript.ok)
        return fail(kExitFailure, transcript.error);
    if (transcript.audioSeconds <= 0)
        return fail(kExitFailure, "no audio could be decoded from " + options.mediaPath);
    if (transcribeOptions.judgeLanguage &&
        engine::judgeLanguage(transcript.language) == engine::LanguageVerdict::NotEnglish)
        return fail(kExitNotEnglish, "the speech does not seem to be English. Name English as "
                                     "the language to transcribe it anyway.");

    std::vector<engine::Segment> segments = transcript.segments;
    if (!script.empty()) {
        double mediaEnd = transcript.audioSeconds;
        if (audio.duration() > 0)
            mediaEnd = std::min(mediaEnd, audio.duration());
        const auto timed = engine::alignScript(script, transcript.words, mediaEnd);
        segments = engine::scriptSegments(script, timed);
        const auto found = std::count_if(timed.begin(), timed.end(),
                                         [](const engine::TimedScriptWord& t) { return t.found; });
        std::printf("script words found: %lld of %zu\n", static_cast<long long>(found),
                    script.size());
    }

    // The words, then the result, are in place before the last figure and the end of
    // standard output, which is when the reader takes them; a reader that finds the result
    // finds the words beside it.
    if (!engine::writeFileAtomically(engine::wordsPath(target), engine::wordsText(segments),
                                     &error) ||
        !engine::writeFileAtomically(target, engine::tsvText(segments), &error))
        return fail(kExitFailure, error);
    printProgress(100);
    std::fclose(stdout);
    return 0;
}
