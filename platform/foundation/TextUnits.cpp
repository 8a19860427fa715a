// UTF-16 measurement over UTF-8 text. One decoder serves every function so that lengths,
// indexes and substrings agree even on malformed input (each maximal invalid subsequence is one
// U+FFFD, one UTF-16 unit). Grapheme clusters come from ICU's character BreakIterator, one
// cached per thread because creating it costs far more than using it.
#include "platform/foundation/TextUnits.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace foundation {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

struct Decoded {
    char32_t codePoint;
    std::uint8_t bytes;  // bytes consumed, 1..4
    // The only way to tell malformed input from a genuine U+FFFD in the text, since both carry the
    // same code point.
    bool valid;
};

bool isContinuation(unsigned char c) noexcept
{
    return (c & 0xC0) == 0x80;
}

// Decodes one character at p[0..n), n > 0. Invalid input consumes its maximal invalid prefix.
Decoded decode(const unsigned char* p, std::size_t n) noexcept
{
    unsigned char b0 = p[0];
    if (b0 < 0x80)
        return { b0, 1, true };
    // 80 to BF are continuation bytes with no lead, C0 and C1 could only start overlong forms, and
    // F5 upwards would exceed U+10FFFF.
    if (b0 < 0xC2 || b0 > 0xF4)
        return { kReplacement, 1, false };
    if (b0 < 0xE0) {
        if (n < 2 || !isContinuation(p[1]))
            return { kReplacement, 1, false };
        return { static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F)), 2, true };
    }
    // Only the second byte has a range that depends on the lead. After E0 it starts at A0, since
    // anything lower would encode a value below 0x800 in three bytes; after F0 it starts at 90 for
    // the same reason at 0x10000.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0)
        lo = 0xA0;
    else if (b0 == 0xED)
        hi = 0x9F;  // no UTF-16 surrogates
    else if (b0 == 0xF0)
        lo = 0x90;
    else if (b0 == 0xF4)
        hi = 0x8F;  // nothing above U+10FFFF
    if (n < 2 || p[1] < lo || p[1] > hi)
        return { kReplacement, 1, false };
    // The two bytes that were still acceptable are consumed as one error, and the offending byte
    // is left for the next call. E2 82 41 thus decodes as one U+FFFD followed by "A".
    if (n < 3 || !isContinuation(p[2]))
        return { kReplacement, 2, false };
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
    if (b0 < 0xF0) {
        return { static_cast<char32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)),
            3, true };
    }
    if (n < 4 || !isContinuation(p[3]))
        return { kReplacement, 3, false };
    return { static_cast<char32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12)
                 | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F)),
        4, true };
}

std::size_t unitsOf(char32_t c) noexcept
{
    return c >= 0x10000 ? 2 : 1;
}

// Calls f(byteOffset, decoded, utf16Index) for each character until f returns false.
template <class F> void forEachCharacter(std::string_view text, F&& f)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0, units = 0;
    // decode() consumes at least one byte and never more than remain, so the loop ends exactly at
    // n. The index handed to f counts the units before the current character.
    while (i < n) {
        Decoded d = decode(p + i, n - i);
        if (!f(i, d, units))
            return;
        i += d.bytes;
        units += unitsOf(d.codePoint);
    }
}

icu::BreakIterator* characterBreaks()
{
    // A break iterator holds the text it is working on, so threads cannot share one. It still
    // refers to the previous caller's text when returned, so call setText() before any other use.
    // If creation fails, the null is kept for the life of the thread and callers take their
    // fallback paths.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

// The end of the whole eight-byte words of ASCII in p[i..n): text is mostly ASCII.
std::size_t asciiWordsEnd(const unsigned char* p, std::size_t n, std::size_t i) noexcept
{
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        // memcpy reads the word from any alignment. The mask tests the top bit of each of the
        // eight bytes, so byte order does not matter.
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            break;
    }
    return i;
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size(), i = 0, units = 0;
    while (i < n) {
        std::size_t words = asciiWordsEnd(p, n, i);
        // Each ASCII byte is one unit, so the bytes skipped are added directly. For "abcdefgh"
        // followed by a two-byte character, the word scan adds 8 and decode() adds 1, giving 9.
        units += words - i;
        i = words;
        if (i >= n)
            break;
        if (p[i] < 0x80) {
            ++i;
            ++units;
            continue;
        }
        Decoded d = decode(p + i, n - i);
        i += d.bytes;
        units += unitsOf(d.codePoint);
    }
    return units;
}

