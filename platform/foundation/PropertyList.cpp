// XML property lists through expat. The reader builds containers on an explicit stack (no
// recursion, so hostile nesting costs only the depth check), collects text per element and
// converts it when the element closes; the first fault stops the parser and becomes the error.
// Entity declarations stop the parser too: a property list has no use for them, and refusing
// them shuts out entity expansion attacks whatever the expat version.
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Base64.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
namespace {

// Reading ---------------------------------------------------------------------------------------

struct ParserFree {
    // Run by the unique_ptr in PropertyList::read, so every return path there frees the parser.
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(std::string_view s)
{
    for (char c : s) {
        if (!isXmlBlank(c))
            return false;
    }
    return true;
}

// Returns a view into the caller's text, so the result must not outlive it. All-blank input gives
// an empty view.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isXmlBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isXmlBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits off the sign and parses the magnitude as unsigned, which covers the whole range from the
// lowest int64 to the highest uint64. Anything beyond that is refused, not clamped.
std::optional<Value> parseInteger(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Demanding a digit here refuses "", "+" and "+-5".
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    // The end check refuses trailing characters: "0x10" stops at the x after reading 0. Overflow,
    // as in 18446744073709551616, shows up in ec.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    constexpr std::uint64_t kInt64Max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further than the positive: -9223372036854775808 has
        // magnitude kInt64Max + 1 and is accepted, while ...809 is refused.
        if (magnitude > kInt64Max + 1)
            return std::nullopt;
        // Negating while still unsigned avoids signed overflow. For the magnitude
        // 9223372036854775808 the subtraction gives the same bits, which the cast turns into the
        // lowest int64.
        return Value(static_cast<long long>(0 - magnitude));
    }
    // Only magnitudes too large for a signed value become unsigned, so 5 is a long long and
    // 9223372036854775808 an unsigned long long.
    if (magnitude > kInt64Max)
        return Value(static_cast<unsigned long long>(magnitude));
    return Value(static_cast<long long>(magnitude));
}

// Only `a` is folded, and only its ASCII letters, so `b` must be passed in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// Takes the sign off first, so one set of names covers "+infinity", "-inf" and "infinity", which
// includes the spellings Writer::real produces.
std::optional<Value> parseReal(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    double v = 0;
    if (equalsIgnoringCase(s, "nan")) {
        v = std::numeric_limits<double>::quiet_NaN();
    } else if (equalsIgnoringCase(s, "inf") || equalsIgnoringCase(s, "infinity")) {
        v = std::numeric_limits<double>::infinity();
    } else {
        // A second sign ("+-1") or a number from_chars would read as inf/nan is not a number.
        if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.'))
            return std::nullopt;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // As with integers, the whole text must be used up. A number outside the range of double,
        // such as 1e999, is reported through ec and refused.
        if (ec != std::errc() || end != s.data() + s.size())
            return std::nullopt;
    }
    return Value(negative ? -v : v);
}

// Does no bounds check of its own: the caller must make sure that at + count lies within `s`.
// Signs and blanks are refused, which a general number parser might let through.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t count)
{
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "YYYY-MM-DDTHH:MM:SSZ", the only form property lists carry.
std::optional<Value> parseDate(std::string_view text)
{
    std::string_view s = trimmed(text);
    // The length is tested first, so the fixed positions below, and those passed to digits(), are
    // all inside the text.
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':'
        || s[19] != 'Z')
        return std::nullopt;
    auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    auto h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
    // Seconds stop at 59, so a leap second written as :60 is refused. Month and day are left to
    // ymd.ok().
    if (!y || !mo || !d || !h || !mi || !se || *y < 1 || *h > 23 || *mi > 59 || *se > 59)
        return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd { year(*y), month(unsigned(*mo)), day(unsigned(*d)) };
    // Catches days the month lacks: 2023-02-29 fails while 2024-02-29 passes.
    if (!ymd.ok())
        return std::nullopt;
    double days = double(sys_days(ymd).time_since_epoch().count());
    // For 2001-01-01T00:00:00Z the day count is 11323, and 11323 * 86400 gives 978307200 seconds
    // since 1970.
    return Value(Date { days * 86400.0 + *h * 3600.0 + *mi * 60.0 + *se });
}

// Base64 text in a property list is often wrapped and indented, so blanks are dropped wherever
// they stand before decoding.
std::optional<Value> parseData(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isXmlBlank(c))
            compact.push_back(c);
    }
    std::optional<Data> bytes = Base64::decode(compact);
    if (!bytes)
        return std::nullopt;
    return Value(std::move(*bytes));
}

