// Sharing reached from the launch as a user goes: 张伟 signs in against the stand-in, opens
// "更多", shares the app (the copied link is the product site) and then shows his own card,
// whose address the card page takes and whose short link leads back to it. The sharing hosts
// point at the stand-in, as a run against the stand-ins sets them.
#include "app/shell/AppDelegate.h"

#include "app/UI/sharing/JTShareVC.h"
#include "app/UI/sharing/PersonShareVC.h"
#include "app/shell/MoreViewController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "app/shell/ShellPageLinks.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "platform/device/Pasteboard.h"
#include "platform/foundation/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {
namespace {

// Drives one launched app through two visits to the same tab, so the second visit starts from what
// the first left on the navigation stack and the pasteboard. The hosts are set before the sharing
// pages are installed and before any test body launches the app.
class ShellSharingRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        // The launched app routes with its own router; with the fixture's still alive, each event
        // would be answered twice.
        router.reset();
        // openMoreRow() casts this tab's root to MoreViewController, so a root maker left by
        // another test must not stand.
        setMainTabRootMaker(kMoreTab, nullptr);
        host_ = standInHost();
        useStandInHosts(
            { "ORBALT_PLATFORMTESTAPIHOST", "ORBALT_PRODUCTSITEHOST", "ORBALT_SHORTLINKHOST",
                "ORBALT_DOWNLOADSITEHOST", "ORBALT_IMAGESERVERHOST", "ORBALT_CARDPAGEHOST" });
        device::Pasteboard::resetGeneral();
        installSharingPages();
    }
    void TearDown() override
    {
        // The app goes first, while the page links and the fixture it ran with are still in place.
        app_.reset();
        ShellPageLinks::reset();
        ShellRoutingTest::TearDown();
        device::Pasteboard::resetGeneral();
    }

    // Returns null after recording a failure, since ASSERT macros can't be used in a function that
    // returns a value; callers must assert the result.
    std::shared_ptr<ui::NavigationController> openMoreRow(long section, long row)
    {
        auto tabs = shownTabBar();
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        tabs->setSelectedIndex(kMoreTab);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        auto nav = tabs->more();
        (void)nav->popToRootViewController(false);
        // Without the pop above, the second visit would find the JTShareVC of the first on top and
        // this cast would give null.
        auto more = std::dynamic_pointer_cast<MoreViewController>(nav->topViewController());
        EXPECT_TRUE(more);
        if (!more)
            return nullptr;
        more->didSelectRow(*more->itemsForMoreToTableView(), { section, row });
        clock->runFor(0.5);
        window->layoutIfNeeded();
        return nav;
    }
    // Gives 0 both when the request ends without a response and when the wait runs out; only the
    // latter also records a failure.
    long fetchStatus(const std::string& url)
    {
        foundation::HttpRequest request;
        request.url = url;
        // A followed redirect would report the target's status and hide the 302 expected of the
        // short link.
        request.followRedirects = false;
        std::optional<long> status;
        foundation::HttpClient::shared().send(request,
            [&](foundation::HttpResult r) { status = r.response ? r.response->status : 0; });
        EXPECT_TRUE(wait([&] { return status.has_value(); }));
        return status.value_or(0);
    }

    std::shared_ptr<AppDelegate> app_;
    std::string host_;
};

TEST_F(ShellSharingRoadTest, MorePageSharesTheAppAndShowsTheOwnCard)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test"));

    auto nav = openMoreRow(1, 2);
    ASSERT_TRUE(nav);
    auto share = std::dynamic_pointer_cast<JTShareVC>(nav->topViewController());
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->hidesBottomBarWhenPushed);
    // Fatal, because the next line indexes into this list.
    ASSERT_EQ(share->tileButtons().size(), 4u);
    ASSERT_TRUE(ui::drive::tap(*share->tileButtons()[JTShareVC::CopyLink]));
    EXPECT_EQ(device::Pasteboard::general()->string(), "http://" + host_);

    nav = openMoreRow(1, 0);
    ASSERT_TRUE(nav);
    auto card = std::dynamic_pointer_cast<PersonShareVC>(nav->topViewController());
    ASSERT_TRUE(card);
    ASSERT_TRUE(wait([&] { return card->isReady(); }));
    EXPECT_EQ(card->card().name, "张伟");
    EXPECT_EQ(card->card().company, "橙子科技有限公司");
    EXPECT_EQ(fetchStatus(card->longUrl()), 200);
    // Until the short link arrives shareUrl() is still the long one, which answers 200 and not
    // 302.
    ASSERT_TRUE(wait([&] { return card->shareUrl() != card->longUrl(); }));
    EXPECT_EQ(fetchStatus(card->shareUrl()), 302);
    ASSERT_TRUE(ui::drive::tap(*card->tileButtons()[PersonShareVC::CopyLink]));
    // The pasteboard held the app's link until this tap, so a match shows that the card's own
    // button copied.
    EXPECT_EQ(device::Pasteboard::general()->string(), card->shareUrl());
}

}  // namespace
}  // namespace shelltest
