/*
 * Checks the stored list of mail accounts of one user and corp pair through three views of the
 * same state: the list object, the archive file behind it, and the keychain. A test changes
 * accounts through one list, then decodes the file itself, asks the keychain directly, or loads
 * the pair a second time to see what was persisted. The file holds records with null secret slots,
 * while passwords and tokens sit in the keychain under names built from user, corp and address.
 * Files written by hand stand for older or unreadable input.
 */
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/KeyedArchiver.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kService = JTMailAccountList::kKeychainService;

// Tokens default to absent, so an account made from just an address and a password is expected to
// have a single keychain entry.
std::shared_ptr<JTMailAccount> account(const std::string& address, const std::string& password,
    std::optional<std::string> imapToken = std::nullopt,
    std::optional<std::string> smtpToken = std::nullopt)
{
    return JTMailAccount::create(address, password, "imap.orbalt.test", std::move(imapToken),
        "smtp.orbalt.test", std::move(smtpToken));
}

std::string fileText(const std::string& path)
{
    auto bytes = foundation::FileManager::defaultManager().readText(path);
    // A read that fails gives the same result as an empty file.
    return bytes.ok() ? bytes.value() : std::string();
}

// The file's own view: address -> decoded record (secrets as the archive holds them).
std::map<std::string, std::shared_ptr<JTMailAccount>> fileRecords(const std::string& path)
{
    std::map<std::string, std::shared_ptr<JTMailAccount>> out;
    auto bytes = foundation::FileManager::defaultManager().contents(path);
    // A missing file and bytes that are no archive both end as an empty map, not as a test
    // failure.
    if (!bytes.ok())
        return out;
    auto root = foundation::KeyedArchiver::unarchive(bytes.value());
    if (!root)
        return out;
    // Archives are nested: the file is an archive of a dictionary, and each value in it is the
    // archive of one account. JTMailAccount::fromArchive would not do here, because it ends with
    // the password slot null even when the archive had it filled.
    for (const auto& [key, value] : root->dictionary())
        out[key] = foundation::KeyedArchiver::unarchiveObject<JTMailAccount>(value.data());
    return out;
}

class JTMailAccountListTest : public testing::Test {
protected:
    // gtest makes a new fixture object for each test, so each has its own home_ and the pair 42
    // and 12 can be used again and again.
    testsupport::TempHome home_;
};

TEST_F(JTMailAccountListTest, MissingFileIsEmptyList)
{
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->accounts().empty());
    // The directory is there after load() although no list has been stored; tests below rely on
    // this to write a file straight to filePath().
    EXPECT_TRUE(std::filesystem::is_directory(list->directory()));
    EXPECT_TRUE(list->directory().ends_with("usersCache/42/12/MailCore2Cache"));
}

TEST_F(JTMailAccountListTest, UnsafePairHasNoList)
{
    // Both ids become folder names, as in usersCache/42/12, so an empty id, ".." or an id with a
    // slash would lead to another folder: "4/2" with "12" would give 4/2/12. Such a pair gets no
    // list at all, unlike a missing file, which gives an empty one.
    for (auto [user, corp] : std::vector<std::pair<std::string, std::string>> {
             { "", "12" }, { "42", "" }, { "..", "12" }, { "4/2", "12" } }) {
        SCOPED_TRACE(user + "|" + corp);
        EXPECT_FALSE(JTMailAccountList::load(user, corp).has_value());
    }
}

TEST_F(JTMailAccountListTest, SecondAccountBecomesCurrentAndSecretsStayInKeychain)
{
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->store(*account("alice@orbalt.test", "alice-pw"), true));
    ASSERT_TRUE(list->store(*account("bob@orbalt.test", "bob-pw", "bob-imap-tok"), true));

    auto records = fileRecords(list->filePath());
    ASSERT_EQ(records.size(), 2u);
    // fileRecords adds an entry for every key, so the size alone does not show that the records
    // decoded. The pointers are tested before they are used.
    ASSERT_TRUE(records["alice@orbalt.test"] && records["bob@orbalt.test"]);
    // Alice was stored as current too; storing bob as current has to clear the mark in her record.
    EXPECT_FALSE(records["alice@orbalt.test"]->isCurrentAccout);
    EXPECT_TRUE(records["bob@orbalt.test"]->isCurrentAccout);
    EXPECT_TRUE(records["bob@orbalt.test"]->passwordSlot_.isNull());
    // The undecoded bytes are searched so that a secret anywhere in the file is found, not just
    // one in a slot.
    const std::string raw = fileText(list->filePath());
    EXPECT_EQ(raw.find("alice-pw"), std::string::npos);
    EXPECT_EQ(raw.find("bob-imap-tok"), std::string::npos);

    auto keychain = foundation::Keychain::shared();
    // The password is under user/corp/address and each token under that name with a suffix. A
    // token the account lacks has no entry, rather than an empty one.
    EXPECT_EQ(keychain->secret(kService, "42/12/alice@orbalt.test").value_or(""), "alice-pw");
    EXPECT_EQ(keychain->secret(kService, "42/12/bob@orbalt.test/imap-oauth2").value_or(""),
        "bob-imap-tok");
    EXPECT_FALSE(keychain->secret(kService, "42/12/bob@orbalt.test/smtp-oauth2").has_value());
    struct stat st { };
    ASSERT_EQ(::stat(keychain->path().c_str(), &st), 0);
    // Owner read and write only. The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A fresh read (a new run) gives the records back with their secrets.
    auto again = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(again);
    auto bob = again->account("bob@orbalt.test");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->password, "bob-pw");
    EXPECT_EQ(bob->imapOauth2Token.value_or(""), "bob-imap-tok");
    EXPECT_FALSE(bob->smtpOauth2Token.has_value());
    EXPECT_TRUE(bob->isCurrentAccout);
    EXPECT_FALSE(again->account("alice@orbalt.test")->isCurrentAccout);
}

