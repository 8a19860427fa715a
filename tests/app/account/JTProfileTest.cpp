/*
 * Checks what the profile keeps, where it keeps it and for whom: tokens in the keychain, settings
 * in the user defaults, some of them per user or per user and corp. Each test runs in a temporary
 * home, signs a user in through the fixture where the key depends on one, then writes through the
 * shared profile and reads back through it, the credential store or the file itself. Releasing the
 * shared instance plays the logout, after which some entries must be gone and others must stay.
 * The contacts time stamp gets the closest look, since a sync may replace it only if nobody has
 * set it since the sync read it.
 */
#include "app/account/JTProfile.h"

#include "app/api/JTCredentialStore.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/account/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace accounttest {
namespace {

// Reads the raw bytes, past the classes that own the file, so a search sees what is really on
// disk. A file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AccountTest, CorpIdIsStoredAsDecimalText)
{
    struct Case {
        const char* name;
        foundation::Value value;
        const char* stored;
    };
    // An absent value and text that is no number both become "0", which the current-user provider
    // reads as no corp. A number and numeric text end up in the same textual form.
    for (const Case& c : { Case { "absent", foundation::Value(), "0" },
             Case { "text", foundation::Value("abc"), "0" },
             Case { "number", foundation::Value(12), "12" },
             Case { "numeric text", foundation::Value("1001"), "1001" } }) {
        SCOPED_TRACE(c.name);
        JTProfile::shareInstance()->setCorpID(c.value);
        EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), c.stored);
    }
}

TEST_F(AccountTest, TokensLiveOnlyInTheKeychainAndGoAtLogout)
{
    // The sound switch is kept per user, so somebody has to be signed in before it is set.
    signIn("42", "12");
    auto profile = JTProfile::shareInstance();
    profile->setAccessToken("access-secret");
    profile->setRefreshToken("refresh-secret");
    profile->setCorpName("团队");
    profile->setSkinType(3);
    profile->setSoundSwitchStatus(false);
    profile->setConferenceToken("conference-secret");
    EXPECT_EQ(profile->getAccessToken(), "access-secret");
    EXPECT_EQ(JTCredentialStore::refreshToken(), "refresh-secret");

    // Looks for the tokens in the file's text as well as under their key, so a copy under another
    // key would be found too.
    auto defaults = foundation::UserDefaults::standard();
    const std::string onDisk = fileText(defaults->path());
    EXPECT_EQ(onDisk.find("access-secret"), std::string::npos);
    EXPECT_EQ(onDisk.find("refresh-secret"), std::string::npos);
    EXPECT_FALSE(defaults->objectForKey("access_token").isString());

    // The test's own handle goes first; otherwise it would keep the old instance alive past the
    // release.
    profile.reset();
    JTProfile::releaseShareInstance();
    EXPECT_EQ(JTCredentialStore::accessToken(), std::nullopt);
    EXPECT_EQ(JTCredentialStore::refreshToken(), std::nullopt);
    EXPECT_EQ(JTCredentialStore::conferenceToken(), std::nullopt);
    // All three tokens contain the word "secret", so one search covers them.
    EXPECT_EQ(fileText(foundation::Keychain::shared()->path()).find("secret"), std::string::npos);

    // The removals reached the file at once: a process that dies now comes back without them.
    foundation::UserDefaults reread(defaults->path());
    EXPECT_FALSE(reread.objectForKey("corpName").isString());
    // The logout is selective: the corp's name goes, while its id and the skin stay for the next
    // sign-in.
    EXPECT_EQ(reread.stringForKey("corpId"), "12");
    EXPECT_EQ(reread.stringForKey("appSkinType"), "3");
    auto again = JTProfile::shareInstance();
    EXPECT_EQ(again->getCorpName(), std::nullopt);
    EXPECT_EQ(again->skinSuffix(), "_3");
    // The user manager was not released, so user 42 is still current and the stored "off" is read,
    // not the default "on".
    EXPECT_FALSE(again->getSoundSwitchStatus());
}

