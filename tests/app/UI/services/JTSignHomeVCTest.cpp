// The sign-in page against the stand-in: the figures of a load, signing in, the board after a
// reload with rows reused, "isToday" in its three shapes, a failed load, answers that are
// misshapen or not JSON, the exchange's notification, and names that are long or run right to
// left.
#include "app/UI/services/JTSignHomeVC.h"
#include "app/UI/services/JTCreditsCell.h"
#include "app/UI/services/JTCreditsExchangeVC.h"

#include "tests/app/UI/services/CreditsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace creditsuitest {
namespace {

// Loading the page is a GET and signing in a POST on this same path, so canned, refused and held
// requests are told apart by the method.
constexpr const char* kSignPath = "activity/10001/signin";

class JTSignHomeVCTest : public CreditsScreensTest {
protected:
    // For tests whose page gets through its first load. The tests that wait for the toast of a
    // failed load, or that hold the answer back, open the page themselves.
    std::shared_ptr<JTSignHomeVC> openSignPage()
    {
        auto page = std::make_shared<JTSignHomeVC>();
        open(page);
        EXPECT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 1));
        settle();
        return page;
    }
    // "phone|credits" of every board row, as drawn.
    static std::vector<std::string> board(JTSignHomeVC& page)
    {
        std::vector<std::string> rows;
        auto table = page.creditsTableView();
        // Lays the table out before the row count is read and the first row is scrolled to.
        table->layoutIfNeeded();
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            table->scrollToRow({ 0, r }, ui::TableViewScrollPosition::Bottom, false);
            table->layoutIfNeeded();
            auto cell
                = std::dynamic_pointer_cast<JTCreditsCell>(table->cellForRowAtIndexPath({ 0, r }));
            // "?" marks a row whose cell is missing or of another class, so the list keeps its
            // length and the comparison shows which row failed.
            rows.push_back(
                cell ? cell->phoneLabel()->text() + "|" + cell->creditLabel()->text() : "?");
        }
        return rows;
    }
    static std::vector<std::string> figures(JTSignHomeVC& page)
    {
        // The expected lists in the tests follow this order: exchangeable fee, credits left, fee
        // already exchanged, total fee, total credits, days in a row. The third label is a bare
        // number without a caption.
        const auto& f = page.figures();
        return { f.canExchange->text(), f.restExchange->text(), f.hasExchangeFee->text(),
            f.totleAchieve->text(), f.totleCredits->text(), page.continualSignLabel()->text() };
    }
};

TEST_F(JTSignHomeVCTest, LoadShowsTheFiguresAndAnOpenButton)
{
    // 155 credits left and 300 in total. Ten credits make one unit of phone fee and the remainder
    // is dropped, so 155 gives 15. The two amounts differ so that a label fed from the wrong one
    // shows up.
    ASSERT_TRUE(server_->setCredits(10001, 155, 300));
    auto page = openSignPage();
    EXPECT_EQ(page->title(), "签到有礼");
    EXPECT_EQ(figures(*page),
        (std::vector<std::string> {
            "可兑换话费:15", "剩余积分:155", "0", "总获得话费:0", "总积分:300", "已连续签到0天" }));
    EXPECT_TRUE(page->signBtn()->isEnabled());
    EXPECT_EQ(page->signBtn()->currentTitle(), "签到");
    ASSERT_TRUE(page->signRecord());
    EXPECT_EQ(page->signRecord()->lastSigninDate, 0.0) << "0 before the first sign-in is a date";
    EXPECT_EQ(board(*page).front(), "13800000001|300积分") << "the stand-in ranks by total";
    EXPECT_EQ(device::Analytics::shared()->openPages(), std::vector<std::string> { "ravo_sign" });
}

