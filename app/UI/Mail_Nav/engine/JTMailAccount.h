// One personal mail account of the signed-in user and corp: the address (its key everywhere),
// the secrets and the two server hosts. Archived with the seven keys "_isCurrentAccout",
// "_userName", "_password", "_imapHostName", "_imapOauth2Token", "_smtpHostName" and
// "_smtpOauth2Token"; the three secret keys always hold null in what this class writes, since
// the secrets live in the keychain (JTMailAccountList).
#pragma once

#include "platform/foundation/ModelRegistry.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class JTMailAccount : public foundation::Model {
public:
    bool isCurrentAccout = false;  // spelled so: the archive key
    std::string userName;  // the full address, exact text
    std::string password;
    std::string imapHostName;
    std::optional<std::string> imapOauth2Token;  // present: XOAUTH2 on IMAP
    std::string smtpHostName;
    std::optional<std::string> smtpOauth2Token;

    [[nodiscard]] static std::shared_ptr<JTMailAccount> create(std::string userName,
        std::string password, std::string imapHostName, std::optional<std::string> imapToken,
        std::string smtpHostName, std::optional<std::string> smtpToken);

    // The archive without secrets; nullopt only when the class could not be registered.
    [[nodiscard]] std::optional<foundation::Data> archivedData() const;
    // A record from archive data; nullptr for anything but an archived JTMailAccount. Secrets
    // an older archive kept in plain text come back in the fields (the list moves them out).
    [[nodiscard]] static std::shared_ptr<JTMailAccount> fromArchive(const foundation::Data& data);

    [[nodiscard]] std::shared_ptr<JTMailAccount> copy() const;

    static void registerModel();

    // Archive slots of the secret keys: null in every archive written here; a string read from
    // an older archive is taken into the fields above by fromArchive().
    foundation::Value passwordSlot_ = foundation::Value::null();
    foundation::Value imapTokenSlot_ = foundation::Value::null();
    foundation::Value smtpTokenSlot_ = foundation::Value::null();
};
