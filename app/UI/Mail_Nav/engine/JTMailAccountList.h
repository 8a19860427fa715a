// The mail accounts of one user and corp: MailAccountList.plist in that pair's MailCore2Cache
// folder (a keyed archive of a dictionary, address to the account's archive data, written
// whole and atomically after every change) and the secrets in the keychain under service
// "orbalt.mail", account "<user>/<corp>/<address>" (password), with "/imap-oauth2" and
// "/smtp-oauth2" appended for the tokens. The pair is fixed when the list is made, so a write
// after a sign-out or corp switch can never land in another pair's file. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailAccount.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTMailAccountList {
public:
    static constexpr const char* kKeychainService = "orbalt.mail";
    static constexpr const char* kFileName = "MailAccountList.plist";

    // Reads the pair's file; a missing, empty or unreadable file gives an empty list. Secrets
    // an older file kept in plain text are moved into the keychain and the file rewritten.
    // nullopt when the pair makes no safe folder (an empty or unsafe id).
    [[nodiscard]] static std::optional<JTMailAccountList> load(
        std::string userID, std::string corpID);

    // Fresh records with their secrets, in address order.
    [[nodiscard]] std::vector<std::shared_ptr<JTMailAccount>> accounts() const;
    [[nodiscard]] std::shared_ptr<JTMailAccount> account(const std::string& userName) const;
    [[nodiscard]] std::vector<std::string> userNames() const;
    [[nodiscard]] bool contains(const std::string& userName) const
    {
        return records_.contains(userName);
    }

    // Stores the record (replacing one of the same address) with its secrets; with
    // `makeCurrent`, it becomes the current account and every other record is rewritten not
    // current. Then writes the file. False when the file or the keychain could not be written
    // (the list in memory keeps the change).
    bool store(const JTMailAccount& account, bool makeCurrent);
    // Removes the record and its secrets and writes the file.
    bool remove(const std::string& userName);
    // Removes every record, every secret of this pair (also of addresses no longer listed)
    // and writes the file; the addresses that were listed.
    std::vector<std::string> removeAll();

    [[nodiscard]] const std::string& directory() const { return directory_; }
    [[nodiscard]] std::string filePath() const;
    [[nodiscard]] const std::string& userID() const { return userID_; }
    [[nodiscard]] const std::string& corpID() const { return corpID_; }

    // Keychain account names.
    [[nodiscard]] std::string passwordKey(const std::string& userName) const;
    [[nodiscard]] std::string imapTokenKey(const std::string& userName) const;
    [[nodiscard]] std::string smtpTokenKey(const std::string& userName) const;

private:
    JTMailAccountList(std::string userID, std::string corpID, std::string directory);
    bool write() const;
    bool saveSecrets(const JTMailAccount& account) const;
    void removeSecrets(const std::string& userName) const;

    std::string userID_;
    std::string corpID_;
    std::string directory_;
    std::map<std::string, foundation::Data> records_;
};
