// Sharing's start-up hooks join what other areas installed, and its screens open on their own.
#include "app/UI/sharing/SharingScreens.h"

#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/sharing/JTShareVC.h"
#include "app/UI/sharing/PXShareVC.h"
#include "app/UI/sharing/PersonInfoViewController.h"
#include "app/UI/sharing/PersonShareVC.h"
#include "app/UI/sharing/QR_CodeViewController.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/sharing/SharingTestSupport.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace sharingtest {
namespace {

class SharingScreensTest : public SharingTest {
protected:
    // The hooks and the registry are shared by the whole process, so they are emptied here;
    // otherwise later tests would find this test's screens installed.
    void TearDown() override
    {
        PXContactsScreens::install({});
        JTOlderContactsHooks::install({});
        ScreenRegistry::shared().clear();
        SharingTest::TearDown();
    }
};

TEST_F(SharingScreensTest, InstallKeepsTheOtherHooksOfBothStructs)
{
    // Another area's hooks are put in place first, one in each struct. `installSharing()` must add
    // its own entries to what is there, since replacing either struct with a fresh one would lose
    // them.
    PXContactsScreenFactories factories;
    factories.bCardDetail = [](std::shared_ptr<PXContactUIModel>, int) {
        return std::make_shared<ui::ViewController>();
    };
    PXContactsScreens::install(factories);
    JTOlderContactsHooks hooks;
    hooks.groupChatsVC = [] { return std::make_shared<ui::ViewController>(); };
    JTOlderContactsHooks::install(hooks);

    installSharing();
    EXPECT_TRUE(PXContactsScreens::factories().bCardDetail) << "another area's factory stays";
    EXPECT_TRUE(JTOlderContactsHooks::installed().groupChatsVC);
    ASSERT_TRUE(JTOlderContactsHooks::installed().shareVC);
    // The hook is called and not merely tested for presence, because a wrong screen type would
    // otherwise go unnoticed.
    EXPECT_NE(
        std::dynamic_pointer_cast<PXShareVC>(JTOlderContactsHooks::installed().shareVC()), nullptr);
    ASSERT_TRUE(PXContactsScreens::factories().personShare);
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10002";
    auto page = std::dynamic_pointer_cast<PersonShareVC>(
        PXContactsScreens::factories().personShare(user));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed);
    // A card page needs a user, so the factory gives null instead of an empty page, and callers
    // have to check for that.
    EXPECT_EQ(PXContactsScreens::factories().personShare(nullptr), nullptr);

    EXPECT_NE(std::dynamic_pointer_cast<JTShareVC>(makeAppShareScreen()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<PersonShareVC>(makeOwnCardScreen(user)), nullptr);
    EXPECT_EQ(makeOwnCardScreen(nullptr), nullptr);
}

// Nobody signs in here, so each of the seven entries has to open its screen without help from the
// test; with three sizes that makes 21 rounds. The two QR entries share a class, as do the two
// card entries, so the class check can't tell their modes apart.
TEST_F(SharingScreensTest, EveryEntryOpensItsScreen)
{
    ScreenRegistry::shared().clear();
    registerSharingScreens(ScreenRegistry::shared());
    struct Case {
        const char* name;
        std::string className;
    };
    const std::vector<Case> cases = { { "share-app", "JTShareVC" }, { "qr-download", "PXShareVC" },
        { "my-qr", "QR_CodeViewController" }, { "my-qr-friend", "QR_CodeViewController" },
        { "person-share", "PersonShareVC" }, { "person-share-colleague", "PersonShareVC" },
        { "download-share", "PersonInfoViewController" } };
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        ui::Screen::setSize(size);
        // Made after the size is set, and used for all entries of that size.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width));
            const ScreenEntry* entry = ScreenRegistry::shared().find(c.name);
            ASSERT_NE(entry, nullptr);
            entry->open(*window);
            auto root
                = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
            ASSERT_NE(root, nullptr);
            // Gives the screen time to appear before its class is read.
            clock->runFor(0.5);
            EXPECT_EQ(root->topViewController()->className(), c.className);
            // The stage step is optional. It runs after the class check, so that check sees the
            // screen as it was opened.
            if (entry->stage)
                entry->stage(*window);
            // Settled before the picture is saved, so that late answers don't change what it
            // shows.
            settleNetwork();
            saveArtifact(*window,
                std::string(c.name) + "-" + std::to_string(static_cast<int>(size.width)),
                "sharing-open");
            // Takes the screen down, so the next entry can't pass on this one's controller.
            window->setRootViewController(nullptr);
        }
    }
}

}  // namespace
}  // namespace sharingtest
