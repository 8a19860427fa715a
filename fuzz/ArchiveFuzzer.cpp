// Feeds arbitrary bytes to the archive decoder, with and without a valid checksum trailer (so
// the body parser is reached, not only the checksum check). Whatever decodes must re-encode,
// and decoding that encoding must give the same bytes again.
#include "platform/foundation/KeyedArchiver.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FuzzNote : foundation::Model {
    std::string title;
    std::int64_t count = 0;
    foundation::Value extra;
    std::shared_ptr<FuzzNote> next;
    std::vector<std::shared_ptr<FuzzNote>> children;
};

void registerOnce()
{
    static bool done = [] {
        foundation::ModelClass<FuzzNote>("FuzzNote")
            .property("title", &FuzzNote::title)
            .property("count", &FuzzNote::count)
            .property("extra", &FuzzNote::extra)
            .property("next", &FuzzNote::next)
            .property("children", &FuzzNote::children);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    registerOnce();
    (void)foundation::KeyedArchiver::unarchive({ data, size });

    // The same bytes as a body behind a good header and checksum.
    std::vector<std::uint8_t> archive = { 'O', 'B', 'K', 'A', foundation::KeyedArchiver::kVersion };
    archive.insert(archive.end(), data, data + size);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), archive.data(), static_cast<uInt>(archive.size()));
    for (int i = 0; i < 4; ++i)
        archive.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    std::string error;
    auto v = foundation::KeyedArchiver::unarchive(archive, &error);
    if (!v)
        return 0;
    // Whatever decodes re-encodes, and that encoding is stable.
    auto again = foundation::KeyedArchiver::archivedData(*v);
    if (!again)
        std::abort();
    auto back = foundation::KeyedArchiver::unarchive(*again);
    if (!back || foundation::KeyedArchiver::archivedData(*back) != again)
        std::abort();
    return 0;
}
