// The data spine end to end against the stand-in: password login, own record, corps, entering
// a corp, the whole (gzip) contacts download, changes downloads (304, deletions, the visibility
// rule), a related corp beside the own one, and logout.
#include "tests/app/service/ServiceTestSupport.h"

#include "platform/foundation/Keychain.h"

#include <fstream>
#include <iterator>

namespace servicetest {
namespace {

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ServiceTest, LoginEntersCorpSyncsWholeThenChangesThenLogsOut)
{
    // Password login: tokens in the keychain, the phone (never the password) in the defaults.
    auto corps = login();
    ASSERT_TRUE(corps.has_value());
    std::set<std::string> corpIDs;
    for (const auto& corp : *corps)
        corpIDs.insert(corp->corpID);
    EXPECT_EQ(corpIDs, (std::set<std::string> { "1001", "1002" }));
    auto defaults = foundation::UserDefaults::standard();
    EXPECT_EQ(defaults->stringForKey(kJTSaveLoginPhoneKey), kZhangPhone);
    EXPECT_FALSE(defaults->objectForKey("save_login_passwd").isString());
    auto access = JTCredentialStore::accessToken();
    ASSERT_TRUE(access.has_value());
    EXPECT_TRUE(JTCredentialStore::refreshToken().has_value());
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), std::nullopt);

    // Own record: first login on this device, so no visibility change.
    auto own = JTUserInfoManager::shareInstance()->getUserInfo();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->userID, "10001");
    EXPECT_EQ(own->visbleCode, 5);
    EXPECT_TRUE(defaults->objectForKey(kJTUserVisibleChangeKey).isBool());
    EXPECT_FALSE(defaults->boolForKey(kJTUserVisibleChangeKey));

    // Entering the corp writes the corp part of the profile.
    ASSERT_EQ(enterCorp("1001"), std::nullopt);
    auto profile = JTProfile::shareInstance();
    EXPECT_EQ(profile->getCorpID(), "1001");
    EXPECT_EQ(profile->getCorpName(), "橙子科技有限公司");
    EXPECT_EQ(profile->getSlogan(), "让协作更简单");
    EXPECT_EQ(profile->getTransitLogo(), "https://static.orbalt.test/logo/1001-transit.png");
    EXPECT_EQ(profile->getcorpSwitches(), "11010000001");
    ASSERT_TRUE(profile->getCorpADS().has_value());
    const foundation::Dictionary more = *profile->getCorpADS();
    EXPECT_EQ(more["ads"].count(), 3u);
    EXPECT_EQ(more["apps"].count(), 4u);
    // The stand-in writes its own address into the links, in place of the seed's placeholder.
    EXPECT_EQ(more["apps"][1]["link"].string(), server_->baseUrl() + "approval/index.html");

    // Whole download: gzip, no stamp sent; visible when the code is at least the own code 5.
    server_->clearRecordedRequests();
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto requests = contactRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "fast=true");
    EXPECT_EQ(header(requests[0], "accept-encoding"), "gzip");
    EXPECT_EQ(header(requests[0], "if-modified-since"), std::nullopt);
    EXPECT_EQ(people("1001"),
        (std::map<std::string, bool> {
            { "10001", true }, { "10002", false }, { "10003", false } }));
    EXPECT_EQ(JTPlatformManager::getRootDeptWithCorpID("1001")->deptID, 2001);
    EXPECT_TRUE(JTPlatformManager::hasDeptWithCorpID("1001"));
    EXPECT_EQ(JTPlatformManager::getDeptsLocalWithDeptID(2001).size(), 2u);
    auto whole = stamp();
    ASSERT_TRUE(whole.has_value());

    // Nothing changed: 304, the same stamp, the same rows.
    server_->clearRecordedRequests();
    ASSERT_EQ(syncContacts(), std::nullopt);
    requests = contactRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].status, 304);
    EXPECT_EQ(requests[0].query, "fast=false");
    EXPECT_EQ(header(requests[0], "if-modified-since"), whole);
    EXPECT_EQ(stamp(), whole);

    // Changes: 王强 leaves (action_type 2), 李娜's code rises to 6 (now visible to code 5).
    auto wang = otherUser("13800000003", "wangqiang-pass3");
    ASSERT_EQ(wang.del("user/corps/1001").status, 200);
    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    ASSERT_EQ(syncContacts(), std::nullopt);
    EXPECT_EQ(
        people("1001"), (std::map<std::string, bool> { { "10001", true }, { "10002", true } }));
    EXPECT_TRUE(JTPlatformManager::getContactsLocalWithDeptID(2003).empty());
    ASSERT_TRUE(stamp().has_value());
    EXPECT_GT(std::stoll(*stamp()), std::stoll(*whole));

    // A related corp lands beside the own corp; 张伟 is in both, each row kept apart.
    auto beforeRelated = stamp();
    ASSERT_EQ(run([](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::getRelateCorpContactsWithCorpID("1001", "1002", false, s, f);
    }),
        std::nullopt);
    EXPECT_EQ(people("1002"),
        (std::map<std::string, bool> {
            { "10001", false }, { "10004", true }, { "10005", false } }));
    EXPECT_EQ(
        people("1001"), (std::map<std::string, bool> { { "10001", true }, { "10002", true } }));
    EXPECT_EQ(stamp(), beforeRelated);  // no stamp is kept for related corps
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getLocalContacterWithContactID("10001")->corpID, 1001);
    ASSERT_TRUE(store->deleteCorp("1002"));
    EXPECT_TRUE(people("1002").empty());
    EXPECT_EQ(
        people("1001"), (std::map<std::string, bool> { { "10001", true }, { "10002", true } }));
    EXPECT_EQ(JTPlatformManager::getRootDeptWithCorpID("1001")->deptID, 2001);

    // Logout releases the singletons; no token is left anywhere.
    std::weak_ptr<JTProfile> weakProfile = profile;
    profile.reset();
    store.reset();
    JTProfile::releaseShareInstance();
    JTUserInfoManager::releaseShareInstance();
    EXPECT_TRUE(weakProfile.expired());
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
    EXPECT_EQ(JTCredentialStore::accessToken(), std::nullopt);
    EXPECT_EQ(JTCredentialStore::refreshToken(), std::nullopt);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(fileText(defaults->path()).find(*access), std::string::npos);
    EXPECT_EQ(fileText(foundation::Keychain::shared()->path()).find(*access), std::string::npos);
    EXPECT_EQ(fileText(defaults->path()).find(kZhangPassword), std::string::npos);
}

