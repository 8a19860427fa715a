// Header text readers shared by the header parser, the address parser and the MIME parser's
// part headers. All of them run in one pass over their input.
#include "platform/mail/internal/HeaderText.h"

#include "platform/mail/internal/Charset.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <unordered_map>

namespace mail::internal {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Gives 0 to 15 for a hex digit of either case and -1 for other characters, so callers test for >=
// 0 before they combine two digits into a byte.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The charset of a header's raw 8-bit text: UTF-8 when it reads so, then the one the message
// declares, and only then a guess, which short texts often get wrong (Latin-1 read as GBK).
std::string rawCharset(std::string_view raw, std::string_view declared)
{
    if (!hasEightBit(raw) || foundation::isValidUtf8(raw))
        return "utf-8";
    if (!declared.empty() && readsCleanly(raw, declared))
        return std::string(declared);
    std::string detected = detectCharset(raw);
    return detected.empty() ? "utf-8" : detected;
}

bool isTokenCharacter(char c)
{
    // The cast makes bytes of 0x80 and above compare as 128 to 255 whether char is signed or not,
    // so the upper bound turns them down.
    auto byte = static_cast<unsigned char>(c);
    return byte > 32 && byte < 127
        && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// Undoes the Q encoding: "_" is a space and "=XX" is one byte, so "a_=4A" gives "a J" (4 * 16 + 10
// = 74). An "=" without two hex digits after it is copied as it stands, so damaged text loses
// nothing.
std::string decodeQ(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0
            && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

struct EncodedWord {
    std::string charset;
    // Already through base64 or Q decoding but still in `charset`; decodeHeaderText converts it to
    // UTF-8.
    std::string bytes;
    std::size_t length = 0;  // of the whole "=?...?=" text
};

// Reads "=?charset?B|Q?text?=" at `raw[start]`. `scanned` remembers how far a failed search
// for the end found neither "?=" nor a blank, so garbage full of "=?" is read in one pass.
std::optional<EncodedWord> readEncodedWord(
    std::string_view raw, std::size_t start, std::size_t& scanned)
{
    // Bounds the search for the charset's closing "?", so that an "=?" with no such mark near
    // costs a fixed amount of work.
    constexpr std::size_t kMaxCharset = 64;
    std::string_view text = raw.substr(start);
    if (text.size() < 8 || text[0] != '=' || text[1] != '?')
        return std::nullopt;
    // The search starts after the opening "=?". In "=?utf-8?Q?a=20b?=" it finds index 7, so the
    // encoding letter is at 8 and the payload starts at 10.
    std::size_t charsetEnd = text.substr(0, kMaxCharset).find('?', 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 3 >= text.size()
        || text[charsetEnd + 2] != '?')
        return std::nullopt;
    char encoding = text[charsetEnd + 1];
    // The end search must begin past the "?" that follows the encoding letter. Otherwise a payload
    // that starts with "=", as in "?Q?=C3?=", would seem to end right there.
    std::size_t payloadStart = start + charsetEnd + 3;
    // An earlier failed search has shown that no "?=" starts before `scanned`, so that stretch
    // isn't read again. Stepping one back still meets the blank that stopped it, which ends this
    // search at once too.
    std::size_t i = std::max(payloadStart, scanned > 0 ? scanned - 1 : 0);
    std::size_t end = std::string_view::npos;
    for (; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            break;
        if (c == '?' && raw[i + 1] == '=') {
            end = i;
            break;
        }
    }
    if (end == std::string_view::npos) {
        scanned = std::max(scanned, i);
        return std::nullopt;
    }
    std::string_view payload = raw.substr(payloadStart, end - payloadStart);
    EncodedWord word;
    // Lower case lets decodeHeaderText compare the charsets of neighbouring words directly, and
    // isStatefulCharset expects it.
    word.charset = lowerAscii(text.substr(2, charsetEnd - 2));
    // RFC 2231 adds "*language" to the charset.
    if (auto star = word.charset.find('*'); star != std::string::npos)
        word.charset.resize(star);
    if (encoding == 'B' || encoding == 'b') {
        word.bytes = decodeBase64(payload);
    } else if (encoding == 'Q' || encoding == 'q') {
        word.bytes = decodeQ(payload);
    } else {
        // With an unknown encoding letter the caller gets no word, and the text stays in the
        // output as written.
        return std::nullopt;
    }
    // Counts from the first "=" through the closing "?=". For "=?utf-8?Q?a=20b?=" at start 0,
    // `end` is 15 and the length 17.
    word.length = end + 2 - start;
    return word;
}

// Charsets whose bytes read by a state that escapes or shifts set (RFC 1468, 1557, 1922, 1842,
// 2152); `name` is lower case.
bool isStatefulCharset(std::string_view name)
{
    return name.starts_with("iso-2022-") || name == "utf-7" || name == "hz-gb-2312" || name == "hz";
}

// Puts U+FFFD (three bytes in UTF-8) in place of each NUL, so the result can be longer than the
// input; text without a NUL comes back unchanged.
std::string replaceNul(std::string text)
{
    if (text.find('\0') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// Works as decodeQ does but with "%XX", and "_" has no special meaning. An incomplete escape such
// as "%4" is copied literally. What is appended are raw bytes in the parameter's charset, not yet
// UTF-8.
void appendPercentDecoded(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0
            && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
}

char lowerChar(char c)
{
    return lowerAsciiChar(c);
}

// Gives 1 to 12, or -1 for a word that is no month. Only the first three letters are compared, so
// "Jul" and "July" both give 7.
int monthIndex(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> kMonths
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    if (name.size() < 3)
        return -1;
    std::string lower = lowerAscii(name.substr(0, 3));
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (lower == kMonths[i])
            return static_cast<int>(i) + 1;
    return -1;
}

// Days from 1970-01-01 to a Gregorian date. The year is counted from March, which puts the leap
// day at its end, and 400-year eras of 146097 days repeat exactly. For 1970-01-01: y becomes 1969,
// era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    // C++ division truncates toward zero, so negative years are shifted by 399 to round down and
    // keep `yoe` within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before the month: 0 for March,
    // 31 for April, 61 for May. The -3 is added to an unsigned value and wraps round to the right
    // result.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Minutes east of UTC. A missing zone and an unknown name both count as 0; nullopt comes only from
// a signed zone whose four characters aren't a number, and parseDate turns that into 0 as well.
std::optional<int> zoneOffsetMinutes(std::string_view zone)
{
    if (zone.empty())
        return 0;
    if ((zone[0] == '+' || zone[0] == '-') && zone.size() >= 5) {
        int value = 0;
        auto [p, ec] = std::from_chars(zone.data() + 1, zone.data() + 5, value);
        if (ec != std::errc() || p != zone.data() + 5)
            return std::nullopt;
        // The four digits are hours and minutes, not a plain count: "+0530" reads as 530, which
        // gives 5 * 60 + 30 = 330.
        int minutes = value / 100 * 60 + value % 100;
        return zone[0] == '-' ? -minutes : minutes;
    }
    static const std::map<std::string, int> kNamed = { { "ut", 0 }, { "utc", 0 }, { "gmt", 0 },
        { "z", 0 }, { "est", -300 }, { "edt", -240 }, { "cst", -360 }, { "cdt", -300 },
        { "mst", -420 }, { "mdt", -360 }, { "pst", -480 }, { "pdt", -420 } };
    auto it = kNamed.find(lowerAscii(zone));
    return it == kNamed.end() ? 0 : it->second;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    return true;
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trim(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string collapseSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool pending = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // A run of blanks is only remembered here and written when a further character
            // arrives. That drops leading and trailing blanks without a second pass: "  a \r\n b "
            // gives "a b".
            pending = !out.empty();
            continue;
        }
        if (pending)
            out += ' ';
        pending = false;
        out += c;
    }
    return out;
}

// `pos` must not be past the end of `data`, since substr throws then. An empty result means either
// an empty line or `pos` at the very end, so callers loop while pos < size. For "a\r\nb" at 0 it
// gives "a" and sets `next` to 3.
std::string_view lineAt(std::string_view data, std::size_t pos, std::size_t& next)
{
    std::size_t eol = data.find('\n', pos);
    next = eol == std::string_view::npos ? data.size() : eol + 1;
    std::string_view line
        = data.substr(pos, (eol == std::string_view::npos ? data.size() : eol) - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

namespace {

bool isBlankOnly(std::string_view line)
{
    // An empty line doesn't count as blank, though all_of would say so; callers test for it
    // separately.
    return !line.empty() && std::all_of(line.begin(), line.end(), isBlank);
}

bool isFieldNameChar(char c)
{
    return c > ' ' && c < 0x7F && c != ':';
}

// A field's first line: a name of printable ASCII without blanks (blanks may follow it, RFC
// 5322's obsolete syntax) and a colon.
bool isFieldLine(std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view name = line.substr(0, colon);
    // Only blanks at the end of the name are forgiven: "Subject : x" is a field line, while "Dear
    // all: x" isn't, because a blank remains inside the name.
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    return !name.empty() && std::all_of(name.begin(), name.end(), isFieldNameChar);
}

// Whether libetpan may read the line as a field's first line: it also takes comments and
// folding line breaks between the name and the colon. `foldFollows`: the next line starts with
// a blank.
bool mayStartField(std::string_view line, bool foldFollows)
{
    std::size_t i = 0;
    while (i < line.size() && isFieldNameChar(line[i]))
        ++i;
    if (i == 0)
        return false;
    // Nested comments are counted, not recursed into, so deep nesting uses no stack.
    std::size_t depth = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (depth > 0) {
            // Steps over the escaped character, so that "\)" doesn't close the comment.
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        } else if (c == '(') {
            depth = 1;
        } else if (!isBlank(c)) {
            // The first character that is neither blank nor in a comment decides. "Subject (a(b))
            // : x" reaches the colon and may be a field; "Hello world" stops at "w" and can't be.
            return c == ':';
        }
    }
    // The line ran out before a colon came, either after the name or inside a comment. A
    // continuation line could still bring it, so the answer depends on whether one follows.
    return foldFollows;
}

// Whether the line at `pos`, which ends before `next`, starts no field for either reader.
bool startsNoField(std::string_view data, std::size_t pos)
{
    std::size_t next = 0;
    std::string_view line = lineAt(data, pos, next);
    // An empty line, or a position at the end of the data, gives false: neither is a text line.
    return !line.empty() && !mayStartField(line, next < data.size() && isBlank(data[next]));
}

// A line of blanks alone that a text line follows (no field or continuation, for libetpan
// either) ends a header as an empty line does: senders that pad the empty line mean one, and
// otherwise the text lines would be dropped as broken fields.
bool endsHeaderAsBlankLine(std::string_view line, std::string_view data, std::size_t next)
{
    return isBlankOnly(line) && next < data.size() && !isBlank(data[next])
        && startsNoField(data, next);
}

}  // namespace

// Walks the lines until one ends the header, noting on the way whether a field was seen. "Subject:
// a\n\nBody" gives 12, the offset of "Body". "Hello world\n\nBye" gives 0, since its first line
// can't start a field and none follows before the empty line, so all of it is body.
std::size_t headerEnd(std::string_view data)
{
    // A text that starts with a line no reader takes for a field and holds no field before
    // its empty line (or its end) has no header.
    const bool mayBeText = startsNoField(data, 0);
    std::size_t pos = 0;
    bool hasField = false;
    while (pos < data.size()) {
        std::size_t next = 0;
        std::string_view line = lineAt(data, pos, next);
        if (line.empty())
            return hasField || !mayBeText ? next : 0;
        if (endsHeaderAsBlankLine(line, data, next))
            return hasField || !mayBeText ? next : 0;
        hasField = hasField || isFieldLine(line);
        pos = next;
    }
    return hasField || !mayBeText ? data.size() : 0;
}

// Each field gets its own copy of name and value, so the result doesn't depend on `block` staying
// alive. Continuation lines are appended to the last field, and blanks at the ends of values go in
// one pass afterwards.
std::vector<HeaderField> splitHeader(std::string_view block)
{
    std::vector<HeaderField> fields;
    // One allocation for the list of a usual header: a field per line at most.
    constexpr std::size_t kReserved = 64;
    std::size_t lines = 1;
    // Counting stops at 64, so a huge block can't ask for a huge reservation up front; the vector
    // still grows past that when needed.
    for (std::size_t at = block.find('\n'); at != std::string_view::npos && lines < kReserved;
         at = block.find('\n', at + 1))
        ++lines;
    fields.reserve(lines);
    std::size_t pos = 0;
    bool current = false;  // the last field may take continuation lines
    while (pos < block.size()) {
        std::size_t next = 0;
        std::string_view line = lineAt(block, pos, next);
        pos = next;
        // The same two tests end the header in headerEnd; they must stay alike, or the fields and
        // the body's start would disagree.
        if (line.empty() || endsHeaderAsBlankLine(line, block, pos))
            break;
        if (isBlank(line.front())) {
            // The line keeps its leading blank, which separates the words once the line break is
            // gone: "a" followed by the line " b" becomes "a b".
            if (current)
                fields.back().value.append(line);
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            // Continuations of a skipped line must be skipped with it; without this they would be
            // glued to the field before it.
            current = false;
            continue;
        }
        HeaderField field;
        field.name = std::string(trim(line.substr(0, colon)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && isBlank(value.front()))
            value.remove_prefix(1);
        field.value = std::string(value);
        fields.push_back(std::move(field));
        current = true;
    }
    // Trimming waits until every continuation has been appended, because a blank at the end of one
    // line may turn out to be inside the value.
    for (HeaderField& field : fields) {
        std::string_view value = field.value;
        while (!value.empty() && isBlank(value.back()))
            value.remove_suffix(1);
        field.value.resize(value.size());
    }
    return fields;
}

// The mask picks the top bit of each of the eight bytes, so the machine's byte order doesn't
// matter.
bool hasEightBit(std::string_view text)
{
    // Eight bytes a test.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        // memcpy reads the eight bytes at any alignment, which a cast pointer could not do
        // legally.
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull)
            return true;
    }
    // The last bytes, seven at most, don't fill a word and are tested singly.
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return true;
    return false;
}

// Walks from one "=?" to the next, holding back the bytes of adjacent encoded words in
// `pendingBytes` and writing the plain text between them. `plainStart` is the first raw byte
// neither written nor taken into a word. In "=?utf-8?Q?=C3?= =?utf-8?Q?=A9?=" neither word holds a
// whole character; joined, C3 A9 converts to "é".
std::string decodeHeaderText(std::string_view raw, std::string_view declaredCharset)
{
    std::string out;
    std::string pendingCharset;
    std::string pendingBytes;
    // A separate flag, since an encoded word may have an empty payload and still counts as the
    // neighbour of the next one.
    bool havePending = false;
    auto flushWords = [&] {
        if (!havePending)
            return;
        out += toUtf8(pendingBytes, pendingCharset).utf8;
        pendingBytes.clear();
        havePending = false;
    };
    std::size_t pos = 0;
    std::size_t plainStart = 0;
    std::size_t scanned = 0;
    std::string plainCharset;
    auto flushPlain = [&](std::size_t end) {
        if (end <= plainStart)
            return;
        std::string_view plain = raw.substr(plainStart, end - plainStart);
        if (!hasEightBit(plain)) {
            out += plain;
            return;
        }
        // The charset is chosen from the whole value, not from this stretch, so every plain
        // stretch is read alike and a guess has more text to go on. rawCharset never returns an
        // empty name, so this runs once at most.
        if (plainCharset.empty())
            plainCharset = rawCharset(raw, declaredCharset);
        out += toUtf8(plain, plainCharset).utf8;
    };
    while (pos < raw.size()) {
        std::size_t next = raw.find("=?", pos);
        if (next == std::string_view::npos)
            break;
        auto word = readEncodedWord(raw, next, scanned);
        if (!word) {
            // Only the search moves on; `plainStart` stays, so the unreadable "=?" is later
            // written as plain text.
            pos = next + 2;
            continue;
        }
        std::string_view between = raw.substr(plainStart, next - plainStart);
        bool onlyBlanks = std::all_of(between.begin(), between.end(),
            [](char c) { return isBlank(c) || c == '\r' || c == '\n'; });
        if (havePending && onlyBlanks) {
            // Blanks between two encoded words are not text. Words of one charset are joined
            // before conversion, as a character may be split across them; a stateful
            // charset's word returns to its initial state at its end, so each is read alone.
            if (word->charset != pendingCharset || isStatefulCharset(word->charset))
                flushWords();
        } else {
            // The held words stand before this plain text in the header, so they must be written
            // first. Blanks ahead of the first word also come this way and are kept.
            flushWords();
            flushPlain(next);
        }
        if (!havePending) {
            pendingCharset = word->charset;
            havePending = true;
        }
        pendingBytes += word->bytes;
        pos = next + word->length;
        plainStart = pos;
    }
    // The loop leaves the last words and the text behind them unwritten; the order is again words
    // first.
    flushWords();
    flushPlain(raw.size());
    // NULs are replaced after conversion, since in a charset such as UTF-16 a zero byte can be
    // half of an ordinary character.
    return replaceNul(std::move(out));
}

std::string MimeValue::decoded(const Parameter& parameter, std::string_view declaredCharset)
{
    // A parameter with its own RFC 2231 charset is converted directly, and `declaredCharset` plays
    // no part; the others may hold encoded words and are read as header text.
    return replaceNul(parameter.charset.empty() ? decodeHeaderText(parameter.bytes, declaredCharset)
                                                : toUtf8(parameter.bytes, parameter.charset).utf8);
}

// The comparison is exact and the stored names are lower case, so `name` must be lower case too. A
// missing parameter and an empty one both give "".
std::string MimeValue::parameter(std::string_view name, std::string_view declaredCharset) const
{
    for (const Parameter& candidate : parameters)
        if (candidate.name == name)
            return decoded(candidate, declaredCharset);
    return {};
}

bool MimeValue::isWellFormedType() const
{
    std::size_t slash = value.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == value.size())
        return false;
    // "/" is no token character, so a second slash fails here: "text/plain" passes, "a/b/c"
    // doesn't.
    for (std::size_t i = 0; i < value.size(); ++i)
        if (i != slash && !isTokenCharacter(value[i]))
            return false;
    return true;
}

namespace {

// An RFC 2231 section of the parameter at `parameter`.
struct Section {
    // An index into the reader's parameter list rather than a pointer, so it stays right when the
    // list grows and reallocates.
    std::size_t parameter = 0;
    int index = 0;
    // The name ended in "*", so `text` holds percent escapes.
    bool encoded = false;
    std::string text;
};

// The parameters of one value as they come, by name in order of first appearance; looked up
// by a scan while they are few, by a hash past that, so a hostile value of many costs no
// square.
class ParameterReader {
public:
    explicit ParameterReader(std::vector<MimeValue::Parameter>& parameters)
        : parameters_(parameters)
    {
    }

    // One "name=value" piece (trimmed); pieces that name nothing are skipped. Of a plain value
    // the first counts; sections, when a parameter has any, replace it.
    void add(std::string_view item)
    {
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            return;
        std::string name = lowerAscii(trim(item.substr(0, eq)));
        if (name.empty())
            return;
        // The last "*" has to go before the section number is looked for. "filename*1*" becomes
        // "filename*1" with `encoded` set, then "filename" with index 1; a bare "filename*" keeps
        // index -1.
        bool encoded = name.back() == '*';
        if (encoded)
            name.pop_back();
        int index = -1;
        if (auto star = name.find('*'); star != std::string::npos) {
            int parsed = 0;
            auto [p, ec]
                = std::from_chars(name.data() + star + 1, name.data() + name.size(), parsed);
            // A number that doesn't read to the end of the name, is negative or reaches 10000
            // drops the whole piece.
            if (ec != std::errc() || p != name.data() + name.size() || parsed < 0
                || parsed >= 10000)
                return;
            index = parsed;
            name.resize(star);
        }
        bool plain = index < 0 && !encoded;
        std::size_t at = find(name);
        if (at != kNone && plain)
            return;
        std::string value = unquoted(trim(item.substr(eq + 1)));
        if (at == kNone) {
            at = parameters_.size();
            // A parameter first met as a section starts with empty bytes, which finish() fills.
            parameters_.push_back(
                { std::move(name), plain ? std::move(value) : std::string(), {} });
            if (plain)
                return;
        }
        // "name*=" has no number and is filed as section 0, just as "name*0*=" is.
        sections_.push_back({ at, std::max(index, 0), encoded, std::move(value) });
    }

    // Joins each parameter's sections in order of their numbers (the last of a number counts),
    // the first one's "charset'language'" prefix read off.
    void finish()
    {
        // The sort must be stable: sections with the same number keep the order they came in,
        // which lets the loop below take the last of each run.
        std::stable_sort(sections_.begin(), sections_.end(), [](const auto& a, const auto& b) {
            return a.parameter != b.parameter ? a.parameter < b.parameter : a.index < b.index;
        });
        std::size_t current = kNone;
        for (std::size_t k = 0; k < sections_.size(); ++k) {
            const Section& section = sections_[k];
            if (k + 1 < sections_.size() && sections_[k + 1].parameter == section.parameter
                && sections_[k + 1].index == section.index)
                continue;
            MimeValue::Parameter& parameter = parameters_[section.parameter];
            std::string_view text = section.text;
            if (section.parameter != current) {
                current = section.parameter;
                // The first section of a parameter throws away a plain value that add() stored for
                // the same name.
                parameter.bytes.clear();
                if (section.encoded) {
                    // charset'language'value
                    std::size_t q1 = text.find('\'');
                    std::size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
                    // "utf-8'en'a%20b" gives the charset "utf-8" and the bytes "a b". Without both
                    // quote marks the text is kept whole and the charset stays empty, so the value
                    // is later read as header text.
                    if (q2 != std::string_view::npos) {
                        parameter.charset = lowerAscii(text.substr(0, q1));
                        text = text.substr(q2 + 1);
                    }
                }
            }
            // Decided section by section, as one parameter may mix encoded and plain sections.
            if (section.encoded)
                appendPercentDecoded(parameter.bytes, text);
            else
                parameter.bytes += text;
        }
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t find(const std::string& name)
    {
        constexpr std::size_t kScanned = 16;
        if (parameters_.size() < kScanned) {
            for (std::size_t i = 0; i < parameters_.size(); ++i)
                if (parameters_[i].name == name)
                    return i;
            return kNone;
        }
        // The map is first filled when the list reaches 16 and then catches up from its own size.
        // That works because add() appends a name only after find() has missed it, so names are
        // unique and the map's size equals the number of entries already indexed.
        for (std::size_t i = byName_.size(); i < parameters_.size(); ++i)
            byName_.emplace(parameters_[i].name, i);
        auto it = byName_.find(name);
        return it == byName_.end() ? kNone : it->second;
    }

    // An unquoted value is returned as it stands. In a quoted one a backslash takes the next
    // character literally, text after the closing quote is dropped, and a missing closing quote
    // takes the rest: "\"a\\\"b\" x" written as a C++ literal gives a"b.
    static std::string unquoted(std::string_view valueText)
    {
        if (valueText.empty() || valueText.front() != '"')
            return std::string(valueText);
        std::string value;
        value.reserve(valueText.size());
        for (std::size_t k = 1; k < valueText.size(); ++k) {
            char c = valueText[k];
            if (c == '\\' && k + 1 < valueText.size()) {
                value += valueText[++k];
                continue;
            }
            if (c == '"')
                break;
            value += c;
        }
        return value;
    }

    // Refers to the caller's list, which must outlive the reader and be changed only through it
    // while pieces are added.
    std::vector<MimeValue::Parameter>& parameters_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace

// Cuts the text at semicolons; the first piece becomes the value and the rest go to the
// ParameterReader, which writes straight into `result.parameters`. "Text / Plain (x); a=b" gives
// "text/plain" and one parameter.
MimeValue parseMimeValue(std::string_view raw)
{
    MimeValue result;
    ParameterReader reader(result.parameters);
    bool first = true;
    auto takePiece = [&](std::string_view piece) {
        if (!std::exchange(first, false)) {
            reader.add(trim(piece));
            return;
        }
        std::string_view value = trim(piece);
        if (auto paren = value.find('('); paren != std::string_view::npos)
            value = trim(value.substr(0, paren));
        result.value.reserve(value.size());
        for (char c : value)
            if (!isBlank(c))
                result.value += lowerChar(c);
    };
    // One allocation for the list of a usual value: a parameter per ";" at most.
    constexpr std::size_t kReserved = 16;
    std::size_t separators = 0;
    for (std::size_t at = raw.find(';'); at != std::string_view::npos && separators < kReserved;
         at = raw.find(';', at + 1))
        ++separators;
    result.parameters.reserve(separators);
    // Pieces end at ";" outside quoted strings.
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Inside quotes an escaped character is stepped over, so \" doesn't end the string and a
        // ";" after it still belongs to the value.
        if (quoted && c == '\\' && i + 1 < raw.size()) {
            ++i;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            takePiece(raw.substr(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last ";" has no separator of its own. When it is empty, as after a
    // trailing ";", add() skips it for want of "=".
    takePiece(raw.substr(start));
    // Sections can come in any order, so they are joined only once every piece has been read.
    reader.finish();
    return result;
}

std::optional<std::int64_t> parseDate(std::string_view raw)
{
    // Comments and the day name carry nothing; split into words at blanks and commas.
    std::vector<std::string_view> words;
    std::size_t depth = 0;
    std::size_t start = std::string_view::npos;
    // Runs one step past the end with a made-up blank, which closes a last word that nothing
    // follows.
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        char c = i < raw.size() ? raw[i] : ' ';
        bool separator
            = c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '(' || c == ')';
        // Inside parentheses every character acts as a separator, so comments leave no words,
        // nested ones included.
        if (c == '(' || c == ')' || separator || depth > 0) {
            if (start != std::string_view::npos) {
                words.push_back(raw.substr(start, i - start));
                start = std::string_view::npos;
            }
            if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            continue;
        }
        if (start == std::string_view::npos)
            start = i;
    }
    std::size_t i = 0;
    // A first word that is neither a number nor a month is the day name; the month test keeps "Jul
    // 1 2003" from losing its month.
    if (i < words.size() && !words[i].empty()
        && !std::isdigit(static_cast<unsigned char>(words[i][0])) && monthIndex(words[i]) < 0)
        ++i;  // day name
    // Day, month, year and time must be there; the zone may be missing.
    if (words.size() < i + 4)
        return std::nullopt;
    auto number = [](std::string_view text) -> std::optional<int> {
        int value = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole word has to be digits, so "12th" is refused instead of read as 12.
        if (ec != std::errc() || p != text.data() + text.size())
            return std::nullopt;
        return value;
    };
    std::optional<int> day = number(words[i]);
    int month = monthIndex(words[i + 1]);
    if (!day) {
        // "Jul 1 2003" order
        month = monthIndex(words[i]);
        day = number(words[i + 1]);
    }
    std::optional<int> year = number(words[i + 2]);
    if (!day || month < 0 || !year || *day < 1 || *day > 31 || *year < 0 || *year > 9999)
        return std::nullopt;
    // Short years of old mailers: 3 becomes 2003, 99 becomes 1999 and 103 becomes 2003.
    if (*year < 50)
        *year += 2000;
    else if (*year < 1000)
        *year += 1900;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string_view time = words[i + 3];
    {
        std::vector<int> parts;
        std::size_t p = 0;
        while (p <= time.size() && parts.size() < 3) {
            std::size_t colon = time.find(':', p);
            std::string_view part
                = time.substr(p, colon == std::string_view::npos ? time.size() - p : colon - p);
            auto value = number(part);
            if (!value)
                return std::nullopt;
            parts.push_back(*value);
            if (colon == std::string_view::npos)
                break;
            p = colon + 1;
        }
        // Seconds may be missing, as in "10:20", but an hour alone makes the date unreadable.
        if (parts.size() < 2)
            return std::nullopt;
        hour = parts[0];
        minute = parts[1];
        second = parts.size() > 2 ? parts[2] : 0;
        // Second 60 is let through for leap seconds.
        if (hour > 23 || minute > 59 || second > 60)
            return std::nullopt;
    }
    std::string_view zone = words.size() > i + 4 ? words[i + 4] : std::string_view();
    int offset = zoneOffsetMinutes(zone).value_or(0);
    std::int64_t days
        = daysFromCivil(*year, static_cast<unsigned>(month), static_cast<unsigned>(*day));
    // The zone is east of UTC, so it is taken off: "1 Jan 1970 01:00:00 +0100" gives 3600 - 60 *
    // 60 = 0.
    return days * 86400 + hour * 3600 + minute * 60 + second - offset * 60;
}

std::vector<std::string> parseMessageIDs(std::string_view raw)
{
    std::vector<std::string> ids;
    std::size_t pos = 0;
    bool bracketed = false;
    while (pos < raw.size()) {
        std::size_t open = raw.find('<', pos);
        if (open == std::string_view::npos)
            break;
        std::size_t close = raw.find('>', open + 1);
        if (close == std::string_view::npos)
            break;
        std::string id = collapseSpaces(raw.substr(open + 1, close - open - 1));
        // An id may have been folded across lines, so blanks inside the brackets are removed
        // altogether.
        id.erase(std::remove(id.begin(), id.end(), ' '), id.end());
        if (!id.empty())
            ids.push_back(replaceNul(sanitizeUtf8(id)));
        // Set even for an empty "<>", so such a value gives no ids instead of having its brackets
        // read as a word.
        bracketed = true;
        pos = close + 1;
    }
    if (bracketed)
        return ids;
    // Reached only when no complete pair of brackets was found. "a@x b@y" gives two ids; a value
    // of blanks alone gives none.
    std::string words = collapseSpaces(raw);
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t space = words.find(' ', start);
        std::size_t end = space == std::string::npos ? words.size() : space;
        ids.push_back(replaceNul(sanitizeUtf8(words.substr(start, end - start))));
        start = end + 1;
    }
    return ids;
}

}  // namespace mail::internal