char16_t characterAtIndex(std::string_view utf8, std::size_t index) noexcept
{
    char16_t result = 0;
    forEachCharacter(utf8, [&](std::size_t, const Decoded& d, std::size_t units) {
        std::size_t width = unitsOf(d.codePoint);
        // The character covers units up to units + width - 1, so an index on either half of a pair
        // stops here.
        if (index >= units + width)
            return true;
        if (width == 1) {
            result = static_cast<char16_t>(d.codePoint);
        } else {
            // For U+1F600, v is 0xF600: the top ten bits give D83D for the first index of the pair
            // and the low ten give DE00 for the second.
            char32_t v = d.codePoint - 0x10000;
            result = index == units ? static_cast<char16_t>(0xD800 + (v >> 10))
                                    : static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
        return false;
    });
    return result;
}

std::size_t utf8OffsetOfUtf16Index(std::string_view utf8, std::size_t index) noexcept
{
    // This value stands when no character covers the index, which includes empty text.
    std::size_t result = utf8.size();
    forEachCharacter(utf8, [&](std::size_t offset, const Decoded& d, std::size_t units) {
        if (index >= units + unitsOf(d.codePoint))
            return true;
        result = offset;
        return false;
    });
    return result;
}

std::size_t utf16IndexOfUtf8Offset(std::string_view utf8, std::size_t offset) noexcept
{
    std::size_t result = 0;
    // Needed because 0 is also a real answer, for an offset inside the first character.
    bool found = false;
    forEachCharacter(utf8, [&](std::size_t at, const Decoded& d, std::size_t units) {
        if (offset >= at + d.bytes)
            return true;
        result = units;
        found = true;
        return false;
    });
    return found ? result : utf16Length(utf8);
}

std::string substringWithRange(std::string_view utf8, TextRange range)
{
    std::size_t total = utf16Length(utf8);
    std::size_t begin = std::min(range.location, total);
    // The length is clamped against what remains before it is added, so a huge length cannot wrap
    // around.
    std::size_t end = begin + std::min(range.length, total - begin);
    std::string out;
    if (begin == end)
        return out;
    forEachCharacter(utf8, [&](std::size_t offset, const Decoded& d, std::size_t units) {
        std::size_t width = unitsOf(d.codePoint);
        if (units >= end)
            return false;
        if (units + width <= begin)
            return true;
        // The part of this character that lies in the range. For U+1F600 followed by "a" and range
        // {1, 2}, the first character contributes one unit of its two and becomes U+FFFD, then "a"
        // is copied whole, so the result is two units long.
        std::size_t from = std::max(units, begin), to = std::min(units + width, end);
        if (to - from < width)
            out += kReplacementUtf8;  // half of a surrogate pair
        else if (d.valid)
            out.append(utf8.substr(offset, d.bytes));
        else
            out += kReplacementUtf8;
        return true;
    });
    return out;
}

std::string substringFromIndex(std::string_view utf8, std::size_t index)
{
    // The largest length for which location + length does not overflow; substringWithRange() cuts
    // it to the text.
    return substringWithRange(utf8, { index, static_cast<std::size_t>(-1) - index });
}

std::string substringToIndex(std::string_view utf8, std::size_t index)
{
    return substringWithRange(utf8, { 0, index });
}

TextRange rangeOfComposedCharacterSequenceAtIndex(std::string_view utf8, std::size_t index)
{
    std::u16string text = utf8ToUtf16(utf8);
    std::size_t length = text.size();
    if (index >= length)
        return { length, 0 };
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks == nullptr) {
        // Without ICU data, fall back to keeping surrogate pairs whole.
        std::size_t start = index;
        // An index on the low half steps back to the high half, so the range below takes both
        // units.
        if (start > 0 && (text[start] & 0xFC00) == 0xDC00 && (text[start - 1] & 0xFC00) == 0xD800)
            --start;
        std::size_t end = start + ((text[start] & 0xFC00) == 0xD800 && start + 1 < length ? 2 : 1);
        return { start, end - start };
    }
    // The alias shares the buffer of `text` instead of copying it, and the iterator works on that
    // buffer, so `text` and `alias` must both outlive the calls on `breaks`.
    icu::UnicodeString alias(false, text.data(), static_cast<std::int32_t>(length));
    breaks->setText(alias);
    auto at = static_cast<std::int32_t>(index);
    // From the boundary after `at` back: preceding() on an index inside a surrogate pair
    // would first move to the pair's start and skip the cluster.
    std::int32_t end = breaks->following(at);
    if (end == icu::BreakIterator::DONE || end > static_cast<std::int32_t>(length))
        end = static_cast<std::int32_t>(length);
    // For "e", U+0301, "x" and index 1, following() gives 2 and preceding(2) gives 0, so the range
    // is {0, 2}.
    std::int32_t start = breaks->preceding(end);
    if (start == icu::BreakIterator::DONE || start > at)
        start = 0;
    return { static_cast<std::size_t>(start), static_cast<std::size_t>(end - start) };
}

