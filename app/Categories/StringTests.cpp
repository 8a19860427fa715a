// Text tests. Patterns are matched by hand, not by regular expressions, so long or hostile input
// costs linear time and no stack.
#include "app/Categories/StringTests.h"

#include "platform/foundation/TextUnits.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// Decodes one UTF-8 character at `i` (advancing it); malformed bytes read as U+FFFD.
char32_t decode(std::string_view t, std::size_t& i)
{
    // The index must be below t.size() on entry. Each path moves it on by at least one byte, so
    // loops such as those in trimmed also end on malformed input.
    auto b = static_cast<unsigned char>(t[i]);
    // The high bits of the lead byte tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a character.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + std::size_t(extra) >= t.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29
    // gives E9, which is "é".
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto n = static_cast<unsigned char>(t[i + std::size_t(k)]);
        if ((n & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh as a possible start.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += std::size_t(extra) + 1;
    return c;
}

// Returns a view into `t`, so the caller's text must outlive it.
std::string_view trimmed(std::string_view t, bool newlines)
{
    std::size_t start = 0;
    while (start < t.size()) {
        std::size_t next = start;
        if (!isWhiteSpace(decode(t, next), newlines))
            break;
        start = next;
    }
    // UTF-8 is decoded forwards here too: the end is remembered after each character that is not
    // white space. For "  a b  " start is 2 and end finishes at 5, giving "a b"; all-blank text
    // leaves both equal and the result empty.
    std::size_t end = start;
    std::size_t i = start;
    while (i < t.size()) {
        char32_t c = decode(t, i);
        if (!isWhiteSpace(c, newlines))
            end = i;
    }
    return t.substr(start, end - start);
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool isWhiteSpace(char32_t c, bool newlines) noexcept
{
    // Tab is a control character to Unicode, so the category test below would miss it; the same
    // holds for the line breaks in the next test.
    if (c == '\t')
        return true;
    if (newlines && ((c >= 0x0A && c <= 0x0D) || c == 0x85))
        return true;
    int8_t type = u_charType(UChar32(c));
    if (type == U_SPACE_SEPARATOR)
        return true;
    return newlines && (type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR);
}

bool isValidString(const foundation::Value& text)
{
    if (!text.isString() || text.string().empty())
        return false;
    std::string_view t = trimmed(text.string(), true);
    // Compared after trimming, so " (null) " is refused as well.
    return !t.empty() && t != "(null)";
}

bool isBlankString(const foundation::Value& text)
{
    if (text.isNil())
        return true;
    if (!text.isString())
        return false;
    return trimmed(text.string(), false).empty();
}

bool checkStringIsEmptyOrNil(const foundation::Value& text)
{
    return text.isNil() || (text.isString() && text.string().empty());
}

std::string trim(std::string_view text)
{
    return std::string(trimmed(text, true));
}

bool containsString(std::string_view text, std::string_view sub)
{
    // find reports an empty text at position 0, so without the first test an empty `sub` would
    // count as contained.
    return !sub.empty() && text.find(sub) != std::string_view::npos;
}

bool containsWithString(std::string_view text, std::string_view sub)
{
    return containsString(text, sub);
}

bool hasSubString(std::string_view text, std::optional<std::string_view> sub)
{
    return sub && containsString(text, *sub);
}

bool hasPrefixCaseInsensitive(std::string_view text, std::optional<std::string_view> prefix)
{
    if (!prefix || prefix->empty())
        return false;
    // Both sides get full Unicode case folding, which can change lengths: "ß" folds to "ss", so
    // "STRASSE" starts with "straß".
    auto fold = [](std::string_view s) {
        icu::UnicodeString u
            = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
        u.foldCase();
        return u;
    };
    return fold(text).startsWith(fold(*prefix));
}

bool checkIsStartWithNumberOrOther(std::string_view text)
{
    // Looks at the first byte only; a non-ASCII letter such as "é" therefore gives true.
    return !text.empty() && !isAsciiLetter(text.front());
}

bool isPureInt(std::string_view text)
{
    std::string_view t = trimmed(text, true);
    // One sign at most is removed, so "+" and "+-5" fail. The number of digits is not limited, so
    // true does not mean that the value fits an integer type.
    if (!t.empty() && (t.front() == '+' || t.front() == '-'))
        t.remove_prefix(1);
    if (t.empty())
        return false;
    for (char c : t) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

bool isMobilePhoneNumber(std::string_view text)
{
    std::string_view t = trimmed(text, true);
    // The length test must come first, because t[0] and t[1] are read without further checks.
    if (t.size() != 11 || t[0] != '1')
        return false;
    // Only the listed second digits: the bracket expression once let "|" through as well.
    if (std::string_view("34578").find(t[1]) == std::string_view::npos)
        return false;
    for (std::size_t i = 2; i < t.size(); ++i) {
        if (!isAsciiDigit(t[i]))
            return false;
    }
    return true;
}

bool isValidateEmail(std::string_view email)
{
    std::size_t at = email.find('@');
    if (at == 0 || at == std::string_view::npos)
        return false;
    for (char c : email.substr(0, at)) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c)
                || std::string_view("._%+-").find(c) != std::string_view::npos))
            return false;
    }
    // The split is at the first "@", so a second one lands in the domain, where the character test
    // rejects it.
    std::string_view domain = email.substr(at + 1);
    for (char c : domain) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-'))
            return false;
    }
    // The top-level part follows the last dot: 2 to 4 letters, with something before the dot.
    std::size_t dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string_view top = domain.substr(dot + 1);
    if (top.size() < 2 || top.size() > 4)
        return false;
    for (char c : top) {
        if (!isAsciiLetter(c))
            return false;
    }
    return true;
}

std::string phoneNumber(std::string_view phone, std::string_view addCountryCode)
{
    // A three-unit code such as "+86" plus the 11-digit number makes 14 units, the length that
    // phoneNumberRemoveCountryCode looks for.
    if (isValidString(foundation::Value(phone)) && isValidString(foundation::Value(addCountryCode))
        && isMobilePhoneNumber(phone) && foundation::utf16Length(addCountryCode) == 3)
        return std::string(addCountryCode) + std::string(phone);
    return std::string(phone);
}

std::string phoneNumberRemoveCountryCode(std::string_view phone)
{
    // Length is the sole test: the first three units go whatever they are.
    if (foundation::utf16Length(phone) == 14)
        return foundation::substringFromIndex(phone, 3);
    return std::string(phone);
}