enum class Element { String, Integer, Real, Date, Data, True, False, Key };

// Element names match exactly, including case. An empty result makes Reader::start report an
// unknown element, since it has handled plist, dict and array before asking.
std::optional<Element> scalarElement(std::string_view name)
{
    static constexpr std::pair<const char*, Element> kNames[] = {
        { "string", Element::String },
        { "integer", Element::Integer },
        { "real", Element::Real },
        { "date", Element::Date },
        { "data", Element::Data },
        { "true", Element::True },
        { "false", Element::False },
        { "key", Element::Key },
    };
    for (const auto& [n, e] : kNames) {
        if (name == n)
            return e;
    }
    return std::nullopt;
}

// Turns the complete text of a closed element into its value; nullopt means malformed. Strings are
// kept as they are, blanks included, while numbers and dates are trimmed by their parsers.
std::optional<Value> scalarValue(Element e, const std::string& text)
{
    switch (e) {
    case Element::String:
        return Value(text);
    case Element::Integer:
        return parseInteger(text);
    case Element::Real:
        return parseReal(text);
    case Element::Date:
        return parseDate(text);
    case Element::Data:
        return parseData(text);
    case Element::True:
    case Element::False:
        if (!isBlank(text))
            return std::nullopt;
        return Value(e == Element::True);
    // Reader::end stores keys itself and returns before calling here, so this case only completes
    // the switch.
    case Element::Key:
        break;
    }
    return std::nullopt;
}

// One open dict or array. For a dictionary, `key` alternates between set by a <key> and cleared by
// place(), which is how missing keys and missing values are noticed.
struct Frame {
    Value container;  // Array or Dictionary
    std::optional<std::string> key;  // a dictionary's key waiting for its value
};

// State machine driven by the expat callbacks. start() opens a container frame or marks a scalar,
// onText gathers characters, and end() converts or closes and hands the value to place(), which
// puts it into the enclosing container or into `result`. `text` also collects what stands between
// elements, so that anything but blanks there can be refused.
struct Reader {
    XML_Parser parser = nullptr;
    std::vector<Frame> stack;
    std::optional<Element> scalar;  // the open scalar element, whose text is being collected
    std::string text;
    bool plistOpen = false;
    bool plistSeen = false;
    bool sawElement = false;
    std::optional<Value> result;
    std::string failure;

    // Works as a flag because fail() always puts a line prefix in front, so a recorded failure is
    // never empty.
    [[nodiscard]] bool failed() const { return !failure.empty(); }

    void fail(std::string why)
    {
        // The first fault wins. expat may still deliver a few callbacks after XML_StopParser, such
        // as the end of an empty element, and those must not replace the message or touch the
        // state.
        if (failed())
            return;
        failure = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + why;
        XML_StopParser(parser, XML_FALSE);
    }

    // Whether a value may start here: a dictionary needs its key first, and the document
    // holds one value.
    bool valueMayStart()
    {
        if (stack.empty()) {
            if (result) {
                fail("more than one root value");
                return false;
            }
            return true;
        }
        Frame& top = stack.back();
        if (top.container.isDictionary() && !top.key) {
            fail("a dictionary value without a key");
            return false;
        }
        return true;
    }

