/*
 * Walks the skin grid and its previews by taps and checks what applying a skin changes: the number
 * in the shared profile, the notification posted, the navigation bar's picture, and the colours of
 * the apply button and the home ticker. The tests share a fixture that counts the posts and keeps
 * the newest grid; openGrid must come before tapSkin, which looks for its cell in that grid. The
 * last test also swaps the resource directory and the skin colour table, so that it decides which
 * skins have a picture and colours of their own.
 */
#include "app/shell/SkinsViewController.h"

#include "app/shell/JTHomePageVC.h"
#include "tests/app/shell/ShellPagesTestSupport.h"

#include "app/Categories/ui/ImageEX.h"

#include "platform/foundation/Resources.h"
#include "platform/ui/NavigationBar.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace shellpagestest {
namespace {

class SkinsViewControllerTest : public ShellPagesTest {
protected:
    void SetUp() override
    {
        ShellPagesTest::SetUp();
        foundation::NotificationCenter::defaultCenter().addObserver(this,
            JTProfile::kAppSkinChangedNtf,
            [this](const foundation::Notification&) { ++skinPosts; });
    }
    void TearDown() override
    {
        // Runs after every test, even one that an assertion ended early, so the directory set by
        // SkinChangesImagesAndColours does not reach the next test. The named images go too, since
        // they may have been read from that directory.
        foundation::Resources::setDirectory({});
        ui::Image::clearNamedCache();
        ShellPagesTest::TearDown();
    }
    void openGrid()
    {
        // Each call pushes a new grid over whatever is shown, so a loop stacks them and `grid` is
        // the newest.
        grid = std::make_shared<SkinsViewController>();
        push(grid);
    }
    // Taps grid item `row` and answers the preview it opens.
    std::shared_ptr<certainSkinViewController> tapSkin(long row)
    {
        auto collection = grid->functionBlockInCollectionView();
        // A row further down may have no cell until it is scrolled into view and laid out, so both
        // steps come before the lookup.
        collection->scrollToItem({ 0, row }, ui::CollectionViewScrollPosition::Top);
        window->layoutIfNeeded();
        auto cell = collection->cellForItemAtIndexPath({ 0, row });
        EXPECT_TRUE(cell);
        // EXPECT_TRUE does not leave the function, so a missing cell is caught here before it is
        // dereferenced; callers stop on the null answer.
        if (!cell || !ui::drive::tap(*cell))
            return nullptr;
        // Lets the push finish on the test's clock; the cast then gives null if another screen is
        // on top.
        clock->runFor(0.5);
        return std::dynamic_pointer_cast<certainSkinViewController>(top());
    }

    std::shared_ptr<SkinsViewController> grid;
    int skinPosts = 0;
};

TEST_F(SkinsViewControllerTest, EachRowAppliesItsSkinNumber)
{
    signInZhang();
    for (long row = 0; row < static_cast<long>(std::size(kJTSkins)); ++row) {
        const JTSkinEntry& skin = kJTSkins[row];
        SCOPED_TRACE(skin.name);
        openGrid();
        auto preview = tapSkin(row);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->title(), skin.name);
        EXPECT_EQ(preview->skinType, skin.skinType);
        // The count runs on through the whole loop, so each skin is measured from its own start:
        // exactly one post per apply.
        int posts = skinPosts;
        ASSERT_TRUE(ui::drive::tap(*preview->applyBtn()));
        EXPECT_EQ(JTProfile::shareInstance()->getSkinType(), skin.skinType);
        EXPECT_EQ(skinPosts, posts + 1);
        // Applying also leaves the preview; once the pop has run, the same grid is on top again.
        clock->runFor(0.5);
        EXPECT_EQ(top(), grid);
    }
    // The order is not the numbers': 能源 is skin 1 and 党政军 skin 2.
    EXPECT_EQ(kJTSkins[5].skinType, 1);
    EXPECT_EQ(kJTSkins[1].skinType, 2);
}

