#include "app/UI/workapps/JTCloudDiscRules.h"

#include "app/api/JTPlatformUrlObject.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/UserDefaults.h"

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

// "host[:port]" lower-cased, the scheme's default port dropped.
std::string normalHost(std::string_view host, std::string_view scheme)
{
    std::string h = foundation::asciiLowercase(host);
    std::string defaultPort = scheme == "http" ? ":80" : ":443";
    if (h.size() > defaultPort.size()
        && h.compare(h.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        h.resize(h.size() - defaultPort.size());
    return h;
}

bool isLoopbackHost(std::string_view hostAndPort)
{
    std::string_view host = hostAndPort;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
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
    std::size_t sep = link.find("://");
    if (sep == std::string_view::npos)
        return false;
    std::string scheme = foundation::asciiLowercase(link.substr(0, sep));
    std::string_view rest = link.substr(sep + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // "https://allowed.host@elsewhere/" goes elsewhere.
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return false;
    std::string host = normalHost(authority, scheme);
    if (scheme != "https" && !(scheme == "http" && isLoopbackHost(host)))
        return false;
    return std::any_of(hosts.begin(), hosts.end(),
        [&](const std::string& allowed) { return normalHost(allowed, scheme) == host; });
}

std::string approvalAddress(std::string_view link, const std::optional<std::string>& token,
    const std::vector<std::string>& hosts)
{
    if (!token || token->empty() || !mayCarryToken(link, hosts))
        return std::string(link);
    std::size_t hash = link.find('#');
    std::string_view base = link.substr(0, hash);
    std::string_view fragment = hash == std::string_view::npos ? "" : link.substr(hash);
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
