#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Reads SubRip and WebVTT files back into cues and measures them against the readability
// rules of the program's subtitles. Independent of the program's own code, so that tests and
// benchmarks judge the written files and not the code that wrote them.
namespace subtitlecheck {

// One cue as a viewer sees it: times in whole milliseconds, the text's lines with formatting
// tags removed (and WebVTT entities decoded).
struct Cue
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    QStringList lines;

    // The lines joined by one space, as the reading speed counts them.
    QString text() const { return lines.join(u' '); }
};

// The cues of a file, or what made it unreadable.
struct Parsed
{
    QList<Cue> cues;
    QString error; // empty when the file was read; otherwise names the line that failed
    bool ok() const { return error.isEmpty(); }
};

// A SubRip or WebVTT file's contents: UTF-8 with or without a byte order mark, lines ended by
// LF or CRLF. A file whose first line starts with "WEBVTT" is read as WebVTT.
Parsed parseSubtitles(const QByteArray& data);
Parsed parseSubRip(QStringView text);
Parsed parseWebVtt(QStringView text);
Parsed readSubtitleFile(const QString& path);

// How many characters a viewer sees: code points, where a combining mark adds nothing to the
// character it sits on.
int displayLength(QStringView text);

struct Limits
{
    int lineLength = 42;             // characters a line at most
    int lines = 2;                   // lines a cue at most
    double minDuration = 1.0;        // seconds a cue is shown at least
    double maxDuration = 7.0;        // seconds a cue is shown at most
    double maxCharsPerSecond = 21.0; // reading speed at most
};

enum class Rule
{
    LineLength,   // every line within the line length
    LineCount,    // no more lines than allowed
    MinDuration,  // shown long enough
    MaxDuration,  // not shown too long
    ReadingSpeed, // characters of the joined text per second within the limit
    NoOverlap,    // ends no later than the next cue starts
    InOrder,      // starts no earlier than the cue before it
};

inline constexpr Rule AllRules[] = {Rule::LineLength,  Rule::LineCount,    Rule::MinDuration,
                                    Rule::MaxDuration, Rule::ReadingSpeed, Rule::NoOverlap,
                                    Rule::InOrder};

struct RuleCount
{
    Rule rule = Rule::LineLength;
    QString description; // the rule with its limit, e.g. "line length <= 42"
    int passed = 0;
    int total = 0;
    // The share of the cues that satisfy the rule, 1 when there are no cues.
    double share() const { return total ? static_cast<double>(passed) / total : 1.0; }
};

struct Report
{
    int cues = 0;
    QList<RuleCount> rules; // in the order of AllRules

    const RuleCount& operator[](Rule rule) const;
    // Adds the counts of another report, so that several files make one report.
    void add(const Report& other);
};

// Whether one cue satisfies one rule; the neighbours matter to the overlap and order rules
// only (null at the ends of the list).
bool satisfies(Rule rule, const Cue& cue, const Cue* previous, const Cue* next,
               const Limits& limits);

// Counts, per rule, the cues that satisfy it.
Report check(const QList<Cue>& cues, const Limits& limits = {});

} // namespace subtitlecheck
