// SubViewer read from any bytes, decoded as a subtitle file's are: the properties of
// readercheck.h. A cue whose text is one line that is a timing line of its own
// ("[br]00:00:01.00,00:00:02.00" makes one) reads back as a cue, so such cues are left out of
// the read-back check.

#include "readercheck.h"

namespace {

bool ambiguous(const TSubs& cues)
{
    for (const TDialog& d : cues)
        if (!d.Text.contains(u'\n') && !readSub(d.Text).cues.isEmpty())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkReader({"SUB", 0.005, true, ambiguous}, data, size);
    return 0;
}
