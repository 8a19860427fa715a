// The sharing pages' settings: the chat app's id and secret, the sharing key and the addresses of
// the product site, the card page, the download site, the image server and the short-link
// service. Settings, not code: each is a user default or ORBALT_<KEY IN CAPITALS> in the
// environment (which wins), as the server hosts are read. Hosts become https addresses, http
// only for a loopback host (the stand-in servers). The secret is never logged. Any thread.
#pragma once

#include <string>
#include <string_view>

struct SharingSettings {
    static constexpr const char* kWeChatAppIdDefault = "wx3c9e07b2d41f86a5";
    static constexpr const char* kAnalyticsAppKeyDefault = "4c8e2a91f03d7b6e5a1c9f08";

    std::string weChatAppId = kWeChatAppIdDefault;  // "weChatAppId"
    std::string weChatAppSecret;  // "weChatAppSecret"; none is shipped
    std::string analyticsAppKey = kAnalyticsAppKeyDefault;  // "analyticsAppKey"
    // Base addresses: scheme and host (with a port where one is set), no trailing slash.
    std::string productSite;  // "productSiteHost": the site that is also the download page
    std::string cardPageSite;  // "cardPageHost": the card page of the second QR page
    std::string downloadSite;  // "downloadSiteHost": "/ravo/<uid>" download pages
    std::string imageServer;  // "imageServerHost": the shared picture
    std::string shortLinkService;  // "shortLinkHost"

    // The shipped values with every non-empty override applied.
    [[nodiscard]] static SharingSettings current();
    // "https://<host>", or "http://<host>" when the host is 127.x.x.x, localhost or [::1]
    // (with or without a port); "" for an empty host.
    [[nodiscard]] static std::string baseAddress(std::string_view host);
    [[nodiscard]] static bool isLoopbackHost(std::string_view host);
    // The host of a base address (no scheme), as the chat app's default link is written.
    [[nodiscard]] static std::string withoutScheme(std::string_view address);
};
