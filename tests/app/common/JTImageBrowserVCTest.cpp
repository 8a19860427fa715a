/*
 * Tests the image browser at two levels: first the loader that turns a conversation's messages
 * into a picture list and a start index, then the browser on screen, driven by swipes, taps and
 * long presses. Every test picture has its own width, so reading a width back tells which picture
 * was loaded, shown, forwarded or saved. The screen tests replace the signed-in user, the people
 * picker and the photo library with controlled ones, and put them back in teardown.
 */
#include "app/common/JTImageBrowserVC.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds the smallest message the loader needs: a file type and an image name. The loader test
// expects type 1 to be loaded and types -1 and 0 to be left out.
std::shared_ptr<MessageModel> picture(std::int64_t fileType, std::string name)
{
    auto m = std::make_shared<MessageModel>();
    m->fileType = fileType;
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    m->imageChatData->imageName = std::move(name);
    return m;
}

// Draws at scale 1, so the width in points equals the width in pixels and survives the trip
// through the PNG file.
void writePicture(const fs::path& file, double width)
{
    ui::ImageContext ctx({ width, 10 }, 1);
    ctx.context().fillRect({ 0, 0, width, 10 }, ui::Color::rgb(10, 200, 30));
    ASSERT_TRUE(ctx.makeImage()->writePNG(file));
}

class JTImageBrowserVCTest : public ui::testing::UiTest {
protected:
    // Leaves p0.png to p3.png in the session folder with widths 10 to 13.
    void SetUp() override
    {
        UiTest::SetUp();
        folder_ = home_.path() / "session";
        fs::create_directories(folder_);
        for (int i = 0; i < 4; ++i)
            writePicture(folder_ / ("p" + std::to_string(i) + ".png"), 10 + i);
        // A picture beside the conversation's folder that a peer's name must not reach.
        writePicture(home_.path() / "secret.png", 99);
    }
    testsupport::TempHome home_;
    fs::path folder_;
};

TEST_F(JTImageBrowserVCTest, LoadsPicturesOfTheFolderOnly)
{
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<MessageModel>> messages;
        std::string current;
        std::vector<double> widths;
        // Counts positions in the loaded pictures, not in the messages.
        long currentIndex;
    };
    // Skipped messages shift the index. In the second case p0 and p1 are dropped, so p2, third
    // among the messages, is at index 0. In the third, gone.png has no file, so the widths are 10
    // and 13 and the start falls back to p0 at index 0.
    const Case cases[] = {
        { "OpensAtTheTappedPicture",
            { picture(1, "p0.png"), picture(1, "p1.png"), picture(1, "p2.png") }, "p1.png",
            { 10, 11, 12 }, 1 },
        { "AnimatedPicturesAndTextsAreLeftOut",
            { picture(-1, "p0.png"), picture(0, "p1.png"), picture(1, "p2.png") }, "p2.png", { 12 },
            0 },
        { "MissingFileOpensAtThePictureBefore",
            { picture(1, "p0.png"), picture(1, "gone.png"), picture(1, "p3.png") }, "gone.png",
            { 10, 13 }, 0 },
        { "NamesLeavingTheFolderAreSkipped",
            { picture(1, "../secret.png"), picture(1, "/etc/passwd"), picture(1, "p2.png"),
                picture(1, ".."), picture(1, "") },
            "p2.png", { 12 }, 0 },
        { "UnknownNameOpensAtTheFirst", { picture(1, "p0.png"), picture(1, "p1.png") }, "none",
            { 10, 11 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JTChatPictures pictures = loadChatPictures(folder_.string(), c.messages, c.current);
        std::vector<double> widths;
        for (const auto& image : pictures.images)
            widths.push_back(image->size().width);
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(pictures.currentIndex, c.currentIndex);
    }
}

// The browser on screen ----------------------------------------------------------------------

class SignedInUser : public JTCurrentUserProvider {
public:
    // These ids must match the ones the screen fixture passes to sessionCacheDir, because the
    // browser is given only the session id and has to find the same folder through the current
    // user.
    [[nodiscard]] std::string userID() const override { return "1001"; }
    [[nodiscard]] std::string corpID() const override { return "2001"; }
};

std::shared_ptr<JTContacter> person(std::string id, std::string name)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = std::move(id);
    c->name = std::move(name);
    return c;
}

