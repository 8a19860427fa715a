// The contacts tab driven as a user would against the stand-in platform server.
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXCallPopView.h"
#include "app/UI/contacts/PXContactCell.h"
#include "app/UI/contacts/PXContactDetailVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXDepartmentVC.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include "app/Categories/ui/ImageEX.h"
#include "app/account/JTProfile.h"

#include "platform/foundation/Resources.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace contactsuitest {
namespace {

// Opens the contacts tab and drives it by taps and typing. openRoot() has to run before type(),
// tapTreeRow() or tapTab(), since these work on the root it stores.
class PXContactRootVCTest : public ContactsUiTest {
protected:
    // Without a model the root shows the signed-in user's own corp, with one it shows that related
    // corp. The call comes after signIn() and after any flags or screen factories the test sets
    // up.
    std::shared_ptr<PXContactRootVC> openRoot(std::optional<PXRelateCorpInfoModel> model = {})
    {
        root = PXContactRootVC::create(std::move(model));
        open(root);
        return root;
    }
    // Names of the rows the list shows, in order.
    static std::vector<std::string> names(PXContactVC& list)
    {
        // Reads the sections and rows as the table would, so a search or a chosen department shows
        // in the result. fullList() is what the tests use for the people behind it.
        std::vector<std::string> out;
        auto& m = list.listModel();
        for (long s = 0; s < m.numberOfSections(); ++s)
            for (long r = 0; r < m.numberOfRows(s); ++r)
                out.push_back(m.personAt(s, r)->name);
        return out;
    }
    // Replaces the search text as a user would: takes the focus, deletes backwards until the field
    // is empty, then types. An empty text just clears the field. A failed ASSERT ends this helper,
    // not the test that called it.
    void type(const std::string& text)
    {
        auto field = root->searchBar()->searchTextField();
        ASSERT_TRUE(field->becomeFirstResponder());
        while (!field->text().empty())
            field->deleteBackward();
        if (!text.empty()) {
            ASSERT_TRUE(window->typeText(text));
        }
    }
    // A tap on the uncovered left part of a tree row (the list covers the rest).
    void tapTreeRow(long row)
    {
        // The opened drawer leaves 150 points of the tree uncovered, so a tap 40 points into the
        // cell lands on the tree and not on the list. Converting to nullptr gives window
        // coordinates, which tapAt needs.
        auto cell = root->departmentVC()->treeTableView()->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        ui::drive::tapAt(
            *window, cell->convertPointTo({ 40, cell->bounds().height() / 2 }, nullptr));
        settle();
    }
    // Waits after the tap so that the switch is finished before the caller reads the current tab
    // or the lists.
    void tapTab(PXContactRootVC::Tab tab)
    {
        ASSERT_TRUE(ui::drive::tap(*root->switcherButton(tab)));
        settle(1.2);
    }

    std::shared_ptr<PXContactRootVC> root;
};

TEST_F(PXContactRootVCTest, CorpListShowsTheWholeCorpUnderItsRootName)
{
    signIn();
    openRoot();
    auto corp = root->corpContactVC();
    ASSERT_TRUE(corp);
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "张伟", "李娜", "王强" }));
    // Walks the full list and not the rows, so the corp's fields are checked on the people
    // themselves.
    for (const auto& p : corp->listModel().fullList()) {
        SCOPED_TRACE(p->name);
        EXPECT_EQ(p->company, "橙子科技有限公司");
        EXPECT_FALSE(p->isRelateCorp);
        // Looks for the part of the address that carries the person's own ID, which catches one
        // person's avatar being given to another. The server's part of the address is left open.
        EXPECT_NE(p->url.find("users/" + p->ID + "/avatar"), std::string::npos);
    }
}

TEST_F(PXContactRootVCTest, RowsShowNumbersOnlyOfVisiblePeople)
{
    signIn();
    openRoot();
    auto table = root->corpContactVC()->mainTableView();
    auto zhang = std::dynamic_pointer_cast<PXContactCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    auto li = std::dynamic_pointer_cast<PXContactCell>(table->cellForRowAtIndexPath({ 0, 1 }));
    // The cast gives null when the row is missing or is another kind of cell, so both are checked
    // before they are used.
    ASSERT_TRUE(zhang && li);
    EXPECT_TRUE(ui::drive::isShown(zhang->phoneLabel()));
    EXPECT_EQ(zhang->phoneLabel().text(), "13800000001");
    EXPECT_EQ(zhang->shortphoneLabel().text(), "601");
    EXPECT_EQ(zhang->callIconName(), "icon_phone");
    // 李娜 is hidden from this user. Her row stays in the list, but both number labels are hidden
    // and the call icon is the grey one.
    EXPECT_FALSE(ui::drive::isShown(li->phoneLabel()));
    EXPECT_FALSE(ui::drive::isShown(li->shortphoneLabel()));
    EXPECT_EQ(li->callIconName(), "icon_phone_grey");
}

