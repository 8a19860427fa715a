// Route table and request/answer helpers of the stand-in platform server.
#include "testservers/platform/internal/State.h"

#include <algorithm>
#include <cassert>
#include <charconv>

namespace platformserver::internal {
namespace {

// Names compare exactly and the first match wins, so "a=1&a=2" yields "1" for "a". The pointer
// refers into the container and stays usable only while that is left unchanged; null means absent,
// while a field sent empty gives a pointer to an empty string.
const std::string* findField(const Fields& fields, std::string_view key)
{
    for (const auto& [k, v] : fields)
        if (k == key)
            return &v;
    return nullptr;
}

// Empty segments are kept: "/a/b" gives "", "a", "b", and "a/" gives "a", "". Templates and
// request paths therefore have to agree on leading and trailing slashes to match.
std::vector<std::string> split(std::string_view path)
{
    std::vector<std::string> out;
    size_t start = 0;
    // With <= rather than <, a trailing slash still yields its last empty segment, and an empty
    // path yields one empty segment.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Placeholders that carry ids; anything else (jid, group id, phone) is free text.
bool isNumericPlaceholder(std::string_view name)
{
    // A placeholder read through Request::id() belongs in this list; otherwise match() accepts any
    // non-empty text for it and id() turns text that is no number into 0.
    static const char* kNumeric[] = { "corp", "relcorp", "dept", "super", "uid", "inviter", "task",
        "status", "conf", "file", "domain" };
    return std::any_of(
        std::begin(kNumeric), std::end(kNumeric), [&](const char* n) { return name == n; });
}

}  // namespace

const std::string* Request::query(std::string_view key) const
{
    return findField(queryFields, key);
}
const std::string* Request::form(std::string_view key) const
{
    return findField(formFields, key);
}
// No case folding happens here, so the caller has to pass the name in lowercase.
const std::string* Request::header(std::string_view lowerName) const
{
    return findField(headers, lowerName);
}

// The name must be a placeholder of the matched route; the assert is the only check. The reference
// points into params.
const std::string& Request::param(std::string_view name) const
{
    auto it = params.find(name);
    assert(it != params.end() && "route has no such placeholder");
    return it->second;
}

// For placeholders listed as numeric, match() has already required parseId() to succeed, so 0
// there means the path really held zero. For free-text ones it can also mean unparsable.
int64_t Request::id(std::string_view name) const
{
    return parseId(param(name)).value_or(0);
}

Reply Reply::json(const wire::Json& value, int status)
{
    Reply r;
    r.status = status;
    r.body = value.dump();
    return r;
}

Reply Reply::error(int status, std::string_view code, std::string_view description)
{
    wire::Json body = wire::Json::object();
    body.set("error", std::string(code));
    body.set("error_description", std::string(description));
    return json(body, status);
}

Reply Reply::notModified(std::string lastModified)
{
    Reply r;
    r.status = 304;
    // A 304 carries no body, so there is no content type to announce.
    r.contentType.clear();
    r.headers.emplace_back("Last-Modified", std::move(lastModified));
    return r;
}

void Router::add(
    std::string method, std::string_view pathTemplate, Auth auth, Handler handler, Body body)
{
    routes_.push_back({ std::move(method), split(pathTemplate), auth, body, std::move(handler) });
}

// Picks the matching route with the most significant literals, whatever the order of registration;
// on equal scores the earlier one stays. The result points into routes_, and params is left
// untouched when nothing matches.
const Route* Router::match(const std::string& method, const std::vector<std::string>& segments,
    std::map<std::string, std::string, std::less<>>& params) const
{
    const Route* best = nullptr;
    uint64_t bestScore = 0;
    for (const Route& route : routes_) {
        if (route.method != method || route.pattern.size() != segments.size())
            continue;
        // Starting at 1 lets a route made only of placeholders beat the initial bestScore of 0.
        uint64_t score = 1;
        bool ok = true;
        for (size_t i = 0; i < segments.size() && ok; ++i) {
            const std::string& p = route.pattern[i];
            bool placeholder = p.size() > 2 && p.front() == '{' && p.back() == '}';
            if (placeholder) {
                if (segments[i].empty())
                    ok = false;
                else if (isNumericPlaceholder(std::string_view(p).substr(1, p.size() - 2))
                    && !parseId(segments[i]))
                    ok = false;
            } else if (p != segments[i]) {
                ok = false;
            } else {
                // One bit per position makes an early literal outweigh all later ones together: a
                // literal first segment scores at least 2^40 + 1, while a placeholder there leaves
                // at most 2^40 - 1.
                score |= uint64_t(1) << (40 - i);  // earlier literals weigh more
            }
        }
        if (ok && score > bestScore) {
            best = &route;
            bestScore = score;
        }
    }
    // Values are filled in only for the winner, so rejected candidates leave no entries behind.
    if (best) {
        params.clear();
        for (size_t i = 0; i < segments.size(); ++i) {
            const std::string& p = best->pattern[i];
            if (p.size() > 2 && p.front() == '{')
                params[p.substr(1, p.size() - 2)] = segments[i];
        }
    }
    return best;
}

bool Router::hasPath(const std::vector<std::string>& segments) const
{
    std::map<std::string, std::string, std::less<>> ignored;
    for (const char* m : { "GET", "POST", "PUT", "DELETE" })
        if (match(m, segments, ignored))
            return true;
    return false;
}

std::optional<int64_t> parseId(std::string_view text)
{
    int64_t v = 0;
    // Eighteen digits stay below the int64_t maximum of about 9.2e18, so the parse cannot
    // overflow.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses trailing text such as "12a", which from_chars would otherwise accept
    // as 12.
    if (ec != std::errc() || end != text.data() + text.size() || v < 0)
        return std::nullopt;
    return v;
}

bool isPhone(std::string_view text)
{
    return text.size() >= 5 && text.size() <= 15
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        // The first continuation byte's range rules out overlong forms, surrogates and
        // anything past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            // ED A0 would begin the surrogates at U+D800, hence the 9F limit; likewise F4 90 would
            // be U+110000.
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read, as a sequence cut off at the end would
        // index past the text.
        if (text.size() - i < length)
            return false;
        auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

// Makes a single pass, so decoded output is not decoded again: "%2541" becomes "%41". A cut-off
// "%4" at the end stays as written.
std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int v = 0;
            auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16);
            // For "%4g" from_chars succeeds after one digit; comparing end keeps such an escape
            // literal.
            if (ec == std::errc() && end == text.data() + i + 3) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

// Splits before decoding, so an encoded "%26" or "%3D" stays inside its value. "a=b=c&&d" gives a
// with "b=c" and d with an empty value.
Fields parseUrlEncoded(std::string_view text)
{
    Fields out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string_view k = pair.substr(0, eq);
            std::string_view v
                = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
            out.emplace_back(percentDecode(k, true), percentDecode(v, true));
        }
        start = end + 1;
    }
    return out;
}

int64_t dayOf(int64_t ms)
{
    // Division truncates toward zero, so negative times are shifted first to round down: -1 gives
    // day -1, not 0, and -86400000 is still day -1.
    return ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
}

}  // namespace platformserver::internal
