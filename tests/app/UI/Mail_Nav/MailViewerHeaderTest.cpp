// The viewer header's texts: names, "我", subject, summary, date and token tags.
#include "app/UI/Mail_Nav/model/MailViewerHeader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace {

// Checks the texts the viewer header shows, as plain functions over addresses and message headers.
// The name and summary tests share this account as "me" and colleagues() as the contacts lookup.
// The date test is the one that changes process state, the time zone, and it puts that back before
// it ends.
const std::string kAccount = "bob@orbalt.test";

// Knows one colleague only. Any other mailbox gives nullopt, which lets nameOf go on to the
// display name and then the mailbox.
mailheader::ContactName colleagues()
{
    return [](const std::string& email) -> std::optional<std::string> {
        static const std::map<std::string, std::string> known { { "alice@orbalt.test", "李丽" } };
        auto found = known.find(email);
        if (found == known.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(MailViewerHeaderTest, OwnAddressIsTheWholeMailboxInAnyCase)
{
    struct Case {
        const char* mailbox;
        bool own;
    };
    // The near misses add characters before or after the full address, so a substring, prefix or
    // suffix match would wrongly claim them.
    for (Case c : { Case { "bob@orbalt.test", true }, Case { "BOB@Orbalt.TEST", true },
             Case { "xbob@orbalt.test", false }, Case { "bob@orbalt.test.cn", false },
             Case { "", false } }) {
        SCOPED_TRACE(c.mailbox);
        EXPECT_EQ(mailheader::isOwnAddress(c.mailbox, kAccount), c.own);
    }
}

TEST(MailViewerHeaderTest, NamesPreferMeThenColleagueThenDisplayNameThenMailbox)
{
    struct Case {
        mail::Address address;
        const char* name;
    };
    // Each row takes away the source that won before it. The last mailbox ends in the account's
    // own address and still must not become "我".
    for (const Case& c : { Case { { "Robert", "Bob@orbalt.test" }, "我" },
             Case { { "Alice Smith", "alice@orbalt.test" }, "李丽" },
             Case { { "Carol", "carol@orbalt.test" }, "Carol" },
             Case { { "", "dave@orbalt.test" }, "dave@orbalt.test" },
             Case { { "", "wangbob@orbalt.test" }, "wangbob@orbalt.test" } }) {
        SCOPED_TRACE(c.address.mailbox);
        EXPECT_EQ(mailheader::nameOf(c.address, kAccount, colleagues()), c.name);
    }
    // Without a contacts store the display name is next.
    EXPECT_EQ(
        mailheader::nameOf({ "Alice Smith", "alice@orbalt.test" }, kAccount, {}), "Alice Smith");
}

TEST(MailViewerHeaderTest, SubjectAndSummaryTexts)
{
    EXPECT_EQ(mailheader::subjectText(""), "无主题");
    EXPECT_EQ(mailheader::subjectText("周报"), "周报");

    mail::MessageHeader mine;
    mine.from = mail::Address { "", "bob@orbalt.test" };
    mine.to = { { "", "alice@orbalt.test" }, { "Carol", "carol@orbalt.test" } };
    // Every recipient name is followed by a space and the separator comes after that space, hence
    // the blank before "、" and the one at the end.
    EXPECT_EQ(mailheader::summaryText(mine, kAccount, colleagues()), "我 发至 李丽 、Carol ");

    mail::MessageHeader theirs;
    theirs.from = mail::Address { "Carol", "carol@orbalt.test" };
    theirs.to = { { "", "BOB@orbalt.test" } };
    EXPECT_EQ(mailheader::summaryText(theirs, kAccount, colleagues()), "Carol 发至 我 ");
}

TEST(MailViewerHeaderTest, DateIsLocalMinutes)
{
    const char* old = std::getenv("TZ");
    // Copied before setenv runs, because changing the environment may invalidate the pointer
    // getenv returned.
    std::string saved = old ? old : "";
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    // Shanghai is eight hours ahead of UTC, so 15:05 becomes 23:05 on the same day. EXPECT, unlike
    // ASSERT, does not leave the test on failure, so the zone is still restored.
    EXPECT_EQ(mailheader::dateText(1798729500), "2026-12-31 23:05");  // 15:05 UTC
    // An unset TZ differs from an empty one, so the variable is removed again if it was not there
    // before.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(MailViewerHeaderTest, TokenTagsNameSenderRecipientsAndCopies)
{
    mail::MessageHeader header;
    header.from = mail::Address { "A", "a@x.test" };
    header.to = { { "B", "b@x.test" }, { "C", "c@x.test" } };
    header.cc = { { "D", "d@x.test" } };
    header.bcc = { { "E", "e@x.test" } };
    struct Case {
        long tag;
        const char* mailbox;  // null: none
    };
    // The sender is 256, recipients start at 512 and copies at 768, with the list index added: 513
    // is 512 + 1, the second recipient. An index past the end gives nothing, and so does 1024
    // although the header has a bcc entry.
    for (Case c : { Case { 256, "a@x.test" }, Case { 512, "b@x.test" }, Case { 513, "c@x.test" },
             Case { 514, nullptr }, Case { 768, "d@x.test" }, Case { 769, nullptr },
             Case { 1024, nullptr }, Case { 255, nullptr }, Case { 1280, nullptr } }) {
        SCOPED_TRACE(c.tag);
        auto address = mailheader::addressForTag(header, c.tag);
        if (!c.mailbox) {
            EXPECT_EQ(address, std::nullopt);
            continue;
        }
        ASSERT_TRUE(address);
        EXPECT_EQ(address->mailbox, c.mailbox);
    }
}

}  // namespace
