// The receive path's pure parts: server guid times, who may send what, and the memory of what
// was handed on.
#include "app/EIM_XMPP/ImSenderRules.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/internal/DuplicateFilter.h"
#include "app/EIM_XMPP/internal/HistoryService.h"
#include "platform/xmpp/XmlElement.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using im::internal::DuplicateFilter;
using imtest::ImFixture;

// Feeds fixed inputs to the parts that judge an incoming stanza, and to the builder of the history
// address, and compares the answers; no test here logs in or opens a connection. Each test builds
// its own rules or filter, so none depends on another having run. The sender rules answer from the
// address and the domain alone, while the duplicate filter works on text keys that messageKey
// derives from a stanza.
class ChatManagerReceiveTest : public ImFixture { };

TEST_F(ChatManagerReceiveTest, AGuidTellsItsTimeFromTheServersEpoch)
{
    struct Case {
        const char* guid;
        const char* time;  // Asia/Shanghai
    };
    // The low 18 bits of a guid are sequence bits and the bits above count milliseconds, so 1000
    // << 18 = 262144000 lies one second after guid 0.
    const std::string oneSecond = std::to_string(1000LL << 18);
    // Text that is not a number gives the epoch itself, just as 0 does. In the last row
    // 106292014788653113 >> 18 is 405471858172 ms, and the 12345 left in the low bits does not
    // change the result.
    const Case cases[] = {
        { "0", "2013-02-25 08:55:41" },
        { oneSecond.c_str(), "2013-02-25 08:55:42" },
        { "no number", "2013-02-25 08:55:41" },
        // 2026-01-01 00:00:00 UTC, with some sequence bits that must not count.
        { "106292014788653113", "2026-01-01 08:00:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        EXPECT_EQ(XMPPManager::dateStrFromGuid(c.guid), c.time);
    }
}

TEST_F(ChatManagerReceiveTest, SendersAreCheckedAgainstTheDomainAndTheGroupService)
{
    struct Case {
        const char* name;
        const char* from;
        // The expected answers of mayNotify, maySendArriveReceipt, isGroupService and
        // maySendErrorEcho, in that order.
        bool notify, arrive, group, errorEcho;
    };
    // The host decides, not the text before the @: the last row has the domain there and is
    // refused everything. The group host counts as a group service with a room in front of it, but
    // not bare.
    const Case cases[] = {
        { "TheServer", "orbalt.test", true, true, false, true },
        { "TheServerInOtherCase", "ORBALT.test", true, true, false, true },
        { "AUser", "mallory#k1@orbalt.test/Smack", false, false, false, true },
        { "AGroup", "g1#k1@group.orbalt.test/bob B", false, false, true, true },
        { "TheGroupServiceItself", "group.orbalt.test", false, false, false, false },
        { "AnotherServer", "evil.test", false, false, false, false },
        { "AGroupOfAnotherServer", "g1#k1@group.evil.test", false, false, false, false },
        { "AUserNamedLikeTheDomain", "orbalt.test@evil.test", false, false, false, false },
    };
    const ImSenderRules rules;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.mayNotify(c.from, imtest::kDomain), c.notify);
        EXPECT_EQ(rules.maySendArriveReceipt(c.from, imtest::kDomain), c.arrive);
        EXPECT_EQ(rules.isGroupService(c.from, imtest::kDomain), c.group);
        EXPECT_EQ(rules.maySendErrorEcho(c.from, imtest::kDomain), c.errorEcho);
        // Before the domain is known nobody is the server.
        EXPECT_FALSE(rules.mayNotify(c.from, ""));
        EXPECT_FALSE(rules.isGroupService(c.from, ""));
    }
}

