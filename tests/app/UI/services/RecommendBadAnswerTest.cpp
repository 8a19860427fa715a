// Answers that do not parse, or parse into the wrong shape, for each call of the recommend
// page: the related corps (the choice offers the current corp alone or nothing), the people
// allowed (a toast or an empty picker), the sending (a toast) and the user's records (an
// alert, or a statistics page of zeros). The user signs in on the stand-in; from then on every
// platform call goes to a loopback server that answers the case's path with its body.
#include "app/UI/services/PXRecommendHomeVC.h"
#include "app/UI/services/PXRecommendQueryVC.h"
#include "tests/app/UI/services/RecommendTestSupport.h"

#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/api/JTPlatformAPI.h"

#include "tests/support/BadAnswerServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace recommendtest {
namespace {

using RecommendBadServer = testsupport::BadAnswerServer;

class RecommendBadAnswerTest;

struct RecommendBadCase {
    const char* name;
    const char* path;  // below the API root
    const char* wrongShape;  // valid JSON of the other shape
    std::function<void(RecommendBadAnswerTest&)> act;
};

struct RecommendBadBody {
    const char* name;
    const char* body;  // nullptr: the case's wrong shape
};

class RecommendBadAnswerTest
    : public RecommendUiTest,
      public testing::WithParamInterface<std::tuple<RecommendBadCase, RecommendBadBody>> {
public:
    using RecommendUiTest::loadingText;
    using RecommendUiTest::nav;
    using RecommendUiTest::settle;
    using RecommendUiTest::toast;
    using RecommendUiTest::wait;

    void SetUp() override
    {
        RecommendUiTest::SetUp();
        signIn();
        page = std::make_shared<PXRecommendHomeVC>();
        open(page);
    }
    void TearDown() override
    {
        page.reset();
        RecommendUiTest::TearDown();
    }
    // From now on the case's path answers with the body under test; the others are the
    // stand-in's answers copied.
    void answerBadly()
    {
        const auto& [c, b] = GetParam();
        bad.serve("/rizi_za/v1/corps/1001/relate", R"([{"id":1002,"name":"蓝海贸易有限公司"}])");
        bad.serve("/rizi_za/v1/invite/1001/10001/users_allow",
            R"({"user_lists":[{"user_id":"10002","name":"李娜","phone":"13800000002"}]})");
        bad.serve("/rizi_za/v1/invite/1001/10001/invite_users", "{}");
        bad.serve(std::string("/rizi_za/v1/") + c.path, b.body ? b.body : c.wrongShape);
        auto set = std::make_shared<JTPlatformUrlObject>(*JTPlatformAPI::getPlatformUrl());
        set->platformDomainUrl = bad.url("/");
        set->platformUrl = bad.url("/rizi_za/v1/");
        JTPlatformAPI::setPlatformUrl(set);
    }
    [[nodiscard]] int badRequests(const std::string& path)
    {
        return bad.requests("/rizi_za/v1/" + path);
    }
    std::shared_ptr<JTContactSelectorVC> picker()
    {
        auto presented
            = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
        return presented
            ? std::dynamic_pointer_cast<JTContactSelectorVC>(presented->topViewController())
            : nullptr;
    }
    // "我要参加" up to the corp choice; nullptr when none came after the answer.
    std::shared_ptr<ui::AlertView> join()
    {
        const int before = badRequests("corps/1001/relate");
        EXPECT_TRUE(ui::drive::tap(*page->joinButton()));
        EXPECT_TRUE(wait([&] { return badRequests("corps/1001/relate") > before; }));
        EXPECT_TRUE(settleNetwork());
        settle();
        return ui::AlertView::current();
    }

    RecommendBadServer bad;
    std::shared_ptr<PXRecommendHomeVC> page;
};

TEST_P(RecommendBadAnswerTest, ThePageTellsOrShowsNothingAndKeepsWorking)
{
    std::get<0>(GetParam()).act(*this);
}

const RecommendBadCase kRecommendBadCases[] = {
    { "RelatedCorps", "corps/1001/relate", R"({"id":1002})",
        [](RecommendBadAnswerTest& t) {
            t.answerBadly();
            auto alert = t.join();
            // A list that does not parse offers nothing; misshapen elements are left out.
            if (alert) {
                EXPECT_EQ(alert->buttonTitleAtIndex(1), "橙子科技有限公司");
                alert->dismissWithClickedButtonIndex(0);
            }
            EXPECT_EQ(t.badRequests("invite/1001/10001/users_allow"), 0);
        } },
    { "AllowedPeople", "invite/1001/10001/users_allow", R"({"user_lists":{"user_id":"10002"}})",
        [](RecommendBadAnswerTest& t) {
            t.answerBadly();
            auto alert = t.join();
            ASSERT_TRUE(alert);
            alert->dismissWithClickedButtonIndex(1);
            ASSERT_TRUE(t.wait([&] { return t.picker() || !t.toast().empty(); }));
            if (auto selector = t.picker()) {
                // An answer of another shape opens the picker with nobody to pick.
                ASSERT_TRUE(t.wait([&] { return !selector->model().isBusy(); }));
                EXPECT_TRUE(selector->model().sections().rows.empty()
                    || selector->model().sections().rows.front().empty());
                selector->leftBtnPressed();
            } else {
                EXPECT_EQ(t.toast(), PXRecommendHomeVC::kLoadFailedText);
            }
            EXPECT_EQ(t.loadingText(), "");
        } },
    { "Sending", "invite/1001/10001/invite_users", R"([1,2])",
        [](RecommendBadAnswerTest& t) {
            t.answerBadly();
            auto alert = t.join();
            ASSERT_TRUE(alert);
            alert->dismissWithClickedButtonIndex(1);
            ASSERT_TRUE(t.wait([&] { return t.picker() != nullptr; }));
            auto selector = t.picker();
            auto li = std::make_shared<JTContacter>();
            li->contacterID = "10002";
            selector->selectChanged(li, JTContactSelectorModel::SelectState::Chosen);
            selector->rightBtnPressed();
            ASSERT_TRUE(t.wait([&] {
                return t.toast() == PXRecommendHomeVC::kSentText
                    || t.toast() == PXRecommendHomeVC::kSendFailedText;
            }));
            EXPECT_TRUE(t.page->joinButton()->isEnabled());
            EXPECT_EQ(t.badRequests("invite/1001/10001/invite_users"), 1);
        } },
    { "Records", "invite/10001/invite", R"({"invites":{"confirm":1}})",
        [](RecommendBadAnswerTest& t) {
            t.answerBadly();
            t.page->rightBtnPressed();
            ASSERT_TRUE(t.wait([&] {
                return ui::AlertView::current()
                    || std::dynamic_pointer_cast<PXRecommendQueryVC>(t.nav->topViewController());
            }));
            if (auto alert = ui::AlertView::current()) {
                EXPECT_EQ(alert->message(), "请求失败");
            } else {
                auto query
                    = std::dynamic_pointer_cast<PXRecommendQueryVC>(t.nav->topViewController());
                for (long row = 0; row < PXRecommendQueryVC::kRowCount; ++row)
                    EXPECT_EQ(query->rowValue(row).substr(0, 1), "0") << row;
            }
            EXPECT_TRUE(t.page->rightBarButton()->isEnabled());
        } },
};

const RecommendBadBody kRecommendBadBodies[] = {
    { "NotJson", "<html>502 Bad Gateway</html>" },
    { "Truncated", R"({"user_lists":[{"user_id":"1)" },
    { "Null", "null" },
    { "WrongShape", nullptr },
    { "ElementsOfTheWrongKind", R"({"user_lists":[1,"x",null],"invites":[1,"x",null],"x":[]})" },
};

INSTANTIATE_TEST_SUITE_P(, RecommendBadAnswerTest,
    testing::Combine(testing::ValuesIn(kRecommendBadCases), testing::ValuesIn(kRecommendBadBodies)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace recommendtest
