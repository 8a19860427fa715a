// A reader report's update of a stored letter, whatever characters its id holds.
#include "app/UI/conversations/engine/JTLetterReport.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

namespace {

std::string unread(const std::string& body)
{
    return *foundation::Json::write(foundation::Json::parse(body)["unread_members"]);
}

TEST(JTLetterReportTest, FindsTheLetterByItsIdHoweverTheBodyWritesIt)
{
    struct Case {
        const char* name;
        std::string body;
        std::string id;
    };
    const Case cases[] = {
        { "number", R"({"jid":100001,"unread_members":["1","2"]})", "100001" },
        { "text", R"({"jid":"jimao-1f","unread_members":["1","2"]})", "jimao-1f" },
        // The body escapes what the id holds: quotes, a slash, a character past ASCII.
        { "quotes", R"({"jid":"a\"b","unread_members":["1","2"]})", "a\"b" },
        { "slash", R"({"jid":"a\/b","unread_members":["1","2"]})", "a/b" },
        { "unicode", R"({"jid":"\u4fe1","unread_members":["1","2"]})", "信" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(letterreport::jidText(c.body), c.id);
        auto updated = letterreport::apply(c.body, "2", c.id);
        ASSERT_TRUE(updated);
        EXPECT_EQ(unread(*updated), R"(["1"])");
        EXPECT_EQ(letterreport::jidText(*updated), c.id);
        EXPECT_FALSE(letterreport::apply(c.body, "2", c.id + "x")) << "another letter's report";
    }
}

}  // namespace
