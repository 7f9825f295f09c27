// A recovery file as any bytes: refused, or cues with finite times in order, which written
// again read back the same.

#include "fuzzcheck.h"
#include "recovery.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecoveryData read;
    QString error;
    if (!parseRecovery(QByteArrayView(data, qsizetype(size)), &read, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "refused without a reason");
        return 0;
    }
    for (const TDialog& d : read.cues) {
        FUZZ_CHECK(std::isfinite(d.StartTime) && std::isfinite(d.EndTime) && d.StartTime >= 0 &&
                       d.EndTime >= d.StartTime,
                   "cue times", d.Text);
        for (const CueWord& w : d.words) {
            FUZZ_CHECK(std::isfinite(w.start) && std::isfinite(w.end) && w.start >= 0 &&
                           w.end >= w.start,
                       "word times", w.text);
            FUZZ_CHECK(w.confidence >= -1 && w.confidence <= 1, "confidence", w.text);
        }
    }
    // What was taken is written the one way, and reads back as it was.
    const QByteArray written = recoveryBytes(read);
    RecoveryData again;
    FUZZ_CHECK(parseRecovery(written, &again, &error), "own bytes refused", error);
    FUZZ_CHECK(recoveryBytes(again) == written, "not the same when read back");
    return 0;
}
