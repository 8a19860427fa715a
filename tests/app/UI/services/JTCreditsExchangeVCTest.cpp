// Exchanging credits against the stand-in: the tier check at 250 credits and without a record,
// the tier marks, the number row inserted once, what the exchange sends, both pages refreshed
// after it, one request for a double tap, refusals, a "message" answer, and the stand-in
// killed while an exchange is on its way.
#include "app/UI/services/JTCreditsExchangeVC.h"
#include "app/UI/services/JTExchangeRecordVC.h"
#include "app/UI/services/JTRechargeSelectVC.h"
#include "app/UI/services/JTSignHomeVC.h"
#include "app/UI/services/internal/CreditsRows.h"

#include "tests/app/UI/services/CreditsTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace creditsuitest {
namespace {

constexpr const char* kExchangePath = "activity/10001/signin/exchange";
constexpr const char* kExchangeRequest = "POST /rizi_za/v1/activity/10001/signin/exchange";

// Each test starts signed in as 10001 with the request log already cleared, so the counts below
// cover only what the test itself causes. Tests that compare both pages come in through
// `openExchange`; the others build a page directly and put it at the root.
class JTCreditsExchangeVCTest : public CreditsScreensTest {
protected:
    // The sign-in page loaded, then its gift button: the exchange page on top of it.
    std::shared_ptr<JTCreditsExchangeVC> openExchange(std::int64_t credits)
    {
        // The credits must be in place before the page opens, because its first fetch brings the
        // figures the exchange page then shows.
        EXPECT_TRUE(server_->setCredits(10001, credits, credits));
        signPage = std::make_shared<JTSignHomeVC>();
        open(signPage);
        // This waits for the answer to be handled, not just for the request to arrive, so the gift
        // button is pressed with the record already loaded.
        EXPECT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 1));
        signPage->rightBtnPressed();
        settle();
        return std::dynamic_pointer_cast<JTCreditsExchangeVC>(top());
    }
    void chooseTier(JTCreditsExchangeVC& page, long row) { tapRow(*page.exchangeTableView(), row); }
    // Reads the tick of each of the five tiers, top to bottom. A row without a cell on screen, or
    // with a cell of another type, counts as not chosen.
    static std::vector<bool> marks(JTCreditsExchangeVC& page)
    {
        std::vector<bool> chosen;
        for (long r = 0; r < 5; ++r) {
            auto cell = std::dynamic_pointer_cast<creditsrows::TierCell>(
                page.exchangeTableView()->cellForRowAtIndexPath({ 0, r }));
            chosen.push_back(cell && cell->isChosen());
        }
        return chosen;
    }
    // The exchange page's "下一步" for `row`: the recharge page it opened, or null.
    std::shared_ptr<JTRechargeSelectVC> next(JTCreditsExchangeVC& page, long row)
    {
        // Tapping a row only marks it; the credits are checked when the button is tapped.
        chooseTier(page, row);
        tap(*page.nextButton());
        settle();
        // After a refusal the exchange page is still on top, so the cast yields null and the toast
        // is left for the caller to read.
        return std::dynamic_pointer_cast<JTRechargeSelectVC>(top());
    }
    // Row 0 is the user's own number and row 1 another number, which brings in the input row below
    // it.
    void chooseNumber(JTRechargeSelectVC& page, long row)
    {
        tapRow(*page.rechargeSelectTable(), row);
    }
    // Gives the first field of that name. The "<missing>" marker keeps a field that was not sent
    // apart from one sent empty, which the refused-number test relies on.
    std::string formField(const platformserver::RecordedRequest& r, const std::string& name)
    {
        for (const auto& [key, value] : r.formFields)
            if (key == name)
                return value;
        return "<missing>";
    }

    // Kept by the fixture so a test can still read this page's figures while other pages cover it.
    std::shared_ptr<JTSignHomeVC> signPage;
};

