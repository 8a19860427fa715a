// The question before a sign-out or an account's removal leaves kept mail behind: its text for
// what is left, and its buttons.
#include "app/UI/Mail_Nav/MailKeptLeaving.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MailKeptLeavingTest, TheQuestionCountsWhatTheServerLacks)
{
    using mailwrites::Leaving;
    struct Case {
        Leaving what;
        int drafts;
        int sentCopies;
        const char* text;
    };
    const Case cases[] = {
        { Leaving::SignOut, 1, 0, "有1封草稿未能存入服务器，注销登录后将被删除。" },
        { Leaving::SignOut, 2, 1,
            "有2封草稿和1封已发送邮件的副本未能存入服务器，注销登录后将被删除。" },
        { Leaving::RemoveAccount, 0, 3,
            "有3封已发送邮件的副本未能存入服务器，删除账号后将被删除。" },
        { Leaving::RemoveAccount, 12, 0, "有12封草稿未能存入服务器，删除账号后将被删除。" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mailwrites::keptLeftQuestion(c.what, { c.drafts, c.sentCopies }), c.text);
    }
    EXPECT_STREQ(mailwrites::leaveButton(Leaving::SignOut), "注销登录");
    EXPECT_STREQ(mailwrites::leaveButton(Leaving::RemoveAccount), "删除账号");
}

}  // namespace
