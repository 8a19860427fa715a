// Receipt elements: when a message asks for one, what the receipt looks like, and how a
// receipt names the message it acknowledges; against a raw peer, a detached extension sends no
// receipt for a message that was still queued for it.
#include "platform/xmpp/DeliveryReceipts.h"

#include "platform/xmpp/Namespaces.h"
#include "tests/platform/xmpp/RawPeer.h"
#include "tests/platform/xmpp/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace xmpp {
namespace {

// Checks receipt handling at two levels. The first two tests call the static helpers on elements
// built or parsed in place, so no stream is needed to see what makeReceipt, addRequest and
// receiptId do. The other two attach the extension to a stream connected to a raw peer and search
// the text the peer received. There the detached case proves an absence, which needs a fixed
// order: hold the extension's queue, deliver, detach, release, flush, then send a marker. The
// attached case shows that the same message does produce a receipt when nothing is detached.
TEST(DeliveryReceiptsTest, AnswersOnlyMessagesThatAskAndCanBeAnswered)
{
    struct Case {
        const char* name;
        const char* xml;
        bool answered;
    };
    const Case cases[] = {
        { "chat with request",
            "<message from='a@d/r' id='m1' type='chat'><request xmlns='urn:xmpp:receipts'/>"
            "</message>",
            true },
        { "no request", "<message from='a@d/r' id='m1' type='chat'/>", false },
        { "no id",
            "<message from='a@d/r' type='chat'><request xmlns='urn:xmpp:receipts'/>"
            "</message>",
            false },
        { "error",
            "<message from='a@d/r' id='m1' type='error'>"
            "<request xmlns='urn:xmpp:receipts'/></message>",
            false },
        { "groupchat",
            "<message from='g@d/n' id='m1' type='groupchat'>"
            "<request xmlns='urn:xmpp:receipts'/></message>",
            false },
        { "sender does not prepare",
            "<message from='a@@d' id='m1'>"
            "<request xmlns='urn:xmpp:receipts'/></message>",
            false },
        { "request in another namespace",
            "<message from='a@d/r' id='m1'><request xmlns='urn:other'/></message>", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = XmlElement::parse(c.xml);
        ASSERT_TRUE(message);
        const auto receipt = DeliveryReceipts::makeReceipt(*message);
        EXPECT_EQ(receipt.has_value(), c.answered);
        // Rows that expect no receipt end here, since the checks below dereference it.
        if (!receipt)
            continue;
        // The receipt goes back to the full sender address, resource included, not to the bare
        // a@d.
        EXPECT_EQ(receipt->attribute("to"), "a@d/r");
        EXPECT_EQ(DeliveryReceipts::receiptId(*receipt), "m1");
    }
}

TEST(DeliveryReceiptsTest, RequestIsAddedOnceAndReceiptIdsAreRead)
{
    XmlElement message("message");
    DeliveryReceipts::addRequest(message);
    // The second call has to notice the request already there; otherwise the count below would be
    // 2.
    DeliveryReceipts::addRequest(message);
    EXPECT_EQ(message.childrenNamed("request").size(), 1u);
    EXPECT_TRUE(DeliveryReceipts::hasRequest(message));

    // This message holds a request but no received element, so there is no id to read.
    EXPECT_FALSE(DeliveryReceipts::receiptId(message).has_value());
    // The received element has no id of its own, so the reader falls back to the id of the message
    // around it, m9.
    const auto old
        = XmlElement::parse("<message id='m9'><received xmlns='urn:xmpp:receipts'/></message>");
    EXPECT_EQ(DeliveryReceipts::receiptId(*old), "m9") << "older peers put the id outside";
}

}  // namespace
}  // namespace xmpp

namespace xmpptest {
namespace {

TEST(DeliveryReceiptsDetachTest, DetachedExtensionSendsNoReceiptForAQueuedMessage)
{
    auto clock = std::make_shared<foundation::TestClock>();
    RawPeer peer;
    Client bob = makeClient(clock, "bob", "receipts", peer.port());
    auto receipts = xmpp::DeliveryReceipts::create();
    receipts->attach(bob.stream);
    // Registered after the extension, so its copy of a message is queued after the other's.
    auto observer = std::make_shared<Recorder>();
    bob.stream->addDelegate(observer, foundation::DispatchQueue::main());
    ASSERT_TRUE(connectToPeer(bob));

    {
        // While the gate is in scope the extension's queue is held, so the message waits there
        // unhandled and detach() lands between queuing and handling.
        QueueGate gate(receipts->queue());
        peer.send("<message from='alice@orbalt.test/r' id='m-1' type='chat'><body>hi</body>"
                  "<request xmlns='urn:xmpp:receipts'/></message>");
        // The observer was registered second, so once it has the message the extension's copy is
        // already queued. Detaching before this point would test a message that had not yet
        // arrived.
        ASSERT_TRUE(waitUntil([&] { return !observer->messages.empty(); }));
        receipts->detach();
    }
    // An empty block run with sync returns after the blocks queued before it, so the extension has
    // had its chance to answer before the marker is sent.
    receipts->queue()->sync([] {});
    // Sent after anything the extension could have sent, so it arrives after it too.
    xmpp::XmlElement marker("presence");
    marker.setAttribute("id", "marker");
    bob.stream->send(marker);
    ASSERT_TRUE(waitUntil([&] { return peer.received().find("marker") != std::string::npos; }));
    EXPECT_EQ(peer.received().find(xmpp::ns::kReceipts), std::string::npos) << peer.received();
}

TEST(DeliveryReceiptsDetachTest, AttachedExtensionAnswersARequest)
{
    auto clock = std::make_shared<foundation::TestClock>();
    RawPeer peer;
    Client bob = makeClient(clock, "bob", "receipts", peer.port());
    auto receipts = xmpp::DeliveryReceipts::create();
    receipts->attach(bob.stream);
    ASSERT_TRUE(connectToPeer(bob));
    peer.send("<message from='alice@orbalt.test/r' id='m-1' type='chat'><body>hi</body>"
              "<request xmlns='urn:xmpp:receipts'/></message>");
    ASSERT_TRUE(
        waitUntil([&] { return peer.received().find(xmpp::ns::kReceipts) != std::string::npos; }));
    // The receipts namespace shows that a receipt was sent; the id ties it to the message that
    // asked.
    EXPECT_NE(peer.received().find("id=\"m-1\""), std::string::npos) << peer.received();
}

}  // namespace
}  // namespace xmpptest