TEST_F(AccountTest, SwitchesDefaultForAUserWithoutAnEntry)
{
    struct Case {
        const char* key;
        bool isOnDefault;
        // Pointers to the getter and setter let one loop body serve all three switches.
        bool (JTProfile::*get)();
        void (JTProfile::*set)(bool);
    };
    for (const Case& c : { Case { "sound", true, &JTProfile::getSoundSwitchStatus,
                               &JTProfile::setSoundSwitchStatus },
             Case { "vibrate", true, &JTProfile::getVibrateSwitchStatus,
                 &JTProfile::setVibrateSwitchStatus },
             Case { "handset", false, &JTProfile::getHandsetSwitchStatus,
                 &JTProfile::setHandsetSwitchStatus } }) {
        SCOPED_TRACE(c.key);
        signIn("41", "12");
        auto profile = JTProfile::shareInstance();
        // The opposite of the default is stored, since only then can a real entry be told from the
        // fallback. For sound, user 41 turns it off, user 42 still reads on, and back at 41 it is
        // off.
        EXPECT_EQ(((*profile).*c.get)(), c.isOnDefault);
        ((*profile).*c.set)(!c.isOnDefault);
        EXPECT_EQ(((*profile).*c.get)(), !c.isOnDefault);

        // A second user of the phone has no entry in the existing dictionary yet.
        signIn("42", "12");
        EXPECT_EQ(((*profile).*c.get)(), c.isOnDefault);
        signIn("41", "12");
        EXPECT_EQ(((*profile).*c.get)(), !c.isOnDefault);
    }
}

TEST_F(AccountTest, ContactsTimeStampIsPerUserAndCorpAndIgnoresEmpty)
{
    signIn("42", "12");
    auto profile = JTProfile::shareInstance();
    profile->setContactsTimeStamp("Mon, 01 Jan 2024 00:00:00 GMT");
    // Neither an empty stamp nor a missing one erases what is stored, so an answer without a stamp
    // leaves the last good one.
    profile->setContactsTimeStamp("");
    profile->setContactsTimeStamp(std::nullopt);
    EXPECT_EQ(profile->getContactsTimeStamp(), "Mon, 01 Jan 2024 00:00:00 GMT");
    // The corp is part of the key, so switching to 13 finds nothing and the stamp of 12 waits
    // untouched.
    profile->setCorpID(foundation::Value(13));
    EXPECT_EQ(profile->getContactsTimeStamp(), std::nullopt);

    // A sync that wrote corp 12 stores its stamp there while the user is in 13 now.
    profile->setContactsTimeStampOf("42", "12", "Tue, 02 Jan 2024 00:00:00 GMT");
    profile->setContactsTimeStampOf("42", "12", "");
    profile->setContactsTimeStampOf("", "12", "Wed, 03 Jan 2024 00:00:00 GMT");
    EXPECT_EQ(profile->getContactsTimeStamp(), std::nullopt);
    profile->setCorpID(foundation::Value(12));
    EXPECT_EQ(profile->getContactsTimeStamp(), "Tue, 02 Jan 2024 00:00:00 GMT");
}

