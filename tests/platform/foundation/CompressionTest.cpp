/*
 * Checks that gzipped text inflates to the same bytes and that cut, altered, uncompressed or
 * over-limit input gives no result instead of partial output.
 */
#include "platform/foundation/Compression.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

// The view does not own the bytes, so the Data must outlive it.
std::string_view view(const Data& d)
{
    return { reinterpret_cast<const char*>(d.data()), d.size() };
}

TEST(CompressionTest, GzipRoundTrips)
{
    std::string text(100000, 'x');
    text += "中文 tail";
    Data packed = gzipData(text);
    auto back = inflateData(view(packed));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), text);
}

TEST(CompressionTest, DamagedTruncatedAndOversizedStreamsGiveNothing)
{
    Data packed = gzipData(std::string(1 << 20, 'a'));
    EXPECT_FALSE(inflateData(view(packed).substr(0, packed.size() / 2)));
    Data damaged = packed;
    damaged[damaged.size() / 2] ^= 0xFF;
    damaged[damaged.size() / 3] ^= 0xFF;
    EXPECT_FALSE(inflateData(view(damaged)));
    EXPECT_FALSE(inflateData("not compressed at all"));
    // A 1 MiB expansion against a 64 KiB cap: refused rather than grown.
    EXPECT_FALSE(inflateData(view(packed), 64 * 1024));
    // The text is exactly 1 << 20 bytes long, so a cap equal to the output size must still be
    // accepted.
    EXPECT_TRUE(inflateData(view(packed), 1 << 20));
}

}  // namespace
}  // namespace foundation
