// Text conversions and query parsing. Hexadecimal reading follows the platform scanner: leading
// white space, an optional "0x", then digits of either case.
#include "app/Categories/StringConversions.h"

#include "app/Categories/DateHelpers.h"
#include "app/Categories/DeviceLocale.h"
#include "app/Categories/StringNumbers.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TextUnits.h"

#include <openssl/rand.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <limits>
#include <random>

namespace {

// The platform scanner's hexadecimal integer: white space, optional 0x/0X, digits; saturates.
std::uint32_t scanHex(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r'))
        ++i;
    // The prefix is skipped only when a hexadecimal digit follows it. In "0x" or "0xg" the scan
    // starts at the "0" instead, stops at the "x" and gives 0.
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && i + 2 < t.size()
        && foundation::hexDigitValue(t[i + 2]) >= 0)
        i += 2;
    std::uint64_t v = 0;
    for (; i < t.size() && foundation::hexDigitValue(t[i]) >= 0; ++i) {
        v = v * 16 + std::uint64_t(foundation::hexDigitValue(t[i]));
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // cannot overflow 64 bits however long the text is. "100000000" gives 0xFFFFFFFF.
        if (v > std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();
    }
    // Reading ends quietly at the first other character: "12zz" gives 0x12, and a text with no
    // digits gives 0.
    return std::uint32_t(v);
}

}  // namespace

