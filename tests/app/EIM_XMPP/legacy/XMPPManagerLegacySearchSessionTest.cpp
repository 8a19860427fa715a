// The older interface's user search against the IM stand-in: the fixed id "W9VL6-29" to the
// search service, the reply's users, an error reply and a time-out as failures, two searches
// in flight each with its own answer, the name checks and the search while signed out.
#include "tests/app/EIM_XMPP/legacy/LegacySupport.h"

#include "app/EIM_XMPP/Model/UserModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace legacytest;

// What one search's blocks heard.
struct Search {
    // The blocks hold this through a shared pointer, so an answer that arrives after the Search
    // object is gone still has somewhere valid to write.
    struct Lists {
        int begun = 0;
        std::vector<std::vector<std::string>> found;  // user names per finish
        std::vector<std::string> failures;
    };
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();

    void run(Legacy& legacy, std::optional<std::string> name)
    {
        // Each block captures its own copy of the pointer. Two Search objects therefore never
        // share a list, which is how an answer given to the wrong search becomes visible.
        legacy.searchUser(
            std::move(name), [l = lists] { ++l->begun; },
            [l = lists](std::vector<std::shared_ptr<UserModel>> users) {
                std::vector<std::string> names;
                for (const auto& u : users)
                    names.push_back(u->userName + "|" + u->jid);
                l->found.push_back(std::move(names));
            },
            [l = lists](std::string text) { l->failures.push_back(std::move(text)); });
    }
    [[nodiscard]] std::size_t reports() const
    {
        // Begin calls are not counted. A finish with an empty list does count, so a search that
        // finds nobody still ends the wait.
        return lists->found.size() + lists->failures.size();
    }
};

class LegacySearchTest : public LegacyTest {
protected:
    std::size_t searchesSent() const
    {
        std::size_t n = 0;
        // Each condition is a bool that adds 0 or 1. The id alone would not do, because the stanza
        // must also be addressed to the search service.
        for (const auto& r : server().received())
            n += r.channel == "xmpp" && r.text.find("id=\"W9VL6-29\"") != std::string::npos
                && r.text.find("to=\"search.orbalt.test\"") != std::string::npos;
        return n;
    }
};

TEST_F(LegacySearchTest, FindsUsersUnderTheFixedIdAndNamesThemWithoutTheKey)
{
    loggedIn();
    const std::string name = "sa" + user_;
    // The account is created with "#" and the key after its name, and the result must show neither
    // in the name nor in the address.
    ASSERT_TRUE(server().addUser({ name + "#" + kKey, kPassword, "Sa", "", "" }));
    Search search;
    search.run(*legacy_, name);
    ASSERT_TRUE(waitUntil([&] { return search.reports() >= 1; }));
    clock_->runUntilIdle();
    EXPECT_EQ(search.lists->begun, 1);
    EXPECT_TRUE(search.lists->failures.empty());
    EXPECT_EQ(
        search.lists->found, (std::vector<std::vector<std::string>> { { name + "|" + name } }));
    EXPECT_EQ(searchesSent(), 1u);
}

// Both queries go out under the same fixed id, so the id alone cannot tell which reply belongs to
// which search. Different user names make a swapped answer visible.
TEST_F(LegacySearchTest, TwoSearchesInFlightEachGetTheirOwnAnswer)
{
    loggedIn();
    const std::string a = "sa" + user_;
    const std::string b = "sb" + user_;
    ASSERT_TRUE(server().addUser({ a + "#" + kKey, kPassword, "A", "", "" }));
    ASSERT_TRUE(server().addUser({ b + "#" + kKey, kPassword, "B", "", "" }));
    Search first;
    Search second;
    first.run(*legacy_, a);
    second.run(*legacy_, b);
    ASSERT_TRUE(waitUntil([&] { return first.reports() >= 1 && second.reports() >= 1; }));
    clock_->runUntilIdle();
    EXPECT_EQ(first.lists->found, (std::vector<std::vector<std::string>> { { a + "|" + a } }));
    EXPECT_EQ(second.lists->found, (std::vector<std::vector<std::string>> { { b + "|" + b } }));
}

TEST_F(LegacySearchTest, AnErrorReplyIsAFailedSearch)
{
    loggedIn();
    // The rule holds back the service's own reply, so the error sent below is the only answer this
    // search can get.
    server().addReplyRule({ "W9VL6-29", 0, true, 1 });
    Search search;
    search.run(*legacy_, "nobody");
    // The error is sent only after the query was seen on the server. Sent earlier, it would find
    // no search waiting for it.
    ASSERT_TRUE(waitUntil([&] { return searchesSent() == 1; }));
    ASSERT_TRUE(server().sendStanza(node_,
        "<iq type='error' id='W9VL6-29' from='search.orbalt.test'>"
        "<error type='cancel'><service-unavailable "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"));
    ASSERT_TRUE(waitUntil([&] { return search.reports() >= 1; }));
    clock_->runUntilIdle();
    server().clearReplyRules();
    EXPECT_EQ(search.lists->failures, std::vector<std::string> { "搜索好友失败" });
    EXPECT_TRUE(search.lists->found.empty());
}

TEST_F(LegacySearchTest, NoReplyInThirtySecondsIsAFailedSearch)
{
    loggedIn();
    server().addReplyRule({ "W9VL6-29", 0, true, 1 });
    Search search;
    search.run(*legacy_, "nobody");
    ASSERT_TRUE(waitUntil([&] { return searchesSent() == 1; }));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    // Stops one second before the time-out, where nothing may be reported, and then goes one
    // second past it.
    clock_->runFor(XMPPManager::kReplyTimeoutSeconds - 1);
    EXPECT_EQ(search.reports(), 0u);
    clock_->runFor(2);
    clock_->runUntilIdle();
    server().clearReplyRules();
    EXPECT_EQ(search.lists->failures, std::vector<std::string> { "搜索好友失败" });
}

TEST_F(LegacySearchTest, BadNamesAreRefusedBeforeAnythingIsSent)
{
    loggedIn();
    // The second member is the exact text the failure block must receive. The 51-character name
    // lies just over the limit, and the 50-character one sent after the loop lies just on it.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        { std::nullopt, "空指针异常" },
        { std::string(), "用户名不能为空" },
        { std::string(51, 'a'), "用户名长度不能超过50" },
        { std::string("a-b"), "用户名不合法" },
        { std::string("a b"), "用户名不合法" },
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name.value_or("(nil)"));
        Search search;
        search.run(*legacy_, name);
        // The clock is not run between the call and this check, so a refusal has to be reported
        // before searchUser returns.
        EXPECT_EQ(search.lists->failures, std::vector<std::string> { text }) << "at once";
        EXPECT_EQ(search.lists->begun, 0);
    }
    Search fifty;
    fifty.run(*legacy_, std::string(50, 'a'));
    ASSERT_TRUE(waitUntil([&] { return fifty.reports() >= 1; }));
    EXPECT_TRUE(fifty.lists->failures.empty());
    // One query in total shows that none of the five bad names reached the server.
    EXPECT_EQ(searchesSent(), 1u);
}

TEST_F(LegacySearchTest, ASearchWhileSignedOutFailsFromTheMainQueue)
{
    Search search;
    search.run(*legacy_, "someone");
    // There is no login in this test. Unlike a bad name, being signed out is not reported within
    // the call but only once the main queue runs.
    EXPECT_EQ(search.reports(), 0u);
    clock_->runUntilIdle();
    EXPECT_EQ(search.lists->failures, std::vector<std::string> { "未登录" });
    EXPECT_EQ(search.lists->begun, 0);
}

}  // namespace
