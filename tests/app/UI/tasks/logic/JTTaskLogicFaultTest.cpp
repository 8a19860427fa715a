// The task logic under faults and load: uploads cut mid-way by the fault proxy, and a
// discussion that another member floods while the app sends and syncs, after which the store
// must match the server entry for entry.
#include "tests/app/UI/tasks/logic/TaskLogicTestSupport.h"

#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/DiskCache.h"

#include <atomic>
#include <map>
#include <set>

namespace tasklogictest {
namespace {

// Puts a fault proxy between the app and the platform server, lets a transfer begin, cuts it part
// way and checks what the store kept. A test starts the proxy, builds a set of URLs around its
// port and installs that set before making requests. The flood test uses no proxy; it mixes sends
// and syncs with another member's posts and compares the store with the server. TearDown stops the
// proxy if one was made.
class TaskLogicFaultTest : public TaskLogicTest {
protected:
    // Uploads go through the proxy; the rest of the API stays direct.
    void routeUploadsThroughProxy()
    {
        // The proxy has to be running before the URLs are built, since its port goes into the
        // upload address.
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server_->port());
        ASSERT_TRUE(proxy_->start());
        auto set = std::make_shared<JTPlatformUrlObject>();
        set->platformDomainUrl = server_->baseUrl();
        set->platformUrl = server_->baseUrl() + "rizi_za/v1/";
        set->platformOauthUrl = server_->baseUrl() + "login_sc/oauth/token";
        set->uploadUrl = "http://127.0.0.1:" + std::to_string(proxy_->port())
            + "/pafs/rest/uploadservices/upload";
        JTPlatformAPI::setPlatformUrl(set);
    }
    void TearDown() override
    {
        // Null in tests that never create a proxy.
        if (proxy_)
            proxy_->stop();
        TaskLogicTest::TearDown();
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
};

struct CutCase {
    const char* name;
    bool voice;
};

class TaskLogicUploadCutTest : public TaskLogicFaultTest,
                               public testing::WithParamInterface<CutCase> { };

// The entry must end in state "2" with its local key and cached bytes as they were, and the server
// must not hold it.
TEST_P(TaskLogicUploadCutTest, AnUploadCutMidwayLeavesTheEntryFailedWithItsMediaKept)
{
    routeUploadsThroughProxy();
    // The body trickles through in small pieces, so the cut falls in the middle of it.
    proxy_->setChunkBytes(512);
    proxy_->setDelay(0.002);
    const foundation::Data wav = toneWav(30);
    const foundation::Data jpeg = fakeJpeg(400 * 1024);
    auto sent = GetParam().voice ? sendVoice(wav, "30") : sendPicture(jpeg, "10.0", "10.0");
    ASSERT_TRUE(sent->entry);
    // Copied before the cut, because a send that succeeds replaces the content with a web link.
    const std::string localKey = sent->entry->content;
    // 4096 bytes are eight pieces of 512, while the picture alone is 409600 bytes or 800 pieces,
    // so much is still to come. The second condition ends the wait if the upload is over already,
    // and the assert after it then names the reason.
    ASSERT_TRUE(wait([&] { return proxy_->bytesForwarded() > 4096 || sent->finished(); }));
    ASSERT_FALSE(sent->finished()) << "the upload ended before the cut";
    // Cutting ends the open connections and rejecting stops new ones. Without the second step a
    // retry could get through and the send might succeed.
    proxy_->cutAll();
    proxy_->setRejectNew(true);
    ASSERT_TRUE(finish(sent));
    EXPECT_EQ(sent->failures, 1);
    EXPECT_EQ(sent->successes, 0);
    EXPECT_EQ(sent->entry->localStatus, "2");

    // Looked up by packet id, since an entry that was never confirmed has no id from the server.
    auto row = store()->statusWithID(sent->entry->packetID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localStatus, "2");
    EXPECT_EQ(row->content, localKey);
    EXPECT_EQ(JTTaskLogic::mediaCache()->dataForKey(localKey), GetParam().voice ? wav : jpeg);
    for (const auto& e : serverEntries())
        EXPECT_NE(e.packet, sent->entry->packetID) << "nothing was posted";
}

INSTANTIATE_TEST_SUITE_P(, TaskLogicUploadCutTest,
    testing::Values(CutCase { "Voice", true }, CutCase { "Picture", false }),
    [](const auto& info) { return std::string(info.param.name); });

// A reload whose answer breaks off must return the list as stored, and must leave the task sync
// time alone so that the change is asked for again.
TEST_F(TaskLogicFaultTest, ALinkCutDuringAReloadLeavesTheStoredTasksAndEntries)
{
    const std::string taskTime = store()->latestUpdateTime4Task();
    // Something new on the server, so the reloads below get a real answer to cut.
    auto other = li();
    ASSERT_EQ(other.put("tasks/4001", { { "name", "季度总结（改）" } }).status, 200);

    // Set up by hand because the routing is the reverse of the upload tests: here the API goes
    // through the proxy, while login and uploads go direct.
    proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server_->port());
    ASSERT_TRUE(proxy_->start());
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->platformDomainUrl = "http://127.0.0.1:" + std::to_string(proxy_->port()) + "/";
    set->platformUrl = set->platformDomainUrl + "rizi_za/v1/";
    set->platformOauthUrl = server_->baseUrl() + "login_sc/oauth/token";
    set->uploadUrl = server_->baseUrl() + "pafs/rest/uploadservices/upload";
    JTPlatformAPI::setPlatformUrl(set);
    proxy_->setChunkBytes(16);
    proxy_->setDelay(0.01);

