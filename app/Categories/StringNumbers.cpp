// Text to number conversions used by the value accessors and by stores that keep numbers as
// text. Parsing never allocates for short texts and never depends on the C locale.
#include "app/Categories/StringNumbers.h"

#include "app/Categories/DateHelpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Turns the start of a text into a number, and numbers back into text. The decimal integer
// conversions share two readers, one signed and one unsigned, which skip blanks, take one sign and
// stop at the first non-digit; narrower types are then clamped or cut from that 64-bit result.
// Floating conversions take two steps: floatPrefix picks the characters and readDouble converts
// them. numberValue reuses both steps but insists that the prefix is the whole text. The functions
// share no state, so calls need no particular order.
bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Gives an index rather than a shortened view. It equals t.size() for empty or all-blank text,
// which is why callers compare it with the size before reading a character.
std::size_t skipBlanks(std::string_view t) noexcept
{
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i]))
        ++i;
    return i;
}

// Reads [blanks][sign]digits, saturating at the limits of a signed 64-bit value.
std::int64_t readSigned64(std::string_view t) noexcept
{
    std::size_t i = skipBlanks(t);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    std::uint64_t magnitude = 0;
    bool overflow = false;
    // The negative side reaches one further, to 2^63, so "-9223372036854775808" is read exactly
    // instead of counting as overflow.
    const std::uint64_t limit = negative
        ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
        : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        unsigned digit = unsigned(t[i] - '0');
        // Tests before multiplying, so the sum cannot pass the limit. With the positive limit and
        // magnitude 922337203685477580, digit 7 gives (limit - 7) / 10 = 922337203685477580 and is
        // accepted, while digit 8 gives ...579 and overflows. The flag has to stick: magnitude
        // stays frozen after an overflow, so a later, smaller digit could otherwise pass the test.
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    // Negation is done on the unsigned value because 2^63 has no positive signed counterpart; 0 -
    // 2^63 wraps to the bit pattern of the smallest value.
    return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

// strtoul semantics: saturates at the largest value, a leading "-" negates modulo 2^64.
std::uint64_t readUnsigned64(std::string_view t) noexcept
{
    std::size_t i = skipBlanks(t);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        unsigned digit = unsigned(t[i] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            overflow = true;
        else if (!overflow)
            value = value * 10 + digit;
    }
    // Overflow is answered before the sign is looked at, so a "-" followed by too many digits also
    // gives the largest value.
    if (overflow)
        return std::numeric_limits<std::uint64_t>::max();
    return negative ? 0 - value : value;
}

// The longest prefix of `t` (after blanks) that reads as decimal floating text.
std::string_view floatPrefix(std::string_view t) noexcept
{
    std::size_t start = skipBlanks(t);
    std::size_t i = start;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            ++digits;
        }
    }
    // A sign or a point alone is no number, but digits on one side of the point are enough: "5."
    // and ".5" both pass.
    if (digits == 0)
        return {};
    // The exponent is scanned with a separate index and taken only if it has a digit. "2e5x" gives
    // "2e5", whereas "2em" and "2e+" give "2".
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        std::size_t expStart = j;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
            ++j;
        if (j > expStart)
            i = j;
    }
    return t.substr(start, i - start);
}

// Expects a result of floatPrefix: no blanks, at most one sign and at least one digit, or an empty
// view, which reads as 0.
double readDouble(std::string_view prefix) noexcept
{
    if (prefix.empty())
        return 0;
    // from_chars accepts a leading "-" but not a "+", so the plus has to go first.
    if (prefix.front() == '+')
        prefix.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow; the platform answers ±inf or 0.
        bool negative = prefix.front() == '-';
        std::size_t e = prefix.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < prefix.size() && prefix[e + 1] == '-';
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

}  // namespace

