/*
 * Decides whether a server's answer offers a newer version and whether a download address may be
 * opened. Both version texts are split into numbers, and an offer is built only when both parse
 * and the server's compares greater; a failure at any step gives nullopt instead of an error. The
 * address check is separate: updateOfferFrom() copies the file address unchecked, so a caller has
 * to pass it to isOpenableDownloadUrl() before opening it.
 */
#include "app/shell/JTUpdateCheck.h"

#include <algorithm>
#include <charconv>

std::optional<std::vector<std::uint64_t>> parseDottedVersion(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view part
            = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // all_of() is true for an empty range, so emptiness needs its own test. For "3." start
        // equals the size, substr() legally yields an empty part, and the text is refused here.
        if (part.empty()
            || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        // The digits are already checked, so what fails here is a number beyond 64 bits.
        if (ec != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        parts.push_back(n);
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

int compareDottedVersions(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Comparing as numbers puts 3.10 above 3.9, which a text comparison would reverse.
        std::uint64_t x = i < a.size() ? a[i] : 0;
        std::uint64_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<JTUpdateOffer> updateOfferFrom(
    const foundation::Value& answer, std::string_view appVersion)
{
    if (!answer.isDictionary())
        return std::nullopt;
    const std::string& version = answer["version"].string();
    auto server = parseDottedVersion(version);
    auto app = parseDottedVersion(appVersion);
    if (!server || !app || compareDottedVersions(*server, *app) <= 0)
        return std::nullopt;
    JTUpdateOffer offer;
    offer.version = version;
    const std::string& description = answer["description"].string();
    offer.message = description.empty() ? "发现新版本" + version + "，是否立即更新" : description;
    offer.fileUrl = answer["file_url"].string();
    return offer;
}

bool isOpenableDownloadUrl(std::string_view url)
{
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, schemeEnd));
    // Only ASCII capitals are shifted, independent of the locale, so "HTTPS" passes the test
    // below.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (scheme != "http" && scheme != "https")
        return false;
    if (std::any_of(url.begin(), url.end(),
            [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; }))
        return false;
    std::string_view rest = url.substr(schemeEnd + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // A user part could dress another host up as ours ("https://ours@other").
    if (authority.find('@') != std::string_view::npos)
        return false;
    // Cuts off a port; ":8080" alone leaves an empty host, which is refused below.
    std::string_view host = authority.substr(0, authority.rfind(':'));
    // The colons inside a bracketed IPv6 address would mislead the cut above, so the host runs to
    // the bracket. With no closing bracket, npos + 1 wraps to 0 and the host comes out empty.
    if (authority.starts_with('['))
        host = authority.substr(0, authority.find(']') + 1);
    return !host.empty() && host != "[" && host.find('.') != 0;
}
