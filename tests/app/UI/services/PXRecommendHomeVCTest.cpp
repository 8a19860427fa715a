// The recommend page against the stand-in, signed in as 10001 in corp 1001 (related corp
// 1002): the corp choice, the picker over the people the server allows (the user himself
// disabled, ten at most), the ids sent, cancelling, the statistics button, and the requests
// that fail, are refused or meet a stand-in that was killed.
#include "app/UI/services/PXRecommendHomeVC.h"
#include "app/UI/services/PXRecommendQueryVC.h"
#include "tests/app/UI/services/RecommendTestSupport.h"

#include "app/UI/contacts/JTContactSelectorVC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace recommendtest {
namespace {

// Scans the form in the order received, so the first of two equal keys wins. A key that was not
// sent gives "<absent>", which keeps it apart from a field that was sent empty.
std::string homeFormField(const platformserver::RecordedRequest& r, const std::string& name)
{
    for (const auto& [key, value] : r.formFields)
        if (key == name)
            return value;
    return "<absent>";
}

// Each test begins with 10001 signed in and the page already open. The helpers chain: join() taps
// the button and returns the corp choice, choose() picks a corp in it and returns the picker, and
// pick() ticks people there.
class PXRecommendHomeVCTest : public RecommendUiTest {
protected:
    void SetUp() override
    {
        RecommendUiTest::SetUp();
        signIn();
        // Drops what was recorded up to the end of signing in, so the exact counts and the
        // "nothing was sent" checks speak of the page alone. It stands before open(), so a request
        // made by opening the page would still be counted.
        server_->clearRecordedRequests();
        page = std::make_shared<PXRecommendHomeVC>();
        open(page);
    }
    void TearDown() override
    {
        // The fixture's own reference goes first, so it does not keep the page alive through the
        // base teardown.
        page.reset();
        RecommendUiTest::TearDown();
    }

    // "我要参加" and the corp choice it offers (nullptr when none came).
    std::shared_ptr<ui::AlertView> join()
    {
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed tap is
        // only recorded here. The callers get nullptr when no alert comes and have to check for
        // it.
        EXPECT_TRUE(ui::drive::tap(*page->joinButton()));
        if (!wait([] { return ui::AlertView::current() != nullptr; }))
            return nullptr;
        return ui::AlertView::current();
    }
    // The titles come out in index order, so a position in this vector is also the index that
    // dismissing the alert takes. choose() relies on that.
    std::vector<std::string> buttons(const ui::AlertView& alert)
    {
        std::vector<std::string> out;
        for (long i = 0; i < alert.numberOfButtons(); ++i)
            out.push_back(alert.buttonTitleAtIndex(i));
        return out;
    }
    // Chooses the corp titled `name` and returns the picker that opens.
    std::shared_ptr<JTContactSelectorVC> choose(const std::string& name)
    {
        auto alert = join();
        if (!alert)
            return nullptr;
        auto titles = buttons(*alert);
        auto at = std::find(titles.begin(), titles.end(), name);
        EXPECT_NE(at, titles.end()) << name;
        // With 取消, 橙子科技有限公司 and 蓝海贸易有限公司 on offer, choosing the last one gives index 2.
        alert->dismissWithClickedButtonIndex(at - titles.begin());
        // Either outcome ends the wait: the picker is up, or a toast says why it is not. In the
        // second case picker() below is still null, which is how the caller learns of the failure.
        // A toast left over from an earlier step would end the wait too early.
        if (!wait([&] { return picker() != nullptr || !toast().empty(); }))
            return nullptr;
        settle();
        return picker();
    }
    // The page presents the picker inside a navigation controller, so two casts are needed. A page
    // that presents nothing, or something else, gives nullptr and not a failure, which lets wait()
    // poll this method.
    [[nodiscard]] std::shared_ptr<JTContactSelectorVC> picker() const
    {
        auto presented
            = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
        return presented
            ? std::dynamic_pointer_cast<JTContactSelectorVC>(presented->topViewController())
            : nullptr;
    }
    // Ticks the people of `ids` as their rows' buttons do.
    void pick(JTContactSelectorVC& selector, const std::vector<std::string>& ids)
    {
        // Ticking starts once the model has stopped loading. As this is an ASSERT inside a helper,
        // a timeout leaves pick() but not the test that called it.
        ASSERT_TRUE(wait([&] { return !selector.model().isBusy(); }));
        for (const auto& id : ids) {
            // Only the id is filled in; it is what ends up in the form field that is sent.
            auto person = std::make_shared<JTContacter>();
            person->contacterID = id;
            selector.selectChanged(person, JTContactSelectorModel::SelectState::Chosen);
        }
    }
    // Collects the names over the model's sections and rows. Being a set, it ignores order and
    // folds equal names together, so a comparison tells who is listed but not where or how often.
    [[nodiscard]] static std::set<std::string> listedNames(JTContactSelectorVC& selector)
    {
        std::set<std::string> out;
        const auto& model = selector.model();
        for (std::size_t k = 0; k < model.sections().rows.size(); ++k)
            for (std::size_t r = 0; r < model.sections().rows[k].size(); ++r)
                out.insert(model.entryAt(k, r).name);
        return out;
    }