// A people picker that answers what the test tells it.
struct FakePeoplePicker {
    // Empty until the browser opens the picker, so a test can also check that the picker was never
    // asked for. The request carries the callback through which the test answers.
    std::optional<JTContactSelectorRequest> request;
    std::shared_ptr<ui::ViewController> screen;
};

class JTImageBrowserScreenTest : public ui::testing::UiTest {
protected:
    // Everything the browser looks up through shared state is put in place before any browser is
    // created: the user, an authorized photo library, the session folder with its five pictures,
    // and the picker factory.
    void SetUp() override
    {
        UiTest::SetUp();
        JTCurrentUserProvider::install(std::make_shared<SignedInUser>());
        device::PhotoLibrary::resetShared();
        device::PhotoLibrary::shared()->setAuthorizationStatus(
            device::AuthorizationStatus::Authorized);
        auto folder = NSUtil::sessionCacheDir("1001", "2001", "s1");
        ASSERT_TRUE(folder);
        fs::create_directories(*folder);
        // Widths 10 to 14 tell the pictures apart.
        for (int i = 0; i < 5; ++i) {
            std::string name = "p" + std::to_string(i) + ".png";
            writePicture(fs::path(*folder) / name, 10 + i);
            messages_.push_back(picture(1, name));
        }
        root_ = std::make_shared<ui::ViewController>();
        window->setRootViewController(root_);
        // The factory captures the fixture, so teardown has to uninstall it before the fixture
        // goes away. The screen it returns is an empty controller that the browser presents in
        // place of a real picker.
        JTContactSelector::install([this](JTContactSelectorRequest request) {
            picker_.request = std::move(request);
            picker_.screen = std::make_shared<ui::ViewController>();
            return picker_.screen;
        });
    }
    // Takes down any loading view or alert that a test left up, then drops the controllers before
    // the base teardown. The shared library and user are reset last, so nothing leaks into the
    // next test.
    void TearDown() override
    {
        JTContactSelector::install(nullptr);
        Alert::dismissLoadingView();
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        browser_.reset();
        root_.reset();
        UiTest::TearDown();
        device::PhotoLibrary::resetShared();
        JTCurrentUserProvider::install(nullptr);
    }
    // Presenting and showing are separate steps. The clock then runs for a second to let the
    // opening finish, and the layout pass makes sure that cells exist before a test looks for
    // them.
    void open(const std::string& current)
    {
        browser_ = JTImageBrowserVC::create("s1", messages_, current, { 10, 10, 60, 60 });
        root_->presentViewController(browser_, false);
        browser_->show();
        clock->runFor(1);
        window->layoutIfNeeded();
    }
    // The width of the picture that the cell filling the screen shows.
    double shownWidth()
    {
        auto& collection = *browser_->collectionView();
        double page = collection.bounds().size.width;
        // Adding 0.5 before the cast rounds to the nearest page: an offset of 1.9 pages gives row
        // 2, where plain truncation would give 1. This holds for offsets that are not negative.
        long row = static_cast<long>(collection.contentOffset().x / page + 0.5);
        auto cell = std::dynamic_pointer_cast<JTImageBrowserCell>(
            collection.cellForItemAtIndexPath({ 0, row }));
        // No test picture is narrower than 10, so 0 can only mean that no picture is shown.
        if (!cell || !cell->imageView()->image())
            return 0;
        return cell->imageView()->image()->size().width;
    }
    void swipe(double dx)
    {
        // A leftward swipe starts at the right and a rightward one at the left, which keeps a
        // travel of 220 on the screen: 300 to 80, or 75 to 295.
        ui::Point from { dx < 0 ? 300.0 : 75.0, 300 };
        ui::drive::drag(*window, from, { from.x + dx, from.y }, 0.2);
        clock->runFor(2);
        window->layoutIfNeeded();
    }
    void longPressAndChoose(const std::string& title)
    {
        ui::drive::longPress(*window, { 187, 300 }, 1);
        clock->runFor(0.5);
        // A failed ASSERT here leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(ui::drive::tapButton(*window, title)) << title;
        // The save answers from the library's queue; a toast stays up for one second.
        clock->runUntilIdle();
        clock->runFor(0.5);
    }

