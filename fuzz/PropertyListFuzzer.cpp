// Feeds arbitrary bytes to the property-list reader; whatever reads must write, and the written
// text must read back to a value that writes the same text (NaN compares unequal, text does not).
#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    foundation::Result<foundation::Value> v = foundation::PropertyList::read(text);
    if (!v)
        return 0;
    auto written = foundation::PropertyList::write(*v);
    if (!written)
        std::abort();  // everything the reader makes is writable
    auto back = foundation::PropertyList::read(*written);
    if (!back)
        std::abort();
    auto again = foundation::PropertyList::write(*back);
    if (!again || *again != *written)
        std::abort();
    return 0;
}
