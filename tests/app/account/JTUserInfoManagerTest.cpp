/*
 * Checks the record of the signed-in user as it passes through its holders: the manager keeps it
 * in memory, archives it in the user defaults and copies name and signature into that user's own
 * contacts row. The current-user provider installed by the fixture hands the ids on to the layers
 * below, which use them to choose the contacts store and avatar folder. Without a user, or with
 * corp 0, those layers get empty ids and make no store. Releasing the manager is the logout and
 * removes the archived record.
 */
#include "app/account/JTUserInfoManager.h"

#include "app/account/JTAccountNotifications.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/account/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace accounttest {
namespace {

// Reads the stored record without going through the manager, so a test sees what was archived and
// not what is held in memory. Null when nothing is stored.
std::shared_ptr<JTUserInfo> archivedRecord()
{
    auto data = foundation::UserDefaults::standard()->dataForKey(JTUserInfoManager::kUserInfoKey);
    return data ? foundation::KeyedArchiver::unarchiveObject<JTUserInfo>(*data) : nullptr;
}

TEST_F(AccountTest, NobodyIsSignedInWithoutAStoredRecord)
{
    auto holder = JTUserInfoManager::shareInstance();
    EXPECT_EQ(holder->getUID(), "");
    EXPECT_EQ(holder->getUserInfo(), nullptr);
    EXPECT_EQ(JTCurrentUserProvider::current()->userID(), "");
    // Without a user there is no folder to name, so the cache is null and callers have to check
    // for it.
    EXPECT_EQ(holder->cache4You(), nullptr);
}

TEST_F(AccountTest, FieldSetterWithoutARecordMakesOneWithoutAnId)
{
    // The corp is set on purpose: the missing user is then the only thing that keeps the contacts
    // folder from being made.
    JTProfile::shareInstance()->setCorpID(foundation::Value(12));
    JTUserInfoManager::shareInstance()->setPhone("13800001111");
    auto stored = archivedRecord();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->phone, "13800001111");
    EXPECT_EQ(stored->userID, "");
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
    // No user, so no contacts store was made.
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "Documents" / "usersCache"));
}

TEST_F(AccountTest, RecordIsArchivedAndGoneAfterLogout)
{
    signIn("42", "12", "Zhang");
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "42");
    EXPECT_EQ(JTCurrentUserProvider::current()->userID(), "42");
    EXPECT_EQ(JTCurrentUserProvider::current()->corpID(), "12");
    // The next launch reads the record back from the file.
    foundation::UserDefaults relaunch(foundation::UserDefaults::standard()->path());
    auto data = relaunch.dataForKey(JTUserInfoManager::kUserInfoKey);
    ASSERT_TRUE(data);
    EXPECT_EQ(foundation::KeyedArchiver::unarchiveObject<JTUserInfo>(*data)->name, "Zhang");

    JTUserInfoManager::releaseShareInstance();
    // The file is read anew again: the removal must have been written by the time the release
    // returns.
    foundation::UserDefaults afterLogout(foundation::UserDefaults::standard()->path());
    EXPECT_FALSE(afterLogout.dataForKey(JTUserInfoManager::kUserInfoKey));
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
}

TEST_F(AccountTest, ProviderReadsNoCorpForCorpZero)
{
    signIn("42", "0");
    // Corp "0" is what the profile stores for no usable corp, so the provider turns it into an
    // empty id. The contacts store then refuses to open, although user 42 is signed in.
    EXPECT_EQ(JTCurrentUserProvider::current()->corpID(), "");
    EXPECT_EQ(JTContactsDatabase::create(), nullptr);
}