    // Relies on valueMayStart() having passed when the element opened: that is what guarantees
    // top.key holds a value when it is dereferenced below.
    void place(Value v)
    {
        if (stack.empty()) {
            result = std::move(v);
            return;
        }
        Frame& top = stack.back();
        if (top.container.isArray()) {
            top.container.mutableArray().push_back(std::move(v));
            return;
        }
        top.container.mutableDictionary().set(std::move(*top.key), std::move(v));
        // A moved-from optional still counts as set, so without this reset the next value would
        // pass as having a key.
        top.key.reset();
    }

    void start(std::string_view name)
    {
        if (failed())
            return;
        if (scalar)
            return fail("element <" + std::string(name) + "> inside a value");
        // Checked before the text is cleared, so stray characters between two elements are
        // reported and not lost. Indentation passes.
        if (!isBlank(text))
            return fail("text outside a value");
        text.clear();
        // <plist> is accepted only as the very first element, but it is not required: a document
        // whose root is a bare <dict> is read too.
        bool first = !sawElement;
        sawElement = true;
        if (name == "plist") {
            if (!first)
                return fail("<plist> that is not the root");
            plistOpen = plistSeen = true;
            return;
        }
        if (plistSeen && !plistOpen)
            return fail("content after </plist>");
        if (name == "dict" || name == "array") {
            if (!valueMayStart())
                return;
            // The stack holds the containers already open, so exactly kMaxDepth nested ones are
            // accepted. Writer::container applies the same limit.
            if (stack.size() >= PropertyList::kMaxDepth)
                return fail("nested too deeply");
            Value c = name == "dict" ? Value(Dictionary {}) : Value(Array {});
            stack.push_back({ std::move(c), std::nullopt });
            return;
        }
        std::optional<Element> e = scalarElement(name);
        if (!e)
            return fail("unknown element <" + std::string(name) + ">");
        if (*e == Element::Key) {
            // The last test refuses two keys in a row, which would otherwise silently drop the
            // first.
            if (stack.empty() || !stack.back().container.isDictionary() || stack.back().key)
                return fail("<key> where no key belongs");
        } else if (!valueMayStart()) {
            return;
        }
        // From here until the matching end tag, any child element is an error. `text` was emptied
        // above, so it collects only this element's content.
        scalar = e;
    }

    void end(std::string_view name)
    {
        if (failed())
            return;
        if (scalar) {
            Element e = *scalar;
            scalar.reset();
            if (e == Element::Key) {
                // Keys are stored untrimmed and only wait here; the dictionary gets its entry when
                // the value that follows is placed.
                stack.back().key = std::move(text);
                text.clear();
                return;
            }
            std::optional<Value> v = scalarValue(e, text);
            if (!v)
                return fail("malformed <" + std::string(name) + ">");
            text.clear();
            place(std::move(*v));
            return;
        }
        if (!isBlank(text))
            return fail("text outside a value");
        text.clear();
        if (name == "plist") {
            plistOpen = false;
            return;
        }
        // expat checks that tags pair up, so a closing dict or array closes the top frame.
        Frame frame = std::move(stack.back());
        // The frame must be popped before place() runs, so that the finished container goes into
        // its parent and not into itself. The parent's key has been waiting in its own frame since
        // this container opened.
        stack.pop_back();
        // Catches a dictionary that ends right after a <key>, such as <dict><key>a</key></dict>.
        if (frame.key)
            return fail("a dictionary key without a value");
        place(std::move(frame.container));
    }
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**)
{
    static_cast<Reader*>(user)->start(name);
}

void XMLCALL onEnd(void* user, const XML_Char* name)
{
    static_cast<Reader*>(user)->end(name);
}

void XMLCALL onText(void* user, const XML_Char* s, int len)
{
    auto* r = static_cast<Reader*>(user);
    // expat may split one run of text over several calls, for instance around line ends or
    // references, so pieces are appended and converted only at the end tag.
    if (!r->failed())
        r->text.append(s, std::size_t(len));
}

void XMLCALL onEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int,
    const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    // The predefined references such as &amp; and numeric ones need no declaration and still work.
    static_cast<Reader*>(user)->fail("entity declarations are not accepted");
}

Error corrupt(std::string message)
{
    return Error::foundation(FoundationError::Corrupt, "property list: " + std::move(message));
}