    for (bool tasks : { true, false }) {
        SCOPED_TRACE(tasks ? "tasks" : "entries");
        // Undoes the reject left on by the previous round; the entries reload could not connect
        // otherwise.
        proxy_->setRejectNew(false);
        // The proxy's count runs on across rounds, so each round measures from its own start.
        const std::uint64_t before = proxy_->bytesForwarded();
        // Both are shared with the queued job, which may still be running if an assert leaves this
        // scope early.
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto list = std::make_shared<std::vector<std::string>>();
        // The reload blocks until its answer is in, so it runs on the task queue and leaves the
        // test free to cut the link meanwhile.
        JTTaskLogic::sharedQueue4TaskRefer()->async([tasks, done, list] {
            if (tasks) {
                for (const auto& t : JTTaskLogic().reloadTaskData())
                    list->push_back(t->taskID + " " + t->name);
            } else {
                for (const auto& s : JTTaskLogic().reloadTaskStatusWithTaskID(kTask))
                    list->push_back(s->content);
            }
            done->store(true);
        });
        ASSERT_TRUE(wait([&] { return proxy_->bytesForwarded() > before + 64 || done->load(); }));
        ASSERT_FALSE(done->load()) << "the answer came whole before the cut";
        proxy_->cutAll();
        proxy_->setRejectNew(true);
        ASSERT_TRUE(wait([&] { return done->load(); }));
        // The old name shows that the renamed task in the broken answer was not taken over.
        if (tasks)
            EXPECT_EQ(*list, (std::vector<std::string> { "4001 季度总结" }));
        else
            EXPECT_EQ(*list, (std::vector<std::string> { "收到", "请大家周五前提交总结" }));
    }
    EXPECT_EQ(store()->latestUpdateTime4Task(), taskTime);
}

TEST_F(TaskLogicFaultTest, NothingIsLostWhileAnotherMemberFloodsTheDiscussion)
{
    auto other = li();
    std::vector<std::shared_ptr<SendOutcome>> own;
    int posted = 0;
    for (int burst = 0; burst < 10; ++burst) {
        for (int i = 0; i < 20; ++i) {
            std::string n = std::to_string(posted++);
            auto answer = other.post("tasks/4001/statuses",
                { { "content_type", "text" }, { "content", "李娜第" + n + "条" },
                    { "packet_id", "10002-taskStatus-text-" + n } });
            ASSERT_EQ(answer.status, 200) << answer.body;
        }
        // The app's own sends and a notice-driven sync go out together.
        own.push_back(sendText("张伟第" + std::to_string(burst) + "条"));
        // Runs while the send just started may still be unconfirmed, so the sync and the
        // confirmation can both try to store the same entry.
        auto changes
            = onWorker([] { return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID(kTask); });
        ASSERT_TRUE(changes.has_value());
    }
    for (auto& s : own) {
        ASSERT_TRUE(finish(s));
        EXPECT_EQ(s->successes, 1);
    }
    // Picks up whatever was posted after the last sync in the loop; the comparison needs the store
    // to be level with the server.
    ASSERT_TRUE(
        onWorker([] { return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID(kTask); }));

    std::map<std::string, std::string> onServer;
    for (const auto& e : serverEntries())
        onServer[e.id] = e.content;
    std::map<std::string, std::string> stored;
    for (const auto& s : store()->statusListWithTaskID(kTask)) {
        // Packet ids contain "-taskStatus-". A row still using one as its status id was never
        // moved to the server's id.
        EXPECT_EQ(s->statusID.find("-taskStatus-"), std::string::npos)
            << "packet-id row left: " << s->statusID;
        // emplace reports false for an id already seen, which catches a doubled row that a plain
        // assignment into the map would hide.
        EXPECT_TRUE(stored.emplace(s->statusID, s->content).second) << "twice: " << s->statusID;
    }
    // Two entries from the start, 10 bursts of 20 from 李娜 and one own send per burst make 212.
    EXPECT_EQ(onServer.size(), 2u + 200u + 10u);
    EXPECT_EQ(stored, onServer);

    // The sync time is the server's newest stamp: asking again is answered 304.
    auto full = other.get("tasks/4001/statuses", { { "If-Modified-Since", "0" } });
    const std::string newest = full.header("Last-Modified");
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(store()->latestUpdateTime4StatusWithTaskID(kTask), newest);

    // After logging out and in again the next request carries that stamp and gets 304.
    servicetest::endSignedOut();
    servicetest::startSignedOut();
    apitest::pointRequestLayerAt(*server_);
    enterOwnCorp();
    // Taken after the login, so that only the requests of the sync below are looked at.
    const std::size_t before = server_->recordedRequests().size();
    auto again
        = onWorker([] { return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID(kTask); });
    ASSERT_TRUE(again.has_value());
    // "Not modified" counts as a sync that worked: the result has a value and its list is empty.
    EXPECT_TRUE(again->updated.empty());
    auto requests = server_->recordedRequests();
    bool sawNotModified = false;
    for (std::size_t i = before; i < requests.size(); ++i) {
        if (requests[i].path == "/rizi_za/v1/tasks/4001/statuses") {
            EXPECT_EQ(header(requests[i], "if-modified-since"), newest);
            // Assigned for every matching request, so the last one decides.
            sawNotModified = requests[i].status == 304;
        }
    }
    EXPECT_TRUE(sawNotModified);
}

}  // namespace
}  // namespace tasklogictest
