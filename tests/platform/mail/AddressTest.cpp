/*
 * Checks mail::Address in both directions: header text read into addresses, and an address written
 * as a header value or as text for display. The reading cases compare whole lists, so order, names
 * and count all matter. The writing cases hand the encoded text back to parse and expect the
 * address they began with. Two cases go to extremes: a comment nested a million deep, and a name
 * too long for one encoded word.
 */
#include "platform/mail/Address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail {
namespace {

struct ListCase {
    std::string input;
    // Addresses in header order, with a group's members set flat among the others; empty when the
    // input holds no address.
    std::vector<Address> expected;
};

TEST(AddressTest, ParsesListsGroupsQuotesCommentsAndEncodedNames)
{
    // A comment names an address only when no words stand before it: Carol Old is taken, (ignored)
    // is not. Encoded words are decoded even inside quotes.
    const std::vector<ListCase> cases = {
        { "alice@orbalt.test", { { "", "alice@orbalt.test" } } },
        { "Alice <alice@orbalt.test>", { { "Alice", "alice@orbalt.test" } } },
        { "\"Smith, John\" <js@x.test>, bob@y.test",
            { { "Smith, John", "js@x.test" }, { "", "bob@y.test" } } },
        { "\"Quote \\\"me\\\"\" <q@x.test>", { { "Quote \"me\"", "q@x.test" } } },
        { "carol@x.test (Carol Old)", { { "Carol Old", "carol@x.test" } } },
        { "Team: a@x.test, B <b@x.test>;, c@x.test",
            { { "", "a@x.test" }, { "B", "b@x.test" }, { "", "c@x.test" } } },
        { "Undisclosed recipients:;", {} },
        { "=?UTF-8?B?5byg5LiJ?= <zs@x.test>", { { "张三", "zs@x.test" } } },
        { "\"=?gb2312?B?1cXI/Q==?=\" <zs@x.test>", { { "张三", "zs@x.test" } } },
        { "=?utf-8?q?Andr=C3=A9?= (ignored) <andre@x.test>", { { "André", "andre@x.test" } } },
        { "<@route.test,@other.test:user@x.test>", { { "", "user@x.test" } } },
        { "  , ,<>, ", {} },
        { "Name (with (nested) comment) <n@x.test>", { { "Name", "n@x.test" } } },
        // Mailboxes written side by side without a comma stay apart; words before one name it.
        { "a@x.com b@y.com", { { "", "a@x.com" }, { "", "b@y.com" } } },
        { "John Smith jsmith@x.test", { { "John Smith", "jsmith@x.test" } } },
        { "a@x.test, b@y.test c@z.test",
            { { "", "a@x.test" }, { "", "b@y.test" }, { "", "c@z.test" } } },
        // The old syntax's blanks around "." and "@" join.
        { "john . smith @ x.test", { { "", "john.smith@x.test" } } },
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Address::parseList(c.input), c.expected);
    }
}

TEST(AddressTest, ParseTakesTheFirstAddressOrNone)
{
    EXPECT_EQ(Address::parse("A <a@x.test>, b@x.test"), (Address { "A", "a@x.test" }));
    // Empty input and a group without members both give nullopt, not an Address with empty fields.
    EXPECT_EQ(Address::parse(""), std::nullopt);
    EXPECT_EQ(Address::parse("Group:;"), std::nullopt);
}

TEST(AddressTest, DeepCommentIsReadWithoutRecursion)
{
    // A reader that called itself for each parenthesis would need a million stack frames here.
    std::string text = "x@y.test " + std::string(1'000'000, '(') + std::string(1'000'000, ')');
    auto list = Address::parseList(text);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mailbox, "x@y.test");
}

TEST(AddressTest, Rfc822StringEncodesNonAsciiAndQuotesSpecials)
{
    struct Case {
        Address address;
        // Only this form is read back below. The display form leaves out the quotes, so the comma
        // in Smith, J. would split it in two.
        std::string encoded;
        std::string display;
    };
    const std::vector<Case> cases = {
        { { "", "a@x.test" }, "a@x.test", "a@x.test" },
        { { "Alice", "a@x.test" }, "Alice <a@x.test>", "Alice <a@x.test>" },
        { { "Smith, J.", "j@x.test" }, "\"Smith, J.\" <j@x.test>", "Smith, J. <j@x.test>" },
        { { "张三", "zs@x.test" }, "=?UTF-8?B?5byg5LiJ?= <zs@x.test>", "张三 <zs@x.test>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(c.address.rfc822String(), c.encoded);
        EXPECT_EQ(c.address.nonEncodedRfc822String(), c.display);
        // What we write reads back as the same address.
        EXPECT_EQ(Address::parse(c.address.rfc822String()), c.address);
    }
}

TEST(AddressTest, LongNonAsciiNameSplitsIntoWordsThatReadBack)
{
    std::string name;
    // 80 characters of 3 bytes each make 240 bytes, or 320 in Base64, so one word cannot hold
    // them.
    for (int i = 0; i < 40; ++i)
        name += "名字";
    Address address { name, "long@x.test" };
    std::string text = address.rfc822String();
    std::size_t start = 0;
    while ((start = text.find("=?", start)) != std::string::npos) {
        std::size_t end = text.find("?=", start);
        ASSERT_NE(end, std::string::npos);
        // RFC 2047 allows an encoded word 75 characters, delimiters included; the 2 counts the
        // closing pair that end points at.
        EXPECT_LE(end + 2 - start, 75u);
        start = end + 2;
    }
    EXPECT_EQ(Address::parse(text), address);
}

}  // namespace
}  // namespace mail
