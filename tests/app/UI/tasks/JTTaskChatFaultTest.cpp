// The discussion under faults: an upload cut mid-way by the fault proxy leaves the entry
// failed and marked with its media kept, and a reload that runs while sends are out still
// settles each send once, in its own row.
#include "tests/app/UI/tasks/TaskChatTestSupport.h"

#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/DiskCache.h"
#include "platform/ui/CircularSpinnerView.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace taskchattest {
namespace {

class JTTaskChatFaultTest : public TaskChatTest {
protected:
    void TearDown() override
    {
        if (proxy_)
            proxy_->stop();
        TaskChatTest::TearDown();
    }
    // Uploads go through the proxy; the rest of the API stays direct.
    void routeUploadsThroughProxy()
    {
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
    bool settle()
    {
        bool ok = wait([&] { return screen->model()->pendingSends() == 0; });
        return networkSettled() && ok;
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
};

struct CutCase {
    const char* name;
    bool voice;
};

class TaskChatUploadCutTest : public JTTaskChatFaultTest,
                              public testing::WithParamInterface<CutCase> { };

TEST_P(TaskChatUploadCutTest, AnUploadCutMidwayShowsTheEntryFailedWithItsMediaKept)
{
    routeUploadsThroughProxy();
    openScreen();
    const long before = rows();
    // The upload is cut after its first 2 KB whatever the machine's speed: a cut made by the
    // test once it saw some bytes pass came too late on a loaded machine, after the whole
    // picture had gone through.
    proxy_->cutAfterBytes(faultproxy::Direction::ToServer, 2048);
    const foundation::Data wav = toneWav(30);
    if (GetParam().voice) {
        screen->chatInputViewComeIntoAnAudio(*screen->inputPanel(), wav, "30");
    } else {
        // A picture of noise, so its JPEG is far larger than the bytes let through.
        auto image = std::make_shared<ui::Image>(1200, 900, 1.0);
        std::uint32_t seed = 12345;
        std::uint8_t* pixel = image->pixels();
        for (int i = 0; i < 1200 * 900; ++i, pixel += 4) {
            seed = seed * 1664525u + 1013904223u;
            pixel[0] = static_cast<std::uint8_t>(seed >> 24);
            pixel[1] = static_cast<std::uint8_t>(seed >> 16);
            pixel[2] = static_cast<std::uint8_t>(seed >> 8);
            pixel[3] = 0xff;
        }
        screen->chatInputViewComeIntoAPicture(*screen->inputPanel(), image);
    }
    ASSERT_TRUE(wait([&] { return rows() >= before + 1; }));
    auto entry = entryAt(0);
    const std::string localKey = entry->content;
    ASSERT_TRUE(settle());
    EXPECT_EQ(proxy_->byteCutsDone(), 1u);
    EXPECT_EQ(entry->localStatus, "2");
    EXPECT_EQ(entry->content, localKey);
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(toast(), "发送失败");
    auto cell = cellAt(0);
    EXPECT_FALSE(cell->failureMark()->isHidden());
    EXPECT_TRUE(cell->sendingView()->isHidden());
    auto kept = JTTaskLogic::mediaCache()->dataForKey(localKey);
    ASSERT_TRUE(kept) << "the media stays under its local key";
    if (GetParam().voice) {
        EXPECT_EQ(*kept, wav);
    }
    for (const auto& e : serverEntries())
        EXPECT_NE(e.packet, entry->packetID) << "nothing was posted";
}

INSTANTIATE_TEST_SUITE_P(, TaskChatUploadCutTest,
    testing::Values(CutCase { "Voice", true }, CutCase { "Picture", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTTaskChatFaultTest, AReloadWhileSendsAreOutSettlesEachSendOnceInItsRow)
{
    openScreen();
    const long before = rows();
    ASSERT_FALSE(screen->model()->sendText("第一条"));
    ASSERT_FALSE(screen->model()->sendText("第二条"));
    auto first = entryAt(1);
    auto second = entryAt(0);
    // A pull right away: the load reads the store while both sends are out.
    screen->reloadStatusList();
    ASSERT_TRUE(wait([&] { return !screen->isLoading(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows(), before + 2);
    std::size_t shown = 0;
    for (long row = 0; row < rows(); ++row) {
        const auto& e = entryAt(row);
        if (e->content == "第一条" || e->content == "第二条") {
            ++shown;
            EXPECT_TRUE(e == first || e == second) << "the send's own object is in its row";
            EXPECT_EQ(e->localStatus, "0");
            EXPECT_TRUE(cellAt(row)->sendingView()->isHidden());
        }
    }
    EXPECT_EQ(shown, 2u);
}

// How many of the two sends' answers the server handled and then kept back until the reload
// was applied. A held send is stored by the server, so the reload's entry sync brings its row
// while the local row under its packet id is still in the store: the read holds both.
struct ReloadRace {
    const char* name;
    int heldAnswers;
};

class TaskChatReloadRaceTest : public JTTaskChatFaultTest,
                               public testing::WithParamInterface<ReloadRace> { };

TEST_P(TaskChatReloadRaceTest, EachSendKeepsOneRowWhateverTheReloadReads)
{
    openScreen();
    const long before = rows();
    const int held = GetParam().heldAnswers;
    if (held > 0)
        server_->holdNextAnswers("POST", "tasks/" + std::string(kTask) + "/statuses", held);
    ASSERT_FALSE(screen->model()->sendText("第一条"));
    ASSERT_FALSE(screen->model()->sendText("第二条"));
    auto first = entryAt(1);
    auto second = entryAt(0);
    ASSERT_TRUE(wait([&] {
        return server_->heldRequestCount() == held
            && screen->model()->pendingSends() == static_cast<std::size_t>(held);
    }));
    // Sends still out when the reload reads keep their own objects; settled ones may show the
    // store's copy.
    std::set<JTTaskLogic::StatusPtr> out;
    for (const auto& send : { first, second }) {
        if (send->localStatus == "1")
            out.insert(send);
    }
    ASSERT_EQ(out.size(), static_cast<std::size_t>(held));
    screen->reloadStatusList();
    ASSERT_TRUE(wait([&] { return !screen->isLoading(); }));
    EXPECT_EQ(rows(), before + 2) << "after the reload";
    server_->releaseHeldRequests();
    ASSERT_TRUE(settle());

    EXPECT_EQ(rows(), before + 2);
    std::vector<std::string> shown;
    for (long row = 0; row < rows(); ++row) {
        const auto& e = entryAt(row);
        if (e->content != "第一条" && e->content != "第二条")
            continue;
        shown.push_back(e->packetID);
        EXPECT_EQ(e->localStatus, "0");
        EXPECT_TRUE(cellAt(row)->sendingView()->isHidden());
        if (e->packetID == first->packetID || e->packetID == second->packetID) {
            const auto& send = e->packetID == first->packetID ? first : second;
            if (out.count(send))
                EXPECT_EQ(e, send) << "a send out during the reload keeps its own object";
        }
    }
    // Their order is the server's: the two posts race on the wire.
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> sent { first->packetID, second->packetID };
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(shown, sent) << "each send once";
    // The store and the server keep one entry per send, under the server's id.
    for (const auto& send : { first, second }) {
        SCOPED_TRACE(send->content);
        int stored = 0;
        for (const auto& e : store()->statusListWithTaskID(kTask))
            stored += e->packetID == send->packetID ? 1 : 0;
        EXPECT_EQ(stored, 1);
        EXPECT_NE(send->statusID, send->packetID);
        int posted = 0;
        for (const auto& e : serverEntries())
            posted += e.packet == send->packetID ? 1 : 0;
        EXPECT_EQ(posted, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, TaskChatReloadRaceTest,
    testing::Values(ReloadRace { "NoAnswerHeld", 0 }, ReloadRace { "OneAnswerHeld", 1 },
        ReloadRace { "BothAnswersHeld", 2 }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace taskchattest