    std::shared_ptr<PXRecommendHomeVC> page;
};

TEST_F(PXRecommendHomeVCTest, LaysOutThePictureAndTheButton)
{
    EXPECT_EQ(page->title(), "推荐有礼");
    EXPECT_EQ(page->scrollView()->frame(), (ui::Rect { 0, 0, 375, 667 - 64 }));
    // The picture keeps the proportions of a 320 wide design: 622 * 375 / 320 is 728.90625 high.
    // That is more than the 603 of the scroll view, so the page scrolls, and the content size has
    // to follow the picture.
    EXPECT_EQ(page->pictureView()->frame().size, (ui::Size { 375, 622 * 375 / 320.0 }));
    EXPECT_EQ(page->scrollView()->contentSize(), page->pictureView()->frame().size);
    // The margins of 35 are not scaled but the height is: 35 * 375 / 320 = 41.015625. The top is
    // then 603 - 35 - 41.015625 = 526.984375, which leaves the button's lower edge at 568, 35
    // above the bottom of the view.
    EXPECT_EQ(page->joinButton()->frame(),
        (ui::Rect { 35, 667 - 64 - 35 - 35 * 375 / 320.0, 375 - 70, 35 * 375 / 320.0 }));
    EXPECT_EQ(page->joinButton()->backgroundColor(), ui::Color::rgb(219, 53, 35));
    EXPECT_EQ(
        device::Analytics::shared()->openPages(), (std::vector<std::string> { "ravo_recommend" }));
}

TEST_F(PXRecommendHomeVCTest, NoNetworkOnlyToasts)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    ASSERT_TRUE(ui::drive::tap(*page->joinButton()));
    EXPECT_EQ(toast(), PXRecommendHomeVC::kNoNetworkText);
    // Letting the network run dry before counting catches a request that would have started late.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(server_->recordedRequests().size(), 0u);
    // The tap is counted in the statistics even though the page goes no further than the toast.
    ASSERT_EQ(device::Analytics::shared()->events().size(), 1u);
    EXPECT_EQ(device::Analytics::shared()->events()[0].name, "icon_recommend");
}

TEST_F(PXRecommendHomeVCTest, OffersTheCurrentCorpThenTheRelatedOnes)
{
    // The second round shows that 取消 leaves the page ready for another try, and that the corps of
    // the first answer are replaced: a list that was only added to would no longer have two
    // entries.
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        auto alert = join();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "可推荐企业");
        EXPECT_EQ(alert->message(), "");
        EXPECT_EQ(buttons(*alert),
            (std::vector<std::string> { "取消", "橙子科技有限公司", "蓝海贸易有限公司" }));
        ASSERT_EQ(page->arrCorpsFromNET().size(), 2u);
        EXPECT_EQ(page->arrCorpsFromNET()[1].first, "1002");
        alert->dismissWithClickedButtonIndex(0);
        ASSERT_TRUE(settleNetwork());
    }
    // Two rounds, two questions: the page does not keep the first answer for the second tap.
    // choose() below asks a third time, so this count has to be taken before it.
    EXPECT_EQ(received("GET corps/1001/relate"), 2);
    EXPECT_EQ(received("users_allow"), 0) << "取消 asks nothing";

    auto selector = choose("蓝海贸易有限公司");
    ASSERT_TRUE(selector);
    // The chosen corp replaces 1001 in the path while the user stays 10001.
    EXPECT_EQ(received("GET invite/1002/10001/users_allow"), 1);
    ASSERT_TRUE(wait([&] { return !selector->model().isBusy(); }));
    EXPECT_EQ(listedNames(*selector), (std::set<std::string> { "刘洋", "陈静" }));
}

