// The business-card page against the stand-in platform server: what a new card's confirm and
// a stored card's update send, the failures, the number buttons and the layout.
#include "app/UI/services/PXbCardDetailVC.h"

#include "app/UI/contacts/PXContactDetailCells.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "tests/app/UI/services/CardsTestSupport.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

namespace cardstest {
namespace {

using Fields = platformserver::Fields;

// The filled fields differ from one another, so two that were swapped on the way show up in the
// form that is sent. There is no fixed-line number among them, which is why fix_phone is expected
// empty. The card is made by the model's own conversion, so that is tested along with the page.
std::shared_ptr<PXContactUIModel> recognisedCard()
{
    PXbCardUpLoadInfoModel info;
    info.name = "孙丽";
    info.phone = "13700000001";
    info.duty = "采购经理";
    info.dept = "采购部";
    info.corp_name = "远山贸易";
    info.corp_address = "北京";
    info.fax = "010-1";
    info.email = "sunli@yuanshan.example";
    info.official_site = "yuanshan.example";
    info.img_big_link = "http://127.0.0.1:1/big";
    info.img_small_link = "http://127.0.0.1:1/small";
    return PXContactUIModel::modelWithPXbCardUpLoadInfoModel(info);
}

// A test opens a card with openCard(), edits through typeInto(), taps the right button and then
// compares the recorded form. Success shows in the page being popped, failure in an alert over a
// page that stays.
class PXbCardDetailVCTest : public CardsUiTest {
protected:
    void openCard(const std::shared_ptr<PXContactUIModel>& card, PXbCardDetailVCType type)
    {
        // A plain controller goes underneath, so that the page has something to return to and
        // popped() can recognise it. It is made anew on each call, which lets the loops open one
        // card after another.
        below = std::make_shared<ui::ViewController>();
        open(below);
        page = std::make_shared<PXbCardDetailVC>(card, type);
        nav->pushViewController(page, false);
        settle();
    }
    // Gives nullptr when the table has no cell for the row or the cell is of another kind; the
    // casts make both look the same to the caller.
    std::shared_ptr<PXContactPhoneMessageCell> row(long index)
    {
        return std::dynamic_pointer_cast<PXContactPhoneMessageCell>(
            page->tableView()->cellForRowAtIndexPath({ 0, index }));
    }
    // Puts `text` into a row's field as the user types it, leaving the field focused.
    void typeInto(long index, const std::string& text)
    {
        // The row is scrolled into view before its cell is fetched, because lower rows may be off
        // the screen, above all with the keyboard up.
        page->tableView()->scrollToRow({ 0, index }, ui::TableViewScrollPosition::Middle, false);
        settle();
        auto cell = row(index);
        ASSERT_TRUE(cell);
        auto& field = cell->contentDetailTextField();
        ASSERT_TRUE(field.becomeFirstResponder());
        // Emptied first, so that what is typed replaces the old value and is not added to it.
        // Typing goes to the window, which is why the field needs the focus before.
        field.setText("");
        ASSERT_TRUE(window->typeText(text));
    }
    void tapRight()
    {
        ASSERT_TRUE(page->rightBarButton());
        ASSERT_TRUE(ui::drive::tap(*page->rightBarButton()));
    }
    // Stores a card on the server as the app does.
    void storeCard(const std::string& name, const std::string& phone, bool forgetRequests = true)
    {
        PXBCardParamModel p;
        p.name = name;
        p.bnew_phone = phone;
        p.duty = "经理";
        bool done = false;
        JTPlatformManager::confirmBCardInfoWithUserId(
            "10001", p, [&] { done = true; },
            [&](const JTError& e) {
                // Records the server's reason and still sets `done`, so that a failure ends the
                // wait at once and not by a timeout.
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        // Normally the storing is wiped from the record, so that a test sees only the page's
        // requests. A test that still needs earlier ones passes false.
        if (forgetRequests)
            server_->clearRecordedRequests();
    }
    // The page leaves only after the server has agreed, so the tests use this as their sign of
    // success.
    bool popped() const { return nav->topViewController() == below; }

    std::shared_ptr<ui::ViewController> below;
    std::shared_ptr<PXbCardDetailVC> page;
};

TEST_F(PXbCardDetailVCTest, NewCardConfirmsAllTwelveKeysAtTheFirstTap)
{
    signIn();
    openCard(recognisedCard(), PXbCardDetailVCType::New);
    EXPECT_EQ(page->rightBarButton()->titleLabel().text(), "完成");
    // A new card can be edited from the start, so the first tap on 完成 sends and there is no 编辑
    // step before it.
    EXPECT_TRUE(row(0)->contentDetailTextField().isUserInteractionEnabled());
    tapRight();
    ASSERT_TRUE(wait([&] { return popped(); }));
    ASSERT_TRUE(settleNetwork());
    auto sent = requests("POST", "/bizCard/10001/confirm");
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole form: names, values and order, with nothing extra. The key img_samll_link
    // is spelled this way in the request and has to stay so.
    EXPECT_EQ(sent.front().formFields,
        (Fields { { "name", "孙丽" }, { "fix_phone", "" }, { "duty", "采购经理" },
            { "dept", "采购部" }, { "corp", "远山贸易" }, { "addr", "北京" }, { "fax", "010-1" },
            { "email", "sunli@yuanshan.example" }, { "site", "yuanshan.example" },
            { "phone", "13700000001" }, { "img_samll_link", "http://127.0.0.1:1/small" },
            { "img_big_link", "http://127.0.0.1:1/big" } }));
    EXPECT_TRUE(requests("PUT", "/bizCard/10001/update").empty());
}

TEST_F(PXbCardDetailVCTest, MissingValuesShowAndAreSentEmptyWithoutTouchingTheCallersCard)
{
    signIn();
    auto card = std::make_shared<PXContactUIModel>();
    card->name = "钱峰";
    card->phone = "13700000002";
    // A copy by value, to compare the caller's object with after the page has been edited and
    // sent.
    const PXContactUIModel before = *card;
    openCard(card, PXbCardDetailVCType::New);
    EXPECT_EQ(row(2)->contentLabel().text(), "电话");
    EXPECT_EQ(row(2)->contentDetailTextField().text(), "");
    // An edit is made on purpose: if the page worked on the caller's card and not on its own data,
    // the new duty would show up there.
    typeInto(3, "销售总监");
    tapRight();
    ASSERT_TRUE(wait([&] { return popped(); }));
    auto sent = requests("POST", "/bizCard/10001/confirm");
    ASSERT_EQ(sent.size(), 1u);
    // Fields without a value are sent as empty strings and not left out, so the form still has its
    // twelve keys.
    Fields expected { { "name", "钱峰" }, { "fix_phone", "" }, { "duty", "销售总监" },
        { "dept", "" }, { "corp", "" }, { "addr", "" }, { "fax", "" }, { "email", "" },
        { "site", "" }, { "phone", "13700000002" }, { "img_samll_link", "" },
        { "img_big_link", "" } };
    EXPECT_EQ(sent.front().formFields, expected);
    EXPECT_EQ(card->duty, before.duty);
    EXPECT_EQ(card->fixPhone, "");
    EXPECT_EQ(card->name, before.name);
}

TEST_F(PXbCardDetailVCTest, StoredCardOpensOnEditAndUpdatesElevenKeysOnDone)
{
    signIn();
    // The server needs a card with this number for the update to find. Its own request is wiped
    // from the record, which the check for no requests below depends on.
    storeCard("孙丽", "13700000001");
    auto card = std::make_shared<PXContactUIModel>();
    card->name = "孙丽";
    card->phone = "13700000001";
    card->duty = "经理";
    openCard(card, PXbCardDetailVCType::Existing);
    EXPECT_EQ(page->rightBarButton()->titleLabel().text(), "编辑");
    EXPECT_FALSE(row(1)->contentDetailTextField().isUserInteractionEnabled());

    tapRight();
    settle();
    ASSERT_TRUE(settleNetwork());
    EXPECT_TRUE(server_->recordedRequests().empty()) << "编辑 only opens the fields";
    EXPECT_EQ(page->rightBarButton()->titleLabel().text(), "完成");
    EXPECT_TRUE(page->isEdit());
    EXPECT_TRUE(row(1)->contentDetailTextField().isUserInteractionEnabled());

    // The new number is typed and 完成 tapped without leaving the field.
    typeInto(1, "13900000009");
    // The field still has the focus, so the tap itself has to take over the typed number before
    // the form is put together.
    tapRight();
    ASSERT_TRUE(wait([&] { return popped(); }));
    auto sent = requests("PUT", "/bizCard/10001/update");
    ASSERT_EQ(sent.size(), 1u);
    // The number goes out twice: old_phone is the one the card was opened with, and new_phone is
    // the typed one. The picture links of a new card are not part of an update, which leaves
    // eleven keys.
    EXPECT_EQ(sent.front().formFields,
        (Fields { { "name", "孙丽" }, { "fix_phone", "" }, { "duty", "经理" }, { "dept", "" },
            { "corp", "" }, { "addr", "" }, { "fax", "" }, { "email", "" }, { "site", "" },
            { "old_phone", "13700000001" }, { "new_phone", "13900000009" } }));
    EXPECT_EQ(card->phone, "13700000001") << "the caller's card is not written";
}

TEST_F(PXbCardDetailVCTest, FailedUpdateAlertsAndTheNextDoneSendsTheSameAgain)
{
    signIn();
    // No card with this number is stored: the stand-in refuses the update.
    auto card = std::make_shared<PXContactUIModel>();
    card->name = "周敏";
    card->phone = "13700000004";
    openCard(card, PXbCardDetailVCType::Existing);
    // This first tap is 编辑 and only unlocks the fields; the one after the typing sends.
    tapRight();
    settle();
    typeInto(3, "主管");
    tapRight();
    // Checked right after the tap without a wait, so the page has to lock itself before it returns
    // and not when the answer comes.
    EXPECT_TRUE(page->isSending());
    EXPECT_FALSE(page->rightBarButton()->isEnabled()) << "完成 is off while its request runs";
    ASSERT_TRUE(wait([&] { return alert() != nullptr; }));
    settle();
    EXPECT_EQ(alert()->title(), "");
    // The fixed text, and the stand-in's reason under it.
    EXPECT_EQ(alert()->message(), "修改名片失败\n名片不存在");
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(page->rightBarButton()->isEnabled());
    EXPECT_FALSE(popped());
    alert()->dismissWithClickedButtonIndex(0);
    settle();

    // Stored meanwhile by someone else's hand: the same parameters now go through.
    storeCard("周敏", "13700000004", false);
    // One tap is enough: the page is still in edit mode and has kept the typed duty.
    tapRight();
    ASSERT_TRUE(wait([&] { return popped(); }));
    auto sent = requests("PUT", "/bizCard/10001/update");
    ASSERT_EQ(sent.size(), 2u);
    // Both tries are on the record, the refused one included, because the card was stored this
    // time without clearing it.
    EXPECT_EQ(sent[0].status, 404);
    EXPECT_EQ(sent[1].status, 200);
    EXPECT_EQ(sent[0].formFields, sent[1].formFields);
    // With the number untouched, new_phone repeats old_phone and is not left empty.
    Fields expected { { "name", "周敏" }, { "fix_phone", "" }, { "duty", "主管" }, { "dept", "" },
        { "corp", "" }, { "addr", "" }, { "fax", "" }, { "email", "" }, { "site", "" },
        { "old_phone", "13700000004" }, { "new_phone", "13700000004" } };
    EXPECT_EQ(sent.front().formFields, expected);
}

// A refused confirm gives its own text and, under it, the field the server asks for.
TEST_F(PXbCardDetailVCTest, RefusedConfirmNamesTheFieldTheServerWants)
{
    // `name` only labels the case in a failure message; the other three are the two values sent
    // and the text expected.
    struct Case {
        const char* name;
        const char* cardName;
        const char* phone;
        const char* message;
    };
    signIn();
    // A lone space counts as missing, for the name as for the number, while text without digits is
    // a malformed number. The page sends these values as they are, and the second line of the
    // alert tells them apart.
    for (const Case& c :
        { Case { "MalformedNumber", "钱峰", "no number", "设置名片失败\n手机号格式不正确" },
            Case { "NoNumber", "钱峰", "", "设置名片失败\n请填写手机号" },
            Case { "BlankName", " ", "13700000003", "设置名片失败\n请填写姓名" },
            Case { "Neither", "", " ", "设置名片失败\n请填写姓名和手机号" } }) {
        SCOPED_TRACE(c.name);
        auto card = std::make_shared<PXContactUIModel>();
        card->name = c.cardName;
        card->phone = c.phone;
        openCard(card, PXbCardDetailVCType::New);
        tapRight();
        ASSERT_TRUE(wait([&] { return alert() != nullptr; }));
        settle();
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_FALSE(popped());
        // The alert is closed before the next round, whose wait would otherwise find this one.
        alert()->dismissWithClickedButtonIndex(0);
        settle();
    }
}

// A new card that lacks the name or the number says so when it opens; one that has both says
// nothing, and a stored card never does.
TEST_F(PXbCardDetailVCTest, ANewCardSaysWhichOfItsNameAndNumberItLacks)
{
    struct Case {
        const char* name;
        const char* cardName;
        const char* phone;
        const char* duty;
        PXbCardDetailVCType type;
        const char* toast;
    };
    signIn();
    // The same two gaps give two texts: with nothing read at all the card counts as not
    // recognised, but once a duty was read only the missing fields are named. A number of one
    // space counts as missing.
    for (const Case& c : { Case { "NothingRead", "", "", "", PXbCardDetailVCType::New,
                               "未能识别名片，请填写姓名和手机号" },
             Case { "OnlyTheDuty", "", "", "经理", PXbCardDetailVCType::New,
                 "未识别出姓名和手机号，请填写" },
             Case {
                 "NoNumber", "钱峰", " ", "", PXbCardDetailVCType::New, "未识别出手机号，请填写" },
             Case { "NoName", "", "13700000003", "", PXbCardDetailVCType::New,
                 "未识别出姓名，请填写" },
             Case { "Both", "钱峰", "13700000003", "", PXbCardDetailVCType::New, "" },
             Case { "StoredWithout", "", "", "", PXbCardDetailVCType::Existing, "" } }) {
        SCOPED_TRACE(c.name);
        auto card = std::make_shared<PXContactUIModel>();
        card->name = c.cardName;
        card->phone = c.phone;
        card->duty = c.duty;
        openCard(card, c.type);
        EXPECT_EQ(toast(), c.toast);
        // Lets the toast run out, so that the cases expecting none do not find the one before.
        clock->runFor(5);
        nav->popViewController(false);
        settle();
    }
}

TEST_F(PXbCardDetailVCTest, DoubleTapOnDoneSendsOneRequest)
{
    signIn();
    openCard(recognisedCard(), PXbCardDetailVCType::New);
    // The two taps follow each other without a wait, so the second falls while the first request
    // is still running.
    tapRight();
    tapRight();
    ASSERT_TRUE(wait([&] { return popped(); }));
    // The page is popped after the first answer; a second request could still be on its way, so
    // the count waits for the network.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(requests("POST", "/bizCard/10001/confirm").size(), 1u);
}

TEST_F(PXbCardDetailVCTest, NumberButtonsOpenOnlyDialableCharacters)
{
    auto card = std::make_shared<PXContactUIModel>();
    // Digits are all that is left of this number: 138, 0000 and the 1 at the end make 13800001.
    // The space and ";x?a=" do not reach the URL.
    card->phone = "138 0000;x?a=1";
    card->fixPhone = "无";
    openCard(card, PXbCardDetailVCType::Existing);
    // Locked fields still call.
    ASSERT_TRUE(row(1)->isCallShown());
    ASSERT_TRUE(row(1)->isMessageShown());
    ASSERT_TRUE(row(2)->isCallShown());
    // The 电话 row can call but offers no message button, unlike the 手机号 row.
    EXPECT_FALSE(row(2)->isMessageShown());
    for (long r : { 0L, 3L, 4L, 5L }) {
        EXPECT_FALSE(row(r)->isCallShown()) << r;
        EXPECT_FALSE(row(r)->isMessageShown()) << r;
    }
    ASSERT_TRUE(ui::drive::tap(row(1)->callBtn()));
    ASSERT_TRUE(ui::drive::tap(row(1)->messageBtn()));
    ASSERT_TRUE(ui::drive::tap(row(2)->callBtn()));
    settle();
    // Three taps but two URLs: "无" holds nothing that can be dialled, so its call button opens
    // nothing.
    EXPECT_EQ(openedURLs(), (std::vector<std::string> { "tel://13800001", "sms://13800001" }));
}

TEST_F(PXbCardDetailVCTest, AnEditShowsInItsRowAfterTheTableIsRebuilt)
{
    openCard(recognisedCard(), PXbCardDetailVCType::New);
    typeInto(5, "远山贸易集团");
    // Ending the editing stores the text in both places checked below: the row texts that the
    // table shows and the parameters that are sent.
    page->view()->endEditing(true);
    EXPECT_EQ(page->contentDetailArray()[5], "远山贸易集团");
    EXPECT_EQ(page->paramModel().corp, "远山贸易集团");
    // Fills the cells again from the page's data, so the edit cannot survive merely because an old
    // cell still holds it.
    page->tableView()->reloadData();
    settle();
    page->tableView()->scrollToRow({ 0, 5 }, ui::TableViewScrollPosition::Middle, false);
    settle();
    EXPECT_EQ(row(5)->contentDetailTextField().text(), "远山贸易集团");
}

TEST_F(PXbCardDetailVCTest, HeaderTableAndKeyboardFollowTheScreen)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        // Each size gets its own window, made after the change, so that the page is laid out for
        // it from the start.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        openCard(recognisedCard(), PXbCardDetailVCType::New);
        EXPECT_EQ(page->topView()->frame(), (ui::Rect { 0, 0, size.width, 170 }));
        // The table takes what is left below the header: 667 - 234 = 433 at the first size. The
        // header is 170 high at all three widths.
        EXPECT_EQ(page->tableView()->frame(), (ui::Rect { 0, 170, size.width, size.height - 234 }));
        EXPECT_EQ(page->numberOfRowsInSection(*page->tableView(), 0), 10);
        EXPECT_EQ(row(0)->frame().height(), 65);
        // This order is what the row numbers in these tests mean: 0 is the name, 1 the mobile
        // number, 3 the duty and 5 the company.
        EXPECT_EQ(page->contentArray(),
            (std::vector<std::string> { "姓名", "手机号", "电话", "职务", "部门", "公司", "地址",
                "传真", "邮箱", "网址" }));
        typeInto(0, "孙");
        settle();
        // Without this, the next check would also pass if no keyboard had come up.
        ASSERT_GT(page->keyboardHeight(), 0);
        // The table gives up exactly the keyboard's height and gets it back when the editing ends.
        EXPECT_EQ(page->tableView()->frame().height(), size.height - 234 - page->keyboardHeight());
        page->view()->endEditing(true);
        settle();
        EXPECT_EQ(page->tableView()->frame(), (ui::Rect { 0, 170, size.width, size.height - 234 }));
        // The old window lets go of its controllers before the next round makes another window.
        window->setRootViewController(nullptr);
    }
}

TEST_F(PXbCardDetailVCTest, RightToLeftNamesAreShownAndSentWhole)
{
    signIn();
    const std::string rtl = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";
    auto card = recognisedCard();
    card->name = rtl;
    openCard(card, PXbCardDetailVCType::New);
    EXPECT_EQ(row(0)->contentDetailTextField().text(), rtl);
    tapRight();
    ASSERT_TRUE(wait([&] { return popped(); }));
    auto sent = requests("POST", "/bizCard/10001/confirm");
    ASSERT_EQ(sent.size(), 1u);
    // front() on an empty form would be undefined, so the test stops here if nothing was sent.
    ASSERT_FALSE(sent.front().formFields.empty());
    // The name is the first key of the form. The comparison is byte for byte, so a cut or
    // reordered text would show.
    EXPECT_EQ(
        sent.front().formFields.front(), (std::pair<std::string, std::string> { "name", rtl }));
}

TEST_F(PXbCardDetailVCTest, ARefusedLongNameKeepsEverythingForAShorterOne)
{
    signIn();
    std::string longName;
    for (int i = 0; i < 3000; ++i)
        longName += "孙";
    auto card = recognisedCard();
    card->name = longName;
    openCard(card, PXbCardDetailVCType::New);
    EXPECT_EQ(row(0)->contentDetailTextField().text(), longName);
    // The stand-in takes no form this large: the failure says so and nothing is lost.
    tapRight();
    ASSERT_TRUE(wait([&] { return alert() != nullptr; }));
    settle();
    EXPECT_EQ(alert()->message(), "设置名片失败\n请求格式错误");
    EXPECT_FALSE(popped());
    // The failure must leave the parameters as they were, the long name as well as the fields
    // around it, because the next try is built from them.
    EXPECT_EQ(page->paramModel().name, longName);
    EXPECT_EQ(page->paramModel().email, "sunli@yuanshan.example");
    alert()->dismissWithClickedButtonIndex(0);
    settle();
    // Replaces the long name as a whole, since typeInto() empties the field first. The page needs
    // no new 编辑 tap for it.
    typeInto(0, "孙丽");
    tapRight();
    ASSERT_TRUE(wait([&] { return popped(); }));
    ASSERT_TRUE(settleNetwork());
    auto stored = requests("POST", "/bizCard/10001/confirm");
    // Only the last request matters here, so the number of requests is left open and the checks
    // below look at the back.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().status, 200);
    EXPECT_EQ(stored.back().formFields.front().second, "孙丽");
}

}  // namespace
}  // namespace cardstest
