// The receive tests' set-up: the session fixture plus a peer (a bare xmpp::Stream signed in
// as another user of the IM stand-in, its events on the main queue), the facade's receive
// callbacks recorded in arrival order, and the acknowledgements the stand-in received.
#pragma once

#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/Jid.h"
#include "tests/app/EIM_XMPP/ImSessionFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace imreceive {

using namespace imsession;

class Peer : public xmpp::StreamDelegate {
public:
    std::string user;
    std::string node;
    std::shared_ptr<xmpp::Stream> stream;
    bool authenticated = false;
    std::vector<xmpp::XmlElement> inbox;

    void streamDidConnect(xmpp::Stream& s) override { (void)s.authenticate(kPassword); }
    void streamDidAuthenticate(xmpp::Stream& s) override
    {
        s.send(xmpp::XmlElement { "presence" });
        authenticated = true;
    }
    void streamDidReceiveMessage(xmpp::Stream&, const xmpp::XmlElement& m) override
    {
        inbox.push_back(m);
    }
    bool streamDidReceiveIQ(xmpp::Stream&, const xmpp::XmlElement& iq) override
    {
        answered.push_back(iq.attribute("id"));
        return true;
    }
    std::vector<std::string> answered;  // ids of the IQs the stand-in sent or answered

    // A chat message to `toUser` under `id`; the stand-in relays it with a guid.
    void sendChat(const std::string& toUser, const std::string& id, const std::string& body)
    {
        xmpp::XmlElement m { "message" };
        m.setAttribute("id", id);
        m.setAttribute("to", toUser + "#" + kKey + "@orbalt.test/Smack");
        m.setAttribute("type", "chat");
        m.addChild(xmpp::XmlElement { "body" }).setText(body);
        stream->send(std::move(m));
    }
    void sendReadReceipt(const std::string& toUser, const std::string& guid)
    {
        xmpp::XmlElement m { "message" };
        m.setAttribute("id", stream->generateId());
        m.setAttribute("to", toUser + "#" + kKey + "@orbalt.test/Smack");
        m.setAttribute("type", "chat");
        auto& r = m.addChild(xmpp::XmlElement { "received", "urn:xmpp:receipts" });
        r.setAttribute("guid", guid);
        r.setAttribute("type", "readed");
        stream->send(std::move(m));
    }
};

class ReceiveSessionTest : public XMPPManagerSessionTest {
protected:
    void SetUp() override
    {
        XMPPManagerSessionTest::SetUp();
        listen();
    }

    void TearDown() override
    {
        for (auto& peer : peers_) {
            peer->stream->removeDelegate(peer.get());
            peer->stream->disconnect();
        }
        for (auto& peer : peers_)
            EXPECT_TRUE(waitUntil([&] { return peer->stream->isDisconnected(); }));
        peers_.clear();
        NRIMChatManager::releaseDefaultManager();
        XMPPManagerSessionTest::TearDown();
    }

    // The facade's four receive callbacks, recorded.
    void listen()
    {
        auto chat = NRIMChatManager::defaultManager();
        chat->receiveMessageBlock([this](std::shared_ptr<MessageModel> m) {
            messages_.push_back(m);
            events_.push_back("message " + m->msg);
        });
        chat->receiveLatestOfflineMessageWithCount([this](std::shared_ptr<MessageModel> m) {
            announced_.push_back(m);
            events_.push_back("announce " + std::to_string(m->offlineCount));
        });
        chat->didreceiveMessageReadReceipt(
            [this](std::string from, std::string guid) { reads_.push_back(from + " " + guid); });
        chat->didreceiveMessageArriveReceipt([this](std::string to, std::string id, std::string) {
            arrives_.push_back(to + " " + id);
        });
    }

    // Another user of the stand-in, signed in on its own stream.
    std::shared_ptr<Peer> peer()
    {
        static int counter = 0;
        auto p = std::make_shared<Peer>();
        p->user = "p" + std::to_string(++counter) + user_;
        p->node = p->user + "#" + kKey;
        EXPECT_TRUE(server().addUser({ p->node, kPassword, p->user + " nick", "", "" }));
        return connected(std::move(p));
    }

    // The user's own account signed in on a bare stream, as another device of the user would
    // be, while the client is offline: it never acknowledges what it is handed.
    std::shared_ptr<Peer> otherDevice()
    {
        auto p = std::make_shared<Peer>();
        p->user = user_;
        p->node = node_;
        return connected(std::move(p));
    }

