/*
 * Checks how a single mail account becomes an archive and is read back. archivedData() writes the
 * secrets as null and leaves the caller's object as it was, while fromArchive() still takes
 * secrets that an older archive holds in its slots. Input that is no account decodes to null.
 */
#include "app/UI/Mail_Nav/engine/JTMailAccount.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ModelRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

bool bytesContain(const foundation::Data& data, const std::string& text)
{
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

TEST(JTMailAccountTest, ArchiveHasSevenKeysWithNullSecrets)
{
    auto account = JTMailAccount::create("alice@orbalt.test", "s3cret-pass", "imap.orbalt.test",
        std::string("imap-token-xyz"), "smtp.orbalt.test", std::string("smtp-token-xyz"));
    account->isCurrentAccout = true;
    auto data = account->archivedData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(bytesContain(*data, "s3cret-pass"));
    EXPECT_FALSE(bytesContain(*data, "imap-token-xyz"));
    EXPECT_FALSE(bytesContain(*data, "smtp-token-xyz"));
    // Control for the searches above: the address is found as plain bytes, so a secret written the
    // same way would have been found too.
    EXPECT_TRUE(bytesContain(*data, "alice@orbalt.test"));

    auto decoded = foundation::KeyedArchiver::unarchiveObject<JTMailAccount>(*data);
    ASSERT_TRUE(decoded);
    foundation::Dictionary keys = foundation::ModelRegistry::shared().archiveDictionary(*decoded);
    EXPECT_EQ(keys.size(), 7u);
    for (const char* secret : { "_password", "_imapOauth2Token", "_smtpOauth2Token" }) {
        SCOPED_TRACE(secret);
        // A null value and an absent key are different results: the record keeps its full set of
        // keys, and the secrets are null in it.
        ASSERT_TRUE(keys.contains(secret));
        EXPECT_TRUE(keys[secret].isNull());
    }
    EXPECT_EQ(keys["_userName"].string(), "alice@orbalt.test");
    EXPECT_EQ(keys["_imapHostName"].string(), "imap.orbalt.test");
    EXPECT_EQ(keys["_smtpHostName"].string(), "smtp.orbalt.test");
    EXPECT_TRUE(keys["_isCurrentAccout"].boolValue());
    // The caller's record keeps its secrets.
    EXPECT_EQ(account->password, "s3cret-pass");
}

TEST(JTMailAccountTest, RecordWithoutTokensDecodesWithoutTokens)
{
    auto account = JTMailAccount::create("bob@orbalt.test", "pw", "imap.orbalt.test", std::nullopt,
        "smtp.orbalt.test", std::nullopt);
    auto data = account->archivedData();
    ASSERT_TRUE(data);
    auto decoded = JTMailAccount::fromArchive(*data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->userName, "bob@orbalt.test");
    EXPECT_FALSE(decoded->imapOauth2Token.has_value());
    EXPECT_FALSE(decoded->smtpOauth2Token.has_value());
    EXPECT_FALSE(decoded->isCurrentAccout);
    EXPECT_EQ(decoded->password, "");  // the secret is not in the archive
}

TEST(JTMailAccountTest, OlderArchiveWithPlainSecretsDecodesThem)
{
    // This test hands the object to KeyedArchiver itself, so it registers the model first and does
    // not depend on another test having run.
    JTMailAccount::registerModel();
    auto legacy = std::make_shared<JTMailAccount>();
    legacy->userName = "carol@orbalt.test";
    // Password and IMAP token are put in the archived slots, and the SMTP slot stays unset to show
    // that it decodes as no token.
    legacy->passwordSlot_ = foundation::Value("plain-pw");
    legacy->imapTokenSlot_ = foundation::Value("tok");
    auto data = foundation::KeyedArchiver::archivedObject(legacy);
    ASSERT_TRUE(data);
    auto decoded = JTMailAccount::fromArchive(*data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->password, "plain-pw");
    EXPECT_EQ(decoded->imapOauth2Token.value_or(""), "tok");
    EXPECT_FALSE(decoded->smtpOauth2Token.has_value());
    // Decoding moves the secret to the password field and empties the slot, so the slot does not
    // carry it into a later archive.
    EXPECT_TRUE(decoded->passwordSlot_.isNull());
}

TEST(JTMailAccountTest, GarbageIsNoAccount)
{
    EXPECT_EQ(JTMailAccount::fromArchive(foundation::Data { 1, 2, 3 }), nullptr);
    // A readable archive, but with a string as its root instead of an account.
    auto other = foundation::KeyedArchiver::archivedData(foundation::Value("text"));
    ASSERT_TRUE(other);
    EXPECT_EQ(JTMailAccount::fromArchive(*other), nullptr);
}

}  // namespace
