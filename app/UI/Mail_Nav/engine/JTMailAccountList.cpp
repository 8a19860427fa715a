// The account list file and its keychain entries. The file holds no secret: each record's
// archive carries null under its three secret keys.
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"

#include "app/storage/UserFolders.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <filesystem>
#include <utility>

namespace {

constexpr const char* kLogTag = "mail";

// Makes the keychain entry match the secret. An absent and an empty secret both remove the entry,
// so clearing a password in a record also clears the stored one.
bool setOrRemove(foundation::Keychain& keychain, const std::optional<std::string>& secret,
    const std::string& key)
{
    if (secret && !secret->empty())
        return keychain.setSecret(*secret, JTMailAccountList::kKeychainService, key).ok();
    return keychain.removeSecret(JTMailAccountList::kKeychainService, key).ok();
}

}  // namespace

JTMailAccountList::JTMailAccountList(std::string userID, std::string corpID, std::string directory)
    : userID_(std::move(userID))
    , corpID_(std::move(corpID))
    , directory_(std::move(directory))
{
}

// Gives nullopt only when an ID is empty or there is no directory for the pair. A missing or
// unreadable file yields a usable empty list instead, and a single bad record is skipped without
// losing the others.
std::optional<JTMailAccountList> JTMailAccountList::load(std::string userID, std::string corpID)
{
    if (userID.empty() || corpID.empty())
        return std::nullopt;
    auto directory = NSUtil::mailCacheDir(userID, corpID);
    if (!directory)
        return std::nullopt;
    JTMailAccount::registerModel();
    JTMailAccountList list(std::move(userID), std::move(corpID), std::move(*directory));
    auto& files = foundation::FileManager::defaultManager();
    (void)files.createDirectory(list.directory_);

    auto bytes = files.contents(list.filePath());
    if (!bytes.ok())
        return list;
    std::string error;
    auto root = foundation::KeyedArchiver::unarchive(bytes.value(), &error);
    if (!root || !root->isDictionary()) {
        // An empty file is passed over quietly; only one with content that cannot be decoded is
        // logged.
        if (!bytes.value().empty())
            foundation::logWarning(kLogTag, "MailAccountList.plist unreadable: " + error);
        return list;
    }
    bool hadPlainSecrets = false;
    for (const auto& [userName, value] : root->dictionary()) {
        if (!value.isData())
            continue;
        auto account = JTMailAccount::fromArchive(value.data());
        // The dictionary key must equal the address inside the record, because both lookups and
        // keychain keys are built from that name.
        if (!account || account->userName != userName)
            continue;
        // Archiving the record again nulls its secret slots. A record that held a password as text
        // therefore gives different bytes here, while one already stripped comes out equal and
        // needs no move.
        auto stored = account->archivedData();
        if (!stored)
            continue;
        if (*stored != value.data()) {
            // An older file with the secrets in the record: keep them in the keychain only.
            hadPlainSecrets = true;
            (void)list.saveSecrets(*account);
        }
        list.records_[userName] = std::move(*stored);
    }
    // Written once after the loop, which replaces the old records on disk with the stripped ones.
    if (hadPlainSecrets)
        (void)list.write();
    return list;
}

std::string JTMailAccountList::filePath() const
{
    return (std::filesystem::path(directory_) / kFileName).string();
}

// User and corp are part of the key, so the same address under two corps has two entries. User u1
// in corp c1 gives "u1/c1/NAME", and the token keys add their suffix to that.
std::string JTMailAccountList::passwordKey(const std::string& userName) const
{
    return userID_ + "/" + corpID_ + "/" + userName;
}

std::string JTMailAccountList::imapTokenKey(const std::string& userName) const
{
    return passwordKey(userName) + "/imap-oauth2";
}

std::string JTMailAccountList::smtpTokenKey(const std::string& userName) const
{
    return passwordKey(userName) + "/smtp-oauth2";
}

// Joins the stored record with its secrets from the keychain. Each call builds a new object, so
// changes to it reach the list only through store(). A missing password becomes an empty string, a
// missing token stays nullopt.
std::shared_ptr<JTMailAccount> JTMailAccountList::account(const std::string& userName) const
{
    auto it = records_.find(userName);
    if (it == records_.end())
        return nullptr;
    auto account = JTMailAccount::fromArchive(it->second);
    if (!account)
        return nullptr;
    auto keychain = foundation::Keychain::shared();
    account->password = keychain->secret(kKeychainService, passwordKey(userName)).value_or("");
    account->imapOauth2Token = keychain->secret(kKeychainService, imapTokenKey(userName));
    account->smtpOauth2Token = keychain->secret(kKeychainService, smtpTokenKey(userName));
    return account;
}

