/*
 * Drives the "more" page through a real window and navigation controller: rows are found by
 * section and row, tapped as a user would, and the result is read from the screen on top, the
 * toast, the alert, the recorded requests or the recorded events. Most tests sign in first and
 * then open the page, since its rows draw on the signed-in user. Time moves only when a test runs
 * the clock or waits, so what a delayed step has done depends on how far the clock was run before
 * the check. The cache test needs no page and works on real folders under the app's caches.
 */
#include "app/shell/MoreViewController.h"
#include "app/account/JTAccountNotifications.h"

#include "app/common/JTWebViewController.h"
#include "app/shell/JTAboutVC.h"
#include "app/shell/JTSettingVC.h"
#include "app/shell/MoreTableViewCell.h"
#include "app/shell/SkinsViewController.h"
#include "tests/app/shell/ShellPagesTestSupport.h"

#include "app/Categories/ui/ImageEX.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Screen.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace shellpagestest {
namespace {

class MoreViewControllerTest : public ShellPagesTest {
protected:
    // Makes a new page on each call and replaces the one held, so a test can call it in a loop and
    // each round starts from an untouched list. Checks against `page` therefore mean the latest
    // one opened.
    void openMore()
    {
        page = std::make_shared<MoreViewController>();
        open(page);
    }
    // Gives null when the table has no cell for that place or the cell is of another type, so
    // callers assert the result before using it.
    std::shared_ptr<MoreTableViewCell> cell(long section, long row)
    {
        return std::dynamic_pointer_cast<MoreTableViewCell>(
            page->itemsForMoreToTableView()->cellForRowAtIndexPath({ section, row }));
    }
    // Taps the row as a user does, and lets the push finish.
    void tapRow(long section, long row)
    {
        auto c = cell(section, row);
        // A fatal assert here leaves only this helper, not the test that called it, so callers
        // still check which screen is on top afterwards.
        ASSERT_TRUE(c) << section << "," << row;
        ASSERT_TRUE(ui::drive::tap(*c));
        clock->runFor(0.5);
    }

    std::shared_ptr<MoreViewController> page;
};

TEST_F(MoreViewControllerTest, ShowsTheUserAndEveryRowInItsGroup)
{
    signInZhang();
    openMore();
    EXPECT_EQ(page->title(), "更多");
    auto own = cell(0, 0);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->isProfileLayout());
    EXPECT_EQ(own->nameLabel->text(), "张伟");
    EXPECT_EQ(own->telPhoneLabel->text(), accountuitest::kZhangPhone);

    struct Row {
        long section, row;
        const char* title;
        bool line;
    };
    // The bottom line is expected on each row but the last of its group: row 4 closes section 1
    // and row 1 closes section 2, so both have false.
    for (const Row& r : { Row { 1, 0, "我的二维码", true }, Row { 1, 1, "更换皮肤", true },
             Row { 1, 2, "好友分享", true }, Row { 1, 3, "常见问题", true },
             Row { 1, 4, "修改密码", false }, Row { 2, 0, "关于Orbalt", true },
             Row { 2, 1, "设置", false } }) {
        SCOPED_TRACE(r.title);
        auto c = cell(r.section, r.row);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->isProfileLayout());
        EXPECT_EQ(c->nameLabel->text(), r.title);
        EXPECT_EQ(ui::drive::isShown(*c->bottomLine), r.line);
    }
    // The logout row sits in the last section, so the list is scrolled and laid out before its
    // cell is asked for.
    page->itemsForMoreToTableView()->setContentOffset({ 0, 400 });
    window->layoutIfNeeded();
    auto logout = cell(3, 0);
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->nameLabel->text(), "注销登录");
    EXPECT_FALSE(ui::drive::isShown(*logout->bottomLine));
    EXPECT_EQ(logout->nameLabel->textAlignment(), ui::TextAlignment::Center);
}

TEST_F(MoreViewControllerTest, ListHeightFollowsTheScreen)
{
    struct Case {
        ui::Size screen;
        double height;
    };
    signInZhang();
    // The two smaller screens lose 113 points, giving 554 for 667 and 455 for 568, while the 736
    // screen keeps its full height.
    for (const Case& c : { Case { { 375, 667 }, 667 - 113 }, Case { { 320, 568 }, 568 - 113 },
             Case { { 414, 736 }, 736 } }) {
        SCOPED_TRACE(c.screen.height);
        // The size is set before the page is made, so each page is built for the screen under
        // test.
        ui::Screen::setSize(c.screen);
        openMore();
        EXPECT_EQ(page->itemsForMoreToTableView()->frame().size.height, c.height);
    }
}

TEST_F(MoreViewControllerTest, RowsOpenTheirScreens)
{
    struct Case {
        long section, row;
        const char* screen;  // class name of the pushed screen
        bool hidesTabBar;
    };
    signInZhang();
    ShellPageLinks::install(ShellPageLinks::Screen::AppShare, [] { return titled("分享"); });
    std::shared_ptr<const JTUserInfo> cardUser;
    // Keeps the user handed to the card screen, so the end of the test can check who it was opened
    // for.
    ShellPageLinks::installOwnCard([&](std::shared_ptr<const JTUserInfo> user) {
        cardUser = user;
        return titled("我的二维码");
    });
    for (const Case& c : { Case { 0, 0, "PersonalViewController", true },
             Case { 1, 1, "SkinsViewController", false }, Case { 1, 2, "ViewController", true },
             Case { 1, 3, "JTWebViewController", true }, Case { 2, 0, "JTAboutVC", true },
             Case { 2, 1, "JTSettingVC", true } }) {
        SCOPED_TRACE(c.screen);
        openMore();
        tapRow(c.section, c.row);
        ASSERT_NE(top(), page);
        EXPECT_EQ(top()->className(), c.screen);
        EXPECT_EQ(top()->hidesBottomBarWhenPushed, c.hidesTabBar);
        // The back item the other screens have: the arrow with the page it returns to (the
        // web page has its own, which goes back in the page first).
        if (!top()->navigationItem().leftBarButtonItem) {
            auto back = nav->navigationBar()->backButton();
            ASSERT_TRUE(back);
            EXPECT_EQ(back->currentTitle(), "‹ 更多");
        }
    }
    EXPECT_THAT(eventNames(), testing::Contains("Setting"));

    // The questions page is the product site's, whatever the server set.
    openMore();
    tapRow(1, 3);
    auto web = std::dynamic_pointer_cast<JTWebViewController>(top());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->request().url, "https://www.orbalt.com.cn/zoz_uz/QA/index.html");
    EXPECT_EQ(web->title(), "常见问题");

    // The own card goes to the user with his departments.
    openMore();
    tapRow(1, 0);
    EXPECT_EQ(top()->title(), "我的二维码");
    ASSERT_TRUE(cardUser);
    EXPECT_EQ(cardUser->userID, "10001");
}

