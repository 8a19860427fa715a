/*
 * Turns a stored account into the settings a mail session connects with. The account supplies
 * host, login and token, and an override, parsed from text, can redirect the connection to another
 * server. The IMAP and SMTP variants share one builder.
 */
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"

#include "app/UI/Mail_Nav/engine/JTMailAccount.h"

#include <charconv>

std::optional<MailHostOverride> MailHostOverride::parse(std::string_view text)
{
    MailHostOverride out;
    constexpr std::string_view kStartTls = "/starttls";
    // The suffix goes first so that the port ends the text: "host:1143/starttls" becomes
    // "host:1143", then host "host" and port 1143.
    if (text.ends_with(kStartTls)) {
        out.kind = mail::ConnectionKind::StartTls;
        text.remove_suffix(kStartTls.size());
    }
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
        return std::nullopt;
    std::string_view portText = text.substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // Overflow sets ec, and trailing characters, as in "993x", leave end short of the text's end;
    // both are refused.
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return std::nullopt;
    out.host = std::string(text.substr(0, colon));
    if (out.host.find('/') != std::string::npos)
        return std::nullopt;
    out.port = port;
    return out;
}

MailServiceSettings& MailServiceSettings::current()
{
    // One shared, changeable instance; settings already built from it are separate values.
    static MailServiceSettings settings;
    return settings;
}

namespace {

mail::SessionSettings build(const JTMailAccount& account, const std::string& host, int port,
    const std::optional<std::string>& token, const std::optional<MailHostOverride>& override,
    const std::string& caFile)
{
    mail::SessionSettings s;
    s.host = host;
    s.port = port;
    s.kind = mail::ConnectionKind::Tls;
    // Host, port and kind are replaced together, while the login stays the account's.
    if (override) {
        s.host = override->host;
        s.port = override->port;
        s.kind = override->kind;
    }
    s.username = account.userName;
    s.password = account.password;
    // An empty token counts as none.
    if (token && !token->empty())
        s.oauth2Token = *token;
    s.caFile = caFile;
    return s;
}

}  // namespace

mail::SessionSettings MailServiceSettings::imapSettings(const JTMailAccount& account) const
{
    return build(
        account, account.imapHostName, kImapPort, account.imapOauth2Token, imapHost, caFile);
}

mail::SessionSettings MailServiceSettings::smtpSettings(const JTMailAccount& account) const
{
    return build(
        account, account.smtpHostName, kSmtpPort, account.smtpOauth2Token, smtpHost, caFile);
}