// Writing ---------------------------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at `s[i]` that XML 1.0 may carry, or 0.
std::size_t xmlCharacterLength(std::string_view s, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80)
        return b >= 0x20 || b == '\t' || b == '\n' || b == '\r' ? 1 : 0;
    // The lead byte gives the length. Continuation bytes, and 0xC0 and 0xC1, which could only
    // start overlong forms, fall through to 0.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > s.size())
        return 0;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask 0x0F
    // leaves 2; the loop then makes 0x82 and finally 0x20AC, the euro sign.
    char32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Two-byte forms need no test here, because lead bytes below 0xC2 are already refused.
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return n;
}

// Walks a value recursively and appends one indented line per scalar or container tag to `out`.
// The first error travels back up through every container() call and ends the write, leaving `out`
// incomplete.
class Writer {
public:
    Status value(const Value& v, std::size_t depth)
    {
        switch (v.kind()) {
        case ValueKind::Absent:
        case ValueKind::Null:
        case ValueKind::Object:
            // One such value anywhere, even deep inside a container, fails the whole write; it is
            // not skipped.
            return invalid("absent, Null and object values have no property-list form");
        case ValueKind::Bool:
            line(depth, v.boolValue() ? "<true/>" : "<false/>");
            return {};
        case ValueKind::Int32:
        case ValueKind::Int64:
            // The integer width is not recorded, so an Int32 comes back from parseInteger as a
            // long long.
            line(depth, "<integer>" + std::to_string(v.longLongValue()) + "</integer>");
            return {};
        case ValueKind::UInt32:
        case ValueKind::UInt64:
            line(depth, "<integer>" + std::to_string(v.unsignedLongLongValue()) + "</integer>");
            return {};
        case ValueKind::Float:
        case ValueKind::Double:
            line(depth, "<real>" + real(v.doubleValue()) + "</real>");
            return {};
        case ValueKind::String:
            return text(depth, "string", v.string());
        case ValueKind::Data:
            line(depth, "<data>" + Base64::encode(v.data()) + "</data>");
            return {};
        case ValueKind::Date:
            return date(depth, v.date());
        case ValueKind::Array:
        case ValueKind::Dictionary:
            return container(v, depth);
        }
        return invalid("unknown kind");
    }

    std::string out;

private:
    static Error invalid(std::string why)
    {
        return Error::foundation(FoundationError::InvalidArgument, "property list: " + why);
    }

    void line(std::size_t depth, std::string_view s)
    {
        out.append(depth, '\t');
        out.append(s);
        out.push_back('\n');
    }

    static std::string real(double d)
    {
        if (std::isnan(d))
            return "nan";
        if (std::isinf(d))
            return d > 0 ? "+infinity" : "-infinity";
        // to_chars without a precision writes the shortest digits that read back as the same
        // double, so 0.1 becomes "0.1", whatever the locale.
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
        return ec == std::errc() ? std::string(buf, end) : "0";
    }

