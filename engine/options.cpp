/*
 * Parses the command line into Options in one pass. Bare arguments go to the probe list, to the
 * peaks file or to the media path, depending on the flags already seen. Flags set booleans, and
 * value options take their value after "=" or from the next argument. The file also supplies the
 * help text, the language list and the English test that main uses.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine {

namespace {

std::string lowered(std::string s)
{
    // Each byte passes through unsigned char, so bytes above 127 never reach tolower as negative
    // values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool isValueOption(const std::string& name)
{
    // Only these names may take a value; any other dash argument not handled earlier is an unknown
    // option.
    return name == "--task" || name == "--language" || name == "--model" ||
           name == "--output_format" || name == "--output_dir" || name == "--threads" ||
           name == "--script";
}

ParseResult failure(std::string message)
{
    // ok keeps its default of false, so the caller sees a failure that carries only the message.
    ParseResult r;
    r.error = std::move(message);
    return r;
}

} // namespace

bool isEnglish(const std::string& language)
{
    const std::string l = lowered(language);
    // Case is ignored: EN-US, en_us and English all match.
    return l == "english" || l == "en" || l == "en-us" || l == "en_us";
}

std::vector<std::string> languageNames()
{
    return {"English"};
}

std::string usageText()
{
    return "Usage: whisper-faster MEDIA [options]\n"
           "Transcribes the speech in an audio or video file into OUTPUT_DIR/<name>.tsv\n"
           "(start and end in milliseconds, tab-separated text) and its words with their\n"
           "times and confidences into OUTPUT_DIR/<name>.words.tsv, printing \" N%\"\n"
           "progress.\n"
           "\n"
           "  --task transcribe     transcribe in the spoken language (the only task)\n"
           "  --language=NAME       the spoken language; only English has a model here.\n"
           "                        Without it, speech that does not seem to be English\n"
           "                        is refused (exit code 65)\n"
           "  --model=NAME          accepted for compatibility; there is one model\n"
           "  --output_format tsv   the result format (only tsv)\n"
           "  --output_dir DIR      where the result goes (default: the current folder)\n"
           "  --threads N           recognizer threads (default 2)\n"
           "  --script FILE         the text spoken (UTF-8 or UTF-16 with its mark): its\n"
           "                        words are written as they are, with the times they\n"
           "                        are spoken at, lines ending at its line breaks where\n"
           "                        they can; prints \"script words found: N of M\" before\n"
           "                        the last figure. English only\n"
           "  --beep_off, -pp       accepted for compatibility\n"
           "  --list-languages      print the languages it recognizes, one a line\n"
           "  --probe FILE...       print for each file, one a line, its length in\n"
           "                        milliseconds and its number of audio streams, separated\n"
           "                        by a tab (-1 for what it cannot tell; streams -1: not\n"
           "                        audio or video at all), without transcribing\n"
           "  --peaks FILE          write the file's loudness to standard output, in\n"
           "                        binary: a byte for each 10 ms, the highest absolute\n"
           "                        sample in it from 0 (silence) to 255 (full scale),\n"
           "                        without transcribing\n"
           "  --help                show this text\n"
           "\n"
           "Exit codes: 0 done, 1 the media, the model or the output failed, 2 a bad\n"
           "command line or a language without a model, 65 no --language was given and\n"
           "the speech does not seem to be English (no result is written).\n"
           "\n"
           "The speech model is the one in the folder model beside the engine, else\n"
           "/usr/share/pocketsphinx/model/en-us; KSG_ENGINE_MODEL_DIR names another\n"
           "PocketSphinx model folder to use instead of either.\n";
}

ParseResult parseOptions(const std::vector<std::string>& args)
{
    ParseResult result;
    Options& o = result.options;
    bool haveMedia = false;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty string, a lone "-" and everything after "--" are all treated as file names.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            // Once --probe is seen, every later file goes to its list and none becomes the media
            // path.
            if (o.probe) {
                o.probePaths.push_back(arg);
                continue;
            }
            if (o.peaks) {
                // A file before --peaks is refused at the flag itself, so exactly one file may
                // follow it.
                if (!o.peaksPath.empty())
                    return failure("--peaks takes one file, not also " + arg);
                o.peaksPath = arg;
                continue;
            }
            // Without --probe or --peaks, a second bare argument fails even when it repeats the
            // same path.
            if (haveMedia)
                return failure("more than one media file given: " + arg);
            o.mediaPath = arg;
            haveMedia = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--list-languages") {
            o.listLanguages = true;
            continue;
        }
        if (arg == "--probe") {
            // --probe is refused after a media file or after --peaks, because earlier files would
            // already have been taken as those.
            if (haveMedia || o.peaks)
                return failure("--probe goes before the files");
            o.probe = true;
            continue;
        }
        if (arg == "--peaks") {
            if (haveMedia || o.probe)
                return failure("--peaks goes before the file");
            o.peaks = true;
            continue;
        }
        if (arg == "--beep_off" || arg == "-pp")
            continue;

        // The split is at the first "=": --output_dir=a=b names --output_dir with the value a=b.
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // An unknown flag fails at once, even after --help, since help is honoured only when the
        // whole parse succeeds.
        if (!isValueOption(name))
            return failure("unknown option: " + name);
        if (!hasValue) {
            if (i + 1 >= args.size())
                return failure("option " + name + " needs a value");
            // The next argument is taken as the value even when it starts with a dash: "--language
            // --help" sets the language to "--help".
            value = args[++i];
        }
        // An empty value fails in either form, as in --language= or --language followed by an
        // empty argument.
        if (value.empty())
            return failure("option " + name + " needs a value");

        if (name == "--task") {
            if (value != "transcribe")
                return failure("unsupported task: " + value + " (only transcribe)");
        } else if (name == "--language") {
            o.language = value;
        } else if (name == "--model") {
            o.model = value;
        } else if (name == "--output_format") {
            if (lowered(value) != "tsv")
                return failure("unsupported output format: " + value + " (only tsv)");
            // Any case is accepted, but the value is stored as lower-case tsv.
            o.outputFormat = "tsv";
        } else if (name == "--script") {
            o.scriptPath = value;
        } else if (name == "--output_dir") {
            o.outputDir = value;
        } else if (name == "--threads") {
            int n = 0;
            // The whole value must parse: "3x" stops early and fails, 0 and 65 fail by range, and
            // from_chars accepts no leading "+" or spaces.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 64)
                return failure("--threads needs a whole number from 1 to 64, not " + value);
            o.threads = n;
        }
    }
    // With --help a missing peaks file is excused, since main prints the usage text before looking
    // at --peaks.
    if (o.peaks && o.peaksPath.empty() && !o.help)
        return failure("--peaks needs a file");
    // A media file is needed only when no other mode is asked for; options may come before or
    // after it.
    if (!o.help && !o.listLanguages && !o.probe && !o.peaks && !haveMedia)
        return failure("no media file given");
    result.ok = true;
    return result;
}

} // namespace engine