std::vector<std::shared_ptr<JTMailAccount>> JTMailAccountList::accounts() const
{
    std::vector<std::shared_ptr<JTMailAccount>> out;
    for (const auto& entry : records_) {
        // A record that does not decode is left out here, though userNames() still lists it.
        if (auto account = this->account(entry.first))
            out.push_back(std::move(account));
    }
    return out;
}

std::vector<std::string> JTMailAccountList::userNames() const
{
    std::vector<std::string> out;
    for (const auto& entry : records_)
        out.push_back(entry.first);
    return out;
}

bool JTMailAccountList::saveSecrets(const JTMailAccount& account) const
{
    auto keychain = foundation::Keychain::shared();
    // The user saved an account: its password may ask to unlock the keyring once more.
    keychain->allowUnlockPrompt();
    bool ok = setOrRemove(*keychain, account.password, passwordKey(account.userName));
    // The call stands before "&& ok" on purpose: the other way round, one failure would skip the
    // remaining secrets.
    ok = setOrRemove(*keychain, account.imapOauth2Token, imapTokenKey(account.userName)) && ok;
    ok = setOrRemove(*keychain, account.smtpOauth2Token, smtpTokenKey(account.userName)) && ok;
    return ok;
}

void JTMailAccountList::removeSecrets(const std::string& userName) const
{
    auto keychain = foundation::Keychain::shared();
    (void)keychain->removeSecret(kKeychainService, passwordKey(userName));
    (void)keychain->removeSecret(kKeychainService, imapTokenKey(userName));
    (void)keychain->removeSecret(kKeychainService, smtpTokenKey(userName));
}

// Adds or replaces the record of this address. False does not mean nothing changed: when only the
// keychain fails, the record is still in the list and in the file.
bool JTMailAccountList::store(const JTMailAccount& account, bool makeCurrent)
{
    if (account.userName.empty())
        return false;
    auto record = account.copy();
    // Making one account current clears the flag on the others, so that one remains. Without
    // makeCurrent the record keeps the flag it came with.
    if (makeCurrent) {
        for (auto& [userName, data] : records_) {
            // The account's own old record is skipped, as it is replaced further down.
            if (userName == account.userName)
                continue;
            auto other = JTMailAccount::fromArchive(data);
            if (!other || !other->isCurrentAccout)
                continue;
            other->isCurrentAccout = false;
            if (auto rewritten = other->archivedData())
                data = std::move(*rewritten);
        }
        record->isCurrentAccout = true;
    }
    // Archived before the keychain and the file are touched, so a failure here leaves both as they
    // were.
    auto data = record->archivedData();
    if (!data)
        return false;
    bool secretsSaved = saveSecrets(*record);
    records_[record->userName] = std::move(*data);
    // The file is written even if a secret was not saved, and the result then reports the failure.
    return write() && secretsSaved;
}

// An unknown name erases nothing, but the file is still written. The result speaks of the file
// only, not of the keychain.
bool JTMailAccountList::remove(const std::string& userName)
{
    records_.erase(userName);
    removeSecrets(userName);
    return write();
}

std::vector<std::string> JTMailAccountList::removeAll()
{
    // Collected before the records are cleared, since the caller gets these names back.
    std::vector<std::string> removed = userNames();
    records_.clear();
    auto keychain = foundation::Keychain::shared();
    // The closing slash keeps other corps out: "u1/c1/" matches "u1/c1/NAME/imap-oauth2" but not
    // "u1/c12/NAME". Going by prefix also removes secrets whose record is no longer in the list.
    const std::string prefix = userID_ + "/" + corpID_ + "/";
    for (const std::string& key : keychain->accounts(kKeychainService)) {
        if (key.starts_with(prefix))
            (void)keychain->removeSecret(kKeychainService, key);
    }
    (void)write();
    return removed;
}

// Writes the whole list anew as one dictionary from address to record bytes; there is no partial
// update.
bool JTMailAccountList::write() const
{
    std::vector<foundation::Dictionary::Entry> entries;
    for (const auto& [userName, data] : records_)
        entries.emplace_back(userName, foundation::Value(data));
    auto file = foundation::KeyedArchiver::archivedData(
        foundation::Value(foundation::Dictionary::fromEntries(std::move(entries))));
    if (!file)
        return false;
    auto& files = foundation::FileManager::defaultManager();
    // Created again here because the directory may have been removed since load().
    if (!files.createDirectory(directory_).ok())
        return false;
    // Mode 0600 lets only the file's owner read and write it.
    auto status = files.writeAtomically(filePath(), *file, 0600);
    if (!status.ok())
        foundation::logWarning(kLogTag, "MailAccountList.plist not written");
    return status.ok();
}
