// Follows the URL standard's basic parser for the special schemes http and https, as far as it
// decides the origin: the host it reads is the engine's, or nothing is read.
#include "platform/ui/web/WebAddress.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace ui {
namespace {

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What the parser reads: no C0 control or space around it, no tab or line break inside.
std::string cleaned(std::string_view url)
{
    auto isOuter = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!url.empty() && isOuter(url.front()))
        url.remove_prefix(1);
    while (!url.empty() && isOuter(url.back()))
        url.remove_suffix(1);
    std::string out;
    out.reserve(url.size());
    for (char c : url)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// A label the engine reads as a number, which makes the host an IPv4 address.
bool isNumberLabel(std::string_view label)
{
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return std::all_of(label.begin() + 2, label.end(), isHexDigit);
    return !label.empty() && std::all_of(label.begin(), label.end(), isDigit);
}

// Four decimal numbers up to 255 without leading zeros: the one IPv4 form the engine keeps as
// written.
bool isPlainIPv4(const std::vector<std::string_view>& labels)
{
    if (labels.size() != 4)
        return false;
    for (std::string_view label : labels) {
        if (label.empty() || label.size() > 3 || !std::all_of(label.begin(), label.end(), isDigit)
            || (label.size() > 1 && label[0] == '0'))
            return false;
        int value = 0;
        (void)std::from_chars(label.data(), label.data() + label.size(), value);
        if (value > 255)
            return false;
    }
    return true;
}

// The host in lower case when the engine would keep it as written.
std::optional<std::string> plainHost(std::string_view host)
{
    if (host.empty())
        return std::nullopt;
    std::string lower = foundation::asciiLowercase(host);
    for (char c : lower) {
        const bool allowed
            = (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '.' || c == '_';
        if (!allowed)
            return std::nullopt;  // escapes, international names, IPv6 and forbidden signs
    }
    std::vector<std::string_view> labels;
    std::string_view rest = lower;
    for (;;) {
        std::size_t dot = rest.find('.');
        labels.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    // One trailing dot is part of a name; other empty labels are not taken.
    const bool trailingDot = labels.size() > 1 && labels.back().empty();
    for (std::size_t i = 0; i + (trailingDot ? 1 : 0) < labels.size(); ++i)
        if (labels[i].empty())
            return std::nullopt;
    const std::string_view last = trailingDot ? labels[labels.size() - 2] : labels.back();
    if (isNumberLabel(last) && (trailingDot || !isPlainIPv4(labels)))
        return std::nullopt;
    return lower;
}

}  // namespace

std::optional<WebAddress> WebAddress::read(std::string_view input)
{
    const std::string url = cleaned(input);
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !isAsciiAlpha(url[0]))
        return std::nullopt;
    WebAddress address;
    address.scheme = foundation::asciiLowercase(std::string_view(url).substr(0, colon));
    if (address.scheme != "http" && address.scheme != "https")
        return std::nullopt;

    std::size_t at = colon + 1;
    while (at < url.size() && (url[at] == '/' || url[at] == '\\'))
        ++at;
    const std::size_t authorityEnd = std::min(url.find_first_of("/\\?#", at), url.size());
    std::string_view authority = std::string_view(url).substr(at, authorityEnd - at);
    if (std::size_t sign = authority.rfind('@'); sign != std::string_view::npos) {
        address.userInfo = authority.substr(0, sign);
        authority.remove_prefix(sign + 1);
    }
    std::string_view host = authority;
    if (std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        std::string_view port = authority.substr(portColon + 1);
        if (!std::all_of(port.begin(), port.end(), isDigit))
            return std::nullopt;
        if (!port.empty()) {
            // Leading zeros say nothing; past 65535 the engine refuses the address.
            port.remove_prefix(std::min(port.find_first_not_of('0'), port.size()));
            int value = 0;
            if (port.size() > 5)
                return std::nullopt;
            (void)std::from_chars(port.data(), port.data() + port.size(), value);
            if (value > 65535)
                return std::nullopt;
            if (value != (address.scheme == "http" ? 80 : 443))
                address.port = value;
        }
    }
    auto plain = plainHost(host);
    if (!plain)
        return std::nullopt;
    address.host = std::move(*plain);

    std::string rest = url.substr(authorityEnd);
    const std::size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
    std::replace(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(pathEnd), '\\', '/');
    if (rest.empty() || rest[0] != '/')
        rest.insert(0, "/");
    address.rest = std::move(rest);
    return address;
}

std::string WebAddress::origin() const
{
    return scheme + "://" + host + (port ? ":" + std::to_string(*port) : std::string());
}

std::string WebAddress::href() const
{
    std::string out = scheme + "://";
    if (!userInfo.empty())
        out += userInfo + "@";
    return out + host + (port ? ":" + std::to_string(*port) : std::string()) + rest;
}

}  // namespace ui
