// The engine's standard output as any bytes, fed to the progress parser in chunks whose
// sizes the input chooses: the streaming parser must agree with a search of the whole
// output, after every chunk.
//
// Input: one byte n (low four bits), n chunk sizes of one byte each, then the output. The
// sizes repeat until the output is used up; a zero size feeds an empty chunk.

#include "fuzzcheck.h"
#include "progressparser.h"

#include <cstddef>
#include <cstdint>

namespace {

QString describe(QByteArrayView output, qsizetype fed, int value, int expected)
{
    // One arg() call for all: the output's own "%" must not be taken for a place marker.
    return QStringLiteral("after %1 of %2 bytes \"%3\": value %4, whole-output rule %5")
        .arg(QString::number(fed), QString::number(output.size()),
             QString::fromLatin1(output.first(fed)), QString::number(value),
             QString::number(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nSizes =
        input.isEmpty() ? 0 : std::min<qsizetype>(input[0] & 0x0F, input.size() - 1);
    const QByteArrayView sizes = input.isEmpty() ? QByteArrayView() : input.sliced(1, nSizes);
    const QByteArrayView output = input.isEmpty() ? input : input.sliced(1 + nSizes);

    // Nothing read yet: the value to show is 1.
    ProgressParser parser;
    FUZZ_CHECK(parser.value() == 1, describe(output, 0, parser.value(), 1));

    int expected = 1;
    qsizetype pos = 0;
    qsizetype next = 0;
    int idleRounds = 0;
    while (pos < output.size()) {
        qsizetype len = output.size() - pos;
        if (!sizes.isEmpty()) {
            len = std::min<qsizetype>(static_cast<unsigned char>(sizes[next]), len);
            next = (next + 1) % sizes.size();
            // Sizes that are all zero would never end: the rest goes in one chunk.
            idleRounds = len == 0 ? idleRounds + 1 : 0;
            if (idleRounds > sizes.size())
                len = output.size() - pos;
        }
        parser.feed(output.sliced(pos, len));
        pos += len;
        expected = ProgressParser::rescan(output.first(pos), expected);
        FUZZ_CHECK(parser.value() == expected, describe(output, pos, parser.value(), expected));
    }
    // The rule on the whole output, starting from the initial 1, gives the same.
    const int whole = ProgressParser::rescan(output, 1);
    FUZZ_CHECK(parser.value() == whole, describe(output, pos, parser.value(), whole));
    FUZZ_CHECK(whole >= -1000000 && whole <= 1000000, describe(output, pos, whole, whole));

    // The two extreme splits, after a reset: all at once, and one byte at a time.
    parser.reset();
    FUZZ_CHECK(parser.value() == 1, QStringLiteral("value after reset"));
    parser.feed(output);
    FUZZ_CHECK(parser.value() == whole, describe(output, pos, parser.value(), whole));
    parser.reset();
    for (qsizetype i = 0; i < output.size(); ++i)
        parser.feed(output.sliced(i, 1));
    FUZZ_CHECK(parser.value() == whole, describe(output, pos, parser.value(), whole));
    return 0;
}
