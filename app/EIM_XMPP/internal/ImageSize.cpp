// Header reads of the four picture kinds the send paths accept. The bytes come from a local
// file the caller named, so every read is bounds-checked and a zero size counts as no picture.
// One walk serves bytes in memory and files: it asks its source for a few bytes at an offset,
// which a file answers with pread, so the send path never loads a picture to measure it.
#include "app/EIM_XMPP/internal/ImageSize.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace im::internal {

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

// Bytes [at, at + N) of a picture, or false when they are not all there.
struct DataSource {
    const foundation::Data& bytes;

    template <std::size_t N> bool read(std::size_t at, std::array<std::uint8_t, N>& out) const
    {
        if (at > bytes.size() || bytes.size() - at < N)
            return false;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
        return true;
    }
    // The first bytes, up to N; how many there are.
    template <std::size_t N> std::size_t prefix(std::array<std::uint8_t, N>& out) const
    {
        const std::size_t n = std::min(N, bytes.size());
        std::copy_n(bytes.begin(), n, out.begin());
        return n;
    }
};

struct FileSource {
    int fd;

    // Up to `count` bytes at `at`; how many were read before the end or an error.
    std::size_t readUpTo(std::size_t at, std::uint8_t* out, std::size_t count) const
    {
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd, out + got, count - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }
    template <std::size_t N> bool read(std::size_t at, std::array<std::uint8_t, N>& out) const
    {
        return readUpTo(at, out.data(), N) == N;
    }
    template <std::size_t N> std::size_t prefix(std::array<std::uint8_t, N>& out) const
    {
        return readUpTo(0, out.data(), N);
    }
};

template <std::size_t N> std::uint32_t be16(const std::array<std::uint8_t, N>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 8) | b[at + 1];
}

template <std::size_t N> std::uint32_t be32(const std::array<std::uint8_t, N>& b, std::size_t at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

template <std::size_t N> std::uint32_t le16(const std::array<std::uint8_t, N>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8);
}

std::optional<Size> nonZero(std::uint32_t w, std::uint32_t h)
{
    if (w == 0 || h == 0)
        return std::nullopt;
    return Size { w, h };
}

template <class Source> std::optional<Size> jpegSize(const Source& source)
{
    std::size_t at = 2;
    std::array<std::uint8_t, 4> head {};
    for (int step = 0; step < kMaxJpegSegments && source.read(at, head); ++step) {
        if (head[0] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = head[1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const std::uint32_t length = be16(head, 2);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (frame) {
            std::array<std::uint8_t, 9> header {};
            if (!source.read(at, header))
                return std::nullopt;
            return nonZero(be16(header, 7), be16(header, 5));
        }
        at += 2 + length;
    }
    return std::nullopt;
}

template <class Source> std::optional<Size> pixelSize(const Source& source)
{
    static const std::uint8_t kPng[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    std::array<std::uint8_t, 26> b {};
    const std::size_t n = source.prefix(b);
    if (n >= 24 && std::equal(std::begin(kPng), std::end(kPng), b.begin()))
        return nonZero(be32(b, 16), be32(b, 20));
    if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8')
        return nonZero(le16(b, 6), le16(b, 8));
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        // Signed in the file: a negative height marks a top-down picture.
        const std::int32_t w = std::int32_t(le16(b, 18) | (le16(b, 20) << 16));
        const std::int32_t h = std::int32_t(le16(b, 22) | (le16(b, 24) << 16));
        if (w <= 0 || h == 0 || h == INT32_MIN)
            return std::nullopt;
        return nonZero(std::uint32_t(w), std::uint32_t(h < 0 ? -h : h));
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8)
        return jpegSize(source);
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> imagePixelSize(const foundation::Data& b)
{
    return pixelSize(DataSource { b });
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> imagePixelSizeOfFile(std::string_view path)
{
    if (path.empty())
        return std::nullopt;
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto size = pixelSize(FileSource { fd });
    ::close(fd);
    return size;
}

}  // namespace im::internal