    std::shared_ptr<Peer> connected(std::shared_ptr<Peer> p)
    {
        p->stream = xmpp::Stream::create(clock_);
        p->stream->setHostName("127.0.0.1");
        p->stream->setHostPort(server().xmppPort());
        p->stream->setTrustedCAFile(std::string(IM_CERT_DIR) + "/ca.pem");
        p->stream->setMyJid(*xmpp::Jid::parse(p->node + "@orbalt.test/Smack"));
        p->stream->addDelegate(p, foundation::DispatchQueue::main());
        EXPECT_TRUE(p->stream->connect(10).ok());
        EXPECT_TRUE(waitUntil([&] { return p->authenticated; }));
        peers_.push_back(p);
        return p;
    }

    // Acknowledgements the stand-in received from the user, by acknowledged id.
    std::vector<std::string> acks() const
    {
        std::vector<std::string> out;
        for (const auto& r : server().received()) {
            if (r.channel != "xmpp" || r.user != node_)
                continue;
            auto stanza = xmpp::XmlElement::parse(r.text);
            if (!stanza || stanza->name() != "message")
                continue;
            if (const auto* ack = stanza->child("received", "urn:ravo:xmpp:receipts"))
                out.push_back(ack->attribute("id"));
        }
        return out;
    }
    bool acked(const std::string& id) const
    {
        auto all = acks();
        return std::find(all.begin(), all.end(), id) != all.end();
    }

    // A stanza handed to the user by the stand-in as it is (any sender), then a barrier.
    void inject(const std::string& xml)
    {
        ASSERT_TRUE(server().sendStanza(node_, xml));
        barrier();
    }

    // An error stanza (which delivers nothing) handed to the user: once it is acknowledged,
    // everything the stand-in queued for the user before it has been handled.
    void barrier()
    {
        const std::string id = "barrier" + std::to_string(++barriers_);
        ASSERT_TRUE(server().sendStanza(
            node_, "<message type='error' id='" + id + "' from='orbalt.test'/>"));
        ASSERT_TRUE(waitUntil([&] { return acked(id); })) << id;
    }

    // A request of the peer and the stand-in's answer: everything the peer sent before it has
    // been handled by the stand-in (stored, or queued for the user).
    void roundTrip(Peer& p)
    {
        const std::string id = "peer-round-trip" + std::to_string(++barriers_);
        xmpp::XmlElement iq { "iq" };
        iq.setAttribute("type", "get");
        iq.setAttribute("id", id);
        iq.setAttribute("to", "orbalt.test");
        iq.addChild(xmpp::XmlElement { "query", "urn:orbalt:test:round-trip" });
        p.stream->send(std::move(iq));
        ASSERT_TRUE(waitUntil([&] {
            return std::find(p.answered.begin(), p.answered.end(), id) != p.answered.end();
        })) << id;
    }

    // What the peer sent has reached the user and been handled.
    void settleAfter(Peer& p)
    {
        ASSERT_NO_FATAL_FAILURE(roundTrip(p));
        ASSERT_NO_FATAL_FAILURE(barrier());
        clock_->runUntilIdle();
    }

    // Waits until the stand-in keeps `count` messages for the offline user, and no more once
    // everything `p` sent has been handled.
    void waitForOffline(Peer& p, int count)
    {
        ASSERT_TRUE(waitUntil([&] { return server().offlineCount(node_) >= count; }));
        ASSERT_NO_FATAL_FAILURE(roundTrip(p));
        ASSERT_EQ(server().offlineCount(node_), count);
    }

    [[nodiscard]] std::vector<std::string> bodies() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages_)
            out.push_back(m->msg);
        return out;
    }

    std::vector<std::shared_ptr<Peer>> peers_;
    std::vector<std::shared_ptr<MessageModel>> messages_;
    std::vector<std::shared_ptr<MessageModel>> announced_;
    std::vector<std::string> reads_;
    std::vector<std::string> arrives_;
    std::vector<std::string> events_;
    int barriers_ = 0;
};

// A page request's outcome.
struct PageResult {
    bool done = false;
    std::vector<std::shared_ptr<MessageModel>> records;
    std::optional<int> error;
};

inline void requestPage(
    std::shared_ptr<HistoryMessageRequestModel> request, bool offline, PageResult& result)
{
    NRIMChatManager::defaultManager()->requestMessages(
        std::move(request),
        [&result](std::vector<std::shared_ptr<MessageModel>> records) {
            result.records = std::move(records);
            result.done = true;
        },
        [&result](NRIMError e) {
            result.error = e.code();
            result.done = true;
        },
        offline);
}

inline std::vector<std::string> bodiesOf(const std::vector<std::shared_ptr<MessageModel>>& records)
{
    std::vector<std::string> out;
    for (const auto& m : records)
        out.push_back(m->msg);
    return out;
}

}  // namespace imreceive