// The parts are views into `text`, which must outlive them. There is at least one part, and empty
// ones are kept: "a,,b" split at "," gives "a", "" and "b", and an empty text gives one empty
// part.
std::vector<std::string_view> componentsSeparatedByString(
    std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    // An empty separator would be found at every start without moving forward, and the loop would
    // not end.
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string stringWithInt(std::int32_t value)
{
    return std::to_string(value);
}

std::string UUID()
{
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        // Not a secret: a UUID only has to be unique, so a seeded engine is good enough here.
        std::random_device rd;
        for (auto& byte : b)
            byte = static_cast<unsigned char>(rd());
    }
    // Marks the bytes as a version 4 (random) UUID of the standard variant: the high half of byte
    // 6 becomes 4, so 0xAB turns into 0x4B, and the top two bits of byte 8 become 10, so 0xFF
    // turns into 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and the closing zero.
    char out[37];
    std::snprintf(out, sizeof out,
        "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2],
        b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

std::uint32_t hexValue(std::string_view text)
{
    if (text.starts_with("#"))
        text.remove_prefix(1);
    else if (text.starts_with("0x"))
        text.remove_prefix(2);
    // The short colour form doubles each digit: "#F0A" becomes "FF00AA", read as 0xFF00AA. The
    // prefix has to be gone by now, or it would count toward the three.
    if (foundation::utf16Length(text) == 3) {
        std::string doubled;
        for (char c : text) {
            doubled += c;
            doubled += c;
        }
        return scanHex(doubled);
    }
    return scanHex(text);
}

std::optional<std::uint32_t> toUIColor(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Unlike hexValue there is no short form: "F0A" is read as 0xF0A. Only an empty text gives
    // nullopt; a text that does not start with a number gives 0.
    return scanHex(text);
}

std::string graceWeightValue(double value)
{
    std::string s = fixedText(value, 3);
    // Without a decimal point the zeros trimmed below could belong to the whole part.
    if (s.find('.') == std::string::npos)
        return s;  // inf, nan
    // "1.500" becomes "1.5"; "2.000" becomes "2." and then loses its point as well.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative value such as -0.0001 rounds to "-0.000" and would otherwise show a minus
    // sign before zero.
    if (s == "-0")
        s = "0";
    return s;
}

std::string majorVersion(std::string_view version)
{
    auto parts = componentsSeparatedByString(version, ".");
    // Only a version of exactly three parts counts: "7.2.1" gives "7", while "7.2" gives an empty
    // text. The parts are not checked to be numbers.
    return parts.size() == 3 ? std::string(parts[0]) : std::string();
}

std::string minorVersion(std::string_view version)
{
    auto parts = componentsSeparatedByString(version, ".");
    // The counterpart of majorVersion: "7.2.1" gives "2.1".
    return parts.size() == 3 ? std::string(parts[1]) + "." + std::string(parts[2]) : std::string();
}

std::optional<std::string> zbarType2String(std::int64_t type)
{
    // The whole number is compared, not single bits, so a combination such as 3 gives nullopt.
    switch (type) {
    case 1:
        return "EAN13";
    case 2:
        return "EAN8";
    case 4:
        return "UPCA";
    case 8:
        return "UPCE";
    case 16:
        return "CODE39";
    case 32:
        return "CODE128";
    default:
        return std::nullopt;
    }
}

std::vector<std::string> translateToArrayFromString(std::string_view text)
{
    std::vector<std::string> out;
    // One entry per UTF-16 unit, so the number of entries equals the text's UTF-16 length; a
    // character outside the basic plane takes two.
    for (char16_t unit : foundation::utf8ToUtf16(text))
        out.push_back(foundation::utf16ToUtf8(std::u16string_view(&unit, 1)));
    return out;
}

std::string stringByRemovingControlCharacters(std::string_view text)
{
    std::u16string units = foundation::utf8ToUtf16(text);
    std::u16string kept;
    kept.reserve(units.size());
    std::size_t i = 0;
    bool removed = false;
    while (i < units.size()) {
        UChar32 c;
        std::size_t start = i;
        // Moves i past a whole surrogate pair, so the character is classified as one and the range
        // from start to i is kept or dropped together.
        U16_NEXT(units.data(), i, units.size(), c);
        int8_t type = u_charType(c);
        // Control characters include tab and line breaks; format characters include the zero-width
        // joiner, so emoji joined by it come apart.
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
            removed = true;
            continue;
        }
        kept.append(units, start, i - start);
    }
    // A text with nothing to remove is returned byte for byte, without the way through UTF-16 and
    // back.
    return removed ? foundation::utf16ToUtf8(kept) : std::string(text);
}

std::optional<std::string> formatTaoke(std::string_view text)
{
    std::size_t mm = text.find("mm_");
    if (mm == std::string_view::npos)
        return std::nullopt;
    std::size_t start = mm + 3;
    if (start >= text.size())
        return std::nullopt;
    // The closing underscore is required: "mm_123_45" gives "123", "mm_123" gives nullopt, and
    // "mm__45" gives an empty text. Only the first "mm_" is tried.
    std::size_t end = text.find('_', start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(start, end - start));
}

std::optional<std::string> tmDateString(std::string_view text)
{
    std::string zone = deviceTimeZoneID();
    std::string locale = deviceLocaleID();
    auto date = foundation::parseDate(text, "yyyy-MM-dd HH:mm:ss", zone, locale);
    if (!date)
        return std::nullopt;
    // Formatting in the zone used for parsing keeps the calendar day as written.
    return foundation::formatDate(*date, "yyyy-MM-dd", zone, locale);
}

std::string normalDateString()
{
    return dateWithFormat(
        foundation::Date { foundation::Clock::shared()->now() }, "yyyy-MM-dd HH:mm:ss");
}

foundation::Value getParams(std::string_view query)
{
    foundation::Dictionary result;
    for (std::string_view piece : componentsSeparatedByString(query, "&")) {
        auto parts = componentsSeparatedByString(piece, "=");
        if (parts.size() < 2)
            continue;
        std::string_view key = parts[0];
        // Only the first "=" separates: "a=b=c" splits in three, so the value is taken from the
        // piece after "a=" and is "b=c". Nothing is unescaped; "%20" stays as it is.
        std::string_view value = parts.size() == 2 ? parts[1] : piece.substr(key.size() + 1);
        if (!key.empty() && !value.empty())
            result.set(std::string(key), foundation::Value(value));
    }
    return foundation::Value(std::move(result));
}

foundation::Value explodeToDictionaryInnerGlue(
    std::string_view text, std::string_view innerGlue, std::string_view outterGlue)
{
    foundation::Dictionary result;
    for (std::string_view piece : componentsSeparatedByString(text, outterGlue)) {
        auto parts = componentsSeparatedByString(piece, innerGlue);
        // Stricter than getParams on extra glue, since "a=b=c" is skipped, but looser on empty
        // sides, since "a=" is kept with an empty value. With an empty innerGlue no piece splits
        // and the dictionary stays empty.
        if (parts.size() == 2)
            result.set(std::string(parts[0]), foundation::Value(parts[1]));
    }
    return foundation::Value(std::move(result));
}
