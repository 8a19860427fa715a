// Modified UTF-7 (RFC 3501 5.1.3): printable ASCII as itself ("&" as "&-"), everything else as
// UTF-16 in base64 with "," for "/", between "&" and "-".
#include "platform/mail/ImapFolder.h"

#include "platform/foundation/TextUnits.h"

#include <cstdint>

namespace mail {

namespace {

// Converts folder names between UTF-8 and their form on the wire. Encoding reads code points with
// nextCodePoint(), gathers those outside printable ASCII as UTF-16 units and lets flushBase64()
// write each stretch as one section. Decoding finds the sections, turns their characters back into
// units through alphabetIndex() and joins surrogate pairs. Neither direction reports an error:
// unreadable input becomes U+FFFD, so the original bytes cannot be recovered from it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
constexpr char32_t kReplacement = 0xFFFD;

// The inverse of kAlphabet, so the two must change together; -1 marks a character outside it.
int alphabetIndex(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

// The next code point of `text` at `i`; U+FFFD for a malformed sequence (one byte consumed).
char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    // `i` must be below text.size() on entry; it moves on by at least one byte, which keeps the
    // caller's loop going.
    const auto b0 = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
        // The smallest value that needs this length. It exposes overlong forms: C0 80 would give
        // 0.
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) {
        // Reading resumes at the next byte, so continuation bytes left over from a cut sequence
        // each give a U+FFFD of their own.
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Moves past the whole sequence before its value is tested, so an overlong form or an encoded
    // surrogate gives one U+FFFD.
    i += static_cast<std::size_t>(length);
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    return c;
}

void flushBase64(std::string& out, const std::u16string& units)
{
    // Writing an empty section would produce "&-", which means an ampersand.
    if (units.empty())
        return;
    out += '&';
    std::uint32_t bits = 0;
    int count = 0;
    for (char16_t unit : units) {
        for (int shift : { 8, 0 }) {
            bits = (bits << 8) | ((unit >> shift) & 0xFF);
            count += 8;
            while (count >= 6) {
                count -= 6;
                // Takes the top six of the `count` waiting bits; used bits remain above them and
                // the mask hides them.
                out += kAlphabet[(bits >> count) & 0x3F];
            }
        }
    }
    // Pads the last bits with zeros on the right: U+00E9 gives A, O and four bits 1001, which
    // become 100100, "k", so the section reads "&AOk-".
    if (count > 0)
        out += kAlphabet[(bits << (6 - count)) & 0x3F];
    out += '-';
}

}  // namespace

std::string encodeModifiedUtf7(std::string_view utf8)
{
    std::string out;
    std::u16string pending;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        if (c >= 0x20 && c <= 0x7E) {
            // The gathered units come before this character in the name, so they are written
            // first.
            flushBase64(out, pending);
            pending.clear();
            out += c == '&' ? std::string("&-") : std::string(1, static_cast<char>(c));
            continue;
        }
        if (c >= 0x10000) {
            // Splits the value over a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            const char32_t v = c - 0x10000;
            pending += static_cast<char16_t>(0xD800 + (v >> 10));
            pending += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            pending += static_cast<char16_t>(c);
        }
    }
    flushBase64(out, pending);
    return out;
}

std::string decodeModifiedUtf7(std::string_view mutf7)
{
    std::string out;
    for (std::size_t i = 0; i < mutf7.size();) {
        const char c = mutf7[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        // "-" is not in the alphabet, so the first one ends the section.
        const std::size_t end = mutf7.find('-', i + 1);
        if (end == std::string_view::npos) {
            foundation::appendUtf8(
                out, kReplacement);  // an unterminated shift: the rest is unreadable
            break;
        }
        if (end == i + 1) {
            out += '&';
            i = end + 1;
            continue;
        }
        std::uint32_t bits = 0;
        int count = 0;
        bool bad = false;
        std::u16string units;
        for (std::size_t k = i + 1; k < end; ++k) {
            const int value = alphabetIndex(mutf7[k]);
            if (value < 0) {
                bad = true;
                break;
            }
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            count += 6;
            // At most 15 bits wait between rounds, so no more than 21 are needed at once and 32
            // suffice.
            if (count >= 16) {
                count -= 16;
                units += static_cast<char16_t>((bits >> count) & 0xFFFF);
            }
        }
        // Leftover bits must be zero padding shorter than one unit.
        if (count >= 6 || (bits & ((1u << count) - 1)) != 0)
            bad = true;
        for (std::size_t k = 0; k < units.size(); ++k) {
            const char16_t u = units[k];
            if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00
                && units[k + 1] <= 0xDFFF) {
                foundation::appendUtf8(out,
                    0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10)
                        + (static_cast<char32_t>(units[k + 1]) - 0xDC00));
                // The low half is used up with the high one; visited again, it would count as a
                // lone surrogate.
                ++k;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                foundation::appendUtf8(out, kReplacement);
            } else {
                foundation::appendUtf8(out, u);
            }
        }
        // Units read before the fault are kept, one U+FFFD follows them, and decoding goes on
        // after the "-".
        if (bad)
            foundation::appendUtf8(out, kReplacement);
        i = end + 1;
    }
    return out;
}

}  // namespace mail
