// Base64 lines over foundation's Base64, URL escaping and the HTML entity decoder. All functions
// are total over arbitrary bytes.
#include "app/Categories/Encodings.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"

#include <array>
#include <cstdio>
#include <unordered_set>

using foundation::Data;
using foundation::Value;

namespace {

// Takes the byte as unsigned so that the shift gives an index from 0 to 15 for bytes of 0x80 and
// above too: 0xE4 becomes "%E4".
void appendEscape(std::string& out, unsigned char byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// Writes c as one to four UTF-8 bytes: the lead byte holds the length marker and the top bits,
// each later byte 0x80 plus six more bits. U+20AC takes the three-byte branch and becomes E2 82
// AC.
void appendCodePoint(std::string& out, char32_t c)
{
    // A lone surrogate or a value past Unicode cannot be written as UTF-8.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

struct Entity {
    std::string_view name;  // with "&" and ";"
    char32_t character;
};

// The size must follow the list. With fewer entries than stated, the rest would have empty names,
// which match at any "&" and advance the decoder by nothing, so it would loop for ever. Since each
// name includes its ";", none is a prefix of another and the order does not affect the result.
constexpr std::array<Entity, 46> kEntities { {
    { "&amp;", U'&' },
    { "&apos;", U'\'' },
    { "&quot;", U'"' },
    { "&lt;", U'<' },
    { "&gt;", U'>' },
    { "&nbsp;", U' ' },
    { "&cap;", 0x2229 },
    { "&middot;", 0x00B7 },
    { "&rdquo;", 0x201D },
    { "&ldquo;", 0x201C },
    { "&lsquo;", 0x2018 },
    { "&rsquo;", 0x2019 },
    { "&lsaquo;", 0x2039 },
    { "&rsaquo;", 0x203A },
    { "&iexcl;", 0x00A1 },
    { "&laquo;", 0x00AB },
    { "&raquo;", 0x00BB },
    { "&sbquo;", 0x201A },
    { "&bdquo;", 0x201E },
    { "&cent;", 0x00A2 },
    { "&pound;", 0x00A3 },
    { "&yen;", 0x00A5 },
    { "&euro;", 0x20AC },
    { "&curren;", 0x00A4 },
    { "&fnof;", 0x0192 },
    { "&divide;", 0x00F7 },
    { "&deg;", 0x00B0 },
    { "&not;", 0x00AC },
    { "&plusmn;", 0x00B1 },
    { "&micro;", 0x00B5 },
    { "&reg;", 0x00AE },
    { "&copy;", 0x00A9 },
    { "&trade;", 0x2122 },
    { "&bull;", 0x2022 },
    { "&sect;", 0x00A7 },
    { "&ndash;", 0x2013 },
    { "&mdash;", 0x2014 },
    { "&dagger;", 0x2020 },
    { "&Dagger;", 0x2021 },
    { "&loz;", 0x25CA },
    { "&uarr;", 0x2191 },
    { "&darr;", 0x2193 },
    { "&larr;", 0x2190 },
    { "&rarr;", 0x2192 },
    { "&harr;", 0x2194 },
    { "&iquest;", 0x00BF },
} };

}  // namespace

// Base64 ----------------------------------------------------------------------------------------
std::string base64EncodedString(const Data& data)
{
    std::string flat = foundation::Base64::encode(data);
    std::string out;
    // Two break characters for 64 of text is one part in 32, so the breaks fit without another
    // allocation.
    out.reserve(flat.size() + flat.size() / 32);
    for (std::size_t i = 0; i < flat.size(); i += 64) {
        if (i > 0)
            out += "\r\n";
        out.append(flat, i, 64);
    }
    return out;
}

std::optional<std::string> base64EncodedStringWithWrapWidth(const Data& data, std::size_t wrapWidth)
{
    std::string flat = foundation::Base64::encode(data);
    // Padded Base64 comes in groups of four, so this catches the empty input.
    if (flat.size() < 4)
        return std::nullopt;
    // Whole groups only: 70 becomes 68, and 3 becomes 0, which means unbroken text.
    std::size_t width = wrapWidth / 4 * 4;
    if (width == 0)
        return flat;
    std::string out;
    for (std::size_t i = 0; i < flat.size(); i += width) {
        std::string_view line = std::string_view(flat).substr(i, width);
        out += line;
        // With width 64, 48 bytes fill one line without padding and get a trailing CR LF; 47 bytes
        // fill it too but end in "=", so they get none.
        if (line.size() == width && line.back() != '=')
            out += "\r\n";
    }
    return out;
}

Data dataFromBase64String(std::string_view text)
{
    // The whole text is checked before decoding, because the lenient decoder would skip the odd
    // bytes and still return data. The cast matters where char is signed: there c >= 0x80 would
    // never hold.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return {};
    }
    return foundation::Base64::decodeLenient(text);
}

// URL escaping ----------------------------------------------------------------------------------
std::string urlEncodedString(const Value& value)
{
    std::string text;
    if (value.isString()) {
        text = value.string();
    } else if (value.isArray() || value.isDictionary()) {
        // A container that cannot be written as JSON gives "", the same answer as an unsupported
        // type.
        std::optional<std::string> json = foundation::Json::write(value);
        if (!json)
            return {};
        text = std::move(*json);
    } else {
        return {};
    }
    std::string out;
    // The worst case, each byte becoming three characters.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain)
            out += ch;
        else
            appendEscape(out, c);
    }
    return out;
}

