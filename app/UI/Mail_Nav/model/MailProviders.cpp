/*
 * Loads the table of mail services from a JSON resource once and hands every caller the same copy.
 * table() reads the bytes and gives them to parse(), which fills the operator's fields before the
 * regional presets because those are built from them. suffixForImapHost() works on a host string
 * alone and does not touch the table.
 */
#include "app/UI/Mail_Nav/model/MailProviders.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"

namespace mailproviders {

MailProviderTable parse(std::string_view json)
{
    MailProviderTable out;
    const foundation::Value root = foundation::Json::parse(json);
    const foundation::Value& op = root["operator"];
    out.operatorName = op["name"].string();
    out.operatorImapHost = op["imapHost"].string();
    out.operatorSmtpHost = op["smtpHost"].string();
    out.operatorDomain = op["domain"].string();
    for (const foundation::Value& p : root["providers"].array())
        out.providers.push_back(
            { p["logo"].string(), p["imapHost"].string(), p["smtpHost"].string() });
    // Every region is given the operator's two hosts, so they must be filled in before this loop.
    // The "@" is added to the domain here, whereas operatorDomain is kept without it.
    for (const foundation::Value& r : root["regions"].array())
        out.regions.emplace_back(r["name"].string(), "@" + r["domain"].string(),
            out.operatorImapHost, out.operatorSmtpHost);
    return out;
}

const MailProviderTable& table()
{
    // Runs on the first call, and concurrent first callers wait for it. A failed read is
    // remembered too: the empty table then stays until the process ends.
    static const MailProviderTable loaded = [] {
        auto data = foundation::Resources::read("providers", "json", "mail");
        if (!data.ok()) {
            foundation::logError("mail", "resources/mail/providers.json is missing");
            return MailProviderTable {};
        }
        const auto& bytes = data.value();
        return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }();
    return loaded;
}

std::optional<std::string> suffixForImapHost(std::string_view imapHost)
{
    constexpr std::string_view kImap = "imap.";
    // The match may be anywhere in the host: both "imap.example.com" and "eu.imap.example.com"
    // give "@example.com".
    const std::size_t at = imapHost.find(kImap);
    if (at == std::string_view::npos)
        return std::nullopt;
    return "@" + std::string(imapHost.substr(at + kImap.size()));
}

}  // namespace mailproviders