TEST_F(PXRecommendHomeVCTest, PicksUpToTenWithTheUserDisabledAndSendsTheJoinedIds)
{
    auto selector = choose("橙子科技有限公司");
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->model().selectedLimit(), 10);
    EXPECT_FALSE(selector->isShowGroup());
    // The set on the page and the state in the picker are checked apart, because the user's id has
    // to be handed over to the model to turn into Fixed there.
    ASSERT_EQ(page->disabledSet().count("10001"), 1u);
    EXPECT_EQ(selector->model().stateOf("10001"), JTContactSelectorModel::SelectState::Fixed);
    EXPECT_EQ(Alert::labelView(), nullptr) << "the loading box went with the answer";

    pick(*selector, { "10002", "10003" });
    ASSERT_TRUE(selector->rightBarButton()->isEnabled());
    // The hold is set before the tap; set later, the answer could arrive before the state in
    // between is looked at.
    server_->holdNextRequests("POST", "invite/1001/10001/invite_users");
    ASSERT_TRUE(ui::drive::tap(*selector->rightBarButton()));
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    settle();
    // Closed without waiting for the answer; the page waits for it.
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_TRUE(page->isSending());
    EXPECT_FALSE(page->joinButton()->isEnabled());
    // Until here the request is unanswered, which is what gives the checks on isSending and the
    // disabled button their meaning.
    server_->releaseHeldRequests();
    ASSERT_TRUE(wait([&] { return toast() == PXRecommendHomeVC::kSentText; }));
    EXPECT_TRUE(page->joinButton()->isEnabled());
    auto sent = requests("POST invite/1001/10001/invite_users");
    ASSERT_EQ(sent.size(), 1u);
    // Both ids travel in one field, joined by a comma without a space.
    EXPECT_EQ(homeFormField(sent[0], "invite_users"), "10002,10003");
    // The server took both: nobody is left to recommend.
    auto allowed = other(kZhangPhone, kZhangPassword).get("invite/1001/10001/users_allow");
    // An empty list shows that the server split the field into two people and did not store it as
    // one id.
    EXPECT_EQ(allowed.json()["user_lists"].size(), 0u);
}

TEST_F(PXRecommendHomeVCTest, CancellingThePickerSendsNothing)
{
    auto selector = choose("橙子科技有限公司");
    ASSERT_TRUE(selector);
    // Someone is ticked first, so that cancelling has a selection to throw away.
    pick(*selector, { "10002" });
    ASSERT_TRUE(ui::drive::tap(*selector->leftBarButton()));
    settle();
    EXPECT_FALSE(page->presentedViewController());
    // The count below is taken only after the network is quiet, so that a late request could not
    // slip past it.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(received("invite_users"), 0);
    EXPECT_EQ(toast(), "");
}

TEST_F(PXRecommendHomeVCTest, FailuresToastAndLeaveThePageUsable)
{
    // The related corps: silent.
    server_->refuseNextRequests("GET", "corps/1001/relate");
    ASSERT_TRUE(ui::drive::tap(*page->joinButton()));
    // Silence can only be judged once the refused answer is in, hence the waits before the two
    // checks.
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_FALSE(ui::AlertView::current());
    EXPECT_EQ(toast(), "");

    // The people: a toast in place of the loading box, no picker.
    server_->refuseNextRequests("GET", "invite/1001/10001/users_allow");
    EXPECT_FALSE(choose("橙子科技有限公司"));
    EXPECT_EQ(toast(), PXRecommendHomeVC::kLoadFailedText);
    // Gives the toast time to go. choose() stops waiting at any toast on show, so the old one
    // would make it return before the next picker is up.
    settle(2);

    // The sending: a toast on the page, nothing retried.
    server_->refuseNextRequests("POST", "invite/1001/10001/invite_users");
    auto selector = choose("橙子科技有限公司");
    ASSERT_TRUE(selector);
    pick(*selector, { "10002" });
    ASSERT_TRUE(ui::drive::tap(*selector->rightBarButton()));
    ASSERT_TRUE(wait([&] { return toast() == PXRecommendHomeVC::kSendFailedText; }));
    ASSERT_TRUE(settleNetwork());
    // The refused request is on the record too, so a silent second try would make this 2.
    EXPECT_EQ(received("invite_users"), 1);
    EXPECT_TRUE(page->joinButton()->isEnabled());
}