TEST_F(PXContactRootVCTest, DrawerTreeCountsAndDepartmentChoice)
{
    signIn();
    openRoot();
    ASSERT_TRUE(ui::drive::tap(*root->expandBtn()));
    settle();
    EXPECT_TRUE(root->enterpriseContactVC()->isLeftSideShowing());
    // 375 * 0.4 = 150: the list slides right until its left edge is at 150 points, and the tree is
    // reachable to the left of that.
    EXPECT_DOUBLE_EQ(root->corpContactVC()->view()->frame().minX(), 375 * 0.4);
    auto tree = root->departmentVC()->treeTableView();
    // Joins a row's title with its department's count. The counts are keyed by the node's id
    // written as text, and at() throws if a department has none, so a missing count fails the
    // test.
    std::vector<std::string> rows;
    for (const auto& n : tree->tempData())
        rows.push_back(TreeTableView::titleOf(*n) + " "
            + root->departmentVC()->tree().departCountDic.at(std::to_string(n->nodeId)));
    // 李娜 is in 研发部 and its 前端组: counted once in each department above her.
    EXPECT_EQ(
        rows, (std::vector<std::string> { "橙子科技有限公司 3", "  研发部 1", "  市场部 1" }));

    auto corp = root->corpContactVC();
    struct Step {
        long row;
        std::vector<std::string> shown;
    };
    // The steps build on each other. Row 2 is 市场部 in the first step, but tapping 研发部 opens it, so
    // in the third step row 2 is 前端组. Changing the order changes which department a row number
    // means.
    for (const Step& step : std::vector<Step> { { 2, { "王强" } }, { 1, { "李娜" } },
             { 2, { "李娜" } } /* 前端组, opened under 研发部 */,
             { 0, { "张伟", "李娜", "王强" } } }) {
        SCOPED_TRACE(step.row);
        tapTreeRow(step.row);
        EXPECT_EQ(names(*corp), step.shown);
    }
    // A department never narrows a search, and clearing the search shows the whole corp.
    tapTreeRow(0);  // the root's tap above closed its subtree; this opens it again
    // The subtree comes back with 研发部 closed, so row 2 is 市场部 again and not 前端组.
    tapTreeRow(2);  // 市场部
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "王强" }));
    // 张伟 is not in 市场部, the department chosen at this moment, so finding him shows that the search
    // covers the whole corp.
    type("张");
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "张伟" }));
    type("");
    // The list does not go back to 王强 alone: the search has dropped the department choice.
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "张伟", "李娜", "王强" }));
}

// Once the drawer is closed again, the list itself says whose members it shows.
TEST_F(PXContactRootVCTest, TheCorpListNamesTheChosenDepartmentAfterTheDrawerCloses)
{
    signIn();
    openRoot();
    auto corp = root->corpContactVC();
    // The label is null while no department is chosen, not merely hidden.
    EXPECT_FALSE(corp->departmentLabel()) << "the whole corp needs no band";
    ASSERT_TRUE(ui::drive::tap(*root->expandBtn()));
    settle();
    tapTreeRow(2);  // 市场部
    // The same button closes the drawer. The choice of 市场部 has to outlive that, as the single name
    // below shows.
    ASSERT_TRUE(ui::drive::tap(*root->expandBtn()));
    settle();
    EXPECT_FALSE(root->enterpriseContactVC()->isLeftSideShowing());
    ASSERT_EQ(names(*corp), (std::vector<std::string> { "王强" }));
    auto band = corp->departmentLabel();
    ASSERT_TRUE(band);
    // Existing is not enough: the band must also be visible with the drawer closed.
    EXPECT_TRUE(ui::drive::isShown(*band));
    EXPECT_EQ(band->text(), "部门：市场部");

    // A search covers the whole corp again: the band goes.
    type("张");
    EXPECT_FALSE(corp->departmentLabel());
    type("");
    // Clearing the search does not bring the band back, in step with the list showing the whole
    // corp again.
    EXPECT_FALSE(corp->departmentLabel());
}

