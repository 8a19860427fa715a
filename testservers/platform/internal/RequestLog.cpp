// Masking and the bounded request log of the stand-in platform server.
#include "testservers/platform/internal/RequestLog.h"

#include "testservers/platform/internal/State.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace platformserver::internal {
namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Field names whose values are secrets: passwords in any spelling, OAuth and conference
// tokens, client secrets and SMS codes (a code stands in for the password at sign-in). On the
// token endpoint a bare "code" is an OAuth authorization code.
bool isSecretField(std::string_view name, bool tokenEndpoint)
{
    std::string key = lower(name);
    return endsWith(key, "password") || key == "pwd" || key == "passwd" || key == "token"
        || endsWith(key, "_token") || endsWith(key, "_secret") || key == "verify_code"
        || (tokenEndpoint && key == "code");
}

void maskFields(Fields& fields, bool tokenEndpoint)
{
    for (auto& [name, value] : fields)
        if (isSecretField(name, tokenEndpoint))
            value = kMasked;
}

// The raw query keeps its encoding; only the values of secret fields change.
std::string maskRawQuery(std::string_view query, bool tokenEndpoint)
{
    std::string out;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = std::min(query.find('&', start), query.size());
        std::string_view pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos
            && isSecretField(percentDecode(pair.substr(0, eq), true), tokenEndpoint))
            out.append(pair.substr(0, eq + 1)).append(kMasked);
        else
            out.append(pair);
        if (end < query.size())
            out += '&';
        start = end + 1;
    }
    return out;
}

// "Bearer abc" becomes "Bearer ***": which scheme a client used is worth seeing, its
// credential is not. A value without a scheme is masked whole.
std::string maskCredentials(const std::string& value)
{
    size_t space = value.find(' ');
    bool hasScheme = space != std::string::npos && space > 0
        && std::all_of(value.begin(), value.begin() + std::ptrdiff_t(space),
            [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
    return hasScheme ? value.substr(0, space + 1) + kMasked : kMasked;
}

// "a=1; b=" becomes "a=***; b=": names stay, values go, an empty value has nothing to hide.
std::string maskCookies(const std::string& value)
{
    std::string out;
    size_t start = 0;
    while (start < value.size()) {
        size_t end = std::min(value.find(';', start), value.size());
        std::string_view cookie = std::string_view(value).substr(start, end - start);
        size_t eq = cookie.find('=');
        if (eq != std::string_view::npos && eq + 1 < cookie.size())
            out.append(cookie.substr(0, eq + 1)).append(kMasked);
        else
            out.append(cookie);
        if (end < value.size())
            out += ';';
        start = end + 1;
    }
    return out;
}

}  // namespace

void maskSecrets(RecordedRequest& record)
{
    bool tokenEndpoint = record.path == "/login_sc/oauth/token";
    maskFields(record.queryFields, tokenEndpoint);
    maskFields(record.formFields, tokenEndpoint);
    record.query = maskRawQuery(record.query, tokenEndpoint);
    for (auto& [name, value] : record.headers) {
        if (name == "authorization" || name == "proxy-authorization")
            value = maskCredentials(value);
        else if (name == "cookie")
            value = maskCookies(value);
        else if (name == "set-cookie" || name == "x-control-token")
            value = kMasked;
    }
}

size_t recordBytes(const RecordedRequest& record)
{
    auto fieldsBytes = [](const Fields& fields) {
        size_t n = 0;
        for (const auto& [name, value] : fields)
            n += sizeof(std::pair<std::string, std::string>) + name.size() + value.size();
        return n;
    };
    size_t n = sizeof(RecordedRequest) + record.method.size() + record.path.size()
        + record.query.size() + fieldsBytes(record.queryFields) + fieldsBytes(record.formFields)
        + fieldsBytes(record.headers);
    for (const RecordedFile& f : record.files)
        n += sizeof(RecordedFile) + f.name.size() + f.filename.size() + f.contentType.size();
    return n;
}

RequestLog::RequestLog(size_t maxEntries, size_t maxBytes)
    : records_(maxEntries, maxBytes, recordBytes)
{
}

void RequestLog::add(RecordedRequest record)
{
    maskSecrets(record);
    std::lock_guard lock(mutex_);
    records_.add(std::move(record));
}

std::vector<RecordedRequest> RequestLog::list() const
{
    std::lock_guard lock(mutex_);
    return { records_.entries().begin(), records_.entries().end() };
}

void RequestLog::clear()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

size_t RequestLog::bytes() const
{
    std::lock_guard lock(mutex_);
    return records_.bytes();
}

}  // namespace platformserver::internal