TEST_F(PXRecommendHomeVCTest, IdsThatAreNoDigitsAreNotSent)
{
    // A space, a path that would lead to another corp, an empty id and a sign: these must not get
    // into a request path.
    for (const char* corp : { "10 01", "1001/../1002", "", "-1" }) {
        SCOPED_TRACE(corp);
        // Called directly, because the corp choice offers only the ids that the session and the
        // server supply.
        page->certainCorp(corp);
        EXPECT_EQ(toast(), PXRecommendHomeVC::kLoadFailedText);
        // Lets the toast go, so that the next round sees its own and not this one.
        settle(2);
    }
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(server_->recordedRequests().size(), 0u);
}

TEST_F(PXRecommendHomeVCTest, StandInKilledDuringTheSendingGivesTheButtonBack)
{
    auto selector = choose("橙子科技有限公司");
    ASSERT_TRUE(selector);
    pick(*selector, { "10002" });
    // Holding the answer pins the moment of the kill: the request has reached the server, and the
    // page is still waiting.
    server_->holdNextRequests("POST", "invite/1001/10001/invite_users");
    ASSERT_TRUE(ui::drive::tap(*selector->rightBarButton()));
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    EXPECT_FALSE(page->joinButton()->isEnabled());
    killServer();
    // A lost connection has to end in the same text as a refusal and give back the same state, or
    // the button would stay off for good.
    ASSERT_TRUE(wait([&] { return toast() == PXRecommendHomeVC::kSendFailedText; }))
        << "toast: " << toast();
    EXPECT_TRUE(page->joinButton()->isEnabled());
    EXPECT_FALSE(page->isSending());
}

TEST_F(PXRecommendHomeVCTest, StatisticsButtonWaitsForItsAnswer)
{
    // Two recommendations of 10001, one confirmed.
    auto zhang = other(kZhangPhone, kZhangPassword);
    ASSERT_EQ(
        zhang.post("invite/1001/10001/invite_users", { { "invite_users", "10002,10003" } }).status,
        200);
    // The path names the one who recommended first and the one who confirms second. Of the two
    // people sent above, 10002 is now a success and 10003 stays pending, which gives the 1 and 1
    // checked on the statistics page.
    ASSERT_EQ(other(kLiPhone, kLiPassword).post("invite/10001/10002/confirm").status, 200);

    // The records' times are the stand-in's; this month is its month.
    clock->setNow(static_cast<double>(server_->nowMs()) / 1000);
    server_->holdNextRequests("GET", "invite/10001/invite");
    auto bar = page->rightBarButton();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ui::drive::tap(*bar));
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    EXPECT_FALSE(bar->isEnabled());
    page->rightBtnPressed();  // a second press while it runs sends nothing
    server_->releaseHeldRequests();
    // The statistics page is pushed only with the answer, so its arrival on top is the sign to
    // wait for.
    ASSERT_TRUE(
        wait([&] { return std::dynamic_pointer_cast<PXRecommendQueryVC>(top()) != nullptr; }));
    // Gives a request from the second press time to show up before the count.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(received("GET invite/10001/invite"), 1);
    EXPECT_TRUE(bar->isEnabled());
    auto query = std::dynamic_pointer_cast<PXRecommendQueryVC>(top());
    EXPECT_EQ(query->statistics().totalSuccesses(), 1);
    EXPECT_EQ(query->statistics().monthPending(), 1);
    EXPECT_EQ(query->rowValue(0), "1人");
    // Goes back without animation, so that the refused case starts from the recommend page again.
    nav->popViewController(false);
    settle();

    server_->refuseNextRequests("GET", "invite/10001/invite");
    ASSERT_TRUE(ui::drive::tap(*bar));
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    EXPECT_EQ(ui::AlertView::current()->title(), "");
    EXPECT_EQ(ui::AlertView::current()->message(), "请求失败");
    EXPECT_EQ(ui::AlertView::current()->buttonTitleAtIndex(0), "确定");
    EXPECT_TRUE(bar->isEnabled());
    // On failure the page stays on top: the alert takes the place of an empty statistics page.
    EXPECT_EQ(top(), page);
}

}  // namespace
}  // namespace recommendtest