TEST_F(PXContactRootVCTest, ExpandButtonKeepsItsPlaceAfterASkinChange)
{
    signIn();
    openRoot();
    auto button = root->expandBtn();
    // A copy of the frame, so later layout cannot change the value compared against.
    const ui::Rect before = button->frame();
    const double listHeight = root->enterpriseContactVC()->view()->bounds().height();
    // maxY() is the button's lower edge, so it sits kExpandBottomInset above the bottom of the
    // enterprise list's view.
    EXPECT_DOUBLE_EQ(before.maxY(), listHeight - PXContactRootVC::kExpandBottomInset);
    // Posts the notification without changing the skin type, so what is tested is the new layout
    // and not new pictures.
    foundation::NotificationCenter::defaultCenter().post(JTProfile::kAppSkinChangedNtf);
    settle();
    EXPECT_EQ(button->frame(), before);
    // Opened, then skinned again: the same place.
    ASSERT_TRUE(ui::drive::tap(*button));
    settle();
    foundation::NotificationCenter::defaultCenter().post(JTProfile::kAppSkinChangedNtf);
    settle();
    // Compared with the frame from before both skin changes, so a small shift added by each would
    // show as well.
    EXPECT_EQ(button->frame(), before);
}

// A new skin redraws the contacts screens: the window has something new to draw, and what it
// draws is the skin's own pictures (the expand button and a row's call icon), no restart needed.
TEST_F(PXContactRootVCTest, ASkinChangeRedrawsTheRootAndItsRows)
{
    // A picture file's name without its ending, and the plain colour it is filled with.
    struct Picture {
        const char* name;
        ui::Color color;
    };
    const ui::Color red = ui::Color::rgb(200, 0, 0), blue = ui::Color::rgb(0, 0, 200);
    auto resources = home_.path() / "resources";
    std::filesystem::create_directories(resources / "images");
    // The plain names serve the default skin and the names ending in "_3" serve skin 3. Red
    // therefore means the default pictures were drawn, and blue means those of skin 3.
    for (const Picture& p : { Picture { "icon_arrow", red }, Picture { "icon_arrow_3", blue },
             Picture { "icon_phone", red }, Picture { "icon_phone_3", blue } })
        ASSERT_TRUE(imageex::constuctImageWithColor(p.color, { 40, 40 })
                        ->writePNG(resources / "images" / (std::string(p.name) + ".png")));
    foundation::Resources::setDirectory(resources);
    // Pictures already cached under these names would be used in place of the files just written,
    // so the cache is emptied before the root opens.
    ui::Image::clearNamedCache();
    signIn();
    openRoot();
    auto row = std::dynamic_pointer_cast<PXContactCell>(
        root->corpContactVC()->mainTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    // An invisible person's row uses icon_phone_grey, for which no picture is written here, so the
    // colour check needs a visible person.
    ASSERT_TRUE(row->model() && row->model()->visible);
    // The colour the window shows at the centre of `view`.
    auto drawnAt = [&](ui::View& view) {
        window->layoutIfNeeded();
        // Drawn at two pixels per point, which is why the point is doubled below: a centre at
        // (100, 50) is read from pixel (200, 100).
        ui::ImageContext frame(window->bounds().size, 2);
        ui::Renderer::render(*window, frame.context());
        ui::Point p = view.convertPointTo(
            { view.bounds().width() / 2, view.bounds().height() / 2 }, nullptr);
        return frame.bitmap().pixelColor(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
    };
    // The margin allows for rounding in drawing and is far smaller than the distance between the
    // red and the blue used here.
    auto near = [](const ui::Color& a, const ui::Color& b) {
        return std::abs(a.red - b.red) < 0.05 && std::abs(a.green - b.green) < 0.05
            && std::abs(a.blue - b.blue) < 0.05;
    };
    EXPECT_TRUE(near(drawnAt(*root->expandBtn()), red));
    EXPECT_TRUE(near(drawnAt(row->callImageView()), red));

    // What a host compares to know that a frame is owed.
    auto versions = [&] { return window->contentVersion() + window->damageVersion(); };
    const unsigned long drawn = versions();
    // No notification is posted and no time passes before the check, so setting the skin type has
    // to mark the window for drawing by itself.
    JTProfile::shareInstance()->setSkinType(3);
    EXPECT_NE(versions(), drawn) << "the window has a new frame to draw";
    EXPECT_TRUE(near(drawnAt(*root->expandBtn()), blue));
    EXPECT_TRUE(near(drawnAt(row->callImageView()), blue));
    // The skin, the resource directory and the image cache are shared by the whole process, so
    // they are put back for the tests that follow.
    JTProfile::shareInstance()->setSkinType(0);
    foundation::Resources::setDirectory({});
    ui::Image::clearNamedCache();
}

// One search and the names it must leave, in list order. The name becomes part of the test's name,
// so it may hold letters and digits but no spaces.
struct SearchCase {
    const char* name;
    const char* text;
    std::vector<std::string> shown;
};

class PXContactRootSearchTest : public PXContactRootVCTest,
                                public testing::WithParamInterface<SearchCase> { };

// Each case signs in and opens a root of its own, so no search text carries over from another
// case.
TEST_P(PXContactRootSearchTest, TypingFiltersTheCorpList)
{
    const SearchCase& c = GetParam();
    signIn();
    openRoot();
    type(c.text);
    EXPECT_EQ(names(*root->corpContactVC()), c.shown);
}

// 138000000 begins both 张伟's 13800000001 and 李娜's 13800000002. The second is hidden, so the shared
// digits find 张伟 alone.
INSTANTIATE_TEST_SUITE_P(, PXContactRootSearchTest,
    testing::Values(SearchCase { "ByName", "李", { "李娜" } },
        SearchCase { "ByNumberOfAVisiblePerson", "13800000001", { "张伟" } },
        // 李娜's number is hidden from this user, so it must not find her either.
        SearchCase { "NumberOfAnInvisiblePersonFindsNobody", "13800000002", {} },
        SearchCase { "SharedDigitsFindOnlyVisibleNumbers", "138000000", { "张伟" } },
        SearchCase { "NoMatch", "赵", {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PXContactRootVCTest, TabSwitchClearsTheSearch)
{
    signIn();
    openRoot();
    type("李");
    tapTab(PXContactRootVC::Tab::Personal);
    EXPECT_EQ(root->currentTab(), PXContactRootVC::Tab::Personal);
    // Checked on the personal tab, so the text is cleared by the switch itself and not by coming
    // back.
    EXPECT_EQ(root->searchBar()->searchTextField()->text(), "");
    tapTab(PXContactRootVC::Tab::Corp);
    // A filter left over from "李" would show 李娜 alone here.
    EXPECT_EQ(names(*root->corpContactVC()), (std::vector<std::string> { "张伟", "李娜", "王强" }));
}

TEST_F(PXContactRootVCTest, TextOfOtherFieldsNeverFilters)
{
    signIn();
    openRoot();
    auto other = std::make_shared<ui::TextField>(ui::Rect { 0, 300, 200, 40 });
    root->view()->addSubview(other);
    // The window sends typed text to the field that has the focus, so this one must take it before
    // typing.
    ASSERT_TRUE(other->becomeFirstResponder());
    ASSERT_TRUE(window->typeText("李"));
    EXPECT_EQ(names(*root->corpContactVC()).size(), 3u);
    // A hidden root's bar does not hand its typing on.
    root->searchBar()->removeTextFieldObservation();
    type("李");
    // "李" now stands in the search bar itself and would leave one row. Three rows show that
    // without the observation the typing no longer reaches the list.
    EXPECT_EQ(names(*root->corpContactVC()).size(), 3u);
}

// One state of the feature flags and the button it blocks. With stored false there are no flags at
// all, which is a different state from having one switched off.
struct FlagCase {
    const char* name;
    std::vector<std::string> off;
    bool stored;
    PXContactRootVC::Tab tab;  // Corp: the "more" button
};

class PXContactRootFlagTest : public PXContactRootVCTest,
                              public testing::WithParamInterface<FlagCase> { };

// A refused feature shows the alert and changes nothing else: the tab stays, no page is pushed and
// no request is sent.
TEST_P(PXContactRootFlagTest, FeatureOffRefusesWithTheAlert)
{
    const FlagCase& c = GetParam();
    signIn();
    setFlags(c.off, c.stored);
    bool pushed = false;
    PXContactsScreenFactories factories {};
    // Notes that the manager page was asked for and returns an empty page, so a wrongly allowed
    // click shows up in pushed.
    factories.relateCorpList = [&](auto, auto) {
        pushed = true;
        return std::make_shared<ui::ViewController>();
    };
    PXContactsScreens::install(factories);
    openRoot();
    // Calls the handlers directly. The tab buttons share btnClick and are told apart by their tag,
    // kTagBase plus the tab's number. Corp stands for the button at the right of the bar, which
    // has its own handler.
    if (c.tab == PXContactRootVC::Tab::Corp)
        root->enterpriseRightBarBtnClick();
    else
        root->btnClick(PXContactRootVC::kTagBase + static_cast<long>(c.tab));
    settle(1.2);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "您尚未开通此功能权限");
    EXPECT_EQ(root->currentTab(), PXContactRootVC::Tab::Corp);
    EXPECT_FALSE(pushed);
    // Shows that the flags are looked at before the server is asked, not after its answer.
    EXPECT_TRUE(requests("GET", "relate").empty());
}

// The last case stores no flags and expects the same refusal, so missing flags count as switched
// off.
INSTANTIATE_TEST_SUITE_P(, PXContactRootFlagTest,
    testing::Values(
        FlagCase { "PhoneBookOff", { "personal_contact" }, true, PXContactRootVC::Tab::Personal },
        FlagCase { "CardsOff", { "card" }, true, PXContactRootVC::Tab::Card },
        FlagCase { "RelatedCorpsOff", { "corp_contact" }, true, PXContactRootVC::Tab::Corp },
        FlagCase { "NoFlagsStored", {}, false, PXContactRootVC::Tab::Personal }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PXContactRootVCTest, MoreOpensTheRelatedCorpsManager)
{
    signIn();
    std::vector<PXRelateCorpInfoModel> downloaded, others;
    PXContactsScreenFactories factories {};
    // Copies both lists out of the factory, since they are checked after the page has been pushed.
    factories.relateCorpList = [&](auto d, auto o) {
        downloaded = d;
        others = o;
        auto page = std::make_shared<ui::ViewController>();
        page->setTitle("relate");
        return page;
    };
    PXContactsScreens::install(factories);
    openRoot();
    root->enterpriseRightBarBtnClick();
    // Read straight after the click, before the answer has come. The label may be null, and then
    // an empty text fails the comparison instead of crashing.
    EXPECT_EQ(Alert::labelView() ? Alert::labelView()->text() : "", "正在获取企业");
    // The title is set by the factory above, so it shows that the page on top is the one the
    // factory made.
    ASSERT_TRUE(wait([&] { return nav->topViewController()->title() == "relate"; }));
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloaded[0].id, 1002);
    EXPECT_EQ(downloaded[0].corpMembersNum, 3);
    EXPECT_TRUE(others.empty()) << "1002, the one related corp, is downloaded";
    EXPECT_FALSE(Alert::isAlertViewShowing());
}

TEST_F(PXContactRootVCTest, RelatedCorpsFailureAlertsAndPushesNothing)
{
    signIn();
    bool pushed = false;
    PXContactsScreenFactories factories {};
    factories.relateCorpList = [&](auto, auto) {
        pushed = true;
        return std::make_shared<ui::ViewController>();
    };
    PXContactsScreens::install(factories);
    openRoot();
    // Stopped after the root has opened, so signing in and loading the corp still work and the
    // request for related corps is the one that fails.
    server_->stop();
    root->enterpriseRightBarBtnClick();
    ASSERT_TRUE(wait([&] { return alert() != nullptr; }));
    // The wording depends on how the connection fails, so it just has to be there.
    EXPECT_FALSE(alert()->message().empty());
    EXPECT_FALSE(pushed);
    // The notice about fetching corps has to go on failure too, or it would stay on screen beside
    // the alert.
    EXPECT_FALSE(Alert::isAlertViewShowing());
}

TEST_F(PXContactRootVCTest, RelatedCorpRootShowsItsAddressBookAlone)
{
    signIn();
    PXRelateCorpInfoModel related;
    related.id = 1002;
    related.name = "蓝海贸易有限公司";
    // A second root for the user's own corp, kept alive beside the related one, so the end of the
    // test can show that its list was left alone.
    auto ownRoot = PXContactRootVC::create();
    (void)ownRoot->view();
    auto ownCorp = ownRoot->corpContactVC();
    // This root is not put on screen, so its list is told by hand that it appears and has
    // appeared, as a shown screen would be.
    ownCorp->beginAppearanceTransition(true, false);
    ownCorp->endAppearanceTransition();
    openRoot(related);
    EXPECT_TRUE(root->switcherButton(PXContactRootVC::Tab::Personal)->isHidden());
    EXPECT_TRUE(root->switcherButton(PXContactRootVC::Tab::Card)->isHidden());
    EXPECT_FALSE(root->switcherButton(PXContactRootVC::Tab::Corp)->isHidden());
    // A related corp's root has no button for the manager of related corps.
    EXPECT_FALSE(root->navigationItem().rightBarButtonItem);
    auto corp = root->corpContactVC();
    // The related corp has a 张伟 of its own, so the names alone do not tell the two corps' people
    // apart. The company and isRelateCorp are checked further down.
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "刘洋", "陈静", "张伟" }));
    // 刘洋 has no short number: stored as "0", never shown.
    auto liu = std::dynamic_pointer_cast<PXContactCell>(
        corp->mainTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(liu);
    EXPECT_EQ(liu->phoneLabel().text(), "13800000004");
    EXPECT_TRUE(ui::drive::isShown(liu->phoneLabel()));
    EXPECT_FALSE(ui::drive::isShown(liu->shortphoneLabel()));
    // Nor does the call pop-up offer "0"; a related corp's short number (张伟's 601 is
    // 1001's) is cleared when his row is drawn.
    auto zhang = std::dynamic_pointer_cast<PXContactCell>(
        corp->mainTableView()->cellForRowAtIndexPath({ 0, 2 }));
    ASSERT_TRUE(zhang);
    // The short number is cleared in the person's data, not just hidden in the row, so the cell
    // must be fetched before this check.
    EXPECT_EQ(corp->listModel().personAt(0, 2)->shortPhone, "");
    EXPECT_FALSE(ui::drive::isShown(zhang->shortphoneLabel()));
    ASSERT_TRUE(ui::drive::tap(liu->callBtn()));
    auto popup = ui::drive::findOf<PXCallPopView>(*window);
    ASSERT_TRUE(popup);
    // The "0" is dropped and the mobile number remains. In the user's own corp 张伟's pop-up offers
    // three numbers.
    EXPECT_EQ(popup->numbers(), (std::vector<std::string> { "13800000004" }));
    popup->hide();
    for (const auto& p : corp->listModel().fullList()) {
        EXPECT_TRUE(p->isRelateCorp);
        EXPECT_EQ(p->company, "蓝海贸易有限公司");
    }
    // Its tree talks to its own list only.
    ASSERT_TRUE(ui::drive::tap(*root->expandBtn()));
    settle();
    tapTreeRow(1);  // 销售部
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "陈静", "张伟" }));
    // If the department choice went out to both lists, 销售部 would have changed this one as well.
    EXPECT_EQ(names(*ownCorp), (std::vector<std::string> { "张伟", "李娜", "王强" }));
}