// A successful sign-in sends the POST and then loads the page again; the new state of the button
// and the figures comes with that second GET, which is why the test waits for two GETs rather than
// for the POST.
TEST_F(JTSignHomeVCTest, SigningInDisablesTheButtonAsSignedToday)
{
    auto page = openSignPage();
    tap(*page->signBtn());
    ASSERT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 2));
    settle();
    EXPECT_EQ(received("POST /rizi_za/v1/activity/10001/signin"), 1);
    EXPECT_FALSE(page->signBtn()->isEnabled());
    EXPECT_EQ(page->signBtn()->currentTitle(), "已签到");
    EXPECT_EQ(page->continualSignLabel()->text(), "已连续签到1天");
    EXPECT_EQ(page->figures().restExchange->text(), "剩余积分:25") << "20 seeded and 5 earned";
    EXPECT_EQ(events(), std::vector<std::string> { "icon_sign" });

    // The disabled button takes no tap: nothing more is sent.
    (void)ui::drive::tap(*page->signBtn());
    // Gives a stray request time to reach the server; counting right after the tap could miss it.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(received("POST /rizi_za/v1/activity/10001/signin"), 1);
    EXPECT_EQ(events(), std::vector<std::string> { "icon_sign" });
}

TEST_F(JTSignHomeVCTest, IsTodayInEveryShape)
{
    struct Case {
        const char* value;  // JSON text, or nullptr for the key left out
        bool signedToday;
    };
    // The number 1, the text "1" and true all count as signed in today; 0 and a missing key do
    // not.
    const Case cases[] = { { "1", true }, { "\"1\"", true }, { "true", true }, { "0", false },
        { nullptr, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        // The leading comma belongs to the optional part, so leaving the key out still gives valid
        // JSON. For the text case the piece reads ,"isToday":"1".
        const std::string today = c.value ? std::string(",\"isToday\":") + c.value : "";
        server_->answerNextRequests("GET", kSignPath, 200,
            R"({"signin":{"leftCredit":40,"lastSigninDate":1470000000000)" + today
                + R"(},"top5":[]})");
        auto page = openSignPage();
        EXPECT_EQ(page->signBtn()->isEnabled(), !c.signedToday);
        EXPECT_EQ(page->signBtn()->currentTitle(), c.signedToday ? "已签到" : "签到");
        EXPECT_EQ(page->figures().restExchange->text(), "剩余积分:40");
        // Each pass waits for one GET in a cumulative count, so the GET of this pass must be gone
        // before the next page opens.
        server_->clearRecordedRequests();
    }
}

TEST_F(JTSignHomeVCTest, EveryBoardRowShowsItsEntryAfterAReload)
{
    // The two canned answers are used in the order they are queued: this one for the first load,
    // the next for the reload after signing in. The POST between them is not canned and goes to
    // the server's own handling.
    server_->answerNextRequests("GET", kSignPath, 200,
        R"({"signin":{"lastSigninDate":0},"top5":[{"credit":50,"phone":"A1"},
            {"credit":40,"phone":"A2"},{"credit":30,"phone":"A3"},{"credit":20,"phone":"A4"},
            {"credit":10,"phone":"A5"}]})");
    // Three entries replace five, so a row that kept its old text or an old row left over would
    // show an A entry. 5000000000 does not fit in 32 bits, and the negative credit is shown as it
    // comes.
    server_->answerNextRequests("GET", kSignPath, 200,
        R"({"signin":{"isToday":1,"lastSigninDate":0},"top5":[{"credit":99,"phone":"B1"},
            {"credit":-5,"phone":"B2"},{"credit":5000000000,"phone":"B3"}]})");
    auto page = openSignPage();
    EXPECT_EQ(board(*page),
        (std::vector<std::string> {
            "A1|50积分", "A2|40积分", "A3|30积分", "A4|20积分", "A5|10积分" }));
    // Signing in is used here as the way to make the page reload.
    tap(*page->signBtn());
    ASSERT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 2));
    settle();
    EXPECT_EQ(
        board(*page), (std::vector<std::string> { "B1|99积分", "B2|-5积分", "B3|5000000000积分" }));
}

