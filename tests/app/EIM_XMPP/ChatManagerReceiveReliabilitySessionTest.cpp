// Reliability of the message road under faults: 1,000 messages while the IM stand-in restarts
// 5 times (streams end, what it stores stays) and the client's link is cut 20 times by the
// fault proxy. Once as receiver: the client holds every message exactly once. Once as sender:
// every sent record settles, none is left "sending", and the peer gets every message (a
// record that failed is resent by the test, as a user would).
#include "platform/foundation/Json.h"
#include "tests/app/EIM_XMPP/ChatManagerReceiveSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <cstdlib>
#include <map>
#include <set>

namespace imreceive {
namespace {

constexpr int kMessages = 1000;
constexpr int kBatches = 20;  // a link cut after each batch
constexpr int kRestartEvery = 4;  // a restart after every fourth batch: 5 in all
constexpr int kBatch = kMessages / kBatches;

class ReliabilityTest : public ReceiveSessionTest {
protected:
    void SetUp() override
    {
        ReceiveSessionTest::SetUp();
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server().xmppPort());
        ASSERT_TRUE(proxy_->start());
        // The client reaches the XMPP server through the proxy, the history server directly.
        config_ = std::make_unique<FixedConfigService>("{\"ravo-im-service-mrs\":\"127.0.0.1:"
            + std::to_string(proxy_->port()) + "\",\"ravo-im-service-hms\":\"127.0.0.1:"
            + std::to_string(server().httpPort()) + "\",\"version\":1}");
        ImServiceSettings::current().configServiceUrl = config_->url();
    }

    void TearDown() override
    {
        ReceiveSessionTest::TearDown();
        proxy_->stop();
        config_.reset();
    }

    // Waits until the client is signed in again, driving its reconnection on the clock. Each
    // virtual second leaves the handshake a quarter of a real one: on two busy cores a shorter
    // wait let the attempt's own time-out pass before the server had answered.
    void reconnected()
    {
        auto hub = XMPPManager::defaultManager();
        for (int i = 0; i < 600 && !hub->isLogined(); ++i) {
            clock_->runFor(1);
            (void)waitUntil([&] { return hub->isLogined(); }, 0.25);
        }
        ASSERT_TRUE(hub->isLogined());
    }

    // The peer signed in again after a restart ended its stream.
    void peerBack(std::shared_ptr<Peer>& p)
    {
        if (p->stream->isAuthenticated())
            return;
        p->stream->removeDelegate(p.get());
        p->stream->disconnect();
        auto fresh = std::make_shared<Peer>();
        fresh->user = p->user;
        fresh->node = p->node;
        fresh->stream = xmpp::Stream::create(clock_);
        fresh->stream->setHostName("127.0.0.1");
        fresh->stream->setHostPort(server().xmppPort());
        fresh->stream->setTrustedCAFile(std::string(IM_CERT_DIR) + "/ca.pem");
        fresh->stream->setMyJid(*xmpp::Jid::parse(p->node + "@orbalt.test/Smack"));
        fresh->stream->addDelegate(fresh, foundation::DispatchQueue::main());
        ASSERT_TRUE(fresh->stream->connect(10).ok());
        ASSERT_TRUE(waitUntil([&] { return fresh->authenticated; }));
        std::replace(peers_.begin(), peers_.end(), p, fresh);
        p = fresh;
    }

    // After batch `b`: the link is cut, and every fourth time the server restarts.
    void fault(int b)
    {
        proxy_->cutAll();
        if ((b + 1) % kRestartEvery == 0) {
            std::string error;
            ASSERT_TRUE(server().restartXmpp(&error)) << error;
            ++restarts_;
        }
        ++cuts_;
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::unique_ptr<FixedConfigService> config_;
    int cuts_ = 0;
    int restarts_ = 0;
};

TEST_F(ReliabilityTest, TheReceiverHoldsEveryMessageExactlyOnce)
{
    loggedIn();
    auto p = peer();
    // What the app does after each sign-in: fetch what came since the newest message it holds.
    std::int64_t newest = 0;
    auto catchUp = [&] {
        auto request = std::make_shared<HistoryMessageRequestModel>(
            p->user, newest ? std::to_string(newest) : std::string(), "", kMessages, false);
        request->includebegin = false;
        PageResult page;
        requestPage(request, true, page);
        ASSERT_TRUE(waitUntil([&] { return page.done; }));
        ASSERT_FALSE(page.error) << *page.error;
    };
    auto track = [&] {
        for (const auto& m : messages_)
            newest = std::max<std::int64_t>(newest, std::atoll(m->guid.c_str()));
    };
    // And what it does with an offline announcement (a conversation's newest kept message and
    // how many were kept): fetch that many, up to and including the announced one. The
    // catch-up alone misses messages kept for the client after it ran (a cut noticed late, a
    // stream not yet bound): they are announced at the next presence, and newer ones that then
    // arrive live move `newest` past them.
    std::size_t handled = 0;
    auto fetchAnnounced = [&] {
        for (; handled < announced_.size(); ++handled) {
            // A copy: the page's wait may add announcements.
            auto a = announced_[handled];
            auto request = std::make_shared<HistoryMessageRequestModel>(
                a->from, a->guid, "", a->offlineCount, true);
            PageResult page;
            requestPage(request, true, page);
            ASSERT_TRUE(waitUntil([&] { return page.done; }));
            ASSERT_FALSE(page.error) << *page.error;
        }
    };

    std::set<std::string> receipted;
    for (int b = 0; b < kBatches; ++b) {
        std::set<std::string> open;
        for (int i = b * kBatch; i < (b + 1) * kBatch; ++i)
            open.insert("rel-" + std::to_string(i));
        // The sender resends whatever the server has not receipted, as a user would.
        for (int round = 0; !open.empty() && round < 20; ++round) {
            peerBack(p);
            for (const auto& id : open)
                p->sendChat(user_, id, id);
            (void)waitUntil(
                [&] {
                    for (const auto& m : p->inbox) {
                        const auto* r = m.child("received", "urn:xmpp:receipts");
                        if (r && r->attribute("type") == "arrive")
                            open.erase(r->attribute("id"));
                    }
                    p->inbox.clear();
                    return open.empty();
                },
                2);
        }
        ASSERT_TRUE(open.empty()) << "batch " << b;
        fault(b);
        reconnected();
        track();
        catchUp();
        fetchAnnounced();
    }
    track();
    catchUp();
    fetchAnnounced();

    EXPECT_EQ(cuts_, 20);
    EXPECT_EQ(restarts_, 5);
    std::map<std::string, int> seen;
    for (const auto& m : messages_)
        ++seen[m->messageID];
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMessages));
    EXPECT_EQ(messages_.size(), static_cast<std::size_t>(kMessages)) << "delivered twice";
}

