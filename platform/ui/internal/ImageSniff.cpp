// Header parsing only: PNG's IHDR, the first JPEG start-of-frame marker, GIF's logical screen
// and image descriptors (walking extension and data sub-blocks).
#include "platform/ui/internal/ImageSniff.h"

#include <algorithm>
#include <cstring>

namespace ui::internal {
namespace {

// Finds an encoded picture's pixel size from its header bytes without decoding it. sniffImage
// offers the bytes to png, jpeg and gif in turn; each gives nullopt unless its own signature
// matches, and those signatures differ in their first byte, so the order cannot change the answer.
// The byte readers check no bounds, so the parsers test the length before calling them.
// withinDecodeLimits then judges such a size by its format.
long be32(const std::uint8_t* p)
{
    return (long(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
long be16(const std::uint8_t* p)
{
    return (p[0] << 8) | p[1];
}
long le16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

std::optional<DeclaredSize> png(const foundation::Data& b)
{
    static const std::uint8_t sig[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    // 24 bytes hold the signature (8), chunk length (4), chunk type (4), width (4) and height (4).
    if (b.size() < 24 || std::memcmp(b.data(), sig, 8) != 0
        || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return DeclaredSize { ImageFormat::Png, be32(b.data() + 16), be32(b.data() + 20) };
}

std::optional<DeclaredSize> jpeg(const foundation::Data& b)
{
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF)
            return std::nullopt;
        std::uint8_t marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // These markers stand alone, with no length field to step over.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        long length = be16(b.data() + i + 2);
        // C4, C8 and CC lie in the frame marker range but start no frame, so they are skipped by
        // length.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (sof) {
            // Marker, length, precision, height and width take 2 + 2 + 1 + 2 + 2 = 9 bytes; height
            // comes before width.
            if (i + 9 > b.size())
                return std::nullopt;
            return DeclaredSize { ImageFormat::Jpeg, be16(b.data() + i + 7),
                be16(b.data() + i + 5) };
        }
        // The length counts its own two bytes, so a smaller one is malformed.
        if (length < 2)
            return std::nullopt;
        i += 2 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

// Skips data sub-blocks starting at `i`; returns the index after the terminator, or size().
std::size_t skipSubBlocks(const foundation::Data& b, std::size_t i)
{
    while (i < b.size() && b[i] != 0)
        i += 1 + b[i];
    return std::min(i + 1, b.size());
}

std::optional<DeclaredSize> gif(const foundation::Data& b)
{
    if (b.size() < 13
        || (std::memcmp(b.data(), "GIF87a", 6) != 0 && std::memcmp(b.data(), "GIF89a", 6) != 0))
        return std::nullopt;
    DeclaredSize s { ImageFormat::Gif, le16(b.data() + 6), le16(b.data() + 8) };
    std::size_t i = 13;
    // A size field of 7 gives 3 << 8 = 768 palette bytes to step over.
    if (b[10] & 0x80)
        i += 3u << ((b[10] & 7) + 1);
    while (i < b.size()) {
        std::uint8_t kind = b[i];
        if (kind == 0x3B)
            break;
        if (kind == 0x21) {
            i = skipSubBlocks(b, i + 2);
        } else if (kind == 0x2C) {
            if (i + 10 > b.size())
                break;
            // A frame may reach beyond the screen; what a decoder allocates is the larger.
            s.width = std::max(s.width, le16(b.data() + i + 1) + le16(b.data() + i + 5));
            s.height = std::max(s.height, le16(b.data() + i + 3) + le16(b.data() + i + 7));
            std::uint8_t flags = b[i + 9];
            i += 10;
            if (flags & 0x80)
                i += 3u << ((flags & 7) + 1);
            i = skipSubBlocks(b, i + 1);  // after the LZW minimum code size
        } else {
            break;
        }
    }
    return s;
}

}  // namespace

std::optional<DeclaredSize> sniffImage(const foundation::Data& bytes)
{
    if (auto s = png(bytes))
        return s;
    if (auto s = jpeg(bytes))
        return s;
    return gif(bytes);
}

bool withinDecodeLimits(const DeclaredSize& s)
{
    // Testing the sides first bounds the product. 8000 × 5000 just passes; 8001 × 5000 does not.
    long side = s.format == ImageFormat::Gif ? 4096 : 16384;
    return s.width > 0 && s.height > 0 && s.width <= side && s.height <= side
        && s.width * s.height <= 40'000'000L;
}

}  // namespace ui::internal
