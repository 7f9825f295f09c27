/*
 * Parses the program's arguments into one CommandLine value and builds the usage and version
 * texts. A Parser holds a QCommandLineParser together with every option it knows. parseCommandLine
 * runs that parser over the program name plus the arguments, then checks the options in a fixed
 * order and returns at the first problem through failure() with a one-line message. Help, version
 * and the context-menu request end parsing first, then review, and then the action comes from
 * --convert or --batch. languageProblem is a separate check of the --language choice against an
 * engine's list, made after parsing. helpText wraps each option's description beside its name
 * through optionText.
 */
#include "commandline.h"

#include "engine.h"
#include "enginelanguages.h"
#include "formats.h"
#include "languages.h"
#include "shaping.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef KSG_VERSION
// Read only by versionText; the fallback "0" is used when the build defines no version.
#define KSG_VERSION "0"
#endif

namespace {

// Passed as the first argument to the parser and fills every %1 of the usage text.
const QString ProgramName = QStringLiteral("kestrava-subtitles");

// Options that Qt's GUI takes from the command line itself. They are accepted here so that
// the window can be started as any Qt program (-platform offscreen, -style fusion); the
// headless mode ignores them.
QList<QCommandLineOption> qtOptions()
{
    QList<QCommandLineOption> options;
    // Each of these is given a value name, so it takes a value: "-platform offscreen" consumes
    // "offscreen" instead of leaving it as a file name.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
          "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
          "title", "name", "visual", "ncols", "cmap", "style", "stylesheet", "dialogs"})
        options << QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("v"));
    // These are flags that take no value.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        options << QCommandLineOption(QString::fromLatin1(name));
    // Hidden from any help the parser generates; helpText writes its own options and leaves these
    // out.
    for (QCommandLineOption& option : options)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    return options;
}

// Built anew for each parse; the options are members so that isSet and value can be asked with the
// same QCommandLineOption objects that were added to the parser.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption batch{QStringLiteral("batch")};
    QCommandLineOption convert{QStringLiteral("convert")};
    QCommandLineOption review{QStringLiteral("review")};
    // An option built with a value name takes a value, and "--format" without one makes parse()
    // fail; the options built from a name alone are flags.
    QCommandLineOption format{QStringLiteral("format"), QString(), QStringLiteral("CODES")};
    QCommandLineOption language{QStringLiteral("language"), QString(), QStringLiteral("NAME")};
    QCommandLineOption outputDir{QStringLiteral("output-dir"), QString(), QStringLiteral("DIR")};
    QCommandLineOption engine{QStringLiteral("engine"), QString(), QStringLiteral("PATH")};
    QCommandLineOption keepGoing{QStringLiteral("keep-going")};
    QCommandLineOption skipExisting{QStringLiteral("skip-existing")};
    QCommandLineOption lineLength{QStringLiteral("line-length"), QString(), QStringLiteral("N")};
    QCommandLineOption lines{QStringLiteral("lines"), QString(), QStringLiteral("N")};
    QCommandLineOption noShaping{QStringLiteral("no-shaping")};
    QCommandLineOption wordTiming{QStringLiteral("word-timing")};
    QCommandLineOption script{QStringLiteral("script"), QString(), QStringLiteral("FILE")};
    QCommandLineOption scriptDir{QStringLiteral("script-dir"), QString(), QStringLiteral("DIR")};
    QCommandLineOption contextMenu{QStringLiteral("context-menu"), QString(),
                                   QStringLiteral("add|remove")};
    // With ParseAsLongOptions, "-h" is read as the long option "h", which this option also
    // carries, so -h and --help both set it.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}};

    Parser()
    {
        // "-x.mp4" reads as one unknown option, not as -x -. -m ..., so the message names it.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // The order here decides nothing; which option wins is decided by the order of the checks
        // in parseCommandLine.
        parser.addOptions({batch, convert, review, format, language, outputDir, engine, keepGoing,
                           skipExisting, lineLength, lines, noShaping, wordTiming, script,
                           scriptDir, contextMenu, help, version});
        // Added to the same parser, so Qt's options parse like ours and never become positional
        // files.
        parser.addOptions(qtOptions());
    }
};

