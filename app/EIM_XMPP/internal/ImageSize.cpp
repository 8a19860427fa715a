// Header reads of the four picture kinds the send paths accept. The bytes come from a local
// file the caller named, so every read is bounds-checked and a zero size counts as no picture.
#include "app/EIM_XMPP/internal/ImageSize.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace im::internal {

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

std::uint32_t be16(const foundation::Data& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 8) | b[at + 1];
}

std::uint32_t be32(const foundation::Data& b, std::size_t at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

std::uint32_t le16(const foundation::Data& b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8);
}

std::optional<Size> nonZero(std::uint32_t w, std::uint32_t h)
{
    if (w == 0 || h == 0)
        return std::nullopt;
    return Size { w, h };
}

std::optional<Size> jpegSize(const foundation::Data& b)
{
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const std::uint32_t length = be16(b, at + 2);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size())
                return std::nullopt;
            return nonZero(be16(b, at + 7), be16(b, at + 5));
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> imagePixelSize(const foundation::Data& b)
{
    static const std::uint8_t kPng[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (b.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), b.begin()))
        return nonZero(be32(b, 16), be32(b, 20));
    if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8')
        return nonZero(le16(b, 6), le16(b, 8));
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        // Signed in the file: a negative height marks a top-down picture.
        const std::int32_t w = std::int32_t(le16(b, 18) | (le16(b, 20) << 16));
        const std::int32_t h = std::int32_t(le16(b, 22) | (le16(b, 24) << 16));
        if (w <= 0 || h == 0 || h == INT32_MIN)
            return std::nullopt;
        return nonZero(std::uint32_t(w), std::uint32_t(h < 0 ? -h : h));
    }
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8)
        return jpegSize(b);
    return std::nullopt;
}

}  // namespace im::internal