TEST_F(ReliabilityTest, NoSentMessageIsLeftSending)
{
    loggedIn();
    auto p = peer();
    auto chat = NRIMChatManager::defaultManager();
    std::map<std::string, std::shared_ptr<MessageModel>> records;
    std::map<std::string, std::vector<bool>> outcomes;
    auto sendOne = [&](const std::shared_ptr<MessageModel>& m) {
        chat->sendText(
            m, [](auto, double) {},
            [&outcomes](bool ok, NRIMError, std::shared_ptr<MessageModel> r) {
                outcomes[r->messageID].push_back(ok);
            });
    };
    // What the peer holds: what reached its streams live, and what waits for it in the
    // conversation's history (offline messages are fetched from there). Resends after lost
    // receipts are stored again, so the history can hold several copies of each message.
    std::set<std::string> live;
    auto collect = [&] {
        for (const auto& m : p->inbox) {
            if (m.child("body"))
                live.insert(m.attribute("id"));
        }
        p->inbox.clear();
    };
    auto delivered = [&] {
        collect();
        std::set<std::string> ids = live;
        httplib::Client http("127.0.0.1", server().httpPort());
        auto answer = http.Post("/hms/manage/selectchat",
            "{\"from\":\"" + p->node + "\",\"to\":\"" + node_
                + "\",\"limit\":1000000,\"direction\":0}",
            "application/json");
        EXPECT_TRUE(answer && answer->status == 200);
        if (answer) {
            // Held in a local: array() refers into the parsed value, and a range-for over a
            // temporary's array() walks freed memory once the temporary is gone.
            const foundation::Value page = foundation::Json::parse(answer->body);
            EXPECT_TRUE(page.isArray()) << answer->body.substr(0, 200);
            for (const auto& entry : page.array()) {
                auto stanza = xmpp::XmlElement::parse(entry.string());
                if (stanza && ImAddress::userPartBeforeHash(stanza->attribute("from")) == user_)
                    ids.insert(stanza->attribute("id"));
            }
        }
        return ids;
    };

    for (int b = 0; b < kBatches; ++b) {
        std::vector<std::shared_ptr<MessageModel>> batch;
        for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) {
            auto m = MessageModel::create();
            m->messageID = "out-" + std::to_string(i);
            m->to = p->user;
            m->chatType = MessageModel::kChatSingle;
            m->fileType = MessageModel::kText;
            m->msg = m->messageID;
            records[m->messageID] = m;
            batch.push_back(m);
        }
        for (int round = 0; round < 20; ++round) {
            std::vector<std::shared_ptr<MessageModel>> unsettled;
            for (const auto& m : batch) {
                if (m->sendState != MessageSendState::kSucceeded)
                    unsettled.push_back(m);
            }
            if (unsettled.empty())
                break;
            reconnected();
            collect();
            peerBack(p);
            for (const auto& m : unsettled)
                sendOne(m);
            (void)waitUntil(
                [&] {
                    return std::all_of(unsettled.begin(), unsettled.end(),
                        [](const auto& m) { return m->sendState != MessageSendState::kSending; });
                },
                3);
            // A record that waits past its deadline fails; the next round resends it.
            if (round > 0)
                clock_->runFor(XMPPManager::kSendDeadlineSeconds + 1);
        }
        fault(b);
    }
    reconnected();
    collect();
    peerBack(p);

    EXPECT_EQ(cuts_, 20);
    EXPECT_EQ(restarts_, 5);
    int sending = 0, failedAtEnd = 0;
    for (const auto& [id, m] : records) {
        if (m->sendState == MessageSendState::kSending)
            ++sending;
        if (m->sendState != MessageSendState::kSucceeded)
            ++failedAtEnd;
        EXPECT_FALSE(outcomes[id].empty()) << id << " never reported";
    }
    EXPECT_EQ(sending, 0);
    EXPECT_EQ(failedAtEnd, 0);
    std::set<std::string> expected;
    for (const auto& [id, m] : records)
        expected.insert(id);
    // The last messages may still be on their way to the peer.
    std::set<std::string> got;
    (void)waitUntil(
        [&] {
            got = delivered();
            return got == expected;
        },
        10);
    for (const auto& id : expected) {
        if (!got.count(id)) {
            std::string o;
            for (bool ok : outcomes[id])
                o += ok ? "Y" : "N";
            ADD_FAILURE() << id << " never reached the peer; its outcomes: " << o;
        }
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace imreceive
