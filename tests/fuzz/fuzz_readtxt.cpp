// TMPlayer read from any bytes, decoded as a subtitle file's are: the properties of
// readercheck.h, of the times only the starts read back (a TMPlayer file has no ends).

#include "readercheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkReader({"TXT", 0, false, nullptr}, data, size);
    return 0;
}