    testsupport::TempHome home_;
    std::vector<std::shared_ptr<MessageModel>> messages_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<JTImageBrowserVC> browser_;
    FakePeoplePicker picker_;
};

TEST_F(JTImageBrowserScreenTest, SwipingMovesOnePicturePerPage)
{
    struct Case {
        const char* name;
        std::string start;
        std::vector<double> swipes;  // finger travel of each swipe, points
        long index;  // the picture shown and acted on afterwards
    };
    // The swipes run in order from the start picture. From p1, two leftward swipes end at index 3,
    // while a swipe past either end must spring back to the same page.
    const Case cases[] = {
        { "OpensAtTheTappedPicture", "p2.png", {}, 2 },
        { "OneSwipeLeftShowsTheNext", "p1.png", { -220 }, 2 },
        { "TwoSwipesMoveTwoPictures", "p1.png", { -220, -220 }, 3 },
        { "SwipeRightShowsTheOneBefore", "p3.png", { 220 }, 2 },
        { "NoPageBeforeTheFirst", "p0.png", { 220 }, 0 },
        { "NoPageAfterTheLast", "p4.png", { -220 }, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.start);
        for (double dx : c.swipes)
            swipe(dx);
        double page = browser_->collectionView()->bounds().size.width;
        EXPECT_EQ(browser_->currentIndex(), c.index);
        // The index, the scroll offset and the visible picture are checked separately, since they
        // could drift apart. Index 3 means an offset of three pages and a width of 13.
        EXPECT_DOUBLE_EQ(browser_->collectionView()->contentOffset().x, page * c.index);
        EXPECT_EQ(shownWidth(), 10 + c.index);
        // The root has to be free again before the next case presents its own browser.
        browser_->dismissViewController(false);
        clock->runFor(1);
    }
}

TEST_F(JTImageBrowserScreenTest, AlbumGridJumpsToThePictureAndCancelStays)
{
    // A choice of 3 taps that cell of the grid; -1 stands for pressing the cancel button instead.
    for (long choice : { 3L, -1L }) {
        SCOPED_TRACE("choice " + std::to_string(choice));
        open("p1.png");
        ASSERT_TRUE(ui::drive::tap(*browser_->albumBtn()));
        clock->runFor(1);
        window->layoutIfNeeded();
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
            browser_->presentedViewController());
        ASSERT_TRUE(nav);
        auto grid = std::dynamic_pointer_cast<JTImageAssetVC>(nav->topViewController());
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->collectionView()->numberOfItemsInSection(0), 5);
        if (choice >= 0) {
            auto cell = grid->collectionView()->cellForItemAtIndexPath({ 0, choice });
            ASSERT_TRUE(cell);
            ASSERT_TRUE(ui::drive::tap(*cell));
        } else {
            ASSERT_TRUE(ui::drive::tapButton(*nav->view(), "取消"));
        }
        clock->runFor(1);
        window->layoutIfNeeded();
        EXPECT_FALSE(browser_->presentedViewController());
        // Cancelling must leave the browser on p1, where it was opened, which is index 1.
        long expected = choice >= 0 ? choice : 1;
        EXPECT_EQ(browser_->currentIndex(), expected);
        EXPECT_EQ(shownWidth(), 10 + expected);
        browser_->dismissViewController(false);
        clock->runFor(1);
    }
}