// The argument that introduced an unknown option, as the user typed it.
QString typedOption(const QStringList& arguments, const QString& name)
{
    // Stops at "--", because what follows is files. Stripping every leading dash makes "-x.mp4"
    // and "--x.mp4" both compare as "x.mp4", and the "name=" test finds the "--name=value" form;
    // for the unknown name "x.mp4", the argument "-x.mp4" comes back as typed.
    for (const QString& arg : arguments) {
        if (arg == QStringLiteral("--"))
            break;
        QString bare = arg;
        while (bare.startsWith(u'-'))
            bare.remove(0, 1);
        if (bare == name || bare.startsWith(name + u'='))
            return arg;
    }
    // No argument before "--" matched, so the message shows the option in its long form.
    return QStringLiteral("--") + name;
}

// The whole number an option was given, within [low, high]; nullopt with *error otherwise.
std::optional<int> numberOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                                int low, int high, QString* error)
{
    // value() gives the last value when the option is repeated. Trimming accepts " 3"; toInt
    // rejects "", "3.5" and "3x" by leaving ok false. A number that parses but lies outside [low,
    // high] takes the same error path.
    const QString value = parser.value(option);
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (ok && number >= low && number <= high)
        return number;
    *error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                 .arg(option.names().constFirst())
                 .arg(low)
                 .arg(high)
                 .arg(value);
    // *error names the option by its first name, the one given when it was built.
    return std::nullopt;
}

// Only action and error are set; every other field keeps its default, and callers read only the
// message.
CommandLine failure(const QString& message)
{
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = message;
    return result;
}

} // namespace

