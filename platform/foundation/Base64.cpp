// Base64 by table: 3 bytes to 4 characters and back, output sized once. Image and attachment
// texts run to megabytes, so the loops touch each byte once and never grow a string.
#include "platform/foundation/Base64.h"

#include <array>
#include <cstdint>

namespace foundation {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values stop at 63, so this marker cannot be taken for one.
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> makeValues()
{
    std::array<std::uint8_t, 256> values {};
    values.fill(kNotInAlphabet);
    for (std::uint8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
}
constexpr std::array<std::uint8_t, 256> kValues = makeValues();

std::uint8_t valueOf(char c)
{
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    return kValues[static_cast<unsigned char>(c)];
}

// One loop for text and Data. Each byte is narrowed to uint8_t before it is widened, or a negative
// char would spread its sign over the whole group.
template <typename Byte> std::string encodeBytes(const Byte* bytes, std::size_t size)
{
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Filling with "=" up
    // front means the tail below writes only its digits.
    std::string out((size + 2) / 3 * 4, '=');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16
            | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8
            | static_cast<std::uint8_t>(bytes[i + 2]);
        *o++ = kAlphabet[group >> 18];
        *o++ = kAlphabet[(group >> 12) & 63];
        *o++ = kAlphabet[(group >> 6) & 63];
        *o++ = kAlphabet[group & 63];
    }
    // One byte left gives two digits, two give three. The byte 0x41 makes the group 0x410000,
    // whose top two digits are 16 and 16: "QQ==".
    if (std::size_t rest = size - i; rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (rest == 2)
            group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        *o++ = kAlphabet[group >> 18];
        *o++ = kAlphabet[(group >> 12) & 63];
        if (rest == 2)
            *o = kAlphabet[(group >> 6) & 63];
    }
    return out;
}

}  // namespace

std::string Base64::encode(std::string_view bytes)
{
    return encodeBytes(bytes.data(), bytes.size());
}

std::string Base64::encode(const Data& bytes)
{
    return encodeBytes(bytes.data(), bytes.size());
}

std::optional<Data> Base64::decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Counts two "=" at most. One standing anywhere else is looked up as a digit and refused, as
    // it is not in the alphabet.
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    // The exact size, which the writes below rely on: "QQ==" gives 3 - 2 = 1 byte.
    Data out(text.size() / 4 * 3 - padding);
    std::size_t o = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // The padding of the last group reads as zero bits; everything else must be alphabet.
        std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t v = k < digits ? valueOf(text[i + k]) : 0;
            if (v == kNotInAlphabet)
                return std::nullopt;
            group = group << 6 | v;
        }
        out[o++] = static_cast<std::uint8_t>(group >> 16);
        // Two digits carry one byte, three carry two and four carry three. "QR==" makes the group
        // 0x411000, and the 0x1000 below its one byte gets it refused.
        if (digits >= 3)
            out[o++] = static_cast<std::uint8_t>(group >> 8);
        if (digits == 4)
            out[o++] = static_cast<std::uint8_t>(group);
        // Bits under the padding must be zero, or two texts would give the same bytes.
        if ((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0))
            return std::nullopt;
    }
    return out;
}

Data Base64::decodeLenient(std::string_view text)
{
    Data out;
    // Enough for any input, since a last group adds 2 bytes at most: 7 characters reserve 3 + 2.
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        std::uint8_t v = valueOf(c);
        // A skipped character does not end a group, so digits on both sides of a line break or "="
        // join: "QQ==QQ==" reads as "QQQQ", 3 bytes.
        if (v == kNotInAlphabet)
            continue;
        group = group << 6 | v;
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // Shifts the short group up to 24 bits, as if zero digits followed. Bits left below the last
    // whole byte are dropped, not checked as in decode(): "QR" gives 0x41.
    if (count == 3) {
        group <<= 6;
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        out.push_back(static_cast<std::uint8_t>(group >> 8));
    } else if (count == 2) {
        group <<= 12;
        out.push_back(static_cast<std::uint8_t>(group >> 16));
    }
    return out;
}

}  // namespace foundation
