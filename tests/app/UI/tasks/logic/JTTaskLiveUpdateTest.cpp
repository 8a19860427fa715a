// Both ways with the stand-in: 张伟 creates a task and adds 李娜; her entries and changes reach
// him through the task-status notice and the live update it sets off. Also notices that carry
// no usable task id, and answers of the server that are not what the syncs expect.
#include "tests/app/UI/tasks/logic/TaskLogicTestSupport.h"

#include "app/UI/tasks/logic/JTTaskLiveUpdate.h"
#include "app/UI/tasks/logic/JTTaskLoadQueue.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "tests/support/ImageServer.h"

#include <mutex>

namespace tasklogictest {
namespace {

// Runs the live update end to end. The server's notice sink queues each notice for user 10001
// under mutex_, nextNotice takes the oldest one, and refresh passes it through queue_ to
// JTTaskLiveUpdate and waits for the callback. The tests then compare what was delivered with what
// the store holds. Some tests skip the notice and call JTTaskLogic on a worker, to look at the
// syncs alone. The later ones feed in unusable notices, a stopped server and malformed answers,
// and expect the stored entries to stay.
class TaskLiveUpdateTest : public TaskLogicTest {
protected:
    void SetUp() override
    {
        TaskLogicTest::SetUp();
        // The lock is needed because nextNotice reads and erases from the same vector. Notices for
        // other users are dropped here; otherwise one meant for 李娜 (10002) could be taken for the
        // next one of 张伟.
        server_->setNoticeSink([this](const platformserver::Notice& n) {
            std::lock_guard lock(mutex_);
            if (n.userId == 10001)
                notices_.push_back(n.content);
        });
    }
    void TearDown() override
    {
        // The sink captures this, so it is removed before the base teardown and before notices_
        // and mutex_ go away. A notice arriving later would otherwise write into a destroyed
        // fixture.
        server_->setNoticeSink(nullptr);
        TaskLogicTest::TearDown();
    }
    // The next notice for 张伟, as his IM connection would hand it on.
    std::optional<std::string> nextNotice()
    {
        // Stays empty when the wait gives up, so callers must assert the result before reading it.
        std::optional<std::string> out;
        wait([&] {
            std::lock_guard lock(mutex_);
            if (notices_.empty())
                return false;
            // Taking and erasing happen in one locked step, so each notice is handed out once and
            // in order of arrival.
            out = notices_.front();
            notices_.erase(notices_.begin());
            return true;
        });
        return out;
    }
    // Gives nullopt when the update was delivered empty, which is how a failed sync ends. It needs
    // a notice with a usable task id: for other notices the callback never comes, and the wait
    // here would fail the test.
    std::optional<JTTaskLiveUpdate> refresh(const std::string& notice)
    {
        bool done = false;
        std::optional<JTTaskLiveUpdate> out;
        JTTaskLiveUpdate::refreshForNotice(queue_, notice, [&](auto update) {
            out = std::move(update);
            // Set after the result is stored, since the wait below ends as soon as it sees this
            // flag.
            done = true;
        });
        EXPECT_TRUE(wait([&] { return done; }));
        return out;
    }
    // Returns null when the creation fails. The failure block also sets done, so a refused
    // creation is reported with its own error text instead of as a wait that ran out.
    std::shared_ptr<JTTaskInfo> createTask(const std::string& name)
    {
        bool done = false;
        std::shared_ptr<JTTaskInfo> created;
        JTPlatformManager::createTaskWith(
            name, "", "0",
            [&](const auto& task) {
                created = task;
                done = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        EXPECT_TRUE(wait([&] { return done; }));
        return created;
    }

    // One queue for the whole fixture, so the successive refreshes of a test go through the same
    // one.
    std::shared_ptr<JTTaskLoadQueue> queue_ = JTTaskLoadQueue::create();
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

TEST_F(TaskLiveUpdateTest, AnotherMembersEntriesAndChangesArriveThroughTheNotice)
{
    // Read before the task is created, to show below that storing a task of one's own leaves the
    // time for the next sync alone. Moving it could make that sync pass over changes of others.
    const std::string syncTime = store()->latestUpdateTime4Task();
    auto task = createTask("发布会筹备");
    ASSERT_TRUE(task);
    const std::string id = task->taskID;
    EXPECT_EQ(store()->latestUpdateTime4Task(), syncTime) << "creating moves no sync time";
    ASSERT_TRUE(logic_.reloadTaskWithID(id, false));

    // Only the member added is sent.
    std::optional<JTError> error = run([&](JTVoidBlock s, JTFailureBlock f) {
        // The success block of this call carries an argument while run() expects one without,
        // hence the small wrapper around s. Every optional field except the member list is
        // nullopt.
        JTPlatformManager::updateTaskInfoWith(
            id, std::nullopt, std::vector<std::string> { "10002" }, std::nullopt, std::nullopt,
            std::nullopt, [s](const auto&) { s(); }, f);
    });
    ASSERT_EQ(error, std::nullopt);
    // The loop keeps the value of the last request that has a members field. Requests are recorded
    // in order, so the update just made wins over anything the creation may have sent.
    std::string sentMembers;
    for (const auto& r : server_->recordedRequests())
        for (const auto& [k, v] : r.formFields)
            if (k == "members")
                sentMembers = v;
    EXPECT_NE(sentMembers.find("10002"), std::string::npos) << sentMembers;
    EXPECT_EQ(sentMembers.find("10001"), std::string::npos) << sentMembers;

    // His own change is in the discussion as a system entry.
    auto first = onWorker([&] { return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID(id); });
    // Besides checking the entry, this sync takes it into the store. The refresh further down then
    // starts after it and finds only what 李娜 wrote, which is why it can expect taskChanged to be
    // false.
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->updated.empty());
    EXPECT_EQ(JTTaskLogic::description4Status(first->updated.back()), "张伟修改了成员");

    // 李娜 writes: 张伟 hears of it and his update brings her entry, unread.
    auto other = li();
    ASSERT_EQ(other
                  .post("tasks/" + id + "/statuses",
                      { { "content_type", "text" }, { "content", "我来负责场地" },
                          { "packet_id", "10002-taskStatus-text-1" } })
                  .status,
        200);
    auto notice = nextNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(JTTaskLiveUpdate::taskIDOfNotice(*notice), id);
    auto update = refresh(*notice);
    ASSERT_TRUE(update);
    // A plain text entry does not touch the task, so no task sync is reported, yet the stored task
    // still comes with the update.
    EXPECT_FALSE(update->taskChanged);
    ASSERT_TRUE(update->storedTask);
    EXPECT_EQ(update->storedTask->taskID, id);
    ASSERT_FALSE(update->statuses.updated.empty());
    auto entry = update->statuses.updated.back();
    EXPECT_EQ(JTTaskLogic::description4Status(entry), "李娜:我来负责场地");
    // "0" is unread. Entries that the user sends himself are stored with "1" from the start.
    EXPECT_EQ(store()->statusWithID(entry->statusID)->isRead, "0");

    // She renames it: a system entry, so the task itself is synced too.
    ASSERT_EQ(other.put("tasks/" + id, { { "name", "发布会筹备（二）" } }).status, 200);
    notice = nextNotice();
    ASSERT_TRUE(notice);
    update = refresh(*notice);
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->taskChanged);
    ASSERT_TRUE(update->tasks);
    // The sync may bring other tasks as well, so the whole list is searched, and the id and the
    // new name must be found on the same task.
    bool renamed = false;
    for (const auto& t : update->tasks->updated)
        renamed = renamed || (t->taskID == id && t->name == "发布会筹备（二）");
    EXPECT_TRUE(renamed);
    // The store has to agree with the delivered update, since later reads of the task go to the
    // store.
    EXPECT_EQ(logic_.reloadTaskWithID(id, false)->name, "发布会筹备（二）");
    EXPECT_EQ(
        JTTaskLogic::description4Status(update->statuses.updated.back()), "李娜修改了事儿内容");
}

// Each entry is posted straight through 李娜's client and then checked in three places: the synced
// entry, the stored row and the line shown in the list. Pictures also have their size parsed, and
// audio entries are asked for their data.
TEST_F(TaskLiveUpdateTest, HostileEntriesArriveUnchangedAndNothingUnsafeIsFetched)
{
    // A null line skips the check of the list line, as for the 6000-character text. The width
    // comes from the w parameter of the link: ?h=10&w=20 gives 20, while h=0&w=0, w=x and a link
    // without parameters all give 0.
    struct Case {
        const char* type;
        std::string content;
        const char* line;  // the list line, after "李娜"
        double width;  // of a picture; 0 when it has no usable size
    };
    // "%41%42" would turn into "AB" if any step decoded it once too often. The text that looks
    // like JSON must also stay plain text and not be read as a structure.
    const std::vector<Case> cases {
        { "text", "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D", ":😀👍", 0 },
        { "text", "%41%42", ":%41%42", 0 },
        { "text", "<img src=x onerror=alert(1)>", ":<img src=x onerror=alert(1)>", 0 },
        { "text", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 RTL", ":سلام RTL", 0 },
        { "text", std::string(6000, 'w'), nullptr, 0 },
        { "text", "{\"text\":\"\",\"images\":[1,{}]}", ":{\"text\":\"\",\"images\":[1,{}]}", 0 },
        { "picture", "http://127.0.0.1:1/p.jpg?h=0&w=0", "添加图片", 0 },
        { "picture", "http://127.0.0.1:1/p.jpg?w=x", "添加图片", 0 },
        { "picture", "http://127.0.0.1:1/p.jpg", "添加图片", 0 },
        { "picture", "file:///etc/passwd?h=10&w=20", "添加图片", 20 },
        { "audio", "javascript:alert(1)", "发送了一段语音", 0 },
        { "audio", "file:///etc/passwd?l=5", "发送了一段语音", 0 },
    };
    // Takes in the entries already on the server, so the second sync returns just the ones posted
    // below.
    ASSERT_TRUE(
        onWorker([] { return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID(kTask); }));
    auto other = li();
    int n = 0;
    for (const Case& c : cases) {
        // Every post gets its own packet id ("hostile-0", "hostile-1" and so on), because the
        // server keeps one entry per packet and a repeated id would leave fewer entries than
        // cases.
        platformserver::test::Answer posted = other.post("tasks/4001/statuses",
            { { "content_type", c.type }, { "content", c.content },
                { "packet_id", "hostile-" + std::to_string(n++) } });
        ASSERT_EQ(posted.status, 200) << posted.body;
    }
    auto update
        = onWorker([] { return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID(kTask); });
    ASSERT_TRUE(update);
    // Must hold before the loop, which pairs updated[i] with cases[i]. It also relies on the sync
    // returning the entries in the order they were posted.
    ASSERT_EQ(update->updated.size(), cases.size());
    // Counted after the sync, so that any request reaching this server while the entries are read,
    // measured or played shows up as a difference at the end.
    const std::size_t before = server_->recordedRequests().size();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.content.substr(0, 40));
        auto entry = update->updated[i];
        // Compared inside EXPECT_TRUE, so a mismatch does not print the 6000-character text.
        EXPECT_TRUE(entry->content == c.content);
        auto stored = store()->statusWithID(entry->statusID);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->content == c.content);
        if (c.line) {
            EXPECT_EQ(JTTaskLogic::description4Status(entry), std::string("李娜") + c.line);
        }
        if (std::string(c.type) == "picture") {
            EXPECT_EQ(JTTaskLogic::pictureSizeOf(c.content).width, c.width);
        }
        if (std::string(c.type) == "audio") {
            // The outer optional tells whether the callback has run, the inner one whether there
            // was any audio. With a single level, an answer of "no audio" would look the same as
            // no answer yet.
            std::optional<std::optional<foundation::Data>> played;
            JTTaskLogic::audioDataWithUrl(c.content, [&](const auto& data) { played = data; });
            ASSERT_TRUE(wait([&] { return played.has_value(); }));
            EXPECT_EQ(*played, std::nullopt);
        }
    }
    EXPECT_EQ(server_->recordedRequests().size(), before);
}

TEST_F(TaskLiveUpdateTest, NoticesWithoutAUsableTaskIDDoNothing)
{
    // The id must be a non-empty string, so the number 4001 is refused although "4001" is
    // accepted. "../4001" and "4001?x=1" would change the path of a request that has the id built
    // into it.
    const char* notices[] = {
        "",
        "not json",
        "[\"4001\"]",
        R"({"module":"task_status"})",
        R"({"module":"task_status","res_id":""})",
        R"({"module":"task_status","res_id":4001})",
        R"({"module":"task_status","res_id":"../4001"})",
        R"({"module":"task_status","res_id":"4001?x=1"})",
    };
    const std::size_t before = server_->recordedRequests().size();
    int delivered = 0;
    for (const char* notice : notices) {
        SCOPED_TRACE(notice);
        EXPECT_EQ(JTTaskLiveUpdate::taskIDOfNotice(notice), std::nullopt);
        // The block must not run at all, not even with an empty update. That is why the refresh
        // helper, which waits for the block, cannot be used here.
        JTTaskLiveUpdate::refreshForNotice(queue_, notice, [&](auto) { ++delivered; });
    }
    // Lets work that is already queued run first; a callback that was merely late would otherwise
    // be missed by the zero check.
    clock_->runUntilIdle();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(server_->recordedRequests().size(), before);
}

// Here the id is usable but the server is gone, so the callback does run, with nullopt. The two
// entries stored earlier are still there.
TEST_F(TaskLiveUpdateTest, AnUpdateWhoseSyncFailsDeliversNothingNew)
{
    server_->stop();
    auto update = refresh(R"({"module":"task_status","res_id":"4001"})");
    EXPECT_FALSE(update.has_value());
    EXPECT_EQ(store()->statusListWithTaskID(kTask).size(), 2u);
}

// Answers of the wrong shape from the platform: the store keeps its entries and sync times.
TEST_F(TaskLiveUpdateTest, AnswersThatAreNotTheExpectedJSONKeepTheStore)
{
    const std::string taskTime = store()->latestUpdateTime4Task();
    // This reload fills the store and gives the discussion a real sync time. If that time were
    // still "0", a reset to "0" by one of the bad answers would go unnoticed.
    ASSERT_TRUE(onWorker([] { return JTTaskLogic().reloadTaskStatusWithTaskID(kTask); }).size());
    const std::string statusTime = store()->latestUpdateTime4StatusWithTaskID(kTask);
    ASSERT_NE(statusTime, "0");

    testsupport::ImageServer fake;
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->platformDomainUrl = fake.url("/");
    set->platformUrl = fake.url("/rizi_za/v1/");
    set->platformOauthUrl = server_->baseUrl() + "login_sc/oauth/token";
    set->uploadUrl = server_->baseUrl() + "pafs/rest/uploadservices/upload";
    JTPlatformAPI::setPlatformUrl(set);
    // In turn: text that is not JSON, an empty body, an object where a list is expected, a list of
    // numbers, objects with fields of the wrong type, and an array that breaks off.
    const char* bodies[] = {
        "<html>bad gateway</html>",
        "",
        "{\"tasks\":[]}",
        "[1, 2, 3]",
        "[{\"task_id\": {}}]",
        "[{\"status_id\": [\"x\"], \"content\": 5}]",
        "[",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        fake.serve("/rizi_za/v1/user/tasks", body);
        fake.serve("/rizi_za/v1/tasks/4001/statuses", body);
        // The reload still returns the stored task, so an unusable answer reads like no news and
        // not like an empty list.
        auto tasks = onWorker([] { return JTTaskLogic().reloadTaskData(); });
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks.front()->taskID, kTask);
        auto statuses = onWorker([] { return JTTaskLogic().reloadTaskStatusWithTaskID(kTask); });
        EXPECT_EQ(statuses.size(), 2u);
        // A sync time that moved without its entries being stored would make the next sync ask
        // only for later changes, and the entries in between would never arrive.
        EXPECT_EQ(store()->latestUpdateTime4Task(), taskTime);
        EXPECT_EQ(store()->latestUpdateTime4StatusWithTaskID(kTask), statusTime);
    }
    // Without this the test could pass for the wrong reason: had no request reached the fake
    // server, the store would be unchanged as well.
    EXPECT_GT(fake.totalRequests(), 0);
}

}  // namespace
}  // namespace tasklogictest
