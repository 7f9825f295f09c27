// subtitle-check FILE [--line-length N] [--lines N]
// Reads a SubRip or WebVTT file and prints, one line per readability rule, the share of its
// cues that satisfy the rule. Exits 0 whatever the shares; 1 when the file cannot be read,
// 2 on bad options.

#include "subtitlecheck.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace {

const char Usage[] = "usage: subtitle-check FILE [--line-length N] [--lines N]\n";

// Prints the message, then the usage text, to stderr and returns 2, the exit status for bad
// options, so callers can return its result directly.
int usage(const QString& message)
{
    std::fprintf(stderr, "subtitle-check: %s\n%s", qPrintable(message), Usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    // QCommandLineParser::parse takes argv[0] as the program name; the local 8-bit decoding keeps
    // file names in the system encoding.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    const QCommandLineOption lineLength(QStringLiteral("line-length"), QString(),
                                        QStringLiteral("N"));
    const QCommandLineOption lines(QStringLiteral("lines"), QString(), QStringLiteral("N"));
    // With no help text given, -h and --help only print Usage to stdout and exit 0.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({lineLength, lines, help});
    // parse, unlike process, returns instead of exiting, so unknown options and missing values end
    // here with status 2.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::printf("%s", Usage);
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return usage(QStringLiteral("one subtitle file expected"));

    subtitlecheck::Limits limits;
    // Each pair ties an option to the Limits field it sets; an option not given leaves that
    // field's default in place.
    for (const auto& [option, value] :
         {std::pair{&lineLength, &limits.lineLength}, std::pair{&lines, &limits.lines}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        *value = parser.value(*option).toInt(&ok);
        if (!ok || *value < 1)
            return usage(
                QStringLiteral("--%1 takes a positive whole number").arg(option->names().first()));
    }

    const QString path = parser.positionalArguments().first();
    const subtitlecheck::Parsed parsed = subtitlecheck::readSubtitleFile(path);
    // An unreadable or unparsable file gives status 1, with parsed.error after the path.
    if (!parsed.ok()) {
        std::fprintf(stderr, "subtitle-check: %s: %s\n", qPrintable(path),
                     qPrintable(parsed.error));
        return 1;
    }
    const subtitlecheck::Report report = subtitlecheck::check(parsed.cues, limits);
    std::printf("%s: %d cues\n", qPrintable(path), report.cues);
    // The description is left-aligned in 32 columns, then the share as a percentage to one
    // decimal: a share() of 0.75 prints as "  75.0%".
    for (const subtitlecheck::RuleCount& rule : report.rules)
        std::printf("%-32s %6.1f%%  (%d of %d)\n", qPrintable(rule.description),
                    100.0 * rule.share(), rule.passed, rule.total);
    return 0;
}
