// The cloud history screen when the history service misbehaves: answers that are not JSON, the
// illegal-guid error, lists holding broken stanzas, hostile file names and bodies, and the
// stand-in killed while a page is on its way. Each failed pull tells the user once and changes
// nothing; what can be shown is shown, and no file outside the conversation folder is read or
// removed.
#include "tests/app/UI/chat/JTHistoryChatVCTestSupport.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/common/Alert.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "platform/ui/Label.h"

#include <httplib.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace historytest {
namespace {

// A history service on loopback that answers every page request with one fixed body.
class FixedHistoryService {
public:
    explicit FixedHistoryService(std::string body)
        : body_(std::move(body))
    {
        server_.Post(
            "/hms/manage/selectchat", [this](const httplib::Request&, httplib::Response& res) {
                ++hits;
                res.set_content(body_, "application/json");
            });
        // One request per connection, so stopping does not wait out a kept-alive one.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FixedHistoryService()
    {
        server_.stop();
        thread_.join();
    }
    FixedHistoryService(const FixedHistoryService&) = delete;
    FixedHistoryService& operator=(const FixedHistoryService&) = delete;

    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> hits { 0 };

private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A stanza of B's as the history service lists it, as a JSON string.
std::string stanza(const std::string& guid, const std::string& children)
{
    const std::string key = ImServiceSettings::current().appKey;
    std::string xml = "<message type=\"chat\" id=\"h" + guid + "\" guid=\"" + guid
        + "\" from=\"10003_1001#" + key + "@orbalt.test/Smack\" to=\"10001_1001#" + key
        + "@orbalt.test/Smack\">" + children + "</message>";
    return foundation::Json::write(foundation::Value(xml)).value_or("\"\"");
}

struct AnswerCase {
    const char* name;
    std::string (*body)();
    Strings rows;
    int failures;
};

class HistoryAnswerTest : public HistoryServerTest,
                          public testing::WithParamInterface<AnswerCase> { };

TEST_P(HistoryAnswerTest, ShowsWhatCanBeShownAndTellsOfAFailureOnce)
{
    const AnswerCase& c = GetParam();
    FixedHistoryService service(c.body());
    CImServerConfigModel::defaultManager()->serverHms = service.address();
    auto stored = chatWithB();

    ASSERT_NO_FATAL_FAILURE(open(stored));
    clock_->runFor(60);
    EXPECT_EQ(service.hits.load(), 1);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(screen->failuresShown(), c.failures);
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
    EXPECT_EQ(screen->chatTableView()->contentInset.top, 0);
    auto store = JTIMSessionDataBaseNew::shareInstance();
    EXPECT_TRUE(store->messagesWithSession(*stored).empty());
    EXPECT_EQ(store->sessionWithID(kKnown)->sessionDetailText, "本地");
}

INSTANTIATE_TEST_SUITE_P(, HistoryAnswerTest,
    testing::Values(
        AnswerCase { "NotJson", [] { return std::string("<html>busy</html>"); }, {}, 1 },
        AnswerCase { "TruncatedList", [] { return "[" + stanza("9", "<body>cut</body>"); }, {}, 1 },
        AnswerCase { "IllegalGuid", [] { return std::string("{\"error_code\":200002}"); }, {}, 1 },
        AnswerCase { "EmptyList", [] { return std::string("[]"); }, {}, 0 },
        AnswerCase { "BrokenStanzas",
            [] {
                return "[\"<message\", \"not xml at all\", \"<iq type='get' id='q'/>\", 7, null, "
                    + stanza("5", "<body>kept</body>") + ", "
                    + stanza("4", "<body>unclosed</message>") + "]";
            },
            { "kept" }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryServerTest, HostileNamesAndBodiesStayInsideTheConversation)
{
    // A file beside the conversation folders that a crafted name points at.
    auto folder = sessionCacheFolder(kKnown);
    ASSERT_TRUE(folder);
    std::filesystem::create_directories(*folder);
    const auto victim = folder->parent_path() / "victim.jpg";
    std::ofstream(victim, std::ios::binary) << "keep me";
    const auto victimWav = folder->parent_path() / "v.wav";
    std::ofstream(victimWav, std::ios::binary) << "keep me too";
    const std::string longText(20000, 'x');

    FixedHistoryService service("["
        + stanza("13",
            "<body>[图片]</body><x xmlns=\"jabber:x:fileMessageExtention\"><fileType>1</fileType>"
            "<fileName>../victim.jpg</fileName><width>99999999</width><height>-5</height></x>")
        + ", "
        + stanza("12",
            "<body>[语音]</body><x xmlns=\"jabber:x:fileMessageExtention\"><fileType>2</fileType>"
            "<fileName>../v.amr</fileName><duration>-1</duration></x>")
        + ", "
        + stanza("11", "<body>&lt;script&gt;alert(1)&lt;/script&gt;\u202e" + longText + "</body>")
        + "]");
    CImServerConfigModel::defaultManager()->serverHms = service.address();
    auto stored = chatWithB();
    ASSERT_NO_FATAL_FAILURE(open(stored));
    ASSERT_EQ(screen->pager()->messages().size(), 3u);
    EXPECT_EQ(screen->failuresShown(), 0);
    window->layoutIfNeeded();

    ForwardLog log;
    for (std::size_t row : { 1u, 2u })
        EXPECT_FALSE(screen->pager()->forward(screen->pager()->messages()[row],
            { JTContactsDatabase::create()->getLocalContacterWithContactID("10003") }));
    EXPECT_TRUE(log.posts.empty());

    while (!screen->pager()->messages().empty())
        screen->removeMessage(screen->pager()->messages().front());
    EXPECT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(std::filesystem::exists(victim));
    EXPECT_TRUE(std::filesystem::exists(victimWav));
}

TEST_F(HistoryServerTest, TheStandInKilledDuringAPullFailsItOnceAndSavesNothing)
{
    // The page goes through a slow proxy, so the stand-in dies while it is on its way.
    faultproxy::FaultProxy slow("127.0.0.1", bridge.server().httpPort());
    ASSERT_TRUE(slow.start());
    slow.setDelay(1.0);
    CImServerConfigModel::defaultManager()->serverHms = "127.0.0.1:" + std::to_string(slow.port());
    auto stored = chatWithB();

    screen = std::make_shared<JTHistoryChatVC>(*stored);
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->layoutIfNeeded();
    ASSERT_TRUE(screen->pager()->isLoading());
    bridge.server().stop();
    slow.cutAll();
    ASSERT_TRUE(settle([&] { return !screen->pager()->isLoading(); }));
    ASSERT_NE(Alert::labelView(), nullptr);
    EXPECT_EQ(Alert::labelView()->text(), JTHistoryChatVC::kFailedToast);
    clock_->runFor(60);
    clock_->runUntilIdle();

    EXPECT_EQ(screen->failuresShown(), 1);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
    auto store = JTIMSessionDataBaseNew::shareInstance();
    EXPECT_TRUE(store->messagesWithSession(*stored).empty());
    EXPECT_EQ(store->sessionWithID(kKnown)->sessionDetailText, "本地");
    slow.stop();
}

}  // namespace
}  // namespace historytest
