// URL text helpers. Addresses stay plain UTF-8 text; escaping is byte-wise on UTF-8.
#include "app/Categories/URLEX.h"

#include "app/Categories/Encodings.h"
#include "app/Categories/StringNumbers.h"
#include "app/Categories/StringTests.h"
#include "platform/foundation/Log.h"

#include <cstdio>

using foundation::Value;

namespace {

// Builds, completes and takes apart URL texts, above all their query part. Two routes add
// parameters: urlWith escapes values itself through escapeInto, while addParams and appendParams
// go through withPairs, which gets its pairs from joinPairs and puts them ahead of a fragment.
// appendParams first turns numbers into text with stringFromValue. In the other direction,
// queryParams reads a query into a dictionary. Keys are written and read as they stand; escaping
// and decoding apply to values.
void escapeInto(std::string& out, std::string_view text, std::string_view alsoEscape)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // "%" is not in the fixed list, so existing escapes such as "%20" survive unless the
        // caller names "%" in `alsoEscape`. Bytes from 0x7F up are escaped one by one: "é" becomes
        // "%C3%A9".
        bool illegal = c <= 0x20 || c >= 0x7F
            || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos
            || alsoEscape.find(ch) != std::string_view::npos;
        if (illegal) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
}

std::optional<std::string> numberText(const Value& v)
{
    if (!v.isNumber())
        return std::nullopt;
    return v.description();
}

// Each pair ends in "&", the last one included; withPairs relies on that when it removes one
// character. Nil values leave no trace, not even their key.
std::string joinPairs(const Value& params, bool convertValues)
{
    std::string pairs;
    for (const auto& [key, raw] : params.dictionary()) {
        Value value = convertValues ? stringFromValue(raw) : raw;
        if (value.isNil())
            continue;
        pairs += key + "=" + urlEncodedString(value) + "&";
    }
    return pairs;
}

std::string withPairs(std::string_view url, const Value& params, bool convertValues)
{
    std::string pairs = joinPairs(params, convertValues);
    std::size_t hash = url.find('#');
    // Without a "#", `hash` is npos and this takes the whole text. With one, the pairs go in
    // before it: "p#top" and "a=1&" give "p?a=1#top".
    std::string_view address = url.substr(0, hash);
    std::string result(address);
    result += address.find('?') == std::string_view::npos ? "?" : "&";
    result += pairs;
    result.pop_back();  // the last "&", or the lone "?"/"&" when there are no pairs
    if (hash != std::string_view::npos) {
        std::string_view fragment = url.substr(hash + 1);
        // The fragment ends at a second "#", and what follows is dropped.
        fragment = fragment.substr(0, fragment.find('#'));
        result += "#";
        result += fragment;
    }
    return result;
}

}  // namespace

std::string URLByAddingScheme(std::string_view url)
{
    if (url.starts_with("http://") || url.starts_with("https://"))
        return std::string(url);
    if (url.starts_with("//"))
        return "http:" + std::string(url);
    return "http://" + std::string(url);
}

std::optional<std::string> URLWithStringAddingPercentEscapes(std::string_view text)
{
    std::string trimmed = trim(text);
    if (trimmed.empty())
        return std::nullopt;
    std::string out;
    // With nothing extra to escape, the characters that structure a URL stay: "a b?x=1" becomes
    // "a%20b?x=1".
    escapeInto(out, trimmed, {});
    return out;
}

std::string urlWith(std::string_view base, const Value& queryParams)
{
    std::string pairs;
    for (const auto& [key, value] : queryParams.dictionary()) {
        std::string text;
        if (value.isString()) {
            text = value.string();
        } else if (auto number = numberText(value)) {
            text = *number;
        } else {
            foundation::logWarning("Categories",
                "warning: " + foundation::redactedDescription(value) + " is not NSString Class");
            continue;
        }
        // Tests the collected text rather than a position, so a skipped value leaves no stray "&".
        if (!pairs.empty())
            pairs += "&";
        pairs += key + "=";
        // The extra characters would otherwise split or end the value: "a&b" becomes "a%26b". "%"
        // is among them, so an already escaped "%20" becomes "%2520".
        escapeInto(pairs, text, "!*'();:@&=+$,/?%#[]");
    }
    std::string_view separator = base.find('?') == std::string_view::npos ? "?" : "&";
    return std::string(base) + std::string(separator) + pairs;
}

std::optional<Value> queryParams(std::string_view url)
{
    std::size_t question = url.find('?');
    // No "?" gives nullopt, while a "?" with nothing after it gives an empty dictionary.
    if (question == std::string_view::npos)
        return std::nullopt;
    std::string_view query = url.substr(question + 1);
    query = query.substr(0, query.find('#'));
    foundation::Dictionary result;
    std::size_t start = 0;
    // A trailing "&" makes start equal to the size; that last part is empty, has no "=" and is
    // skipped.
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        std::string_view part
            = query.substr(start, amp == std::string_view::npos ? query.npos : amp - start);
        std::size_t eq = part.find('=');
        if (eq != std::string_view::npos) {
            std::string_view value = part.substr(eq + 1);
            // The value ends at a second "=", so "a=b=c" stores "b"; a value that cannot be
            // decoded drops the whole pair.
            value = value.substr(0, value.find('='));
            if (auto decoded = originalURLString(value))
                result.set(std::string(part.substr(0, eq)), Value(*decoded));
        }
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return Value(std::move(result));
}

std::string addParams(std::string_view url, const Value& params)
{
    return withPairs(url, params, false);
}

std::string appendParams(std::string_view url, const Value& params)
{
    return withPairs(url, params, true);
}

Value stringFromValue(const Value& value)
{
    switch (value.kind()) {
    case foundation::ValueKind::Double:
        // Six decimals are written and trailing zeros cut: 2.5 goes through "2.500000" to "2.5",
        // and 0.0000001 ends as "0".
        return Value(trimTailZerosAfterDotOfString(fixedText(value.doubleValue(), 6)));
    case foundation::ValueKind::Float:
        return Value(trimTailZerosAfterDotOfString(fixedText(double(value.floatValue()), 6)));
    case foundation::ValueKind::Int32:
    case foundation::ValueKind::Bool:
        return Value(std::to_string(value.intValue()));
    case foundation::ValueKind::Int64:
        return Value(std::to_string(value.longLongValue()));
    case foundation::ValueKind::UInt32:
    case foundation::ValueKind::UInt64:
        return Value(fixedText(double(value.floatValue()), 2));
    default:
        // Other kinds pass through unchanged, so a nil value stays nil and joinPairs can skip it.
        return value;
    }
}

std::string trimTailZerosAfterDotOfString(std::string_view text)
{
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::string(text);
    std::size_t end = text.size();
    // Stopping just after the point protects zeros of the whole part: "100.00" shrinks to "100.",
    // and the next step drops the point to give "100".
    while (end > dot + 1 && text[end - 1] == '0')
        --end;
    if (end == dot + 1)
        end = dot;
    return std::string(text.substr(0, end));
}
