// Corp membership, corp information and the account operations against the stand-in: what each
// writes into the signed-in state or the store on success, and that a failure writes nothing.
#include "tests/app/service/ServiceTestSupport.h"

#include "platform/foundation/Json.h"

namespace servicetest {
namespace {

// Gives the first value sent under the name, so a repeated field counts once. An absent field
// comes back as nullopt and one sent empty as "", which lets a check tell the two apart.
std::optional<std::string> formField(
    const platformserver::RecordedRequest& r, const std::string& name)
{
    for (const auto& [k, v] : r.formFields) {
        if (k == name)
            return v;
    }
    return std::nullopt;
}

TEST_F(ServiceTest, WrongPasswordEndsTheChainAndStoresNothing)
{
    bool done = false;
    std::optional<JTError> error;
    JTPlatformManager::loginWithUsername(
        kZhangPhone, "not-the-password",
        [&](const auto&) {
            ADD_FAILURE() << "logged in with a wrong password";
            done = true;
        },
        [&](const JTError& e) {
            error = e;
            done = true;
        });
    // Both blocks set done, so the wait ends with either outcome instead of running to its limit;
    // the unexpected success is marked separately by ADD_FAILURE.
    ASSERT_TRUE(wait([&] { return done; }));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->reason, "invalid_grant");
    // The token, the saved phone and the user record live in three different places, and a login
    // that stops halfway could leave traces in one of them. An empty UID is the signed-out state.
    EXPECT_EQ(JTCredentialStore::accessToken(), std::nullopt);
    EXPECT_FALSE(
        foundation::UserDefaults::standard()->objectForKey(kJTSaveLoginPhoneKey).isString());
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
}

TEST_F(ServiceTest, RefusedCorpLeavesTheProfileAsItWas)
{
    enterOwnCorp();
    // The account belongs to corps 1001 and 1002, so entering 4242 is refused and run-style calls
    // hand back the error as a value.
    auto refused = enterCorp("4242");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1001");
    EXPECT_EQ(JTProfile::shareInstance()->getCorpName(), "橙子科技有限公司");
    // A refused exit has to leave the profile alone too: a successful one resets the corp ID to
    // "0", so clearing it before the server's answer would show here.
    EXPECT_TRUE(run([](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::exitCorp("4242", s, f);
    }).has_value());
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1001");
}

TEST_F(ServiceTest, CorpInformationRenameRelatedCorpsAndLeaving)
{
    enterOwnCorp();
    auto profile = JTProfile::shareInstance();
    // Entering the corp has already written the right slogan. The stale text makes the later check
    // prove that the answer to getCorpInfoOnlineWithCorpID overwrote it.
    profile->setSlogan("旧的");
    bool done = false;
    foundation::Value info;
    JTPlatformManager::getCorpInfoOnlineWithCorpID(
        "1001",
        [&](const foundation::Value& v) {
            info = v;
            done = true;
        },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        });
    ASSERT_TRUE(wait([&] { return done; }));
    EXPECT_EQ(info["corp_name"].string(), "橙子科技有限公司");
    EXPECT_EQ(profile->getSlogan(), "让协作更简单");

    ASSERT_EQ(run([](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::updataCorpInfoWithCorpID("1001", "橙子集团", s, f);
    }),
        std::nullopt);
    // The new name was passed in as an argument, so the profile has to follow the rename without
    // entering the corp again.
    EXPECT_EQ(profile->getCorpName(), "橙子集团");

    // The flag is reused and still true from the first wait; without the reset the next wait would
    // return before the related corps arrive.
    done = false;
    std::vector<PXRelateCorpInfoModel> related;
    JTPlatformManager::getRelateCorpsWithCorpID(
        "1001",
        [&](const std::vector<PXRelateCorpInfoModel>& corps) {
            related = corps;
            done = true;
        },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        });
    ASSERT_TRUE(wait([&] { return done; }));
    ASSERT_EQ(related.size(), 1u);
    EXPECT_EQ(related[0].id, 1002);
    EXPECT_EQ(related[0].name, "蓝海贸易有限公司");

    // Leaving a corp leaves no current corp behind.
    ASSERT_EQ(
        run([](JTVoidBlock s, JTFailureBlock f) { JTPlatformManager::exitCorp("1002", s, f); }),
        std::nullopt);
    // The corp left is 1002 while 1001 is the one entered, and the profile is reset all the same:
    // the ID becomes "0" and the name has no value, which differs from an empty string.
    EXPECT_EQ(profile->getCorpID(), "0");
    EXPECT_EQ(profile->getCorpName(), std::nullopt);
}