// Row r costs (r + 1) * 100 credits: with 250 left, row 2 (300) is refused while row 1 (200) and
// row 0 (100) pass.
TEST_F(JTCreditsExchangeVCTest, TiersAgainstTwoHundredFiftyCredits)
{
    auto page = openExchange(250);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "积分兑换");
    EXPECT_EQ(page->figures().restExchange->text(), "剩余积分:250");
    // The first tier is marked before anything is tapped.
    EXPECT_EQ(marks(*page), (std::vector<bool> { true, false, false, false, false }));

    EXPECT_FALSE(next(*page, 2)) << "300 credits are more than 250";
    EXPECT_EQ(awaitToast(), "兑换积分不足");
    // The refused tier keeps its mark: a refusal does not fall back to the earlier choice.
    EXPECT_EQ(marks(*page), (std::vector<bool> { false, false, true, false, false }));
    auto recharge = next(*page, 1);
    ASSERT_TRUE(recharge);
    EXPECT_EQ(recharge->toExchangeCredits(), 200);
    // The recharge page has to go first, since the next call taps a row of the exchange page
    // beneath it.
    nav->popViewController(false);
    settle();
    recharge = next(*page, 0);
    ASSERT_TRUE(recharge);
    EXPECT_EQ(recharge->toExchangeCredits(), 100);
    EXPECT_EQ(received(kExchangeRequest), 0) << "choosing sends nothing";
}

TEST_F(JTCreditsExchangeVCTest, WithoutARecordEveryTierIsRefused)
{
    // A page built without a record behaves as if no credits were left, so even the 100-credit
    // tier is out of reach.
    auto page = std::make_shared<JTCreditsExchangeVC>(std::nullopt);
    open(page);
    EXPECT_EQ(page->figures().totleCredits->text(), "总积分:0");
    for (long row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(next(*page, row));
        // Waiting for the toast also lets it go, so each round reads its own toast and not the one
        // before.
        EXPECT_EQ(awaitToast(), "兑换积分不足");
    }
}

