// Where the engine's sessions connect. The account's own hosts on 993 and 465, TLS from the
// first byte, unless a test host is set: "127.0.0.1:<port>" sends every IMAP (or SMTP) session
// there, with "/starttls" appended for a server that upgrades a plain connection; the
// certificate is then checked against that host. `caFile` is a PEM file of CAs trusted besides
// the system store. Filled from the environment only (installMailServices), never from a stored
// setting, so a test CA is not trusted after the run. Main thread.
#pragma once

#include "platform/mail/ImapSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class JTMailAccount;

struct MailHostOverride {
    std::string host;
    int port = 0;
    mail::ConnectionKind kind = mail::ConnectionKind::Tls;

    // "host:port" or "host:port/starttls"; nullopt for anything else (no host, a port outside
    // 1 to 65535, another suffix).
    [[nodiscard]] static std::optional<MailHostOverride> parse(std::string_view text);
};

struct MailServiceSettings {
    static constexpr int kImapPort = 993;
    static constexpr int kSmtpPort = 465;

    std::optional<MailHostOverride> imapHost;
    std::optional<MailHostOverride> smtpHost;
    std::string caFile;

    [[nodiscard]] static MailServiceSettings& current();

    [[nodiscard]] mail::SessionSettings imapSettings(const JTMailAccount& account) const;
    [[nodiscard]] mail::SessionSettings smtpSettings(const JTMailAccount& account) const;
};