    Status text(std::size_t depth, std::string_view tag, std::string_view s)
    {
        std::string escaped;
        escaped.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            // The check comes before the switch, so escaping sees only whole, permitted
            // characters. A multi-byte one reaches the default branch and is copied with all n
            // bytes.
            std::size_t n = xmlCharacterLength(s, i);
            if (n == 0)
                return invalid("text that is not UTF-8 or holds a control character");
            switch (s[i]) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '\r':
                escaped += "&#13;";  // a raw CR would be read back as a line feed
                break;
            default:
                escaped.append(s.substr(i, n));
            }
            i += n;
        }
        line(depth, "<" + std::string(tag) + ">" + escaped + "</" + std::string(tag) + ">");
        return {};
    }

    Status date(std::size_t depth, Date d)
    {
        // The form has no fractions, so they are dropped towards the past: 1.9 becomes 1 and -0.5
        // becomes -1.
        double t = std::floor(d.secondsSince1970);
        // Years 1 to 9999: the four digits the form has.
        if (!std::isfinite(t) || t < -62135596800.0 || t > 253402300799.0)
            return invalid("a date outside the years 1 to 9999");
        using namespace std::chrono;
        auto seconds = static_cast<long long>(t);
        // Flooring keeps `rest` between 0 and 86399 before 1970 too. For -1 second the day is -1
        // and rest is 86399, which prints 1969-12-31T23:59:59Z; truncating division would give day
        // 0 and a negative time.
        auto dayCount = static_cast<int>(std::floor(double(seconds) / 86400.0));
        long long rest = seconds - static_cast<long long>(dayCount) * 86400;
        year_month_day ymd { sys_days(days(dayCount)) };
        char buf[80];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", int(ymd.year()),
            unsigned(ymd.month()), unsigned(ymd.day()), rest / 3600, rest / 60 % 60, rest % 60);
        line(depth, "<date>" + std::string(buf) + "</date>");
        return {};
    }

    Status container(const Value& v, std::size_t depth)
    {
        // Depth counts from 0 at the root, so this allows kMaxDepth nested containers, the same
        // number the reader takes. It also bounds the recursion.
        if (depth >= PropertyList::kMaxDepth)
            return invalid("nested too deeply");
        bool isDict = v.isDictionary();
        const char* tag = isDict ? "dict" : "array";
        if (v.count() == 0) {
            line(depth, std::string("<") + tag + "/>");
            return {};
        }
        line(depth, std::string("<") + tag + ">");
        if (isDict) {
            for (const auto& [key, element] : v.dictionary()) {
                // Keys go through text() as well, so they are escaped like strings and bad UTF-8
                // in a key fails the write.
                if (Status s = text(depth + 1, "key", key); !s)
                    return s;
                if (Status s = value(element, depth + 1); !s)
                    return s;
            }
        } else {
            for (const Value& element : v.array()) {
                if (Status s = value(element, depth + 1); !s)
                    return s;
            }
        }
        line(depth, std::string("</") + tag + ">");
        return {};
    }
};

}  // namespace

// The null encoding lets the document declare its own. `reader` is passed to the callbacks by
// address and needs its parser pointer set before parsing starts, because fail() uses it.
Result<Value> PropertyList::read(std::string_view xml)
{
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return Error::foundation(
            FoundationError::Unknown, "property list: no parser memory", RetryHint::Later);
    Reader reader;
    reader.parser = parser.get();
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetEntityDeclHandler(parser.get(), onEntityDeclaration);

    // expat takes an int length: longer documents go in slices.
    constexpr std::size_t kSlice = std::size_t(1) << 30;
    // The body runs at least once, so empty input still reaches expat as a final, empty slice and
    // is reported as an error. A 2.5 GiB document takes three passes, with only the third marked
    // last.
    do {
        std::size_t n = std::min(xml.size(), kSlice);
        bool last = n == xml.size();
        if (XML_Parse(parser.get(), xml.data(), int(n), last ? XML_TRUE : XML_FALSE)
            != XML_STATUS_OK) {
            // When a callback stopped the parser, expat itself only reports an abort, so the
            // reader's own message is preferred.
            if (reader.failed())
                return corrupt(reader.failure);
            return corrupt("line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": "
                + XML_ErrorString(XML_GetErrorCode(parser.get())));
        }
        xml.remove_prefix(n);
    } while (!xml.empty());

    if (reader.failed())
        return corrupt(reader.failure);
    // Reached by well-formed documents that hold nothing, such as <plist/>.
    if (!reader.result)
        return corrupt("no value");
    return std::move(*reader.result);
}

Result<Value> PropertyList::read(const Data& xml)
{
    return read(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
}

Result<std::string> PropertyList::write(const Value& value)
{
    Writer w;
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // The root value is written at depth 0, without indentation inside <plist>. On failure the
    // partial text is discarded with the writer.
    if (Status s = w.value(value, 0); !s)
        return s.error();
    w.out += "</plist>\n";
    // `out` is a member, not a local variable, so it would be copied without the explicit move.
    return std::move(w.out);
}

}  // namespace foundation
