// Reliable delivery through the IM stand-in server: a message written into a stream, or
// announced at a login, stays with the server until the client acknowledges it, on that stream
// or a later one; what a stream that ended left unacknowledged is announced at the next login,
// with its original id and guid.
#include "tests/testservers/im/ImServerTestEnv.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace imserver::testing {
namespace {

using testsupport::RawXmppClient;
using testsupport::XmlNode;

enum class First {
    Live,  // the receiver is online: both texts are written into its stream
    Announced,  // the receiver is away: both are announced at its login
};

enum class Ack {
    None,
    OnThatStream,  // each text written live, or the announcing stanza
    OnTheNextStream,  // the same, sent on the next stream before its initial presence
    OnlyTheFirst,  // the first text written live
};

enum class End {
    Closed,  // the client closes the socket
    Replaced,  // the next login ends the stream with conflict
};

struct AckCase {
    const char* name;
    First first;
    Ack ack;
    End end;
    const char* announcedId;  // what the next login announces; "" for nothing
    int count;  // the count it carries
};

void PrintTo(const AckCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string ack(const std::string& id)
{
    return "<message to='orbalt.test'><received xmlns='urn:ravo:xmpp:receipts' id='" + id
        + "'/></message>";
}

bool isAnnouncement(const XmlNode& n)
{
    return n.child("x", "ravo:offline:pushpull:count") != nullptr;
}

class ImServerAcknowledgementTest : public ::testing::TestWithParam<AckCase> {
protected:
    ImServerEnv& env = ImServerEnv::get();
};

TEST_P(ImServerAcknowledgementTest, WhatIsNotAcknowledgedComesBackAtTheNextLogin)
{
    const AckCase& c = GetParam();
    const std::string a = env.newUser("acksender");
    const std::string b = env.newUser("ackreceiver");
    const std::vector<std::string> ids { "t1", "t2" };
    auto ca = env.connect(a);
    std::unique_ptr<RawXmppClient> cb;
    if (c.first == First::Live)
        cb = env.connect(b);
    std::map<std::string, std::string> guids;
    for (const auto& id : ids) {
        ca->send("<message type='chat' to='" + env.full(b) + "' id='" + id + "'><body>" + id
            + "</body></message>");
        auto receipt = ca->waitFor([&](const XmlNode& n) {
            const XmlNode* r = n.child("received", "urn:xmpp:receipts");
            return r && r->attr("id") == id;
        });
        ASSERT_TRUE(receipt) << id;
        guids[id] = receipt->child("received")->attr("guid");
    }
    std::vector<std::string> acks;
    if (c.first == First::Live) {
        for (const auto& id : ids) {
            auto got = cb->waitForId(id);
            ASSERT_TRUE(got) << id;
            EXPECT_EQ(got->attr("guid"), guids[id]);
        }
        acks = c.ack == Ack::OnlyTheFirst ? std::vector<std::string> { "t1" } : ids;
    } else {
        cb = env.connect(b);
        auto announce = cb->waitFor(isAnnouncement);
        ASSERT_TRUE(announce);
        EXPECT_EQ(announce->attr("id"), "t2");
        EXPECT_EQ(announce->child("x", "ravo:offline:pushpull:count")->text, "2");
        acks = { "t2" };
    }
    if (c.ack == Ack::OnThatStream || c.ack == Ack::OnlyTheFirst) {
        for (const auto& id : acks)
            cb->send(ack(id));
        ASSERT_TRUE(cb->roundTrip()) << "the server handled the acknowledgements";
    }
    if (c.end == End::Closed) {
        cb->close();
        cb.reset();
    }

    auto next = env.connect(b, /*withPresence=*/false);
    if (c.end == End::Replaced) {
        EXPECT_EQ(cb->waitForStreamError(), "conflict");
    }
    if (c.ack == Ack::OnTheNextStream) {
        for (const auto& id : acks)
            next->send(ack(id));
    }
    ASSERT_TRUE(next->roundTrip());
    EXPECT_EQ(env.server().offlineCount(b), c.count) << "waiting for the next announcement";
    next->presence();
    auto before = next->takeBeforeBarrier();
    ASSERT_TRUE(before);
    if (std::string(c.announcedId).empty()) {
        EXPECT_TRUE(before->empty()) << "announced again:\n" << describe(*before);
        return;
    }
    ASSERT_EQ(before->size(), 1u) << describe(*before);
    const XmlNode& announce = before->front();
    ASSERT_TRUE(isAnnouncement(announce)) << describe(*before);
    EXPECT_EQ(announce.attr("id"), c.announcedId);
    EXPECT_EQ(announce.attr("guid"), guids[c.announcedId]) << "its original guid";
    EXPECT_EQ(announce.attr("from"), env.full(a));
    EXPECT_EQ(announce.child("x", "ravo:offline:pushpull:count")->text, std::to_string(c.count));

    // Acknowledged now, the announcement is the last of it.
    next->send(ack(c.announcedId));
    ASSERT_TRUE(next->roundTrip());
    next->close();
    auto last = env.connect(b);
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*last)) << "nothing is announced a third time";
}

INSTANTIATE_TEST_SUITE_P(, ImServerAcknowledgementTest,
    ::testing::Values(AckCase { "LiveUnacknowledgedComesBackAsOffline", First::Live, Ack::None,
                          End::Closed, "t2", 2 },
        AckCase { "LiveUnacknowledgedOnAReplacedStreamComesBack", First::Live, Ack::None,
            End::Replaced, "t2", 2 },
        AckCase {
            "LiveAcknowledgedDoesNotComeBack", First::Live, Ack::OnThatStream, End::Closed, "", 0 },
        AckCase { "LiveAcknowledgedLateOnTheNextStreamDoesNotComeBack", First::Live,
            Ack::OnTheNextStream, End::Closed, "", 0 },
        AckCase { "LivePartlyAcknowledgedOnlyTheRestComesBack", First::Live, Ack::OnlyTheFirst,
            End::Closed, "t2", 1 },
        AckCase { "AnnouncementUnacknowledgedIsMadeAgain", First::Announced, Ack::None, End::Closed,
            "t2", 2 },
        AckCase { "AnnouncementAcknowledgedIsNotMadeAgain", First::Announced, Ack::OnThatStream,
            End::Closed, "", 0 },
        AckCase { "AnnouncementAcknowledgedLateOnTheNextStreamIsNotMadeAgain", First::Announced,
            Ack::OnTheNextStream, End::Closed, "", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imserver::testing
