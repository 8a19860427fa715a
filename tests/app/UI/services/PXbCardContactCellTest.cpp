// The card list's row on its own and in the contacts tab's card list once the cards' hooks are
// installed: layout, the call button, the skin, and the other factories left in place.
#include "app/UI/services/PXbCardContactCell.h"

#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/services/PXbCardDetailVC.h"
#include "app/UI/services/internal/ServicesParts.h"
#include "tests/app/UI/services/CardsTestSupport.h"
#include "tests/support/ImageServer.h"

namespace cardstest {
namespace {

// Most tests build a row without a table, so that its layout depends on nothing but the width and
// the card. The last one takes the whole way: hooks installed, a card stored on the server, the
// contacts tab, the row, and the page behind it.
class PXbCardContactCellTest : public CardsUiTest {
protected:
    // A row of the given width, filled and laid out.
    std::shared_ptr<PXbCardContactCell> layoutRow(
        const std::shared_ptr<PXContactUIModel>& card, double width)
    {
        auto cell = std::make_shared<PXbCardContactCell>();
        // 80 is the height the card list gives its rows, as the last test checks. The frame is set
        // before the layout, which runs at once, so the callers can read frames without waiting.
        cell->setFrame({ 0, 0, width, 80 });
        cell->setupUIWithModel(card);
        cell->layoutIfNeeded();
        return cell;
    }
    // The photo link stays unset, so these cards ask for no picture; a test that wants one sets
    // imgBigLink before the row is filled.
    static std::shared_ptr<PXContactUIModel> card(
        const std::string& name, const std::string& duty, const std::string& company)
    {
        auto c = std::make_shared<PXContactUIModel>();
        c->name = name;
        c->phone = "13700000001";
        c->duty = duty;
        c->company = company;
        return c;
    }
};

TEST_F(PXbCardContactCellTest, LaysOutTheDesignAtEveryWidth)
{
    for (double w : { 375.0, 414.0, 320.0 }) {
        SCOPED_TRACE(w);
        auto cell = layoutRow(card("孙丽", "采购经理", "远山贸易"), w);
        // Centred in the 80 high row: (80 - 55) / 2 = 12.5 for the picture and (80 - 17) / 2 =
        // 31.5 for the call button.
        EXPECT_EQ(cell->headImageView().frame(), (ui::Rect { 10, 12.5, 55, 55 }));
        EXPECT_EQ(cell->callBtn().frame(), (ui::Rect { w - 42, 31.5, 17, 17 }));
        const ui::Rect name = cell->nameLabel().frame();
        EXPECT_EQ(name.minX(), 80);
        // The texts end 20 before the button, which starts 42 from the right. At 375 they run from
        // 80 to 313, so only the text column grows or shrinks with the screen.
        EXPECT_EQ(name.maxX(), w - 42 - 20);
        EXPECT_EQ(cell->dutyLabel().frame().minX(), 80);
        EXPECT_EQ(cell->companyLabel().frame().maxX(), name.maxX());
        // The slack of 0.01 lets the two lines touch despite rounding; more than that would be an
        // overlap.
        EXPECT_LT(name.maxY(), cell->dutyLabel().frame().minY() + 0.01);
        EXPECT_EQ(cell->nameLabel().text(), "孙丽");
        EXPECT_EQ(cell->dutyLabel().text(), "采购经理");
        EXPECT_EQ(cell->companyLabel().text(), "远山贸易");
        EXPECT_EQ(cell->callIconName(), "icon_phone");
    }
}

TEST_F(PXbCardContactCellTest, ACardWithoutDutyOrCompanyKeepsTheNameInPlace)
{
    auto full = layoutRow(card("孙丽", "采购经理", "远山贸易"), 375);
    auto bare = layoutRow(card("周敏", "", ""), 375);
    // The name keeps its place when the lines below are empty. It is not centred anew, so names
    // line up down the list.
    EXPECT_EQ(bare->nameLabel().frame(), full->nameLabel().frame());
    EXPECT_EQ(bare->dutyLabel().text(), "");
    EXPECT_EQ(bare->companyLabel().text(), "");
    // No photo: the grey background shows.
    EXPECT_FALSE(bare->headImageView().image());
    EXPECT_EQ(bare->headImageView().backgroundColor(), ui::Color::rgb(230, 230, 230));
}

TEST_F(PXbCardContactCellTest, LongAndRightToLeftTextsStayInsideTheirLines)
{
    std::string longName;
    // One unbroken run of 3000 characters of three bytes each, 9000 bytes in all.
    for (int i = 0; i < 3000; ++i)
        longName += "孙";
    const std::string rtl = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";
    // An ordinary row serves as the measure: whatever the text, the frames have to equal the ones
    // here.
    auto short_ = layoutRow(card("孙丽", "采购经理", "远山贸易"), 375);
    for (const std::string& text : { longName, rtl }) {
        // The trace gives the length and not the text, which would flood a failure message.
        SCOPED_TRACE(text.size());
        auto cell = layoutRow(card(text, text, text), 375);
        // The row goes into the window before the test asks whether its button is shown, and is
        // taken out again so that the next row does not lie over it.
        window->addSubview(cell);
        window->layoutIfNeeded();
        EXPECT_EQ(cell->nameLabel().text(), text);
        EXPECT_EQ(cell->nameLabel().frame(), short_->nameLabel().frame());
        EXPECT_EQ(cell->companyLabel().frame(), short_->companyLabel().frame());
        EXPECT_EQ(cell->callBtn().frame(), short_->callBtn().frame());
        EXPECT_TRUE(ui::drive::isShown(cell->callBtn()));
        cell->removeFromSuperview();
    }
}

TEST_F(PXbCardContactCellTest, APhotoThatDoesNotLoadShowsThePlaceholder)
{
    testsupport::ImageServer pictures;
    auto c = card("孙丽", "", "");
    // Set before the row is filled, because the row takes its picture link from the card at that
    // moment.
    c->imgBigLink = pictures.url("/missing.jpg");
    auto cell = layoutRow(c, 375);
    // Waiting for the request proves that the picture was really tried. The placeholder is thus
    // the result of a failed load, unlike a card without a link, which has no image at all.
    ASSERT_TRUE(wait([&] { return pictures.requests("/missing.jpg") >= 1; }));
    settle();
    ASSERT_TRUE(cell->headImageView().image());
    EXPECT_EQ(cell->headImageView().image()->name(), "bcard_placeholder");
}

TEST_F(PXbCardContactCellTest, CallButtonReportsTheRowsCardOnlyToAHandler)
{
    auto c = card("孙丽", "", "");
    auto cell = layoutRow(c, 375);
    window->addSubview(cell);
    ASSERT_TRUE(ui::drive::tap(cell->callBtn()));  // no handler: nothing happens
    std::vector<std::shared_ptr<PXContactUIModel>> called;
    // The handler is set after the row was filled and tapped once, so the button has to look it up
    // at the tap and not remember that there was none.
    cell->onCall = [&](const std::shared_ptr<PXContactUIModel>& m) { called.push_back(m); };
    ASSERT_TRUE(ui::drive::tap(cell->callBtn()));
    ASSERT_EQ(called.size(), 1u);
    // Compares pointers: the handler gets the very card the row was filled with, not a copy.
    EXPECT_EQ(called.front(), c);
    cell->removeFromSuperview();
}

TEST_F(PXbCardContactCellTest, SkinChangeSetsTheCallIconAgain)
{
    auto cell = layoutRow(card("孙丽", "", ""), 375);
    // The icon is taken away first, so that only the reaction to the notification can bring it
    // back. The check follows without a wait, so the row has to react while the notification is
    // being posted.
    cell->callBtn().setBackgroundImage(nullptr);
    foundation::NotificationCenter::defaultCenter().post(JTProfile::kAppSkinChangedNtf);
    auto image = cell->callBtn().backgroundImageForState(ui::ControlState::Normal);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "icon_phone");
}

TEST_F(PXbCardContactCellTest, InstalledHooksDrawTheCardListAndKeepOtherFactories)
{
    // Becomes true only if the factory installed beforehand is still the one that gets called
    // after the cards have added theirs.
    bool relateCorpListKept = false;
    PXContactsScreenFactories others;
    others.relateCorpList
        = [&](std::vector<PXRelateCorpInfoModel>, std::vector<PXRelateCorpInfoModel>) {
              relateCorpListKept = true;
              return std::shared_ptr<ui::ViewController>();
          };
    // The order matters: the other factories are in place before installCards() runs, so a version
    // that replaced the whole set would lose relateCorpList.
    PXContactsScreens::install(others);
    servicesparts::installCards();
    const auto& installed = PXContactsScreens::factories();
    ASSERT_TRUE(installed.relateCorpList);
    (void)installed.relateCorpList({}, {});
    EXPECT_TRUE(relateCorpListKept);
    // The three factories that the cards bring themselves.
    ASSERT_TRUE(installed.bCardCell && installed.bCardDetail && installed.photoManage);
    EXPECT_FALSE(installed.personShare) << "left to its own part";

    signIn();
    PXBCardParamModel stored;
    stored.name = "钱峰";
    stored.bnew_phone = "13700000002";
    stored.duty = "销售总监";
    stored.corp = "蓝海贸易";
    bool done = false;
    // Stored through the app's own call, so that the list has to fetch the card from the server.
    // Both callbacks end the wait; a failed storing would show further down as a list without
    // rows.
    JTPlatformManager::confirmBCardInfoWithUserId(
        "10001", stored, [&] { done = true; }, [&](const JTError&) { done = true; });
    ASSERT_TRUE(wait([&] { return done; }));
    auto root = PXContactRootVC::create();
    open(root);
    ASSERT_TRUE(ui::drive::tap(*root->switcherButton(PXContactRootVC::Tab::Card)));
    settle(1.2);
    auto list = root->bCardContactVC();
    ASSERT_TRUE(list);
    // Waits for the list's model and not for a fixed time, since the rows depend on the server's
    // answer.
    ASSERT_TRUE(wait([&] { return list->listModel().numberOfRows(0) >= 1; }));
    settle();
    // The cast gives null for any other kind of cell, so it also tells whether the installed
    // factory was used.
    auto cell = std::dynamic_pointer_cast<PXbCardContactCell>(
        list->mainTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell) << "the card list draws the cards' own row";
    EXPECT_EQ(cell->nameLabel().text(), "钱峰");
    EXPECT_EQ(cell->dutyLabel().text(), "销售总监");
    EXPECT_EQ(cell->companyLabel().text(), "蓝海贸易");
    EXPECT_EQ(cell->frame().height(), 80);

    // A row tap opens the stored card read-only.
    list->didSelectRow(*list->mainTableView(), { 0, 0 });
    settle();
    auto detail = std::dynamic_pointer_cast<PXbCardDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->type(), PXbCardDetailVCType::Existing);
    // Index 1 is the 手机号 row of the card page, so the number has come from the server through the
    // list into the page.
    EXPECT_EQ(detail->contentDetailArray()[1], "13700000002");
}

}  // namespace
}  // namespace cardstest