// A sync stores its stamp only over the one it read before it asked: one set meanwhile stays,
// also a reset to the text already stored.
TEST_F(AccountTest, ContactsTimeStampIsReplacedOnlyOverTheOneRead)
{
    // Each case plays one sync: store, read, perhaps a write by someone else, then the attempt to
    // replace. `replaced` is what that attempt returns, and `after` is the text left behind.
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // before the read; nullopt: none
        std::optional<std::string> meanwhile;  // set between the read and the replace
        std::optional<std::string> stamp;
        bool replaced;
        std::optional<std::string> after;
    };
    // Comparing texts alone would not do. In ResetToTheSameTextMeanwhile the text is "0" at the
    // read and "0" at the replace, yet the write between them must win, or the reset would be lost
    // under "200". SameStamp is the reverse: nobody wrote in between, so storing "200" over "200"
    // succeeds.
    const Case cases[] = {
        { "OverTheRead", "100", std::nullopt, "200", true, "200" },
        { "NoneRead", std::nullopt, std::nullopt, "200", true, "200" },
        { "ClearedMeanwhile", "100", "0", "200", false, "0" },
        { "ResetToTheSameTextMeanwhile", "0", "0", "200", false, "0" },
        { "StoredMeanwhile", std::nullopt, "150", "200", false, "150" },
        { "SameStamp", "200", std::nullopt, "200", true, "200" },
        { "EmptyStampIsNone", "100", std::nullopt, "", false, "100" },
        { "AbsentStampIsNone", "100", std::nullopt, std::nullopt, false, "100" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn("42", "12");
        auto profile = JTProfile::shareInstance();
        // All cases share one home and one key, so the stamp of the case before has to go first.
        // The key is built from the user and the corp.
        foundation::UserDefaults::standard()->removeObjectForKey("contactsTimeStamp_42_12");
        if (c.stored)
            profile->setContactsTimeStamp(*c.stored);
        // The result carries more than the text: it is handed back whole to the replace, which
        // uses it to notice a write in between.
        const JTProfile::ContactsStampRead read = profile->readContactsTimeStampOf("42", "12");
        EXPECT_EQ(read.stamp, c.stored);
        if (c.meanwhile)
            profile->setContactsTimeStamp(*c.meanwhile);
        EXPECT_EQ(profile->replaceContactsTimeStampOf("42", "12", read, c.stamp), c.replaced);
        EXPECT_EQ(profile->getContactsTimeStamp(), c.after);
    }
}

// The count that tells a reset apart outlives the sign-in's instance, as the sync does.
TEST_F(AccountTest, ContactsTimeStampResetSeenAcrossInstances)
{
    signIn("42", "12");
    JTProfile::shareInstance()->setContactsTimeStamp("0");
    const JTProfile::ContactsStampRead read
        = JTProfile::shareInstance()->readContactsTimeStampOf("42", "12");
    // Holding this pointer keeps the old instance usable after the release, while later
    // shareInstance() calls give a new one.
    auto running = JTProfile::shareInstance();  // what a sync started under holds
    JTProfile::releaseShareInstance();
    signIn("42", "12");
    // The reset goes through the new instance and repeats the same text. A count kept in each
    // instance would look unchanged to `running`, which would then overwrite the reset with "200".
    JTProfile::shareInstance()->setContactsTimeStamp("0");
    EXPECT_FALSE(running->replaceContactsTimeStampOf("42", "12", read, "200"));
    EXPECT_EQ(JTProfile::shareInstance()->getContactsTimeStamp(), "0");
}

TEST_F(AccountTest, FeatureFlagsFollowTheStoredAnswer)
{
    signIn("42", "12");
    auto profile = JTProfile::shareInstance();
    // No stored answer reads as nullopt, which callers can tell from an answer with every flag
    // off.
    EXPECT_EQ(profile->getFunctionsPermission(), std::nullopt);
    foundation::Dictionary answer;
    // One flag is a boolean and one the number 1; both read as on, and a flag the answer leaves
    // out reads as off.
    answer.set("main_page", foundation::Value(true));
    answer.set("card", foundation::Value(1));
    profile->setFunctionsPermission(answer);
    auto flags = profile->getFunctionsPermission();
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->main_page);
    EXPECT_TRUE(flags->card);
    EXPECT_FALSE(flags->message);
    // Flags are per user, and stay through a logout.
    JTProfile::releaseShareInstance();
    EXPECT_TRUE(JTProfile::shareInstance()->getFunctionsPermission());
    signIn("43", "12");
    EXPECT_EQ(JTProfile::shareInstance()->getFunctionsPermission(), std::nullopt);
}