TEST_F(JTSignHomeVCTest, FailedLoadToastsAndLeavesTheButtonClosed)
{
    // A refused first load leaves the page in its state from before any answer: button disabled
    // and without a title, figures at zero, no rows and no record. A refused sign-in differs,
    // since it shows no toast and leaves the button usable.
    server_->refuseNextRequests("GET", kSignPath);
    auto page = std::make_shared<JTSignHomeVC>();
    open(page);
    EXPECT_EQ(awaitToast(), "签到记录获取失败");
    EXPECT_FALSE(page->signBtn()->isEnabled());
    EXPECT_EQ(page->signBtn()->currentTitle(), "");
    EXPECT_EQ(page->figures().canExchange->text(), "可兑换话费:0");
    EXPECT_EQ(page->creditsTableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(page->signRecord());
}

TEST_F(JTSignHomeVCTest, MisshapenAnswersShowAnEmptyRecordOrKeepTheFigures)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* rest;  // the "剩余积分" label afterwards
        int rows;
        bool toast;
    };
    // What decides between toast and silence is whether the answer is a JSON object with a success
    // status. Wrong types inside such an object only empty the part they belong to: a missing
    // "signin" still leaves the one board row, and a text date does not lose the 70 credits.
    const Case cases[] = {
        { "NoSignin", 200, R"({"top5":[{"credit":3,"phone":"x"}]})", "剩余积分:0", 1, false },
        { "SigninNotAnObject", 200, R"({"signin":[1],"top5":null})", "剩余积分:0", 0, false },
        { "DateAsTextKeepsTheFigures", 200, R"({"signin":{"leftCredit":70,"lastSigninDate":"x"}})",
            "剩余积分:70", 0, false },
        { "BoardNotAList", 200, R"({"signin":{"leftCredit":8},"top5":"x"})", "剩余积分:8", 0,
            false },
        { "NotJson", 200, "<html>busy</html>", "剩余积分:0", 0, true },
        { "ServerError", 500, R"({"error":"x"})", "剩余积分:0", 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->answerNextRequests("GET", kSignPath, c.status, c.body);
        // Opened by hand so that the toast is looked for straight after the request, without the
        // settling that openSignPage adds.
        auto page = std::make_shared<JTSignHomeVC>();
        open(page);
        ASSERT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 1));
        if (c.toast)
            EXPECT_EQ(awaitToast(), "签到记录获取失败");
        else
            EXPECT_EQ(toast(), "");
        EXPECT_EQ(page->figures().restExchange->text(), c.rest);
        EXPECT_EQ(page->creditsTableView()->numberOfRowsInSection(0), c.rows);
        // The toast flag also settles the button: a failed answer keeps it disabled, while an
        // answer that was read, even with nothing useful in it, enables it.
        EXPECT_EQ(page->signBtn()->isEnabled(), !c.toast) << "an empty record opens the button";
        // The last two cases wait for the same toast text, so one still showing from the pass
        // before would satisfy the wait; the clock is moved on between passes.
        clock->runFor(2);
        server_->clearRecordedRequests();
    }
}

TEST_F(JTSignHomeVCTest, ExchangeNewsRefillsTheFiguresButNotTheBoard)
{
    // The loaded record has 300 credits left and the posted one 100, so the checks at the end can
    // tell which of the two each part of the page uses.
    ASSERT_TRUE(server_->setCredits(10001, 300, 300));
    auto page = openSignPage();
    const auto rowsBefore = board(*page);
    PXSignRecordModel fresh;
    // The posted record adds up: 100 left and 200 spent make the total of 300. With ten credits to
    // one unit, 100 left shows as 10 exchangeable.
    fresh.leftCredit = 100;
    fresh.creditForFee = 200;
    fresh.feeGot = 20;
    fresh.totalCredit = 300;
    fresh.continuedSigninTimes = 2;
    fresh.isToday = true;
    postUpdateSignRecord(fresh);
    // The news arrives inside the app, not through a request, so a layout pass is enough and there
    // is no GET to wait for.
    window->layoutIfNeeded();
    EXPECT_EQ(figures(*page),
        (std::vector<std::string> { "可兑换话费:10", "剩余积分:100", "20", "总获得话费:20",
            "总积分:300", "已连续签到2天" }));
    EXPECT_EQ(page->signBtn()->currentTitle(), "已签到");
    EXPECT_EQ(board(*page), rowsBefore);
    // The figures follow the news, but signRecord() does not, so figures and record can differ
    // after an exchange.
    EXPECT_EQ(page->signRecord()->leftCredit, 300) << "the record handed on stays the loaded one";
}

