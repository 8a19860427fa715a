// The conference picker's card row: the tick of each state, the card's texts and the places
// of its parts in an 80-point row.
#include "app/UI/contacts/PXCardContactSelectCell.h"
#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include "platform/ui/Screen.h"

#include <algorithm>
#include <string>

namespace contactsuitest {
namespace {

using RowState = PXCardContactSelectCell::RowState;

// Checks the conference picker's card row alone first, then inside the picker's own list. The cell
// tests hand a model and a state to setupUIWithModel and read back texts, tick and frames, the
// second one filling the same cell repeatedly as a table does. The last test stores two cards
// through the platform manager, installs this cell as the picker's card row and taps a row at
// three screen widths. There the chosen state has to come from the list and its pick state, not
// from the test.
class PXCardContactSelectCellTest : public ContactsUiTest { };

TEST_F(PXCardContactSelectCellTest, ShowsTheCardAndTheTickOfItsState)
{
    auto card = std::make_shared<PXContactUIModel>();
    card->name = "名片人";
    card->duty = "经理";
    card->company = "蓝海贸易";
    struct Case {
        RowState state;
        const char* image;
    };
    // One card goes through all three states, each in a new cell, so that a tick can't be left
    // over from the state before.
    for (const Case& c : { Case { RowState::Free, "weixuanzhong" },
             Case { RowState::Chosen, "icon_select" }, Case { RowState::Fixed, "已勾选" } }) {
        SCOPED_TRACE(c.image);
        PXCardContactSelectCell cell;
        cell.setFrame({ 0, 0, 375, 80 });
        cell.setupUIWithModel(card, c.state);
        cell.layoutIfNeeded();
        EXPECT_EQ(cell.state(), c.state);
        ASSERT_TRUE(cell.selectedBtn().image());
        EXPECT_EQ(cell.selectedBtn().image()->name(), c.image);
        // A name match alone is not enough: an image that is a placeholder fails here even if it
        // carries the right name.
        EXPECT_FALSE(cell.selectedBtn().image()->isPlaceholder());
        EXPECT_FALSE(cell.selectedBtn().isUserInteractionEnabled()) << "the row takes the taps";
        EXPECT_EQ(cell.nameLabel().text(), "名片人");
        EXPECT_EQ(cell.dutyLabel().text(), "经理");
        EXPECT_EQ(cell.companyLabel().text(), "蓝海贸易");
        // Both parts are centred in the 80-point height: (80 - 20) / 2 = 30 for the tick and (80 -
        // 55) / 2 = 12.5 for the picture.
        EXPECT_EQ(cell.selectedBtn().frame(), (ui::Rect { 10, 30, 20, 20 }));
        EXPECT_EQ(cell.headImageView().frame(), (ui::Rect { 40, 12.5, 55, 55 }));
        // The labels end 60 points before the content view's right edge, so a content view 375
        // wide has them run from 110 to 315.
        const double right = cell.contentView().bounds().width() - 60;
        for (ui::Label* label : { &cell.nameLabel(), &cell.dutyLabel(), &cell.companyLabel() }) {
            EXPECT_DOUBLE_EQ(label->frame().minX(), 110);
            EXPECT_DOUBLE_EQ(label->frame().maxX(), right);
        }
        // The design's lines: name 15 to 30, job title 38 to 51, company 59 to 72.
        EXPECT_DOUBLE_EQ(cell.nameLabel().frame().midY(), 22.5);
        // Centres are compared, not tops, so the label's own height is left open: (38 + 51) / 2 =
        // 44.5.
        EXPECT_DOUBLE_EQ(cell.dutyLabel().frame().midY(), 44.5);
        EXPECT_DOUBLE_EQ(cell.companyLabel().frame().midY(), 65.5);
    }
}

TEST_F(PXCardContactSelectCellTest, AReusedRowShowsTheNextCardOnly)
{
    auto first = std::make_shared<PXContactUIModel>();
    first->name = "甲";
    first->duty = "经理";
    first->company = "蓝海贸易";
    auto second = std::make_shared<PXContactUIModel>();
    second->name = "乙";
    PXCardContactSelectCell cell;
    cell.setupUIWithModel(first, RowState::Chosen);
    // The second card sets only a name, so a job title or company still showing could only come
    // from the first.
    cell.setupUIWithModel(second, RowState::Free);
    EXPECT_EQ(cell.model(), second);
    EXPECT_EQ(cell.nameLabel().text(), "乙");
    EXPECT_EQ(cell.dutyLabel().text(), "") << "a card without a job title leaves it empty";
    EXPECT_EQ(cell.companyLabel().text(), "");
    EXPECT_FALSE(cell.headImageView().image()) << "no picture: the grey background shows";
    // A null model is allowed and must clear the row, the name included.
    cell.setupUIWithModel(nullptr, RowState::Free);
    EXPECT_EQ(cell.nameLabel().text(), "");
}

TEST_F(PXCardContactSelectCellTest, ThePickersCardListShowsCardRowsAtEverySize)
{
    signIn();
    for (const auto& [name, phone, duty] : { std::tuple { "名片甲", "13911110001", "经理" },
             std::tuple { "名片乙", "13911110002", "" } }) {
        PXBCardParamModel card;
        card.name = name;
        card.bnew_phone = phone;
        // The second card has an empty duty, so the field is left unset for it and the list holds
        // a card without a job title.
        if (*duty)
            card.duty = duty;
        card.corp = "蓝海贸易";
        bool done = false;
        JTPlatformManager::confirmBCardInfoWithUserId(
            "10001", card, [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    // This has to come before the lists are made, as it supplies the cell type that the cast
    // further down expects.
    PXContactSelectVC::installCardCell(
        [](const std::string& reuse) { return std::make_shared<PXCardContactSelectCell>(reuse); });
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        // Window, list and pick state are new for each size, so a row chosen at one width can't
        // count as chosen at the next.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto list = std::make_shared<PXContactSelectVC>(
            PXContactPickState::create({}, nullptr), ContactListKind::BCard, "");
        open(list);
        // Waiting for at least two and checking for exactly two after the network is quiet also
        // catches rows that a late answer adds twice.
        ASSERT_TRUE(wait([&] { return list->rowCount() >= 2; }));
        ASSERT_TRUE(settleNetwork());
        ASSERT_EQ(list->rowCount(), 2);
        window->layoutIfNeeded();
        list->tapRow(0);
        settle();
        auto row = std::dynamic_pointer_cast<PXCardContactSelectCell>(
            list->mainTableView()->cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->state(), RowState::Chosen);
        EXPECT_DOUBLE_EQ(row->frame().height(), 80);
        auto shown = ui::drive::shownTexts(*window);
        for (const char* text : { "名片甲", "名片乙", "经理", "蓝海贸易" })
            EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
        saveArtifact(*window,
            "conference-picker-card-rows-" + std::to_string(static_cast<int>(size.width)),
            "contacts");
        window->setRootViewController(nullptr);
    }
    // The cell maker is installed on the class, not on one list, so it is taken out again for
    // whatever runs next.
    PXContactSelectVC::installCardCell(nullptr);
}

}  // namespace
}  // namespace contactsuitest