// Each check below returns at its first failure, so the user sees one problem at a time, in this
// order.
CommandLine parseCommandLine(const QStringList& arguments)
{
    Parser p;
    // QCommandLineParser expects the program name first.
    if (!p.parser.parse(QStringList{ProgramName} + arguments)) {
        // parse() fails on an unknown option or on an option missing its value. Unknown names are
        // tested first, because a file whose name starts with '-' lands there. Only the first
        // unknown name is reported.
        const QStringList unknown = p.parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return failure(QStringLiteral("unknown option %1; a file whose name starts with '-' "
                                          "goes after --")
                               .arg(typedOption(arguments, unknown.first())));
        // Any other parse error, such as "--format" with no value, is passed on as Qt words it,
        // trimmed of surrounding whitespace.
        return failure(p.parser.errorText().trimmed());
    }
    CommandLine result;
    // Help comes before version and version before the context menu, so "-h -v" prints the help.
    // These early returns skip every later check, so other options given alongside are never
    // validated.
    if (p.parser.isSet(p.help)) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    if (p.parser.isSet(p.version)) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    // The value is compared exactly: "Add" is refused.
    if (p.parser.isSet(p.contextMenu)) {
        const QString what = p.parser.value(p.contextMenu);
        if (what != QStringLiteral("add") && what != QStringLiteral("remove"))
            return failure(
                QStringLiteral("--context-menu takes add or remove, not \"%1\"").arg(what));
        result.action = CommandLine::Action::ContextMenu;
        result.addContextMenu = what == QStringLiteral("add");
        return result;
    }
    // Checked before --review, so "--review --batch --convert" is reported as the batch and
    // convert conflict.
    if (p.parser.isSet(p.batch) && p.parser.isSet(p.convert))
        return failure(QStringLiteral("--batch transcribes media files and --convert converts "
                                      "subtitle files: give one of them"));
    // A review needs one or two positional arguments, the media file and then optionally its
    // subtitle file. It returns before --format, --language and the rest are read, so those
    // options are not looked at.
    if (p.parser.isSet(p.review)) {
        if (p.parser.isSet(p.batch) || p.parser.isSet(p.convert))
            return failure(QStringLiteral("--review opens a window; it goes without --batch and "
                                          "--convert"));
        result.action = CommandLine::Action::Review;
        result.files = p.parser.positionalArguments();
        if (result.files.isEmpty() || result.files.size() > 2)
            return failure(QStringLiteral("--review takes a media file and, after it, its "
                                          "subtitle file"));
        return result;
    }
    // Both flags cannot be set here, since that combination failed above; with neither, the window
    // opens.
    result.action = p.parser.isSet(p.convert) ? CommandLine::Action::Convert
                    : p.parser.isSet(p.batch) ? CommandLine::Action::Batch
                                              : CommandLine::Action::Window;
    // Paths are kept as typed and in order; folders are expanded later by the code that uses them.
    result.files = p.parser.positionalArguments();
    // Set only when given, so an empty optional tells later code to take the window's setting. For
    // example, "--format srt,vtt --format lrc" gives the values "srt,vtt" and "lrc", and so three
    // codes in that order.
    if (p.parser.isSet(p.format)) {
        // "--format srt,vtt" and "--format srt --format vtt" say the same.
        QStringList codes;
        for (const QString& value : p.parser.values(p.format)) {
            for (const QString& item : value.split(u',')) {
                const QString code = item.trimmed();
                const SubtitleFormat* format = formatForCodeIgnoringCase(code);
                if (!format)
                    return failure(QStringLiteral("unknown format \"%1\"; valid formats: %2")
                                       .arg(code, formatCodes().join(QStringLiteral(", "))));
                // The duplicate test compares the format's own code, so two spellings that find
                // the same format count as a duplicate.
                if (codes.contains(format->code))
                    return failure(
                        QStringLiteral("format %1 is given more than once").arg(format->code));
                codes << format->code;
            }
        }
        result.choices.formatCodes = codes;
    }
    // Only the last --language counts. The label is stored, not the typed name, and
    // languageProblem later looks the language up again by that label.
    if (p.parser.isSet(p.language)) {
        const QString value = p.parser.value(p.language);
        const OutputLanguage* language = languageForName(value);
        if (!language)
            return failure(QStringLiteral("unknown language \"%1\"; valid languages: %2")
                               .arg(value, languageNames().join(QStringLiteral(", "))));
        result.choices.languageLabel = language->label;
    }
    // Kept as typed, so a relative folder stays relative, unlike --engine, which is made absolute
    // against the current directory at parse time.
    if (p.parser.isSet(p.outputDir))
        result.choices.outputDir = p.parser.value(p.outputDir);
    if (p.parser.isSet(p.engine))
        result.choices.enginePath = QFileInfo(p.parser.value(p.engine)).absoluteFilePath();
    if (p.parser.isSet(p.keepGoing))
        result.choices.keepGoing = true;
    if (p.parser.isSet(p.skipExisting))
        result.choices.skipExisting = true;
    // Shared by both number checks; numberOption fills it only when it returns nullopt.
    QString error;
    // The optional from numberOption is assigned to the choice and then tested, so nullopt both
    // leaves the choice unset and returns the error.
    if (p.parser.isSet(p.lineLength) && !(result.choices.lineLength = numberOption(
                                              p.parser, p.lineLength, ShapingRules::MinLineLength,
                                              ShapingRules::MaxLineLength, &error)))
        return failure(error);
    // Same pattern as --line-length; a bad --line-length has already returned, so only one number
    // error is ever reported.
    if (p.parser.isSet(p.lines) &&
        !(result.choices.lines = numberOption(p.parser, p.lines, ShapingRules::MinLines,
                                              ShapingRules::MaxLines, &error)))
        return failure(error);
    // Tested after both numbers are parsed, so that it can see whether either was given. A badly
    // formed number is reported before this conflict.
    if (p.parser.isSet(p.noShaping)) {
        if (result.choices.lineLength || result.choices.lines)
            return failure(QStringLiteral("--no-shaping writes the engine's segments as they "
                                          "are; it goes without --line-length and --lines"));
        result.choices.shaping = false;
    }
    if (p.parser.isSet(p.wordTiming))
        result.choices.wordTiming = true;
    // Only a batch needs files; the window may open with none, and --convert checks its own files
    // below.
    if (result.action == CommandLine::Action::Batch && result.files.isEmpty())
        return failure(QStringLiteral("no media file given"));
    // The file count here is of paths as typed, so one folder counts as one file. The headless
    // batch checks --script again once folders are expanded.
    if (p.parser.isSet(p.script) || p.parser.isSet(p.scriptDir)) {
        if (result.action != CommandLine::Action::Batch)
            return failure(QStringLiteral("--script and --script-dir go with --batch"));
        if (p.parser.isSet(p.script) && p.parser.isSet(p.scriptDir))
            return failure(QStringLiteral("--script names the script of one media file and "
                                          "--script-dir the folder of the scripts of many: "
                                          "give one of them"));
        if (p.parser.isSet(p.script) && result.files.size() != 1)
            return failure(QStringLiteral("--script goes with exactly one media file; "
                                          "--script-dir takes a folder of scripts for many"));
        // value() of an option that was not set is empty, so exactly one of script and scriptDir
        // is non-empty past this point.
        result.script = p.parser.value(p.script);
        result.scriptDir = p.parser.value(p.scriptDir);
    }
    // Conversion needs at least one file and an explicit --format. --keep-going, --skip-existing
    // and the shaping options stay allowed here.
    if (result.action == CommandLine::Action::Convert) {
        if (result.files.isEmpty())
            return failure(QStringLiteral("no subtitle file given"));
        if (!result.choices.formatCodes)
            return failure(QStringLiteral("--convert needs --format, the formats to write"));
        // Nothing is transcribed, so nothing is asked of an engine.
        for (const QCommandLineOption* option : {&p.language, &p.engine})
            if (p.parser.isSet(*option))
                return failure(QStringLiteral("--%1 has no use with --convert")
                                   .arg(option->names().constFirst()));
    }
    return result;
}