TEST_F(JTCreditsExchangeVCTest, NumberRowIsInsertedOnceAndKeepsItsText)
{
    auto page = std::make_shared<JTRechargeSelectVC>(100);
    open(page);
    EXPECT_EQ(page->exchangeShowLabel()->text(), "100积分兑换10元话费");
    auto table = page->rechargeSelectTable();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    chooseNumber(*page, 0);
    // Choosing the own number while the input row is absent must leave the two rows alone.
    EXPECT_EQ(table->numberOfRowsInSection(0), 2) << "nothing to delete";
    chooseNumber(*page, 1);
    // The second tap on the same row must not insert another input row: the count stays at 3.
    chooseNumber(*page, 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(page->selectRowNums(), 3);
    EXPECT_TRUE(page->isRechargeForOthers());
    const auto& inRow = table->cellForRowAtIndexPath({ 0, 2 })->contentView().subviews();
    // The page's own input field sits inside the inserted row, so the text typed there is the text
    // the page sends.
    EXPECT_NE(std::find(inRow.begin(), inRow.end(), page->phoneInputField()), inRow.end());
    page->phoneInputField()->setText("13900000009");
    chooseNumber(*page, 0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(page->isRechargeForOthers());
    // The row was deleted and is inserted again here; the number typed earlier must come back with
    // it.
    chooseNumber(*page, 1);
    EXPECT_EQ(page->phoneInputField()->text(), "13900000009");
    auto own = std::dynamic_pointer_cast<creditsrows::ChoiceCell>(
        table->cellForRowAtIndexPath({ 0, 0 }));
    auto other = std::dynamic_pointer_cast<creditsrows::ChoiceCell>(
        table->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(own && other);
    EXPECT_FALSE(own->isChosen());
    EXPECT_TRUE(other->isChosen());
}

TEST_F(JTCreditsExchangeVCTest, ExchangeSendsTheTierAndRefreshesBothPages)
{
    // 350 credits less the 300 of row 2 leave 50, and 300 credits buy a fee of 30; the figures
    // checked below follow from this.
    auto page = openExchange(350);
    auto recharge = next(*page, 2);
    ASSERT_TRUE(recharge);
    tap(*recharge->exchangeBtn());
    EXPECT_EQ(awaitToast(), "兑换签到积分成功");
    // The first of the two fetches was the sign-in page's load in `openExchange`; the second is
    // the refresh after the exchange.
    ASSERT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 2));
    auto sent = requests(kExchangeRequest);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(formField(sent[0], "credit"), "300");
    EXPECT_EQ(formField(sent[0], "phone"), "13800000001");
    EXPECT_EQ(recharge->rechargePhoneNumber(), "13800000001");

    // Two fetches but one posted record: only the refresh after the exchange announces its record.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].leftCredit, 50);
    EXPECT_EQ(page->figures().restExchange->text(), "剩余积分:50");
    EXPECT_EQ(page->figures().hasExchangeFee->text(), "30");
    // The sign-in page lies under two other pages and must take over the new record all the same.
    EXPECT_EQ(signPage->figures().restExchange->text(), "剩余积分:50");
    EXPECT_EQ(signPage->figures().totleAchieve->text(), "总获得话费:30");

    // The check follows the fresh record: 100 credits are no longer there.
    nav->popViewController(false);
    settle();
    EXPECT_FALSE(next(*page, 0));
    EXPECT_EQ(awaitToast(), "兑换积分不足");
}

TEST_F(JTCreditsExchangeVCTest, DoubleTapSendsOneRequest)
{
    ASSERT_TRUE(server_->setCredits(10001, 500, 500));
    auto recharge = std::make_shared<JTRechargeSelectVC>(100);
    open(recharge);
    // Holding the request at the server keeps the exchange unfinished, so the repeated taps surely
    // fall while it is on its way.
    server_->holdNextRequests("POST", kExchangePath);
    tap(*recharge->exchangeBtn());
    (void)ui::drive::tap(*recharge->exchangeBtn());
    // Calling the handler directly goes past the disabled button, so the page itself must also
    // turn down a second exchange.
    recharge->exchangeClick();
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    EXPECT_FALSE(recharge->exchangeBtn()->isEnabled());
    server_->releaseHeldRequests();
    EXPECT_EQ(awaitToast(), "兑换签到积分成功");
    ASSERT_TRUE(settleNetwork());
    // Read only after the network has settled, so a late second request would still be counted.
    EXPECT_EQ(received(kExchangeRequest), 1);
    EXPECT_TRUE(recharge->exchangeBtn()->isEnabled());
}

TEST_F(JTCreditsExchangeVCTest, RefusedNumbersToastAndKeepTheTypedText)
{
    ASSERT_TRUE(server_->setCredits(10001, 500, 500));
    auto recharge = std::make_shared<JTRechargeSelectVC>(100);
    open(recharge);
    chooseNumber(*recharge, 1);
    // An empty text, letters, and a number with spaces: the page checks none of them and sends
    // each one, and the refusal comes from the server.
    for (const std::string typed : { "", "abc", "138 0000 0001" }) {
        SCOPED_TRACE(typed);
        recharge->phoneInputField()->setText(typed);
        tap(*recharge->exchangeBtn());
        EXPECT_EQ(awaitToast(), "积分兑换失败");
        EXPECT_EQ(recharge->phoneInputField()->text(), typed);
        EXPECT_TRUE(recharge->exchangeBtn()->isEnabled());
    }
    auto sent = requests(kExchangeRequest);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(formField(sent[0], "phone"), "") << "an empty number is sent as it is";
    EXPECT_EQ(formField(sent[2], "phone"), "138 0000 0001");
    // A refused exchange changes no credits, and no record is posted for it.
    EXPECT_TRUE(posted.empty());
}

TEST_F(JTCreditsExchangeVCTest, ServerMessageIsShownInsteadAndTheNumberStays)
{
    ASSERT_TRUE(server_->setCredits(10001, 500, 500));
    auto recharge = std::make_shared<JTRechargeSelectVC>(100);
    open(recharge);
    chooseNumber(*recharge, 1);
    recharge->phoneInputField()->setText("13900000009");
    // The canned reply has status 200, so it is no failure: its message replaces the success toast
    // and the typed number stays.
    server_->answerNextRequests("POST", kExchangePath, 200, R"({"message":"本月已兑换过"})");
    tap(*recharge->exchangeBtn());
    EXPECT_EQ(awaitToast(), "本月已兑换过");
    EXPECT_EQ(recharge->phoneInputField()->text(), "13900000009");
    // No sign-in page was opened here, so the first fetch of the record is already the refresh.
    ASSERT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 1));
    EXPECT_EQ(posted.size(), 1u) << "the record is fetched again all the same";

    // Without a message the field empties.
    tap(*recharge->exchangeBtn());
    EXPECT_EQ(awaitToast(), "兑换签到积分成功");
    EXPECT_EQ(recharge->phoneInputField()->text(), "");
}