// The contrast of two colours as the web's accessibility rules count it: 1 (none) to 21.
double contrast(const ui::Color& a, const ui::Color& b)
{
    auto channel
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const ui::Color& c) {
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21; a grey of 0.5 has luminance of about 0.214, so white on it
    // gives 1.05 / 0.264, about 3.98, which fails the 4.5 limit.
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// "应用" is read on the skin's own colour, whichever skin is shown, before and after it is
// applied (4.5 to 1 at least, the rule for text of this size).
TEST_F(SkinsViewControllerTest, TheApplyButtonReadsOnEverySkin)
{
    signInZhang();
    for (long row = 0; row < static_cast<long>(std::size(kJTSkins)); ++row) {
        const JTSkinEntry& skin = kJTSkins[row];
        SCOPED_TRACE(skin.name);
        openGrid();
        auto preview = tapSkin(row);
        ASSERT_TRUE(preview);
        auto button = preview->applyBtn();
        ASSERT_TRUE(ui::drive::isShown(*button));
        auto title = button->titleColorForState(ui::ControlState::Normal);
        ASSERT_TRUE(title);
        EXPECT_GE(contrast(*title, button->backgroundColor()), 4.5);
        ASSERT_TRUE(ui::drive::tap(*button));
        // Read again because the tap may have recoloured the button; `preview` keeps the page
        // alive after it is popped.
        title = button->titleColorForState(ui::ControlState::Normal);
        ASSERT_TRUE(title);
        EXPECT_EQ(button->backgroundColor(), preview->applyBtn()->backgroundColor());
        EXPECT_GE(contrast(*title, button->backgroundColor()), 4.5);
        clock->runFor(0.5);
    }
    JTProfile::shareInstance()->setSkinType(0);
}

TEST_F(SkinsViewControllerTest, LeavingThePreviewChangesNothing)
{
    signInZhang();
    openGrid();
    auto preview = tapSkin(2);
    ASSERT_TRUE(preview);
    nav->popViewController(false);
    clock->runFor(0.5);
    EXPECT_EQ(JTProfile::shareInstance()->getSkinType(), 0);
    EXPECT_EQ(skinPosts, 0);
}

TEST_F(SkinsViewControllerTest, PreviewOffersFourImagesAndHasRoomForThem)
{
    signInZhang();
    openGrid();
    auto preview = tapSkin(2);
    ASSERT_TRUE(preview);
    EXPECT_THAT(preview->getAllImageForShow(),
        testing::ElementsAre("皮肤_金融", "皮肤_金融_1", "皮肤_金融_2", "皮肤_金融_3"));
    auto scroll = preview->previewScrollView();
    // 4 * 190 + 6 = 766, scaled by 375 / 320 to 897.65625; the tolerance covers rounding.
    EXPECT_NEAR(scroll->contentSize().width, (4 * 190 + 6) * 375.0 / 320, 1e-6);
    EXPECT_EQ(ui::drive::findAllOf<ui::ImageView>(*scroll).size(), 4u);
}

// Applying a skin redraws the bar with the skin's picture where the app has one, the apply
// button and the observers (the home ticker) with the skin's colours.
TEST_F(SkinsViewControllerTest, SkinChangesImagesAndColours)
{
    struct Case {
        int skin;
        const char* barImage;
        ui::Color strip;
    };
    auto resources = home_.path() / "resources";
    std::filesystem::create_directories(resources / "images");
    std::filesystem::copy_file(
        std::filesystem::path(ORBALT_SOURCE_DIR) / "resources" / "skinColors.plist",
        resources / "skinColors.plist");
    // Only skin 3 gets a picture of its own; skin 4 has none, so its case expects the plain name.
    for (const char* name : { "nav_bg_750_128", "nav_bg_750_128_3" })
        ASSERT_TRUE(imageex::constuctImageWithColor(ui::Color::rgb(10, 20, 30), { 4, 4 })
                        ->writePNG(resources / "images" / (std::string(name) + ".png")));
    foundation::Resources::setDirectory(resources);
    // Must follow the change of directory, or a name looked up earlier could still answer with its
    // old image.
    ui::Image::clearNamedCache();

    signInZhang();
    // As with the pictures, the table has entries for skin 3 and none for skin 4, which falls back
    // to the keys without a suffix.
    foundation::Dictionary colours;
    colours.set("bgcor10", foundation::Value("E8F0FE"));
    colours.set("bgcor10_3", foundation::Value("FFEEDD"));
    colours.set("bgcor6", foundation::Value("5C9AFE"));
    colours.set("bgcor6_3", foundation::Value("D8332B"));
    JTProfile::shareInstance()->setSkinColorTable(colours);

    // Asking for the view loads the page without showing it, so its ticker has to follow the skin
    // while off screen.
    auto home = std::make_shared<JTHomePageVC>();
    (void)home->view();
    EXPECT_EQ(home->marquee()->backgroundColor(), ui::Color::hex(0xE8F0FE));

    // Skin 3 comes first, so that skin 4 has to bring the plain picture and colours back rather
    // than merely leave them in place.
    for (const Case& c : { Case { 3, "nav_bg_750_128_3", ui::Color::hex(0xFFEEDD) },
             Case { 4, "nav_bg_750_128", ui::Color::hex(0xE8F0FE) } }) {
        SCOPED_TRACE(c.skin);
        openGrid();
        // Built by hand instead of through the grid, so that the case alone picks the skin number.
        auto preview = std::make_shared<certainSkinViewController>();
        preview->skinName = "皮肤";
        preview->imgName = "皮肤_金融";
        preview->skinType = c.skin;
        nav->pushViewController(preview, false);
        clock->runFor(0.5);
        ASSERT_TRUE(ui::drive::tap(*preview->applyBtn()));
        // The clock has not moved since the tap, so the bar, the ticker and the button must have
        // changed within it.
        auto bar = nav->navigationBar();
        ASSERT_TRUE(bar->backgroundImage);
        EXPECT_EQ(bar->backgroundImage->name(), c.barImage);
        EXPECT_FALSE(bar->backgroundImage->isPlaceholder());
        EXPECT_EQ(home->marquee()->backgroundColor(), c.strip);
        EXPECT_EQ(preview->applyBtn()->backgroundColor(),
            c.skin == 3 ? ui::Color::hex(0xD8332B) : ui::Color::hex(0x5C9AFE));
    }
}

}  // namespace
}  // namespace shellpagestest
