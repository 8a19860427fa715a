#include "app/UI/workapps/JTCloudDiscRules.h"

#include "app/api/JTPlatformUrlObject.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/web/WebAddress.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace discrules {
namespace {

std::string trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// The name an address goes to, one trailing dot dropped (the same name written as absolute).
std::string hostName(const ui::WebAddress& address)
{
    std::string host = address.host;
    if (host.size() > 1 && host.back() == '.')
        host.pop_back();
    return host;
}

// "host[:port]" of where an address goes, the port only when it is not the scheme's default.
std::string destination(const ui::WebAddress& address)
{
    return address.port ? hostName(address) + ":" + std::to_string(*address.port)
                        : hostName(address);
}

// Whether a reader that takes only "/" as the end of the host finds user information:
// "https://allowed.host\@elsewhere/" is allowed.host to the engine but elsewhere to such a
// reader, so it is no address to trust with a token.
bool hasLooseUserInfo(std::string_view link)
{
    std::size_t at = link.find(':');
    if (at == std::string_view::npos)
        return false;
    ++at;
    while (at < link.size() && (link[at] == '/' || link[at] == '\\'))
        ++at;
    const std::size_t end = std::min(link.find_first_of("/?#", at), link.size());
    return link.substr(at, end - at).find('@') != std::string_view::npos;
}

// `link` read as the engine reads it, when it may carry the token.
std::optional<ui::WebAddress> tokenAddress(
    std::string_view link, const std::vector<std::string>& hosts)
{
    auto address = ui::WebAddress::read(link);
    // "https://allowed.host@elsewhere/" goes elsewhere.
    if (!address || !address->userInfo.empty() || hasLooseUserInfo(link))
        return std::nullopt;
    const std::string name = hostName(*address);
    const bool loopback = name == "127.0.0.1" || name == "localhost";
    if (address->scheme != "https" && !(address->scheme == "http" && loopback))
        return std::nullopt;
    const std::string target = destination(*address);
    const bool allowed = std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) {
        auto entry = ui::WebAddress::read(address->scheme + "://" + host);
        return entry && entry->userInfo.empty() && entry->rest == "/"
            && destination(*entry) == target;
    });
    if (!allowed)
        return std::nullopt;
    return address;
}

}  // namespace

int bannerPageCount(int ads)
{
    return ads > 0 ? ads + 2 : 0;
}

int adOfPage(int page, int ads)
{
    if (ads <= 0 || page < 0 || page > ads + 1)
        return -1;
    if (page == 0)
        return ads - 1;
    if (page == ads + 1)
        return 0;
    return page - 1;
}

int adOfTag(int tag, int ads)
{
    return adOfPage(tag - kBannerTagBase, ads);
}

BannerScroll afterBannerScroll(double offsetX, double width, int ads)
{
    BannerScroll result;
    if (ads <= 0 || width <= 0)
        return result;
    if (offsetX >= (ads + 1) * width)
        result.shift = -ads * width;  // from the first ad's copy to the first ad
    else if (offsetX <= 0)
        result.shift = ads * width;  // from the last ad's copy to the last ad
    double page = std::floor((offsetX + result.shift) / width);
    result.currentDot = static_cast<int>(page) - 1;
    result.scrollPageCount = static_cast<int>(page);
    return result;
}

int tileCount(int apps)
{
    return std::clamp(apps, 0, kMaxTiles);
}

std::optional<TileRule> tileRule(int position)
{
    static constexpr std::array<TileRule, kMaxTiles> kRules = { {
        { "YunPan", TileAction::CloudRoot },
        { "ShenPi", TileAction::Approval },
        { "QianDao", TileAction::RecordOnly },
        { "GongGao", TileAction::RecordOnly },
    } };
    if (position < 0 || position >= kMaxTiles)
        return std::nullopt;
    return kRules[static_cast<std::size_t>(position)];
}

std::string textField(const foundation::Value& entry, std::string_view key)
{
    const foundation::Value& v = entry[key];
    return v.isString() ? v.string() : std::string();
}

std::string tileName(const foundation::Value& app)
{
    if (const foundation::Value& title = app["title"]; title.isString())
        return title.string();
    std::string id = textField(app, "app_id");
    if (id == "yupan")
        return "云盘";
    if (id == "shenpi")
        return "审批";
    if (id == "qiandao")
        return "签到";
    return "公告";
}

std::vector<std::string> approvalHosts()
{
    std::string setting;
    if (const char* env = std::getenv("ORBALT_APPROVALHOSTS"); env && *env)
        setting = env;
    else if (auto stored = foundation::UserDefaults::standard()->stringForKey("approvalHosts"))
        setting = *stored;
    std::vector<std::string> hosts;
    std::size_t start = 0;
    while (start <= setting.size() && !setting.empty()) {
        std::size_t comma = setting.find(',', start);
        std::string host = trimmed(std::string_view(setting).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!host.empty())
            hosts.push_back(foundation::asciiLowercase(host));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (hosts.empty())
        hosts.push_back(foundation::asciiLowercase(JTServerHosts::current().webHost));
    return hosts;
}

bool mayCarryToken(std::string_view link, const std::vector<std::string>& hosts)
{
    return tokenAddress(link, hosts).has_value();
}

std::string approvalAddress(std::string_view link, const std::optional<std::string>& token,
    const std::vector<std::string>& hosts)
{
    auto address = token && !token->empty() ? tokenAddress(link, hosts) : std::nullopt;
    if (!address)
        return std::string(link);
    // Joined on the address as the engine will load it: blanks around a loosely written link
    // would otherwise end up inside the new one.
    const std::string plain = address->href();
    const std::size_t hash = plain.find('#');
    std::string_view base = std::string_view(plain).substr(0, hash);
    std::string_view fragment
        = hash == std::string::npos ? std::string_view() : std::string_view(plain).substr(hash);
    char joiner = base.find('?') == std::string_view::npos ? '?' : '&';
    if (!base.empty() && (base.back() == '?' || base.back() == '&'))
        joiner = '\0';
    std::string out(base);
    if (joiner)
        out += joiner;
    out += "token=" + foundation::percentEncode(*token);
    out += fragment;
    return out;
}

std::string redactToken(std::string_view url)
{
    std::string out(url);
    std::size_t at = 0;
    // Every parameter whose name ends in "token" ("token", "access_token").
    while ((at = out.find("token=", at)) != std::string::npos) {
        at += 6;
        std::size_t end = out.find_first_of("&#", at);
        out.replace(at, (end == std::string::npos ? out.size() : end) - at, "***");
        at += 3;
    }
    return out;
}

}  // namespace discrules