// The request layer cannot name the logout notice (it sits below this library): the providers
// hand it the post, which follows the expiry text once it is read.
TEST_F(AccountTest, ARefusedRefreshPostsTheLogoutNoticeAfterTheText)
{
    std::vector<std::string> events;
    // This presenter calls `done` at once, as if the user had read the text straight away. The
    // logout notice hangs on that call, so a presenter that never made it would hold the notice
    // back.
    JTPlatformAPI::setExpiryPresenter([&](const std::string& text, std::function<void()> done) {
        events.push_back("text:" + text);
        done();
    });
    // Only the address of this variable matters: it identifies the observer when it is removed,
    // which has to happen before `events` goes out of scope.
    int owner = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(&owner, kJTTokenExpiredNotification,
        [&](const foundation::Notification&) { events.push_back("logout"); });
    JTPlatformAPI::presentTokenExpiry();
    foundation::NotificationCenter::defaultCenter().removeObserver(&owner);
    EXPECT_EQ(events, (std::vector<std::string> { "text:账号认证过期", "logout" }));
}

TEST_F(AccountTest, StoringTheOwnRecordMirrorsIntoTheOwnRowOnly)
{
    signIn("42", "12", "Old");
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    // Both rows are in corp 12, so the id alone decides which of them a stored record may touch.
    auto own = std::make_shared<JTContacter>();
    own->contacterID = "42";
    own->corpID = 12;
    own->name = "Old";
    auto other = std::make_shared<JTContacter>();
    other->contacterID = "43";
    other->corpID = 12;
    other->name = "Colleague";
    ASSERT_TRUE(store->updateLocalContactData({ own, other }));

    auto renamed = std::make_shared<JTUserInfo>();
    renamed->userID = "42";
    renamed->name = "New";
    renamed->signature = "hello";
    // Storing the record is the only step taken; the store opened earlier sees the new name and
    // signature without being reopened.
    JTUserInfoManager::shareInstance()->setUserInfo(renamed);
    EXPECT_EQ(store->getLocalContacterWithContactID("42")->name, "New");
    EXPECT_EQ(store->getLocalContacterWithContactID("42")->signature, "hello");

    // A record of another user (a late answer of an earlier sign-in) changes no row.
    auto late = std::make_shared<JTUserInfo>();
    // The record's id differs from the signed-in user's 42. Two mistakes are ruled out: writing
    // the late name into row 42, and updating row 43 from it.
    late->userID = "43";
    late->name = "Intruder";
    JTUserInfoManager::shareInstance()->setUserInfo(late);
    EXPECT_EQ(store->getLocalContacterWithContactID("42")->name, "New");
    EXPECT_EQ(store->getLocalContacterWithContactID("43")->name, "Colleague");
}

TEST_F(AccountTest, NameSetsItsPinyin)
{
    struct Case {
        const char* name;
        const char* pinYin;
    };
    // Latin text is its own pinyin; Chinese characters become syllables without tones, separated
    // by spaces. Nobody is signed in, so the first setName() also creates the record.
    for (const Case& c : { Case { "Alice", "Alice" }, Case { "张三", "zhang san" } }) {
        SCOPED_TRACE(c.name);
        JTUserInfoManager::shareInstance()->setName(c.name);
        EXPECT_EQ(JTUserInfoManager::shareInstance()->getName(), c.name);
        EXPECT_EQ(JTUserInfoManager::shareInstance()->getPinYin(), c.pinYin);
    }
}

TEST_F(AccountTest, AvatarCacheIsPerUserAndCorp)
{
    signIn("42", "12");
    auto first = JTUserInfoManager::shareInstance()->cache4You();
    ASSERT_TRUE(first);
    // The user's id appears twice, in the contacts cache directory chosen by user and corp and
    // again as the folder inside it, so two users never share avatars.
    EXPECT_EQ(first->folder(), *NSUtil::contactsCacheDir("42", "12") + "/42");
    signIn("43", "12");
    auto second = JTUserInfoManager::shareInstance()->cache4You();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->folder(), *NSUtil::contactsCacheDir("43", "12") + "/43");

    // A server id that is not a plain id never becomes a folder.
    signIn("../../x", "12");
    // Put into a path, this id would climb out of the cache directory, so no cache is given at
    // all.
    EXPECT_EQ(JTUserInfoManager::shareInstance()->cache4You(), nullptr);
}

}  // namespace
}  // namespace accounttest