TEST_F(ServiceTest, MemberRenameAndRemovalReachTheStoreAtOnce)
{
    enterOwnCorp();
    // The renames below take contact objects out of the local store, so the contacts have to be
    // downloaded first.
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);

    // Renaming oneself changes the own record (and its pinyin), not through the store row.
    auto self = store->getLocalContacterWithContactID("10001");
    ASSERT_TRUE(self);
    ASSERT_EQ(run([&](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::modifyCorpMemberName("李伟", self, s, f);
    }),
        std::nullopt);
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getName(), "李伟");
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getPinYin(), "li wei");
    // Read straight after the rename, while its request is still the last one recorded.
    auto sent = server_->recordedRequests().back();
    // The users field holds JSON text inside a form field, so it is parsed a second time: a list
    // with one object made of user_id and name.
    auto users = foundation::Json::parse(formField(sent, "users").value_or(""));
    ASSERT_EQ(users.count(), 1u);
    EXPECT_EQ(users[0]["user_id"].string(), "10001");
    EXPECT_EQ(users[0]["name"].string(), "李伟");

    // Renaming someone else changes only his row.
    auto li = store->getLocalContacterWithContactID("10002");
    ASSERT_TRUE(li);
    ASSERT_EQ(run([&](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::modifyCorpMemberName("李娜娜", li, s, f);
    }),
        std::nullopt);
    // The row is fetched again because li was read before the rename; a fresh look-up shows what
    // the store really holds.
    EXPECT_EQ(store->getLocalContacterWithContactID("10002")->name, "李娜娜");
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getName(), "李伟");

    // Removing a member takes his row out before any sync.
    ASSERT_EQ(run([](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::deleteCorpMember("1001", "10003", s, f);
    }),
        std::nullopt);
    // No syncContacts call stands between the removal and these checks, so the row must have been
    // deleted by deleteCorpMember itself. The department look-up has to agree with the corp-wide
    // one.
    EXPECT_EQ(people("1001").count("10003"), 0u);
    EXPECT_TRUE(JTPlatformManager::getContactsLocalWithDeptID(2003).empty());
}

TEST_F(ServiceTest, AccountOperationsSendTheirFieldsAndStoreTheAvatarTime)
{
    ASSERT_TRUE(login().has_value());
    // Drops the requests made by the login, so the recorded list starts with the operations under
    // test.
    server_->clearRecordedRequests();
    ASSERT_EQ(run([](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::getVerifyCode("13900000009", s, f);
    }),
        std::nullopt);
    auto codeRequest = server_->recordedRequests().back();
    EXPECT_EQ(formField(codeRequest, "to"), "13900000009");
    // The caller passes just the phone number; the expiry is a field that getVerifyCode adds on
    // its own.
    EXPECT_EQ(formField(codeRequest, "expires_in"), "600");

    ASSERT_EQ(run([](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::modifyOnlineUserInfoWith(JTUserInfoField::Email, "z@orbalt.test", s, f);
    }),
        std::nullopt);
    // The whole field list is compared rather than one entry, so sending any further profile field
    // along with the changed one fails the test.
    EXPECT_EQ(server_->recordedRequests().back().formFields,
        (platformserver::Fields { { "email", "z@orbalt.test" } }));

    // The avatar time of the answer lands on the own record.
    foundation::Data png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    ASSERT_EQ(run([&](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::uploadAvatarImage(png, s, f);
    }),
        std::nullopt);
    EXPECT_GT(JTUserInfoManager::shareInstance()->getAvatarUpdateTime(), 0);
    auto avatarRequest = server_->recordedRequests().back();
    // The size is asserted before the index below is used. The caller hands over bare bytes, so
    // the file name checked there is given by uploadAvatarImage.
    ASSERT_EQ(avatarRequest.files.size(), 1u);
    EXPECT_EQ(avatarRequest.files[0].filename, "avatar.png");

    ASSERT_EQ(run([](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::setSignatureWithSignature("新签名", s, f);
    }),
        std::nullopt);
    bool done = false;
    std::optional<std::string> signature;
    // Setting the signature names no user, while reading it does: 10001 is the signed-in account,
    // so the text written above must come back here.
    JTPlatformManager::getSignatureWithUID(
        "10001",
        [&](const std::optional<std::string>& text) {
            signature = text;
            done = true;
        },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        });
    ASSERT_TRUE(wait([&] { return done; }));
    EXPECT_EQ(signature, "新签名");

    // Reset again before the flag serves the third request, or the permission checks would run on
    // an unfilled value.
    done = false;
    foundation::Value flags;
    JTPlatformManager::getUserPermission(
        [&](const foundation::Value& answer) {
            flags = answer;
            done = true;
        },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        });
    ASSERT_TRUE(wait([&] { return done; }));
    EXPECT_TRUE(flags["card"].boolValue());
    EXPECT_FALSE(flags["voice_packet"].boolValue());
}

}  // namespace
}  // namespace servicetest