TEST_F(JTCreditsExchangeVCTest, UnreadableRecordAfterTheExchangePostsNothing)
{
    ASSERT_TRUE(server_->setCredits(10001, 500, 500));
    auto recharge = std::make_shared<JTRechargeSelectVC>(100);
    open(recharge);
    // Text that is not JSON, an object without "signin", and a "signin" that is not an object.
    // Three exchanges of 100 fit into the 500 credits, so each exchange itself succeeds and only
    // the refresh goes wrong.
    for (const char* body : { "not json", R"({"top5":[]})", R"({"signin":"x"})" }) {
        SCOPED_TRACE(body);
        server_->answerNextRequests("GET", "activity/10001/signin", 200, body);
        // Clearing the log each round makes a count of 1 mean this round's fetch.
        server_->clearRecordedRequests();
        tap(*recharge->exchangeBtn());
        EXPECT_EQ(awaitToast(), "兑换签到积分成功");
        ASSERT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 1));
    }
    // `posted` takes only notifications that carry a readable record, so it stays empty if none
    // did.
    EXPECT_TRUE(posted.empty());
}

TEST_F(JTCreditsExchangeVCTest, StandInKilledDuringTheExchangeGivesTheButtonBack)
{
    ASSERT_TRUE(server_->setCredits(10001, 500, 500));
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    // The address is switched after `SetUp` has signed in directly, so the proxy sees only what
    // this test sends. The copy keeps the other addresses as they were.
    auto set = std::make_shared<JTPlatformUrlObject>(*JTPlatformAPI::getPlatformUrl());
    set->platformUrl = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/rizi_za/v1/";
    JTPlatformAPI::setPlatformUrl(set);

    auto recharge = std::make_shared<JTRechargeSelectVC>(200);
    open(recharge);
    // The request stops in the link: the server dies before it gets there.
    proxy.holdAfterBytes(faultproxy::Direction::ToServer, 0);
    tap(*recharge->exchangeBtn());
    // The server may stop only once the request is known to be stuck in the proxy; cutting the
    // link afterwards is what ends the request with an error.
    ASSERT_TRUE(wait([&] { return proxy.isHolding(); }));
    EXPECT_FALSE(recharge->exchangeBtn()->isEnabled());
    server_->stop();
    proxy.cutAll();
    EXPECT_EQ(awaitToast(), "积分兑换失败");
    EXPECT_TRUE(recharge->exchangeBtn()->isEnabled());
    // The stopped server object still holds its log, which shows that the exchange never reached
    // it.
    EXPECT_EQ(received(kExchangeRequest), 0);
    EXPECT_TRUE(posted.empty());
    proxy.stop();
}

TEST_F(JTCreditsExchangeVCTest, RecordButtonOpensTheRecords)
{
    auto page = openExchange(100);
    page->rightBtnPressed();
    settle();
    auto records = std::dynamic_pointer_cast<JTExchangeRecordVC>(top());
    ASSERT_TRUE(records);
    EXPECT_EQ(records->title(), "兑换记录");
}

TEST_F(JTCreditsExchangeVCTest, ExchangeAnswersOfEveryShape)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* toast;
        bool fieldEmptied;
    };
    // With status 200, any JSON without a text message counts as success and empties the field. A
    // body that is not JSON, or status 500, is a failure that keeps the number; the message inside
    // the 500 body is not shown.
    const Case cases[] = {
        { "NoMessage", 200, R"({"exchange_id":"9"})", "兑换签到积分成功", true },
        { "EmptyMessage", 200, R"({"message":""})", "兑换签到积分成功", true },
        { "MessageNotText", 200, R"({"message":5})", "兑换签到积分成功", true },
        { "AnswerNotAnObject", 200, R"([1,2])", "兑换签到积分成功", true },
        { "NotJson", 200, "ok", "积分兑换失败", false },
        { "ServerError", 500, R"({"message":"内部错误"})", "积分兑换失败", false },
    };
    ASSERT_TRUE(server_->setCredits(10001, 500, 500));
    auto recharge = std::make_shared<JTRechargeSelectVC>(100);
    open(recharge);
    chooseNumber(*recharge, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Typed anew each round, because a successful round empties the field.
        recharge->phoneInputField()->setText("13900000009");
        server_->answerNextRequests("POST", kExchangePath, c.status, c.body);
        tap(*recharge->exchangeBtn());
        EXPECT_EQ(awaitToast(), c.toast);
        // Lets the refresh that follows a success finish before the next round starts.
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(recharge->phoneInputField()->text(), c.fieldEmptied ? "" : "13900000009");
        EXPECT_TRUE(recharge->exchangeBtn()->isEnabled());
    }
}

}  // namespace
}  // namespace creditsuitest