// No label chosen, or a label that languageForLabel does not find, gives no problem. Otherwise the
// message lists the engine's languages, and that list is read only after engineKnows has said no.
QString languageProblem(const CommandLine& commandLine,
                        const std::optional<QStringList>& engineLanguages)
{
    const OutputLanguage* language = commandLine.choices.languageLabel
                                         ? languageForLabel(*commandLine.choices.languageLabel)
                                         : nullptr;
    if (!language || engineKnows(engineLanguages, language->engineName))
        return {};
    return QStringLiteral("the speech engine does not recognise %1; it knows %2, and original "
                          "lets it find the language")
        .arg(language->engineName, engineLanguages->join(QStringLiteral(", ")));
}

namespace {

// Descriptions wrap so that no line passes column 79, except a single word wider than the room
// left.
constexpr int HelpWidth = 79;
// Descriptions start at column 21: two spaces of margin and 19 for the option's names.
const QString HelpIndent(21, u' ');

// An option's description in the room beside its name, broken between words; a word longer
// than the room (a path) gets a line of its own.
QString optionText(const QString& names, const QString& description)
{
    // Two spaces, then the names padded to 19 characters. A name of 18 characters therefore still
    // leaves one space before its description.
    QString text = QStringLiteral("  ") + names.leftJustified(HelpIndent.size() - 2);
    // A name longer than 18 characters moves its description to the next line. "--context-menu
    // add|remove", at 25 characters, does so.
    if (names.size() > HelpIndent.size() - 3)
        text = QStringLiteral("  ") + names + u'\n' + HelpIndent;
    // Counts the columns used on the current line, starting after the indent.
    qsizetype column = HelpIndent.size();
    bool lineStart = true;
    for (const QString& word : description.split(u' ', Qt::SkipEmptyParts)) {
        // A word that would pass HelpWidth starts a new indented line. At column 75, a 5-letter
        // word needs 75 + 1 + 5 = 81 and so moves down. At the start of a line a word is placed
        // whatever its width.
        if (!lineStart && column + 1 + word.size() > HelpWidth) {
            text += u'\n' + HelpIndent;
            column = HelpIndent.size();
            lineStart = true;
        }
        if (!lineStart) {
            text += u' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineStart = false;
    }
    // Every option's text ends with a newline, so the calls below simply concatenate.
    return text + u'\n';
}

} // namespace

// QString::arg replaces every occurrence of %1, so one arg() fills the program name on all four
// usage lines.
QString helpText()
{
    QString text =
        QStringLiteral("Usage: %1 [options] [FILE...]\n"
                       "       %1 --batch [options] FILE...\n"
                       "       %1 --convert --format CODES [options] SUBTITLE...\n"
                       "       %1 --review MEDIA [SUBTITLE]\n"
                       "\n"
                       "Turns the speech in media files into subtitle files. Without --batch "
                       "the window\nopens with the files queued (a window already open takes "
                       "them instead); with\n--batch the files are transcribed one after "
                       "another without a window. A\nfolder stands for the media files inside "
                       "it, at any depth, in the order of\ntheir paths.\n"
                       "\n"
                       "Options:\n")
            .arg(ProgramName);
    text += optionText(QStringLiteral("--batch"), QStringLiteral("transcribe without a window"));
    text += optionText(QStringLiteral("--convert"),
                       QStringLiteral("read subtitle files (any of the formats below) and write "
                                      "them in the formats of --format, without a window"));
    text += optionText(QStringLiteral("--review"),
                       QStringLiteral("open the review window on a media file and its subtitle "
                                      "file (by default the one beside it, named like it), to "
                                      "check the cues against the media and correct them"));
    text += optionText(QStringLiteral("--script FILE"),
                       QStringLiteral("with --batch and one media file: align the words of "
                                      "FILE (a text file) with its speech instead of "
                                      "recognising them; the subtitles have the script's words "
                                      "exactly, with the speech's timing"));
    text += optionText(QStringLiteral("--script-dir DIR"),
                       QStringLiteral("with --batch: each media file whose script "
                                      "DIR/<its name without extension>.txt exists is aligned "
                                      "with it; the others are transcribed"));
    // The codes listed come from formatCodes, the same list the parser checks --format against.
    text += optionText(QStringLiteral("--format CODES"),
                       QStringLiteral("subtitle formats, separated by commas, all written from "
                                      "one run of the engine: %1")
                           .arg(formatCodes().join(QStringLiteral(", "))));
    // Names come from languageNames, the list languageForName accepts.
    text += optionText(QStringLiteral("--language NAME"),
                       QStringLiteral("spoken language: %1 (original lets the engine find it; "
                                      "the built-in engine recognises English)")
                           .arg(languageNames().join(QStringLiteral(", "))));
    text += optionText(QStringLiteral("--output-dir DIR"),
                       QStringLiteral("folder for the subtitle files, made if it does not "
                                      "exist (empty: beside each media file)"));
    // The default engine path is shown with the platform's separators.
    text += optionText(QStringLiteral("--engine PATH"),
                       QStringLiteral("speech engine program; by default %1")
                           .arg(QDir::toNativeSeparators(defaultEnginePath())));
    text += optionText(QStringLiteral("--keep-going"),
                       QStringLiteral("when a file fails, go on with the next one"));
    text += optionText(QStringLiteral("--skip-existing"),
                       QStringLiteral("leave out a file whose subtitle files (every format) "
                                      "exist"));
    // The ranges come from ShapingRules, the same bounds numberOption enforces; the defaults of 42
    // and 2 are written into the text here, not read from anywhere.
    text += optionText(QStringLiteral("--line-length N"),
                       QStringLiteral("characters a subtitle line at most (%1 to %2, default "
                                      "42)")
                           .arg(ShapingRules::MinLineLength)
                           .arg(ShapingRules::MaxLineLength));
    text += optionText(QStringLiteral("--lines N"),
                       QStringLiteral("lines a subtitle at most (%1 to %2, default 2)")
                           .arg(ShapingRules::MinLines)
                           .arg(ShapingRules::MaxLines));
    text += optionText(QStringLiteral("--no-shaping"),
                       QStringLiteral("write the engine's segments as they are: one line "
                                      "each, no joining, splitting or lengthening"));
    text += optionText(QStringLiteral("--word-timing"),
                       QStringLiteral("give each word its time in WebVTT (timestamp tags) and "
                                      "LRC (enhanced LRC), where the engine gives the words"));
    text += optionText(QStringLiteral("--context-menu add|remove"),
                       QStringLiteral("add this program to the file manager's context menu "
                                      "of the media files, or remove it, and end (exit 1 when "
                                      "it failed)"));
    text += optionText(QStringLiteral("-h, --help"), QStringLiteral("show this text and end"));
    text += optionText(QStringLiteral("-v, --version"), QStringLiteral("show the version and end"));
    text += optionText(QStringLiteral("--"), QStringLiteral("end of options: what follows are "
                                                            "files, even if they start with '-'"));
    // The exit codes listed match the ExitCode values that callers return.
    text += QStringLiteral(
        "\n"
        "Subtitles are shaped for reading unless --no-shaping is given: lines broken at\n"
        "words, cues of 1 to 7 seconds read at most 21 characters a second, never\n"
        "overlapping. TSV files keep the engine's result as it is.\n"
        "\n"
        "With --batch, the formats, the language, the output folder and the subtitle\n"
        "layout not given here are the window's settings (the batch says which it took);\n"
        "the first file that fails ends the batch unless --keep-going is given, and\n"
        "subtitle files that exist are written anew unless --skip-existing is given.\n"
        "Progress goes to standard error, one line per file (kept up to date on a\n"
        "terminal), the failed files and a summary at the end; the path of each\n"
        "subtitle file written goes to standard output.\n"
        "With --convert, each subtitle file is read (its format found from its name,\n"
        "or from its content when the name does not tell) and written in each format\n"
        "of --format, named as a transcription would name it, beside it or in\n"
        "--output-dir; never over a file given to be converted. The cues stay as they\n"
        "are unless --line-length or --lines is given. --keep-going, --skip-existing,\n"
        "the summary and the exit codes are those of --batch.\n"
        "Without --batch, these options preselect the window's choices, which are kept\n"
        "as settings; a window that is already open keeps its own choices.\n"
        "\n"
        "Exit codes: 0 every file done or skipped, 1 a file failed, 2 bad options,\n"
        "130 interrupted.\n");
    return text;
}

// KSG_VERSION is a string literal set by the build, or "0" when the build gives none.
QString versionText()
{
    return QStringLiteral("Kestrava Subtitles Generator %1\n").arg(QStringLiteral(KSG_VERSION));
}