TextRange rangeOfComposedCharacterSequencesForRange(std::string_view utf8, TextRange range)
{
    std::size_t total = utf16Length(utf8);
    std::size_t begin = std::min(range.location, total);
    std::size_t end = begin + std::min(range.length, total - begin);
    std::size_t start = rangeOfComposedCharacterSequenceAtIndex(utf8, begin).location;
    if (end == begin)
        return { start, 0 };
    // end - 1 is the last unit inside the range; looking up `end` itself would pull in the next
    // cluster when the range already stops on a boundary. With "e", U+0301, "x", the range {1, 1}
    // widens to {0, 2}.
    std::size_t last = rangeOfComposedCharacterSequenceAtIndex(utf8, end - 1).end();
    return { start, last - start };
}

std::size_t composedCharacterCount(std::string_view utf8)
{
    std::u16string text = utf8ToUtf16(utf8);
    if (text.empty())
        return 0;
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks == nullptr) {
        std::size_t codePoints = 0;
        // Skipping low surrogates counts each pair once. This fallback counts code points, so a
        // combining mark adds one of its own.
        for (char16_t unit : text)
            codePoints += (unit & 0xFC00) != 0xDC00;
        return codePoints;
    }
    icu::UnicodeString alias(false, text.data(), static_cast<std::int32_t>(text.size()));
    breaks->setText(alias);
    std::size_t count = 0;
    // first() moves to boundary 0, which ends no cluster. Each later boundary ends one, so the
    // number of successful next() calls is the count.
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: no character yields more units than it has bytes, the closest case
    // being two units from four bytes.
    out.reserve(utf8.size());
    forEachCharacter(utf8, [&](std::size_t, const Decoded& d, std::size_t) {
        if (d.codePoint >= 0x10000) {
            char32_t v = d.codePoint - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(d.codePoint);
        }
        return true;
    });
    return out;
}

void appendUtf8(std::string& out, char32_t c)
{
    // The lead byte takes the top bits and each following byte six more. U+20AC takes the
    // three-byte branch and becomes E2 82 AC.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // Only a starting size, exact for ASCII; one unit can need three bytes.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if ((c & 0xFC00) == 0xD800 && i + 1 < utf16.size() && (utf16[i + 1] & 0xFC00) == 0xDC00) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra increment
            // skips the low half, which would otherwise be read again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if ((c & 0xF800) == 0xD800) {
            c = kReplacement;  // a lone surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

std::size_t validUtf8Prefix(std::string_view utf8) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size(), i = 0;
    while (i < n) {
        i = asciiWordsEnd(p, n, i);
        if (i >= n)
            break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        Decoded d = decode(p + i, n - i);
        // Stops at the start of the malformed character, so one cut off at the end is left out
        // whole: "ab" followed by E2 82 answers 2.
        if (!d.valid)
            break;
        i += d.bytes;
    }
    return i;
}

bool isValidUtf8(std::string_view utf8) noexcept
{
    return validUtf8Prefix(utf8) == utf8.size();
}

std::string sanitizedUtf8(std::string_view utf8)
{
    std::string out;
    // The result can outgrow this, since a single bad byte becomes the three bytes of U+FFFD.
    out.reserve(utf8.size());
    forEachCharacter(utf8, [&](std::size_t offset, const Decoded& d, std::size_t) {
        if (d.valid)
            out.append(utf8.substr(offset, d.bytes));
        else
            out += kReplacementUtf8;
        return true;
    });
    return out;
}

std::string asciiLowercase(std::string_view text)
{
    std::string out(text);
    // Bytes of multi-byte characters are outside A to Z whether char is signed or not, so UTF-8
    // text keeps its encoding and its length.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace foundation
