/*
 * Checks how a business card is turned into JSON, how that JSON travels in the query of the card
 * page's address, and how the download, picture and message texts are put together. A CardFields
 * goes through cardJson and then, percent-encoded, into cardAddress. The JSON is compared as raw
 * text where key order and quoting matter, and parsed back where only the values do. The tests
 * share no state and need no server, since they call plain functions on texts.
 */
#include "app/UI/sharing/CardAddress.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <string>

namespace sharing {
namespace {

// Returned by value, so a test can change a field without affecting another test's card.
CardFields zhang()
{
    CardFields card;
    card.name = "张伟";
    card.phone = "13800000001";
    card.shortNum = 601;
    card.company = "橙子科技有限公司";
    card.department = "研发部";
    card.email = "zhangwei@chengzi.example";
    card.imgurl = "http://127.0.0.1:8/rizi_za/v1/users/10001/avatar";
    return card;
}

TEST(CardAddressTest, KeysInOrderWithoutBlanks)
{
    // Compared as text because parsing would hide the key order and any blanks. Phone and short
    // number are written as bare numbers here, the rest as strings.
    EXPECT_EQ(cardJson(zhang()),
        R"({"name":"张伟","phone":13800000001,"short":601,"company":"橙子科技有限公司",)"
        R"("department":"研发部","email":"zhangwei@chengzi.example",)"
        R"("imgurl":"http://127.0.0.1:8/rizi_za/v1/users/10001/avatar"})");
    CardFields second = zhang();
    // A department that is reset drops its key; one that is set but empty keeps it, as
    // AbsentValuesAreEmptyTextsNeverNull expects.
    second.department.reset();
    EXPECT_EQ(cardJson(second).find("department"), std::string::npos);
}

TEST(CardAddressTest, PhoneIsBareOnlyWhenItReadsBackAsTheSameNumber)
{
    // `written` is the exact JSON form, quotes included. As a number 075526000001 would lose its
    // leading zero, and 1234567890123456789 has more digits than a double keeps exactly, so both
    // must be quoted. The last phone would close its string and add a key "x" if its quotes were
    // not escaped.
    struct Case {
        const char* phone;
        const char* written;
    };
    for (const Case& c : { Case { "13800000001", "13800000001" }, Case { "", R"("")" },
             Case { "0755 2600", R"("0755 2600")" }, Case { "075526000001", R"("075526000001")" },
             Case { "+8613800000001", R"("+8613800000001")" },
             Case { "1234567890123456789", R"("1234567890123456789")" },
             Case { "1\",\"x\":\"", R"("1\",\"x\":\"")" } }) {
        SCOPED_TRACE(c.phone);
        CardFields card;
        card.phone = c.phone;
        const std::string json = cardJson(card);
        // The search runs on to the next key, so the written form must be the whole value and not
        // just its beginning.
        EXPECT_NE(
            json.find(std::string("\"phone\":") + c.written + ",\"short\""), std::string::npos)
            << json;
        // Every form reads back as one object with the phone as given.
        foundation::Value parsed = foundation::Json::parse(json);
        ASSERT_TRUE(parsed.isDictionary()) << json;
        EXPECT_EQ(parsed["phone"].description(), c.phone);
        // Six keys, since this card never had its department set; a seventh would mean that a
        // phone had broken out of its string.
        EXPECT_EQ(parsed.dictionary().size(), 6u);
    }
}

TEST(CardAddressTest, AwkwardNamesStayInsideTheirStrings)
{
    // The third name ends in a backslash and an n, not in a line break, and must come back as
    // those two characters.
    for (const std::string& name :
        { std::string("O\"Brien"), std::string("A&B #1"), std::string("张伟\\n"),
            std::string("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), std::string(3000, 'x') }) {
        // The trace is cut to 20 bytes to keep the 3000-character name out of failure messages.
        SCOPED_TRACE(name.substr(0, 20));
        CardFields card = zhang();
        card.name = name;
        card.company = name;
        foundation::Value parsed = foundation::Json::parse(cardJson(card));
        ASSERT_TRUE(parsed.isDictionary());
        EXPECT_EQ(parsed["name"].string(), name);
        EXPECT_EQ(parsed["company"].string(), name);
        // The email is written after both awkward values, so it reads back right only if they
        // ended where they should.
        EXPECT_EQ(parsed["email"].string(), card.email);
    }
}

TEST(CardAddressTest, AbsentValuesAreEmptyTextsNeverNull)
{
    CardFields card;
    // Set to an empty text so that the key is written and all seven can be compared.
    card.department = "";
    EXPECT_EQ(cardJson(card),
        R"({"name":"","phone":"","short":0,"company":"","department":"","email":"","imgurl":""})");
}

TEST(CardAddressTest, QueryValueIsPercentEncoded)
{
    CardFields card = zhang();
    // Unencoded, the ampersand would start another parameter and the hash would end the query.
    card.name = "A&B #1 \"x\"";
    const std::string address = cardAddress("https://www.orbalt.example", card);
    const std::string prefix
        = "https://www.orbalt.example/zoz_uz/sharecard/shareCard.html?userinfo=";
    ASSERT_EQ(address.substr(0, prefix.size()), prefix);
    const std::string query = address.substr(prefix.size());
    // A check that does not rely on percentEncode, which the next line uses to work out the
    // expected value.
    EXPECT_EQ(query.find_first_of("&#\" {}:,"), std::string::npos) << query;
    EXPECT_EQ(query, foundation::percentEncode(cardJson(card)));
}

TEST(CardAddressTest, DownloadAndPictureAddresses)
{
    EXPECT_EQ(downloadAddress("https://m.example", "10001"), "https://m.example/ravo/10001");
    // The slash in the id becomes %2F, so the id stays a single path segment.
    EXPECT_EQ(downloadAddress("https://m.example", "a/b"), "https://m.example/ravo/a%2Fb");
    EXPECT_EQ(shareImageAddress("https://img.example"),
        "https://img.example/upload/appravo/orbalt_ravo.png");
}

TEST(CardAddressTest, CardTextNamesSenderCardAndCorp)
{
    // Sender first, then the name on the card. Two blanks separate name, phone and company, and
    // four come before the invitation.
    EXPECT_EQ(cardText("张伟", "李娜", "13800000002", "橙子科技有限公司", "https://www.x"),
        "张伟通过[Orbalt]给你发来的名片:李娜  13800000002  橙子科技有限公司    "
        "我正在使用RavoOrbalt，一站式信息化服务让沟通随时随地，快来和我一起使用吧！下载地址:"
        "https://www.x");
}

}  // namespace
}  // namespace sharing
