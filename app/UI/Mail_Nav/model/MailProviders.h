// The mail services an account can be added for, read from resources/mail/providers.json:
// the five provider rows (logo and hosts), the operator's own hosts and mail domain, and its
// 32 regional presets. Read once; the table is fixed afterwards.
#pragma once

#include "app/UI/Mail_Nav/JTMailServerObject.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MailProviderRow {
    std::string logo;  // image name
    std::string imapHost;  // empty: derived from the address at login
    std::string smtpHost;
};

struct MailProviderTable {
    std::string operatorName;  // the standard preset's row text
    std::string operatorImapHost;
    std::string operatorSmtpHost;
    std::string operatorDomain;  // the standard suffix without "@"
    std::vector<MailProviderRow> providers;
    std::vector<JTMailServerObject> regions;

    // "@" and the operator's mail domain.
    [[nodiscard]] std::string standardSuffix() const { return "@" + operatorDomain; }
};

namespace mailproviders {

// The table of the resource file; empty lists when it is missing or unreadable (logged).
[[nodiscard]] const MailProviderTable& table();
// The table of a JSON text of the resource's shape.
[[nodiscard]] MailProviderTable parse(std::string_view json);
// The suffix a provider row hands the login screen: "@" and what follows the first "imap." of
// its IMAP host; nullopt when the host has no "imap.".
[[nodiscard]] std::optional<std::string> suffixForImapHost(std::string_view imapHost);

}  // namespace mailproviders