TEST_F(JTMailAccountListTest, SameAddressTwiceKeepsTheLaterRecord)
{
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->store(*account("alice@orbalt.test", "old", "tok"), true));
    // The second store replaces the account as a whole. If the first one's token entry stayed in
    // the keychain, the next load would join "tok" to the new password.
    ASSERT_TRUE(list->store(*account("alice@orbalt.test", "new"), true));
    EXPECT_EQ(fileRecords(list->filePath()).size(), 1u);
    auto alice = JTMailAccountList::load("42", "12")->account("alice@orbalt.test");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->password, "new");
    EXPECT_FALSE(alice->imapOauth2Token.has_value());  // the later record has none
}

TEST_F(JTMailAccountListTest, RemoveTakesRecordAndSecrets)
{
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->store(*account("alice@orbalt.test", "pw", "t1", "t2"), true));
    ASSERT_TRUE(list->store(*account("bob@orbalt.test", "pw2"), false));
    ASSERT_TRUE(list->remove("alice@orbalt.test"));
    auto records = fileRecords(list->filePath());
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(records.contains("bob@orbalt.test"));
    // Alice had three entries, her password and two tokens. Comparing the whole list shows that
    // all three are gone and that bob's is untouched.
    EXPECT_EQ(foundation::Keychain::shared()->accounts(kService),
        std::vector<std::string> { "42/12/bob@orbalt.test" });
}

TEST_F(JTMailAccountListTest, RemoveAllClearsOnlyThisPair)
{
    auto keychain = foundation::Keychain::shared();
    // One entry of this pair with no record in the file, one of another corp, and one with the
    // same prefix under another service. The first has to go as well, so clearing cannot rely on
    // the file's records alone.
    ASSERT_TRUE(keychain->setSecret("x", kService, "42/12/gone@orbalt.test").ok());
    ASSERT_TRUE(keychain->setSecret("y", kService, "42/13/other-corp@orbalt.test").ok());
    ASSERT_TRUE(keychain->setSecret("z", "orbalt.platform", "42/12/token").ok());
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->store(*account("alice@orbalt.test", "pw", "t1"), true));
    auto removed = list->removeAll();
    EXPECT_EQ(removed, std::vector<std::string> { "alice@orbalt.test" });
    EXPECT_TRUE(fileRecords(list->filePath()).empty());
    EXPECT_EQ(
        keychain->accounts(kService), std::vector<std::string> { "42/13/other-corp@orbalt.test" });
    EXPECT_TRUE(keychain->secret("orbalt.platform", "42/12/token").has_value());
}

TEST_F(JTMailAccountListTest, OlderFileWithPlainPasswordIsMovedToKeychain)
{
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    auto legacy = std::make_shared<JTMailAccount>();
    legacy->userName = "dave@orbalt.test";
    legacy->isCurrentAccout = true;
    // The slot is what gets archived, so filling it by hand gives a file that store() would not
    // write.
    legacy->passwordSlot_ = foundation::Value("plain-text-pw");
    auto record = foundation::KeyedArchiver::archivedObject(legacy);
    ASSERT_TRUE(record);
    auto file = foundation::KeyedArchiver::archivedData(foundation::Value(
        foundation::Dictionary { { "dave@orbalt.test", foundation::Value(*record) } }));
    ASSERT_TRUE(file);
    ASSERT_TRUE(
        foundation::FileManager::defaultManager().writeAtomically(list->filePath(), *file).ok());

    auto loaded = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(loaded);
    auto dave = loaded->account("dave@orbalt.test");
    ASSERT_TRUE(dave);
    EXPECT_EQ(dave->password, "plain-text-pw");
    EXPECT_TRUE(dave->isCurrentAccout);
    // Nothing was stored since the file was written by hand, so it is load() that moved the
    // password out and rewrote the file.
    EXPECT_EQ(fileText(list->filePath()).find("plain-text-pw"), std::string::npos);
}

TEST_F(JTMailAccountListTest, UnreadableFilesAreEmptyLists)
{
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    auto& files = foundation::FileManager::defaultManager();
    auto notADictionary = foundation::KeyedArchiver::archivedData(foundation::Value("text"));
    ASSERT_TRUE(notADictionary);
    // Nothing at all, bytes that are no archive, and a readable archive whose root is a string
    // instead of a dictionary.
    for (const std::string& bytes : { std::string(), std::string("garbage bytes"),
             std::string(notADictionary->begin(), notADictionary->end()) }) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(files.writeAtomically(list->filePath(), bytes).ok());
        auto loaded = JTMailAccountList::load("42", "12");
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->accounts().empty());
    }
}

TEST_F(JTMailAccountListTest, PairsHaveTheirOwnFiles)
{
    auto a = JTMailAccountList::load("42", "12");
    auto b = JTMailAccountList::load("42", "13");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->store(*account("alice@orbalt.test", "pw"), true));
    EXPECT_NE(a->filePath(), b->filePath());
    // b was loaded before the store, so the pair is loaded anew to see what is on the disk.
    EXPECT_TRUE(JTMailAccountList::load("42", "13")->accounts().empty());
    EXPECT_FALSE(JTMailAccountList::load("42", "13")->account("alice@orbalt.test"));
}

}  // namespace