// Follows a call from the row's button through the pop-up to the dialled address, then taps the
// same button on a row whose numbers are hidden.
TEST_F(PXContactRootVCTest, CallPopUpListsTheNumbersAndDialsOne)
{
    signIn();
    openRoot();
    auto table = root->corpContactVC()->mainTableView();
    auto zhang = std::dynamic_pointer_cast<PXContactCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(ui::drive::tap(zhang->callBtn()));
    auto popup = ui::drive::findOf<PXCallPopView>(*window);
    ASSERT_TRUE(popup);
    EXPECT_EQ(
        popup->numbers(), (std::vector<std::string> { "13800000001", "601", "075526000001" }));
    // Lays the pop-up out first, so its table has rows in place to be tapped.
    window->layoutIfNeeded();
    // Row 1 is the second number in the list above, the short number 601, and choosing it also
    // closes the pop-up.
    ASSERT_TRUE(ui::drive::tap(*popup->tableView()->cellForRowAtIndexPath({ 0, 1 })));
    EXPECT_EQ(openedURLs(), (std::vector<std::string> { "tel://601" }));
    EXPECT_FALSE(ui::drive::findOf<PXCallPopView>(*window));

    // An invisible person: the event is recorded, no pop-up.
    auto li = std::dynamic_pointer_cast<PXContactCell>(table->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(ui::drive::tap(li->callBtn()));
    EXPECT_FALSE(ui::drive::findOf<PXCallPopView>(*window));
    int events = 0;
    // The comparison adds 1 for a matching event and 0 for others: one for 张伟's button and one for
    // 李娜's make two. The number dialled from the pop-up adds none under this name.
    for (const auto& e : device::Analytics::shared()->events())
        events += e.name == "icon_company_call";
    EXPECT_EQ(events, 2);
}

}  // namespace
}  // namespace contactsuitest