TEST_F(JTSignHomeVCTest, GiftButtonHandsTheRecordOnAndNoneBeforeTheAnswer)
{
    ASSERT_TRUE(server_->setCredits(10001, 250, 250));
    auto page = openSignPage();
    // The gift button puts the exchange page on top and gives it the loaded record; the exchange
    // page then works out its own figures, here 25 from 250 credits.
    page->rightBtnPressed();
    settle();
    auto exchange = std::dynamic_pointer_cast<JTCreditsExchangeVC>(top());
    ASSERT_TRUE(exchange);
    ASSERT_TRUE(exchange->signRecordModel());
    EXPECT_EQ(exchange->signRecordModel()->leftCredit, 250);
    EXPECT_EQ(exchange->figures().canExchange->text(), "可兑换话费:25");

    // The answer to the second page is held back, so its gift button is pressed while it has no
    // record yet.
    server_->holdNextRequests("GET", kSignPath);
    auto waiting = std::make_shared<JTSignHomeVC>();
    open(waiting);
    // The first page's GET is already in the request log, so the held count is what proves that
    // the second page has asked.
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    waiting->rightBtnPressed();
    settle();
    auto early = std::dynamic_pointer_cast<JTCreditsExchangeVC>(top());
    ASSERT_TRUE(early);
    EXPECT_FALSE(early->signRecordModel());
    // With no record the exchange page still opens, and going on is turned down as if there were
    // too few credits.
    early->nextStepClick();
    EXPECT_EQ(awaitToast(), "兑换积分不足");
    // Lets the late answer arrive and be dealt with before the test ends, rather than leaving a
    // request open during teardown.
    server_->releaseHeldRequests();
    ASSERT_TRUE(settleNetwork());
}

TEST_F(JTSignHomeVCTest, LongAndRightToLeftTextsOnTheBoardAreShownWhole)
{
    const std::string longPhone(3000, '8');
    const std::string rtl = "\u05e9\u05dc\u05d5\u05dd 0501234567 \u0645\u0631\u062d\u0628\u0627";
    server_->answerNextRequests("GET", kSignPath, 200,
        R"({"signin":{"leftCredit":1},"top5":[{"credit":1,"phone":")" + longPhone
            + R"("},{"credit":2,"phone":")" + rtl + R"("}]})");
    auto page = openSignPage();
    // The entry with 1 credit stays above the one with 2: the page keeps the server's order and
    // does not rank the board itself.
    EXPECT_EQ(board(*page), (std::vector<std::string> { longPhone + "|1积分", rtl + "|2积分" }));
    auto cell = std::dynamic_pointer_cast<JTCreditsCell>(
        page->creditsTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    // The number may run up to the credit label but not under it; the text check above would not
    // notice an overlap.
    EXPECT_LE(cell->phoneLabel()->frame().maxX(), cell->creditLabel()->frame().x())
        << "a long number stays inside its own column";
    saveArtifact(*window, "sign-in-hostile-board", "services");
}

TEST_F(JTSignHomeVCTest, RefusedSignInLeavesThePageAsItWas)
{
    auto page = openSignPage();
    const auto before = figures(*page);
    // The first load has already gone through, so the refusal meets the sign-in request itself.
    server_->refuseNextRequests("POST", kSignPath);
    tap(*page->signBtn());
    ASSERT_TRUE(awaitRequests("POST /rizi_za/v1/activity/10001/signin", 1));
    settle();
    EXPECT_EQ(toast(), "") << "a refused sign-in shows nothing";
    EXPECT_TRUE(page->signBtn()->isEnabled());
    EXPECT_EQ(page->signBtn()->currentTitle(), "签到");
    EXPECT_EQ(figures(*page), before);
    // The count stays at the first load's GET: the reload follows a successful sign-in only.
    EXPECT_EQ(received("GET /rizi_za/v1/activity/10001/signin"), 1) << "no reload";

    // The button is still there to try again, and then it works.
    tap(*page->signBtn());
    // The second GET is the reload after the retry, since the refused attempt added none.
    ASSERT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin", 2));
    settle();
    EXPECT_EQ(page->signBtn()->currentTitle(), "已签到");
    // The event is counted on each tap, whether or not the sign-in goes through, so the refused
    // attempt is in the list too.
    EXPECT_EQ(events(), (std::vector<std::string> { "icon_sign", "icon_sign" }));
}

}  // namespace
}  // namespace creditsuitest