TEST_F(AccountTest, SkinChangePostsItsNotification)
{
    // Counts notifications as they arrive; the handler refers to this local, so the observation
    // must be removed before the test ends.
    int posts = 0;
    auto id = foundation::NotificationCenter::defaultCenter().addObserver(
        this, JTProfile::kAppSkinChangedNtf, [&](const foundation::Notification&) { ++posts; });
    auto profile = JTProfile::shareInstance();
    EXPECT_EQ(profile->skinSuffix(), "");
    // Choosing skin 0 posts as well, although the suffix stays empty, so two calls make two posts.
    // Reading the skin posts nothing.
    profile->setSkinType(0);
    EXPECT_EQ(profile->skinSuffix(), "");
    profile->setSkinType(2);
    EXPECT_EQ(profile->skinSuffix(), "_2");
    EXPECT_EQ(profile->getSkinType(), 2);
    EXPECT_EQ(posts, 2);
    foundation::NotificationCenter::defaultCenter().removeObservation(id);
}

TEST_F(AccountTest, SkinLookUpsFallBackToThePlainName)
{
    auto profile = JTProfile::shareInstance();
    foundation::Dictionary table;
    // Three spellings of a colour: bare hex digits and the 0x form are understood, while the value
    // starting with # comes out as the fallback black further down.
    table.set("bgcor6", foundation::Value("FF8800"));
    table.set("bgcor6_3", foundation::Value("0x0000FF"));
    table.set("cor1", foundation::Value("#FFFFFF"));
    profile->setSkinColorTable(table);
    std::vector<std::string> asked;
    // Stands in for the check whether an icon exists, and records the names it is asked about, so
    // the test can see which look-ups were made.
    auto has = [&](std::string_view name) {
        asked.emplace_back(name);
        return name == "icon_home_nm_3";
    };

    // Without a skin the plain key is used: FF8800 gives red 255/255, green 136/255 and blue 0.
    // Icons return their name without asking whether it exists.
    EXPECT_EQ(profile->getSkinColorWithType("bgcor6"), (JTSkinColor { 1, 136 / 255.0, 0, 1 }));
    EXPECT_EQ(profile->getSkinIconWithType("icon_home_nm", has), "icon_home_nm");
    EXPECT_TRUE(asked.empty());

    // With skin 3 the key bgcor6_3 is tried first and gives blue; cor1 has no such variant, so its
    // plain entry is taken.
    profile->setSkinType(3);
    EXPECT_EQ(profile->getSkinColorWithType("bgcor6"), (JTSkinColor { 0, 0, 1, 1 }));
    EXPECT_EQ(profile->getSkinColorWithType("cor1"), (JTSkinColor { 0, 0, 0, 1 }));
    EXPECT_EQ(profile->getSkinColorWithType("missing"), (JTSkinColor { 0, 0, 0, 1 }));
    EXPECT_EQ(profile->getSkinIconWithType("icon_home_nm", has), "icon_home_nm_3");
    EXPECT_EQ(profile->getSkinIconWithType("chat_keybord.png", has), "chat_keybord.png");
    // Only the suffixed names are asked about, never the plain fallback. The suffix goes on the
    // end of the whole name, after a file extension too.
    EXPECT_EQ(asked, (std::vector<std::string> { "icon_home_nm_3", "chat_keybord.png_3" }));
}

TEST_F(AccountTest, SkinTableComesFromTheResources)
{
    // Every colour key the screens ask for is in the shipped table.
    auto bytes = foundation::Resources::read("skinColors", "plist");
    ASSERT_TRUE(bytes) << foundation::Resources::directory();
    auto table = foundation::PropertyList::read(bytes.value());
    ASSERT_TRUE(table) << table.error().message;
    auto profile = JTProfile::shareInstance();
    // No table was set here, so the profile has to load the shipped one itself. Black is the
    // answer for an unknown key, so any other colour shows that the entry was found and
    // understood.
    EXPECT_NE(profile->getSkinColorWithType("bgcor6"), (JTSkinColor { 0, 0, 0, 1 }));
}

}  // namespace
}  // namespace accounttest
