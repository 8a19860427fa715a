// The hub's older checks and helpers that need no server: the user check that tells a wrong
// character from a wrong length, the trimmed length test, the empty record and the child
// element helper.
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/XMPPManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The length is checked before the characters: 51 Chinese characters break both rules and give 26,
// while 50 give 27. That also shows the length is counted in characters, since 50 of them take 150
// bytes in UTF-8.
TEST(XMPPManagerOlderFormsTest, JudgeUserTellsAWrongCharacterFromAWrongLength)
{
    struct Case {
        const char* name;
        std::optional<std::string> text;
        int code;
    };
    std::string chinese50;
    for (int i = 0; i < 50; ++i)
        chinese50 += "中";
    for (const Case& c : {
             Case { "Absent", std::nullopt, 4 },
             Case { "Empty", "", 5 },
             Case { "Valid", "12_ab", 0 },
             Case { "Underscore", "_", 0 },
             Case { "Fifty", std::string(50, 'a'), 0 },
             Case { "FiftyOne", std::string(51, 'a'), 26 },
             Case { "Hyphen", "a-b", 27 },
             Case { "FiftyChineseCountAsFifty", chinese50, 27 },
             Case { "FiftyOneChinese", chinese50 + "中", 26 },
         }) {
        SCOPED_TRACE(c.name);
        std::optional<std::string_view> view;
        // An absent text leaves the view unset, which must stay different from an empty one: 4
        // against 5.
        if (c.text)
            view = *c.text;
        EXPECT_EQ(XMPPManager::judgeUser(view), c.code);
    }
}

TEST(XMPPManagerOlderFormsTest, RestrictionsTrimTheLengthAndRefuseControlCharacters)
{
    // 54 characters in all, of which 50 remain once the blanks at both ends are trimmed.
    EXPECT_TRUE(XMPPManager::isRestrictlength(" \t" + std::string(50, 'x') + " \n"));
    EXPECT_FALSE(XMPPManager::isRestrictlength(std::string(51, 'x')));
    EXPECT_TRUE(XMPPManager::isRestrict("plain text"));
    EXPECT_FALSE(XMPPManager::isRestrict("tab\there"));
}

TEST(XMPPManagerOlderFormsTest, CurrentUserIsANewEmptyRecordEachTime)
{
    auto a = XMPPManager::currentUser();
    auto b = XMPPManager::currentUser();
    ASSERT_TRUE(a && b);
    // Compares the pointers, so a shared record handed out twice would fail here.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->userName.empty());
}

TEST(XMPPManagerOlderFormsTest, XmlAddChildAddsOneTextChild)
{
    xmpp::XmlElement query { "query", "jabber:iq:userinfo" };
    // The ampersand must come back as given, not in its escaped XML form.
    XMPPManager::xmlAddChild(query, "name", "Ann & Bo");
    ASSERT_EQ(query.children().size(), 1u);
    EXPECT_EQ(query.childText("name"), "Ann & Bo");
}

}  // namespace
