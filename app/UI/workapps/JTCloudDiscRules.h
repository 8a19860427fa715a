// The discover page's plain rules: the endless banner's pages, dots and jumps, the app tiles'
// names and actions, and where the approval app may receive the user's access token.
// Pure functions; the page (JTCloudDiscViewController) only applies them.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace discrules {

// Banner ----

// Tags of the banner's page buttons are this plus the page number.
inline constexpr int kBannerTagBase = 50000;
inline constexpr double kBannerHeight = 112;
inline constexpr double kAutoScrollSeconds = 1.5;

// A + 2 pages for A ads: a copy of the last ad, the ads, a copy of the first; none without ads.
[[nodiscard]] int bannerPageCount(int ads);
// The ad a page shows: page 0 the last ad, page A + 1 the first, page p ad p − 1.
[[nodiscard]] int adOfPage(int page, int ads);
// The ad a tapped page button (its tag) opens; -1 for a tag of no page.
[[nodiscard]] int adOfTag(int tag, int ads);

// What the banner does after its offset moved to `offsetX` (page width `width`).
struct BannerScroll {
    double shift = 0;  // added to the offset at once: the endless loop's jump, 0 for none
    int currentDot = 0;
    int scrollPageCount = 0;  // the auto-scroll goes to page scrollPageCount + 1 next
};
[[nodiscard]] BannerScroll afterBannerScroll(double offsetX, double width, int ads);

// App tiles ----

inline constexpr int kMaxTiles = 4;

enum class TileAction {
    CloudRoot,  // the cloud disk's root folder
    Approval,  // the approval web app with the tile's link
    RecordOnly,  // only the analytics event
};
struct TileRule {
    const char* analyticsEvent;
    TileAction action;
};

// Tiles shown for `apps` entries: all of them up to four.
[[nodiscard]] int tileCount(int apps);
// What the tile at `position` does, whatever app the corp put there; nullopt past the tiles.
[[nodiscard]] std::optional<TileRule> tileRule(int position);
// The tile's name: its "title" when it is text, else by "app_id" ("yupan" 云盘, "shenpi" 审批,
// "qiandao" 签到, anything else 公告).
[[nodiscard]] std::string tileName(const foundation::Value& app);
// A text field of an ad or app entry; empty when missing or not text.
[[nodiscard]] std::string textField(const foundation::Value& entry, std::string_view key);

// The approval app's address ----

// The hosts (host[:port]) trusted with the access token: the user default "approvalHosts" or
// ORBALT_APPROVALHOSTS (comma-separated), else the configured web host.
[[nodiscard]] std::vector<std::string> approvalHosts();
// True when `link` may carry the token: read as the web engine reads it (ui::WebAddress), https
// (or http to a loopback address) to one of `hosts`, without user information in the address
// by that reading or by one that ends the host at "/" only.
[[nodiscard]] bool mayCarryToken(std::string_view link, const std::vector<std::string>& hosts);
// The address the approval tile opens: when `link` may carry the token, the address as the
// engine will load it (WebAddress::href) with "token=<percent-encoded token>" after "?" (or
// "&" when it has a query), before any fragment; `link` unchanged otherwise or without a token.
[[nodiscard]] std::string approvalAddress(std::string_view link,
    const std::optional<std::string>& token, const std::vector<std::string>& hosts);
// `url` with the value of every parameter whose name ends in "token" replaced by "***", for
// logs.
[[nodiscard]] std::string redactToken(std::string_view url);

}  // namespace discrules
