// The settings file: read, written, read again, it must give the same settings.
//
// Two ways in, from the same bytes: the bytes as a config.txt (any encoding, any line
// ends, "name=value" lines after the four), and the bytes as the four values themselves
// (UTF-8, separated by NUL), which reaches values no file read can produce.

#include "fuzzcheck.h"
#include "linelist.h"
#include "settings.h"

#include <cstddef>
#include <cstdint>

namespace {

bool operator==(const Settings& a, const Settings& b)
{
    return a.outputDir == b.outputDir && a.outputLanguage == b.outputLanguage &&
           a.outputFormat == b.outputFormat && a.Lang == b.Lang && a.keepGoing == b.keepGoing &&
           a.skipExisting == b.skipExisting && a.extraFormats == b.extraFormats &&
           a.windowGeometry == b.windowGeometry && a.mediaFolder == b.mediaFolder &&
           a.outputFolder == b.outputFolder && a.shaping == b.shaping &&
           a.lineLength == b.lineLength && a.lines == b.lines;
}

QString dump(const Settings& s)
{
    return QStringLiteral("[%1] [%2] [%3] [%4] %5")
        .arg(s.outputDir, s.outputLanguage, s.outputFormat, s.Lang,
             settingsLines(s).mid(4).join(u' '));
}

// A value the file can hold: one line (no CR or LF ends it early), and text that UTF-8
// can carry (no unpaired surrogate).
bool fitsOneLine(const QString& value)
{
    return !value.contains(u'\r') && !value.contains(u'\n') && QStringView(value).isValidUtf16();
}

bool fitsTheFile(const Settings& s)
{
    return fitsOneLine(s.outputDir) && fitsOneLine(s.outputLanguage) &&
           fitsOneLine(s.outputFormat) && fitsOneLine(s.Lang) && fitsOneLine(s.mediaFolder) &&
           fitsOneLine(s.outputFolder) && fitsOneLine(s.extraFormats.join(u','));
}

Settings writtenAndRead(const Settings& s, QByteArray* file = nullptr)
{
    const QStringList lines = settingsLines(s);
    // The four lines of old first, as older versions read them; the later settings after.
    FUZZ_CHECK(lines.size() >= 4, "lines written", QString::number(lines.size()));
    FUZZ_CHECK(lines.first() == s.outputDir && lines.at(3) == s.Lang, "first lines", dump(s));
    const QByteArray bytes = encodeLines(lines);
    FUZZ_CHECK(QByteArrayView(bytes).isValidUtf8(), "file written is not UTF-8", dump(s));
    if (file)
        *file = bytes;
    return parseSettings(decodeLines(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));

    // The bytes as a config.txt.
    const Settings read = parseSettings(decodeLines(input));
    FUZZ_CHECK(!read.Lang.isEmpty(), "empty language read", dump(read));
    if (fitsTheFile(read)) {
        QByteArray first;
        QByteArray second;
        const Settings again = writtenAndRead(read, &first);
        FUZZ_CHECK(again == read, "read", dump(read), "written and read again", dump(again));
        writtenAndRead(again, &second);
        FUZZ_CHECK(first == second, "the file changes when written again", dump(read));
    }

    // The bytes as the values.
    const QStringList values = QString::fromUtf8(input).split(QChar());
    Settings s;
    s.outputDir = values.value(0);
    s.outputLanguage = values.value(1);
    s.outputFormat = values.value(2);
    s.Lang = values.value(3);
    if (fitsTheFile(s)) {
        // An empty language is read as the default, by design.
        Settings expected = s;
        if (expected.Lang.isEmpty())
            expected.Lang = QStringLiteral("en");
        const Settings back = writtenAndRead(s);
        FUZZ_CHECK(back == expected, "settings", dump(expected), "written and read", dump(back));
    }
    return 0;
}