TEST_F(ChatManagerReceiveTest, ConfiguredListsReplaceTheDefaults)
{
    ImSenderRules rules;
    // A configured list replaces the built-in sender instead of adding to it, so the bare domain
    // loses mayNotify. Arrive receipts do not consult this list and still accept the domain.
    rules.noticeSenders = std::vector<std::string> { "notice#k1@orbalt.test" };
    rules.groupServiceHosts = std::vector<std::string> { "rooms.orbalt.test" };
    EXPECT_TRUE(rules.mayNotify("notice#k1@orbalt.test/x", imtest::kDomain));
    EXPECT_FALSE(rules.mayNotify("orbalt.test", imtest::kDomain));
    EXPECT_TRUE(rules.maySendArriveReceipt("orbalt.test", imtest::kDomain));
    EXPECT_TRUE(rules.isGroupService("g1#k1@rooms.orbalt.test/a", imtest::kDomain));
    EXPECT_FALSE(rules.isGroupService("g1#k1@group.orbalt.test/a", imtest::kDomain));
}

TEST_F(ChatManagerReceiveTest, KeysNameTheSenderAndItsOwnId)
{
    // A stanza that fails to parse yields a text of its own, so it cannot pass for the empty key
    // expected at the end.
    auto key = [](const std::string& xml) {
        auto stanza = xmpp::XmlElement::parse(xml);
        return stanza ? DuplicateFilter::messageKey(*stanza) : std::string("unparsed");
    };
    const std::string live = key("<message id='m1' guid='5' from='Bob#k1@orbalt.test/Smack'/>");
    // The same message relayed again (a resend, a page) keeps its key.
    EXPECT_EQ(live, key("<message id='m1' guid='9' from='bob#k1@orbalt.test/Smack'/>"));
    EXPECT_NE(live, key("<message id='m1' from='carol#k1@orbalt.test/Smack'/>"));
    EXPECT_NE(live, key("<message id='m2' from='bob#k1@orbalt.test/Smack'/>"));
    // In a group the member is part of the sender.
    EXPECT_NE(key("<message id='m1' from='g#k1@group.orbalt.test/bob B'/>"),
        key("<message id='m1' from='g#k1@group.orbalt.test/carol C'/>"));
    // The member counts up to the first space of the resource: "bob B" and "bob Bobby" are both
    // bob.
    EXPECT_EQ(key("<message id='m1' from='g#k1@group.orbalt.test/bob B'/>"),
        key("<message id='m1' from='g#k1@group.orbalt.test/bob Bobby'/>"));
    // Without an id the guid serves as the key; with neither, the key is empty.
    EXPECT_NE(key("<message guid='7' from='x@orbalt.test'/>"), "");
    EXPECT_EQ(key("<message from='x@orbalt.test'/>"), "");
}

TEST_F(ChatManagerReceiveTest, TheFilterForgetsTheOldestBeyondItsBound)
{
    DuplicateFilter filter(3);
    for (const char* k : { "a", "b", "c" })
        EXPECT_TRUE(filter.firstSight(k));
    // Seeing "a" again does not renew its place. It is still the oldest of a, b, c, so "d" pushes
    // it out and the size stays 3.
    EXPECT_FALSE(filter.firstSight("a"));
    EXPECT_TRUE(filter.firstSight("d"));
    EXPECT_EQ(filter.size(), 3u);
    EXPECT_FALSE(filter.contains("a"));
    EXPECT_TRUE(filter.contains("d"));
    // A key that tells nothing apart is never a duplicate.
    EXPECT_TRUE(filter.firstSight(""));
    EXPECT_TRUE(filter.firstSight(""));
    filter.reset();
    EXPECT_TRUE(filter.firstSight("d"));
}

TEST_F(ChatManagerReceiveTest, HistoryGoesOverHttpsUnlessTheServerIsOnThisMachine)
{
    struct Case {
        const char* hms;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        { "hms.orbalt.example:8080", "https://hms.orbalt.example:8080/hms/manage/selectchat" },
        { "127.0.0.1:9000", "http://127.0.0.1:9000/hms/manage/selectchat" },
        { "localhost:9000", "http://localhost:9000/hms/manage/selectchat" },
        { "10.0.0.2:9000", "https://10.0.0.2:9000/hms/manage/selectchat" },
        { "hms.orbalt.example", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hms);
        EXPECT_EQ(im::internal::historyUrl(c.hms, im::internal::kSelectChatPath), c.url);
    }
}

}  // namespace
