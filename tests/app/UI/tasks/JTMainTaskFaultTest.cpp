// The task list when reloads go wrong: a corp switch or a logout while a reload is on its way,
// a server that dies in the middle of one, and answers that are not the task list.
#include "tests/app/UI/tasks/JTMainTaskTestSupport.h"

#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "tests/support/ImageServer.h"
#include "testservers/proxy/FaultProxy.h"

namespace maintasktest {
namespace {

class JTMainTaskFaultTest : public MainTaskTest {
protected:
    // Starts a pull whose task sync the server holds, and waits until it is held.
    void pullHeld()
    {
        server_->holdNextRequests("GET", "user/tasks");
        list->refreshHeader(kOngoing)->beginRefreshing(true);
        ASSERT_EQ(heldSettled(1), 1u) << "one task sync per pull";
        EXPECT_FALSE(list->view()->isUserInteractionEnabled()) << "no touches during a reload";
    }
};

struct LeaveCase {
    const char* name;
    bool logout;  // else a switch to corp 1002
};

class JTMainTaskLeaveTest : public JTMainTaskFaultTest,
                            public testing::WithParamInterface<LeaveCase> { };

TEST_P(JTMainTaskLeaveTest, AReloadThatEndsAfterTheUserOrCorpLeftShowsNothingOfThem)
{
    open();
    list->didSelectRow(*list->tableView(kOngoing), { 0, 0 });
    settle();
    nav->popViewController(false);
    settle();
    ASSERT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    ASSERT_NO_FATAL_FAILURE(pullHeld());
    if (GetParam().logout) {
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
    } else {
        ASSERT_EQ(enterCorp("1002"), std::nullopt);
    }
    server_->releaseHeldRequests();
    settle();
    for (unsigned tab : { kOngoing, kStarred, kArchived })
        EXPECT_TRUE(rows(tab).empty()) << tab;
    EXPECT_FALSE(list->model().currentTask());
    EXPECT_TRUE(list->view()->isUserInteractionEnabled());
    // A notice for the old corp's task changes nothing either.
    auto message = std::make_shared<SystemMessageModel>();
    message->content = R"({"module":"task_status","res_id":"4001"})";
    foundation::NotificationCenter::defaultCenter().post(
        JTMainTaskViewController::kTaskStatusNotice, foundation::Value(message));
    settle();
    EXPECT_TRUE(rows(kOngoing).empty());
}

INSTANTIATE_TEST_SUITE_P(, JTMainTaskLeaveTest,
    testing::Values(LeaveCase { "CorpSwitch", false }, LeaveCase { "Logout", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTMainTaskFaultTest, AReloadKilledMidwayShowsTheStoredTasks)
{
    // Changed on the server, so only a finished reload could show the new name.
    auto zhang = otherUser(servicetest::kZhangPhone, servicetest::kZhangPassword);
    ASSERT_EQ(zhang.post("user/login_corp", { { "corp_id", "1001" } }).status, 200);
    ASSERT_EQ(zhang.put("tasks/4001", { { "category", "1" } }).status, 200);
    open();
    ASSERT_EQ(rows(kStarred), std::vector<std::string> { "季度总结" });
    const std::string syncTime = store()->latestUpdateTime4Task();
    ASSERT_EQ(li().put("tasks/4001", { { "name", "季度总结（改）" } }).status, 200);
    // The app reaches the API through a link the test can cut.
    faultproxy::FaultProxy proxy("127.0.0.1", server_->port());
    ASSERT_TRUE(proxy.start());
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->platformDomainUrl = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/";
    set->platformUrl = set->platformDomainUrl + "rizi_za/v1/";
    set->platformOauthUrl = server_->baseUrl() + "login_sc/oauth/token";
    set->uploadUrl = server_->baseUrl() + "pafs/rest/uploadservices/upload";
    JTPlatformAPI::setPlatformUrl(set);
    ASSERT_NO_FATAL_FAILURE(pullHeld());
    proxy.setRejectNew(true);
    proxy.cutAll();
    settle();
    server_->releaseHeldRequests();
    proxy.stop();
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    EXPECT_EQ(rows(kStarred), std::vector<std::string> { "季度总结" });
    EXPECT_EQ(store()->latestUpdateTime4Task(), syncTime);
    EXPECT_TRUE(list->view()->isUserInteractionEnabled());
}

TEST_F(JTMainTaskFaultTest, AnswersThatAreNotTheTaskListKeepTheList)
{
    open();
    const std::string syncTime = store()->latestUpdateTime4Task();
    testsupport::ImageServer fake;
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->platformDomainUrl = fake.url("/");
    set->platformUrl = fake.url("/rizi_za/v1/");
    set->platformOauthUrl = server_->baseUrl() + "login_sc/oauth/token";
    set->uploadUrl = server_->baseUrl() + "pafs/rest/uploadservices/upload";
    JTPlatformAPI::setPlatformUrl(set);
    const char* bodies[] = {
        "<html>bad gateway</html>",
        "",
        "{\"tasks\":[]}",
        "[1, 2, 3]",
        "[{\"task_id\": {}}]",
        "[{\"task_id\": 4001, \"name\": [\"x\"], \"category\": {}}]",
        "[",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        fake.serve("/rizi_za/v1/user/tasks", body);
        pull();
        EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
        EXPECT_TRUE(rows(kArchived).empty());
        EXPECT_EQ(store()->latestUpdateTime4Task(), syncTime);
    }
    EXPECT_GT(fake.totalRequests(), 0);
}

}  // namespace
}  // namespace maintasktest
