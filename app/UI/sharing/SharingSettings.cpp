/*
 * Builds the sharing settings from overrides and shipped values. current() looks up each key
 * through setting(), which tries the environment, then the user defaults, then the fallback, and
 * sends each host through baseAddress() to get its scheme. Nothing is cached, so each call sees
 * the values of that moment.
 */
#include "app/UI/sharing/SharingSettings.h"

#include "platform/foundation/UserDefaults.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// "weChatAppId" becomes "ORBALT_WECHATAPPID", with no underscore between the words. The cast to
// unsigned char is needed because toupper is undefined for negative values.
std::string envName(std::string_view key)
{
    std::string name = "ORBALT_";
    for (char c : key)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// An empty value counts as unset in both places, so an override cannot blank out a shipped value.
std::string setting(std::string_view key, std::string fallback)
{
    if (const char* env = std::getenv(envName(key).c_str()); env && *env)
        return env;
    if (auto stored = foundation::UserDefaults::standard()->stringForKey(std::string(key));
        stored && !stored->empty())
        return *stored;
    return fallback;
}

}  // namespace

SharingSettings SharingSettings::current()
{
    SharingSettings s;
    s.weChatAppId = setting("weChatAppId", s.weChatAppId);
    s.weChatAppSecret = setting("weChatAppSecret", "");
    s.analyticsAppKey = setting("analyticsAppKey", s.analyticsAppKey);
    s.productSite = baseAddress(setting("productSiteHost", "www.orbalt.com.cn"));
    s.cardPageSite = baseAddress(setting("cardPageHost", "card.orbalt.example"));
    s.downloadSite = baseAddress(setting("downloadSiteHost", "m.orbalt.example"));
    s.imageServer = baseAddress(setting("imageServerHost", "img.orbalt.example"));
    s.shortLinkService = baseAddress(setting("shortLinkHost", "s.orbalt.example"));
    return s;
}

bool SharingSettings::isLoopbackHost(std::string_view host)
{
    // The host without its port.
    std::string_view name = host;
    // Must come before the cut at the first colon, since an IPv6 address has colons of its own:
    // "[::1]:8080" yields "::1" here.
    if (name.starts_with("[")) {
        auto end = name.find(']');
        return end != std::string_view::npos && name.substr(1, end - 1) == "::1";
    }
    if (auto colon = name.find(':'); colon != std::string_view::npos)
        name = name.substr(0, colon);
    if (name == "localhost")
        return true;
    if (!name.starts_with("127."))
        return false;
    // 127.a.b.c: digits and dots only, so "127.evil.example" is no loopback.
    int dots = 0;
    for (char c : name.substr(4)) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 2;
}

std::string SharingSettings::baseAddress(std::string_view host)
{
    if (host.empty())
        return {};
    return (isLoopbackHost(host) ? "http://" : "https://") + std::string(host);
}

std::string SharingSettings::withoutScheme(std::string_view address)
{
    auto scheme = address.find("://");
    return std::string(scheme == std::string_view::npos ? address : address.substr(scheme + 3));
}