// Reads at 64 bits and then clamps, so "3000000000" gives 2147483647 instead of wrapping to a
// negative number.
std::int32_t intValue(std::string_view text) noexcept
{
    std::int64_t v = readSigned64(text);
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

std::int64_t integerValue(std::string_view text) noexcept
{
    return readSigned64(text);
}
std::int64_t longLongValue(std::string_view text) noexcept
{
    return readSigned64(text);
}

float floatValue(std::string_view text) noexcept
{
    double d = readDouble(floatPrefix(text));
    // Past float's range the narrowing is undefined in C++; IEEE answers infinity.
    if (d > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (d < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

double doubleValue(std::string_view text) noexcept
{
    return readDouble(floatPrefix(text));
}

bool boolValue(std::string_view text) noexcept
{
    std::size_t i = skipBlanks(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Zeros are skipped so that "007" is true through its 7. "0.5" stops at the point and is
    // false, and a text of zeros runs off the end and is false.
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int8_t theCharValue(std::string_view text) noexcept
{
    return text.empty() ? 0 : static_cast<std::int8_t>(text.front());
}

std::uint8_t unsignedCharValue(std::string_view text) noexcept
{
    return text.empty() ? 0 : static_cast<std::uint8_t>(text.front());
}

// Clamped to 32 bits first, then cut to the low 16 bits, not clamped again: "70000" gives 70000 -
// 65536 = 4464.
std::int16_t shortValue(std::string_view text) noexcept
{
    return static_cast<std::int16_t>(intValue(text));
}

// Keeps the low 16 bits of the 64-bit result, so "-1" gives 65535 and "65536" gives 0.
std::uint16_t unsignedShortValue(std::string_view text) noexcept
{
    return static_cast<std::uint16_t>(unsignedLongValue(text) & 0xFFFF);
}

// Keeps the low 32 bits without saturating there: "4294967297" gives 1.
std::uint32_t unsignedIntValue(std::string_view text) noexcept
{
    return static_cast<std::uint32_t>(unsignedLongValue(text));
}

std::int64_t longValue(std::string_view text) noexcept
{
    return readSigned64(text);
}
std::uint64_t unsignedLongValue(std::string_view text) noexcept
{
    return readUnsigned64(text);
}
std::uint64_t unsignedLongLongValue(std::string_view text) noexcept
{
    return readUnsigned64(text);
}
std::uint64_t unsignedIntegerValue(std::string_view text) noexcept
{
    return readUnsigned64(text);
}

foundation::Value numberValue(std::string_view text)
{
    std::string_view prefix = floatPrefix(text);
    // The formatter reads the whole text or nothing: no blanks, no trailing letters.
    if (prefix.empty() || prefix.size() != text.size())
        return {};
    bool integral = prefix.find_first_of(".eE") == std::string_view::npos;
    if (integral) {
        std::string_view digits = prefix.front() == '+' ? prefix.substr(1) : prefix;
        std::int64_t v = 0;
        // Integers beyond the signed 64-bit range fail here and fall through to the Double below,
        // as "9223372036854775808" does. A text with a point or exponent never gets here, so "1.0"
        // is a Double.
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (r.ec == std::errc() && r.ptr == digits.data() + digits.size())
            return foundation::Value(static_cast<long long>(v));
    }
    return foundation::Value(readDouble(prefix));
}

bool isContainAllDigits(std::string_view text) noexcept
{
    // Walks characters by their lead byte: continuation bytes (10xxxxxx) are skipped.
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) == 0x80)
            continue;
        // Non-ASCII characters have lead bytes above "9", so digits of other scripts are rejected
        // too.
        if (b < '0' || b > '9')
            return false;
    }
    return true;
}

std::string fixedText(double value, int decimals)
{
    // A sign, 309 digits and the point leave 89 places for decimals at the largest magnitude; if
    // the text does not fit, to_chars reports an error and the result is empty.
    char buf[400];  // the largest double in fixed form has 309 digits before the point
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string shortestText(double value)
{
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double, in
    // fixed or scientific form, whichever is shorter: 0.1 gives "0.1" but 100000 gives "1e+05".
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string stringFromDate(foundation::Date date)
{
    return dateWithFormat(date, "MM/dd/yyyy");
}