TEST_F(MoreViewControllerTest, RefusalsPushNothing)
{
    signInZhang();
    ShellPageLinks::installOwnCard([](auto) { return titled("我的二维码"); });
    // A user record without departments.
    auto record = std::make_shared<JTUserInfo>(*JTUserInfoManager::shareInstance()->getUserInfo());
    record->userDeptInfoArray.clear();
    JTUserInfoManager::shareInstance()->setUserInfo(record);
    openMore();
    // The second round shows that the refusal comes again after the first alert was closed.
    for (int i = 0; i < 2; ++i) {
        tapRow(1, 0);
        EXPECT_EQ(top(), page);
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "您尚不具有此功能权限");
        ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
    }

    // The same row opens the web page when the network is up; here the toast takes its place and
    // nothing is pushed.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    tapRow(1, 3);
    EXPECT_EQ(toast(), "网络连接失败，请检查网络后再重试");
    EXPECT_EQ(top(), page);
}

TEST_F(MoreViewControllerTest, ShortPasswordIsNeverSent)
{
    signInZhang();
    openMore();
    tapRow(1, 4);
    ASSERT_EQ(top()->className(), "JTTextFiledVC");
    EXPECT_EQ(top()->title(), "更改密码");
    // No field is tapped first: the keys go to whatever the pushed screen has made first
    // responder.
    window->typeText("abc");
    window->pressReturnKey();
    // Leaves time for a request to go out, so the empty list below means none was sent.
    clock->runFor(1.5);
    EXPECT_EQ(top()->className(), "JTTextFiledVC");
    EXPECT_TRUE(requests("PUT", "user").empty());
}

TEST_F(MoreViewControllerTest, PasswordChangeIsSentAndShownOverThisPage)
{
    signInZhang();
    // The old password is saved first, so finding the new one at the end proves that the change
    // rewrote it.
    JTCredentialStore::setSavedLoginPassword(std::string(accountuitest::kZhangPassword));
    openMore();
    tapRow(1, 4);
    window->typeText("new-secret-8");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return toast() == "密码修改成功"; }));
    EXPECT_EQ(top(), page);
    // The toast must hang on this page's view, not on the password screen that has just left.
    EXPECT_EQ(Alert::overlayView()->superview(), page->view());
    EXPECT_EQ(requests("PUT", "user").size(), 1u);
    EXPECT_TRUE(passwordWorks(accountuitest::kZhangPhone, "new-secret-8"));
    // The re-login after an IM kick-off signs in with the saved phone and password.
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), "new-secret-8");
    EXPECT_THAT(eventNames(), testing::Contains("Change_MyPassWord"));
}

TEST_F(MoreViewControllerTest, LogoutPostsOnceAfterTheToast)
{
    signInZhang();
    int posts = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kJTTokenExpiredNotification, [&](const foundation::Notification&) { ++posts; });
    openMore();
    page->itemsForMoreToTableView()->setContentOffset({ 0, 400 });
    window->layoutIfNeeded();
    tapRow(3, 0);
    EXPECT_EQ(toast(), "正在退出");
    // tapRow has already run 0.5 s, so the toast is up while nothing is posted yet. One more
    // second brings the single post, and five more bring no second one.
    EXPECT_EQ(posts, 0);
    clock->runFor(1);
    EXPECT_EQ(posts, 1);
    clock->runFor(5);
    EXPECT_EQ(posts, 1);
}

TEST_F(MoreViewControllerTest, ReportedAvatarIsKeptAsPNG)
{
    signInZhang();
    openMore();
    EXPECT_TRUE(page->imageData().empty());
    auto picture = imageex::constuctImageWithColor(ui::Color::rgb(40, 120, 200), { 20, 20 });
    page->updateAvartar(picture);
    auto decoded = ui::Image::decode(page->imageData());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), picture->pixelWidth());
}

TEST_F(MoreViewControllerTest, ClearCachesEmptiesThePictureFolder)
{
    auto folder = foundation::AppHome::caches() / "file" / "img";
    // A file two folders down shows that nested content goes too, while keep.txt, beside the
    // picture folder, must survive.
    std::filesystem::create_directories(folder / "a" / "b");
    std::ofstream(folder / "1.png") << "x";
    std::ofstream(folder / "a" / "b" / "2.png") << "y";
    auto other = foundation::AppHome::caches() / "file" / "keep.txt";
    std::ofstream(other) << "z";
    bool done = false;
    MoreViewController::clearCaches([&] { done = true; });
    // The work reports its end through the callback, so the folder is looked at only after that.
    // The folder itself must remain, empty.
    ASSERT_TRUE(wait([&] { return done; }));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace shellpagestest
