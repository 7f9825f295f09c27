// The engine's result file as any bytes: decoded into lines, read into cues.

#include "fuzzcheck.h"
#include "linelist.h"
#include "tsvreader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

bool isBlankLine(const QString& line)
{
    return line.trimmed().isEmpty();
}

// A field as the reader's rule allows it: optional sign, decimal digits, nothing else.
// Returns the milliseconds, or nothing when the field is no whole number that fits an int.
std::optional<long long> wholeNumber(QStringView field)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-'))
        negative = field[i++] == u'-';
    if (i == field.size())
        return std::nullopt;
    long long v = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (!negative && v > 2147483647LL)
        return std::nullopt;
    return negative ? -v : v;
}

// The line number an error names: the digits after "line ".
std::optional<qsizetype> namedLine(const QString& error)
{
    const qsizetype at = error.indexOf(QLatin1String("line "));
    if (at < 0)
        return std::nullopt;
    qsizetype end = at + 5;
    while (end < error.size() && error[end] >= u'0' && error[end] <= u'9')
        ++end;
    bool ok = false;
    const qsizetype n = QStringView(error).sliced(at + 5, end - at - 5).toLongLong(&ok);
    return ok ? std::optional<qsizetype>(n) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList lines =
        decodeLines(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'), "line", line);

    // A failed read must leave the list as it was, so start from one that is not empty.
    const TDialog sentinel{-1.5, -2.5, QStringLiteral("sentinel")};
    TSubs subs{sentinel};
    QString error;
    const bool ok = LoadTsv(lines, subs, &error);

    if (ok) {
        qsizetype expected = 0;
        for (qsizetype i = 1; i < lines.size(); ++i)
            expected += isBlankLine(lines[i]) ? 0 : 1;
        FUZZ_CHECK(subs.size() == expected, "cues", QString::number(subs.size()), "expected",
                   QString::number(expected));

        // Each cue against its line: the fields read as whole milliseconds, the text is what
        // follows the second tab.
        qsizetype cue = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (isBlankLine(line))
                continue;
            const TDialog& d = subs[cue++];
            FUZZ_CHECK(std::isfinite(d.StartTime) && std::isfinite(d.EndTime), "line", line);
            // Start, end and text: the end field ends at the second tab.
            const QStringList fields = line.split(u'\t');
            FUZZ_CHECK(fields.size() >= 3, "accepted a line without two tabs", line);
            const std::optional<long long> start = wholeNumber(fields[0]);
            const std::optional<long long> end = wholeNumber(fields[1]);
            FUZZ_CHECK(start && end, "accepted fields that are no whole numbers", line);
            FUZZ_CHECK(d.StartTime == double(*start) / 1000.0 && d.EndTime == double(*end) / 1000.0,
                       "times differ from the fields", line);
            const QString text = line.mid(fields[0].size() + fields[1].size() + 2);
            FUZZ_CHECK(d.Text == text, "text", d.Text, "line", line);
        }
    } else {
        FUZZ_CHECK(subs.size() == 1 && subs[0].StartTime == sentinel.StartTime &&
                       subs[0].EndTime == sentinel.EndTime && subs[0].Text == sentinel.Text,
                   "a failed read changed the cues");
        // The line named is the first bad one: the lines before it read, with it they fail
        // with the same message.
        const std::optional<qsizetype> n = namedLine(error);
        FUZZ_CHECK(n.has_value(), "error without a line number", error);
        FUZZ_CHECK(*n >= 2 && *n <= lines.size(), "error", error);
        FUZZ_CHECK(!isBlankLine(lines[*n - 1]), "error names a blank line", error);
        TSubs before;
        FUZZ_CHECK(LoadTsv(lines.first(*n - 1), before), "an earlier line fails too", error);
        QString again;
        FUZZ_CHECK(!LoadTsv(lines.first(*n), before, &again) && again == error, "error", error,
                   "on the lines up to it", again);
        // And the field it complains about really is no whole number.
        const QStringList fields = lines[*n - 1].split(u'\t');
        const bool startOk = wholeNumber(fields[0]).has_value();
        const bool endOk = fields.size() >= 3 && wholeNumber(fields[1]).has_value();
        FUZZ_CHECK(!(startOk && endOk), "rejected a good line", lines[*n - 1]);
        FUZZ_CHECK(
            error.contains(startOk ? QLatin1String("end field") : QLatin1String("start field")),
            "error names the wrong field", error);
    }
    return 0;
}