TEST_F(ServiceTest, WhileSignedInTheTokenIsOnlyInTheKeychain)
{
    ASSERT_TRUE(login().has_value());
    auto access = JTCredentialStore::accessToken();
    ASSERT_TRUE(access.has_value());
    auto defaults = foundation::UserDefaults::standard();
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(fileText(defaults->path()).find(*access), std::string::npos);
    EXPECT_EQ(fileText(defaults->path()).find(kZhangPassword), std::string::npos);
    EXPECT_NE(fileText(foundation::Keychain::shared()->path()).find(*access), std::string::npos);
}

TEST_F(ServiceTest, OwnVisibilityChangeBringsBackTheWholeDownload)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    std::string error;
    // 张伟's own code falls from 5 to 2: 李娜 (3) becomes visible to him, 王强 (1) does not.
    ASSERT_TRUE(server_->setVisibleCode(1001, 10001, 2, &error)) << error;
    ASSERT_EQ(
        run([](JTVoidBlock s, JTFailureBlock f) { JTPlatformManager::getUserInfoOnline(s, f); }),
        std::nullopt);
    EXPECT_TRUE(foundation::UserDefaults::standard()->boolForKey(kJTUserVisibleChangeKey));
    server_->clearRecordedRequests();
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto requests = contactRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "fast=true");
    EXPECT_EQ(header(requests[0], "if-modified-since"), std::nullopt);
    EXPECT_EQ(people("1001"),
        (std::map<std::string, bool> { { "10001", true }, { "10002", true }, { "10003", false } }));

    // The same code again: no change, the next download asks only for changes.
    ASSERT_EQ(
        run([](JTVoidBlock s, JTFailureBlock f) { JTPlatformManager::getUserInfoOnline(s, f); }),
        std::nullopt);
    EXPECT_FALSE(foundation::UserDefaults::standard()->boolForKey(kJTUserVisibleChangeKey));
    server_->clearRecordedRequests();
    ASSERT_EQ(syncContacts(), std::nullopt);
    ASSERT_EQ(contactRequests().size(), 1u);
    EXPECT_EQ(contactRequests()[0].status, 304);
}

}  // namespace
}  // namespace servicetest
