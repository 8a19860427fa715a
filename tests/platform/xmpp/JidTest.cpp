// Address preparation: what prepares and to what, and what does not exist.
#include "platform/xmpp/Jid.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace xmpp {
namespace {

// Checks parsing and normalising of addresses from plain strings. Tables give the accepted forms
// with their full and bare results, and the rejected forms, for which parse and make return an
// empty optional instead of a partly filled address. Another test repeats lookups on two threads
// to catch an answer returned for the wrong address, and the last one covers building from parts
// and changing the resource.
TEST(JidTest, PreparesEachPart)
{
    struct Case {
        const char* text;
        const char* full;
        const char* bare;
    };
    // Node and domain are lowercased, also outside ASCII, while the resource keeps its case. A
    // trailing dot on the domain is dropped, and the first slash starts the resource, so later
    // slashes belong to it.
    const Case cases[] = {
        { "alice@orbalt.test", "alice@orbalt.test", "alice@orbalt.test" },
        { "Alice@ORBALT.Test/Phone", "alice@orbalt.test/Phone", "alice@orbalt.test" },
        { "u1#abc@orbalt.test/Smack", "u1#abc@orbalt.test/Smack", "u1#abc@orbalt.test" },
        { "orbalt.test", "orbalt.test", "orbalt.test" },
        { "group.orbalt.test.", "group.orbalt.test", "group.orbalt.test" },
        { "user@orbalt.test/with space/and/slashes", "user@orbalt.test/with space/and/slashes",
            "user@orbalt.test" },
        { "ÄLICE@orbalt.test", "älice@orbalt.test", "älice@orbalt.test" },
        { "张三@orbalt.test/手机", "张三@orbalt.test/手机", "张三@orbalt.test" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto jid = Jid::parse(c.text);
        ASSERT_TRUE(jid.has_value());
        EXPECT_EQ(jid->full(), c.full);
        EXPECT_EQ(jid->bareString(), c.bare);
        EXPECT_EQ(jid->bare().full(), c.bare);
        EXPECT_EQ(Jid::parse(jid->full()), jid) << "preparing twice changes nothing";
    }
}

TEST(JidTest, AddressesThatDoNotPrepareDoNotExist)
{
    // One byte more than the 1023 that the address format allows for a part.
    const std::string longNode(1024, 'a');
    const char* const cases[] = {
        "",
        "@orbalt.test",
        "alice@",
        "alice@orbalt.test/",
        "a@b@c",
        "bad user@orbalt.test",
        "a'b@orbalt.test",
        "a\"b@orbalt.test",
        "a<b@orbalt.test",
        "a&b@orbalt.test",
        "a:b@orbalt.test",
        "alice@orbalt test",
        "/resource",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Jid::parse(text).has_value());
    }
    EXPECT_FALSE(Jid::parse(longNode + "@orbalt.test").has_value());
    EXPECT_FALSE(Jid::make("alice", "").has_value());
    // The explicit length keeps the zero byte and the text after it: 4 bytes up to the @ and 11
    // for the domain make 15. Without it the string would stop after the a.
    EXPECT_FALSE(Jid::parse(std::string("a\0b@orbalt.test", 15)).has_value());
}

// Recent answers are kept per thread: many addresses in turn, valid and not, each still get
// their own answer, from this thread and from another.
TEST(JidTest, AddressesInTurnEachGetTheirOwnAnswer)
{
    auto check = [] {
        // Later rounds ask for the same addresses again after others have come between, so both
        // fresh and possibly remembered answers are checked.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 20; ++i) {
                const std::string n = std::to_string(i);
                SCOPED_TRACE(n);
                const auto jid = Jid::parse("U" + n + "@Orbalt.TEST/r" + n);
                ASSERT_TRUE(jid.has_value());
                EXPECT_EQ(jid->full(), "u" + n + "@orbalt.test/r" + n);
                // Differs from the valid address by a space in the node, so a remembered valid
                // answer must not be given for it.
                EXPECT_FALSE(Jid::parse("u " + n + "@orbalt.test").has_value());
                EXPECT_EQ(Jid::parse("orbalt.test")->full(), "orbalt.test");
            }
        }
    };
    check();
    // The new thread starts with no remembered answers of its own and must reach the same results.
    std::thread other(check);
    other.join();
}

TEST(JidTest, MakeAndResources)
{
    const auto jid = Jid::make("Bob", "Orbalt.Test", "desk");
    ASSERT_TRUE(jid);
    EXPECT_EQ(jid->node(), "bob");
    EXPECT_EQ(jid->domain(), "orbalt.test");
    EXPECT_EQ(jid->resource(), "desk");
    EXPECT_FALSE(jid->isBare());
    EXPECT_TRUE(jid->bare().isBare());
    EXPECT_EQ(jid->withResource("phone").full(), "bob@orbalt.test/phone");
    // An empty resource means none, so the result is the bare address without a trailing slash.
    EXPECT_EQ(jid->withResource("").full(), "bob@orbalt.test");
    EXPECT_NE(*jid, jid->bare());
}

}  // namespace
}  // namespace xmpp
