// SubRip read from any bytes, decoded as a subtitle file's are: the properties of
// readercheck.h.

#include "readercheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkReader({"SRT", 0.0005, true, nullptr}, data, size);
    return 0;
}
