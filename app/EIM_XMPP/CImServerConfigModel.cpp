// IM configuration answer parsing, the upload addresses derived from it, and the checks on the
// configuration service address and on the XMPP server's "host:port".
#include "app/EIM_XMPP/CImServerConfigModel.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"

#include <charconv>

ImServiceSettings& ImServiceSettings::current()
{
    // Created on the first call and shared from then on; callers get a reference, so a changed
    // setting is seen by every later reader.
    static ImServiceSettings settings;
    return settings;
}

// "chat.example:5222" gives the host "chat.example" and the port 5222. A text without a colon, or
// with nothing before it, is refused.
std::optional<ImHostPort> ImHostPort::parse(std::string_view text)
{
    auto first = text.find(':');
    auto last = text.rfind(':');
    if (first == std::string_view::npos || first == 0)
        return std::nullopt;
    std::string_view portText = text.substr(last + 1);
    unsigned value = 0;
    // from_chars accepts no sign or leading blank and reports an error for an empty port; the
    // check on `end` refuses trailing characters, as in "5222x". The variable is wider than a
    // port, so 70000 is read whole and then fails the range check.
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (ec != std::errc() || end != portText.data() + portText.size() || value == 0
        || value > 65535)
        return std::nullopt;
    ImHostPort out;
    out.host = std::string(text.substr(0, first));
    out.port = static_cast<std::uint16_t>(value);
    return out;
}

std::shared_ptr<CImServerConfigModel> CImServerConfigModel::ToServerModelByDic(
    const foundation::Value& answer)
{
    // A new model each time: defaultManager's instance is not touched, and the two fileUpdate
    // fields stay empty.
    auto model = std::make_shared<CImServerConfigModel>();
    auto text = [&answer](const char* key) { return answer[key].string(); };
    model->serverConference = text("ravo-im-service-conference");
    model->serverHms = text("ravo-im-service-hms");
    model->serverMrs = text("ravo-im-service-mrs");
    model->serverPafs = text("ravo-im-service-pafs");
    model->serverVoip = text("ravo-im-service-voip");
    return model;
}

std::shared_ptr<CImServerConfigModel> CImServerConfigModel::defaultManager()
{
    // Starts with all fields empty, so whoever handles an answer has to fill it before its
    // addresses are of use.
    static auto instance = std::make_shared<CImServerConfigModel>();
    return instance;
}

std::string CImServerConfigModel::uploadUrlForFileServer(std::string_view pafs)
{
    return "http://" + std::string(pafs)
        + "/pafs/rest/uploadservices/uploadbynewimagetype?newimagetype=4";
}

std::string CImServerConfigModel::fileUploadUrlForFileServer(std::string_view pafs)
{
    return "http://" + std::string(pafs) + "/pafs/rest/uploadservices/uploadfile?type=0";
}

std::optional<std::string> CImServerConfigModel::configRequestUrl(
    std::string_view serviceUrl, std::string_view bareAppKey)
{
    // The answer picks the XMPP, upload and history hosts, so it must not be open to a man in
    // the middle: plain http only reaches a stand-in on this machine.
    constexpr std::string_view kHttps = "https://";
    constexpr std::string_view kHttp = "http://";
    if (!serviceUrl.starts_with(kHttps)) {
        if (!serviceUrl.starts_with(kHttp))
            return std::nullopt;
        std::string_view rest = serviceUrl.substr(kHttp.size());
        std::string_view host = rest.substr(0, rest.find_first_of(":/"));
        if (!foundation::Reachability::isLoopbackHost(host))
            return std::nullopt;
    }
    // Encoding keeps characters such as "&" in the key from starting another query parameter:
    // "a&b" is sent as "a%26b". The service address is used as given, so a trailing "/" would
    // double the slash.
    return std::string(serviceUrl)
        + "/imadapter/client/params?appkey=" + foundation::percentEncode(bareAppKey);
}
