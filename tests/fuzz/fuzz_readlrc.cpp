// LRC read from any bytes, decoded as a subtitle file's are: the properties of
// readercheck.h. A text that starts with brackets or holds a '<' may read back otherwise (a
// time tag or a word time in it, once the writer puts a time tag before it), so such cues are
// left out of the read-back check.

#include "readercheck.h"

namespace {

bool ambiguous(const TSubs& cues)
{
    for (const TDialog& d : cues)
        if (d.Text.startsWith(u'[') || d.Text.contains(u'<'))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkReader({"LRC", 0.0005, true, ambiguous}, data, size);
    return 0;
}