std::string escapedURLString(std::string_view text)
{
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // "%" is escaped too, so text that already holds escapes is escaped again ("%20" becomes
        // "%2520") and one pass of originalURLString restores it. "?", "&", "=" and "+" pass
        // through, which makes this unsuitable for a single query value; urlEncodedString escapes
        // those.
        if (c >= 0x80 || c == ' ' || c == '#' || c == '%' || c == '/' || c == ':' || c == ';'
            || c == '@')
            appendEscape(out, c);
        else
            out += ch;
    }
    return out;
}

std::optional<std::string> originalURLString(std::string_view text)
{
    std::string out;
    // One pass, and decoded output is not read again: "%2541" gives "%41", not "A". A "+" stays a
    // "+".
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%" among the last two characters is copied
        // as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = foundation::hexDigitValue(text[i + 1]);
            int lo = foundation::hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    // Checked only at the end, because one character may span several escapes: in "%E2%82%AC" no
    // single byte is valid by itself.
    if (!foundation::isValidUtf8(out))
        return std::nullopt;
    return out;
}

// HTML ------------------------------------------------------------------------------------------
std::string stringByDecodingHHYLEntities(std::string_view text)
{
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // Each round copies the text up to the next "&" and then consumes at least that "&", so the
    // loop ends. Replacements go straight to the output and are not decoded again: "&amp;lt;"
    // becomes "&lt;", not "<".
    while (i < text.size()) {
        std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp;
        std::string_view rest = text.substr(i);
        const Entity* named = nullptr;
        // The comparison respects case, which keeps "&dagger;" and "&Dagger;" apart.
        for (const Entity& e : kEntities) {
            if (rest.starts_with(e.name)) {
                named = &e;
                break;
            }
        }
        if (named) {
            appendCodePoint(out, named->character);
            i += named->name.size();
            continue;
        }
        if (rest.starts_with("&#")) {
            std::size_t j = i + 2;
            bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
            // Keeps the "x" as it was typed, so that an entity without digits can be written back
            // unchanged.
            std::string_view marker = hex ? text.substr(j, 1) : std::string_view();
            if (hex)
                ++j;
            std::size_t digitsStart = j;
            std::uint64_t code = 0;
            while (j < text.size()) {
                int d = hex ? foundation::hexDigitValue(text[j])
                            : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
                if (d < 0)
                    break;
                // Stops accumulating once the value is past Unicode, so a long run of digits
                // cannot overflow; the loop still consumes the remaining digits, and the result is
                // U+FFFD.
                if (code <= 0x10FFFF)
                    code = code * (hex ? 16 : 10) + std::uint64_t(d);
                ++j;
            }
            if (j > digitsStart) {
                // A zero character would cut the text short for C callers.
                appendCodePoint(out, code > 0x10FFFF || code == 0 ? 0xFFFD : char32_t(code));
                // Without a ";" the number ends at the first non-digit: "&#65B" gives "AB", while
                // "&#x41B" is read as the single number 0x41B.
                if (j < text.size() && text[j] == ';')
                    ++j;
                i = j;
                continue;
            }
            // No digits followed the marker. The text up to a blank or ";" is logged and copied as
            // it stands, and the delimiter is left for the next round: "&#xZ;" comes out
            // unchanged.
            std::size_t end = text.find_first_of(" \t\n\r;", j);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view unknown = text.substr(j, end - j);
            foundation::logWarning("Categories",
                "Expected numeric character entity but got &#" + std::string(marker)
                    + std::string(unknown) + ";");
            out += "&#";
            out += marker;
            out += unknown;
            i = end;
            continue;
        }
        // A "&" that begins nothing known is copied alone, and scanning goes on right behind it.
        out += '&';
        ++i;
    }
    return out;
}

std::string removeHHYLTags(std::string_view html)
{
    std::string working(html);
    // A tag repeated in the text (<p>, <br>) is deleted everywhere on its first sighting.
    std::unordered_set<std::string> deleted;
    // Tags are looked for in html, which does not change, so these offsets stay valid while
    // working shrinks.
    std::size_t scan = 0;
    while (scan < html.size()) {
        std::size_t open = html.find('<', scan);
        if (open == std::string_view::npos)
            break;
        std::size_t close = html.find('>', open);
        if (close == std::string_view::npos)
            break;  // "<" without ">": nothing to delete
        scan = close;
        // Runs from the first "<" to the next ">", so a second "<" in between belongs to the same
        // tag: "<a<b>" is deleted whole.
        std::string tag(html.substr(open, close - open + 1));
        if (!deleted.insert(tag).second)
            continue;
        // Copies the pieces between the occurrences into a new string: "x<p>y<p>z" without "<p>"
        // is "x", "y" and "z" joined. Text that only becomes adjacent through the deletion is not
        // searched again for this tag.
        std::string kept;
        kept.reserve(working.size());
        std::size_t from = 0;
        for (std::size_t at = working.find(tag); at != std::string::npos;
             at = working.find(tag, from)) {
            kept.append(working, from, at - from);
            from = at + tag.size();
        }
        kept.append(working, from, std::string::npos);
        working = std::move(kept);
    }
    return working;
}