TEST_F(JTImageBrowserScreenTest, ForwardPostsThePickedPeopleAndThePicture)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    // Forwarding needs the user's own contact record; without it the browser shows an alert
    // instead of the picker, as the next test checks.
    ASSERT_TRUE(store->updateLocalContactData({ person("1001", "我") }));
    std::vector<foundation::Dictionary> posts;
    foundation::NotificationCenter::defaultCenter().addObserver(this,
        kSendXmppImageWithContacterNtf,
        [&](const foundation::Notification& n) { posts.push_back(n.userInfo); });

    open("p1.png");
    // Moves from p1 to p2 first, so the forwarded width tells the picture on screen (12) from the
    // one the browser was opened at (11).
    swipe(-220);
    longPressAndChoose("转发");
    clock->runFor(1);
    ASSERT_TRUE(picker_.request);
    // The user himself is listed but cannot be picked; there is no limit and no group row.
    ASSERT_EQ(picker_.request->disabled.size(), 1u);
    EXPECT_EQ(picker_.request->disabled.begin()->first, "1001");
    EXPECT_TRUE(picker_.request->selected.empty());
    EXPECT_EQ(picker_.request->selectedLimit, 0);
    EXPECT_FALSE(picker_.request->isShowGroup);
    ASSERT_TRUE(browser_->presentedViewController());

    picker_.request->callBack(
        JTContacterMap { { "7", person("7", "张三") }, { "8", person("8", "李四") } });
    clock->runFor(1);
    clock->runUntilIdle();
    EXPECT_FALSE(browser_->presentedViewController());
    ASSERT_EQ(posts.size(), 1u);
    std::vector<std::string> names;
    // Entries that are not contacts are skipped, which leaves the list short and fails the
    // comparison below.
    for (const auto& v : posts[0].get("userInfoKey").array())
        if (auto c = std::dynamic_pointer_cast<JTContacter>(v.object()))
            names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<std::string> { "张三", "李四" }));
    auto sent = std::dynamic_pointer_cast<JTImageValue>(posts[0].get("messageContentKey").object());
    ASSERT_TRUE(sent && sent->image);
    EXPECT_EQ(sent->image->size().width, 12);  // the picture on screen after the swipe

    // Cancelling the picker posts nothing.
    longPressAndChoose("转发");
    ASSERT_TRUE(picker_.request);
    // An empty optional is the picker's answer for cancelled. The picker still has to close, and
    // the count stays at the one earlier post.
    picker_.request->callBack(std::nullopt);
    clock->runFor(1);
    EXPECT_FALSE(browser_->presentedViewController());
    EXPECT_EQ(posts.size(), 1u);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(JTImageBrowserScreenTest, ForwardWithoutOwnRecordSaysSo)
{
    open("p0.png");
    longPressAndChoose("转发");
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "通讯录获取失败");
    // The alert replaces the picker: the factory was never called.
    EXPECT_FALSE(picker_.request);
}

TEST_F(JTImageBrowserScreenTest, SaveTwiceKeepsOneAppAlbum)
{
    open("p3.png");
    auto library = device::PhotoLibrary::shared();
    // The album must hold one asset after the first save and two after the second. A second album
    // made under the same title would leave one of them short.
    for (std::size_t saves = 1; saves <= 2; ++saves) {
        SCOPED_TRACE("save " + std::to_string(saves));
        longPressAndChoose("保存到相册");
        EXPECT_TRUE(ui::drive::findShownByText(*window, "成功保存到相册"));
        auto album = library->albumWithTitle("Orbalt相册");
        // Both levels are checked: the outer result must be set and the album inside it must
        // exist.
        ASSERT_TRUE(album && *album);
        auto assets = library->assets((*album)->localIdentifier);
        ASSERT_TRUE(assets);
        ASSERT_EQ(assets->size(), saves);
        EXPECT_EQ(library->fullImage(assets->back().localIdentifier)->size().width, 13);
        // Waits until the first toast has gone, so that the next round finds its own toast and not
        // the old one.
        clock->runFor(2);
    }
}

}  // namespace
