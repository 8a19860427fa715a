// The notices the stand-in platform sends through the IM server on membership changes: who
// gets which title and content for each change, nothing for a refused change, and the HTTP
// link that posts them to a real IM stand-in's control call.
#include "tests/support/RawXmppClient.h"
#include "tests/testservers/platform/ServerFixture.h"
#include "testservers/im/ImServer.h"
#include "testservers/platform/NoticeLink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platformserver::test {
namespace {

// Records which notices the platform server emits for membership changes and compares them with
// expected text. SetUp installs a sink that appends each notice to notices_, and notices()
// flattens that list into one string per entry. The table test starts the server afresh for each
// change and installs the sink again, so the cases don't depend on one another. The delivery test
// swaps in the HTTP sink instead and reads the result as an XMPP client of a running IM server.
// NoticeLinkTest needs neither server: it checks address parsing and account names alone.
class PlatformServerNoticeTest : public ServerTest {
public:
    // The cases below act as these users.
    using ServerTest::li;
    using ServerTest::zhang;
    using ServerTest::zhao;

protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        collectNotices();
    }
    void collectNotices()
    {
        // The sink may be called on a server thread while the test body reads, so both sides take
        // mutex_. It captures this, so the server must not call it once the fixture's members are
        // gone.
        server_->setNoticeSink([this](const Notice& n) {
            std::lock_guard lock(mutex_);
            notices_.push_back(n);
        });
    }
    // "uid corp title content" per notice, in the order sent.
    std::vector<std::string> notices()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        // An empty title still leaves its two separators, which is why many expected lines have
        // two spaces after the corp, as in "10002 1001  {...}".
        for (const Notice& n : notices_)
            out.push_back(std::to_string(n.userId) + " " + std::to_string(n.corpId) + " " + n.title
                + " " + n.content);
        return out;
    }

    // Guards notices_. It is not recursive, so notices() must not be called with it held.
    std::mutex mutex_;
    std::vector<Notice> notices_;
};

// The content expected for approvals, departures and renames alike: it names the corp's contact
// list, not the member or the new name.
const std::string kContact1001 = R"({"module":"contact","res_id":"1001"})";

TEST_F(PlatformServerNoticeTest, EachChangeNotifiesItsPeople)
{
    struct Case {
        const char* name;
        // Takes the fixture as an argument. The lambdas are written inside a class that TEST_F
        // derives from it, and C++ refuses protected members reached through a reference to the
        // base, hence the public using declarations above.
        std::function<Answer(PlatformServerNoticeTest&)> act;
        int status;
        // Compared as a vector, so the order counts: the removal case wants 10003, who is removed,
        // before 10002.
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases {
        { "ApplicationToTheAdministrators",
            [](auto& t) { return t.zhao().post("user/corps/1001"); }, 200,
            { R"(10001 1001 赵磊申请加入橙子科技有限公司 {"module":"admin","action":"apply","res_id":"1001","from":"10006"})" } },
        { "ApplicationThroughTheMemberAction",
            [](auto& t) {
                // The second route to an application; it must yield the very same notice as the
                // direct POST in the case above.
                return t.zhao().post("corps/1001/users",
                    { { "users", R"([{"user_id":"10006"}])" }, { "action", "apply" } });
            },
            200,
            { R"(10001 1001 赵磊申请加入橙子科技有限公司 {"module":"admin","action":"apply","res_id":"1001","from":"10006"})" } },
        { "ApprovalToTheOthers",
            [](auto& t) {
                // The approved user 10004 is among the recipients, while 10001, who approves, gets
                // nothing.
                return t.zhang().post("corps/1001/users",
                    { { "users", R"([{"user_id":"10004"}])" }, { "action", "approve" } });
            },
            200,
            { "10002 1001  " + kContact1001, "10003 1001  " + kContact1001,
                "10004 1001  " + kContact1001 } },
        { "RemovalToHimAndTheOthers",
            [](auto& t) { return t.zhang().del("corps/1001/users/10003"); }, 200,
            { R"(10003 1001  {"module":"contact_user","action":"DELETE","res_id":"10003"})",
                "10002 1001  " + kContact1001 } },
        { "LeavingToTheOthers", [](auto& t) { return t.li().del("user/corps/1001"); }, 200,
            { "10001 1001  " + kContact1001, "10003 1001  " + kContact1001 } },
        { "MemberRenameToTheOthers",
            [](auto& t) {
                // The path "users" carries no corp id, so the same client first logs in to corp
                // 1001 and then sends the rename.
                auto zhang = t.zhang();
                zhang.post("user/login_corp", { { "corp_id", "1001" } });
                return zhang.put(
                    "users", { { "users", R"([{"user_id":"10002","name":"李娜娜"}])" } });
            },
            200, { "10002 1001  " + kContact1001, "10003 1001  " + kContact1001 } },
        { "CorpRenameToTheOthers",
            [](auto& t) {
                return t.zhang().put("corps/1001", { { "corp_name", "橙子科技" } });
            },
            200, { "10002 1001  " + kContact1001, "10003 1001  " + kContact1001 } },
        { "DissolutionToTheOthers", [](auto& t) { return t.zhang().del("corps/1001"); }, 200,
            { R"(10002 1001  {"module":"corporation","action":"DELETE","from":"10001","res_id":"1001"})",
                R"(10003 1001  {"module":"corporation","action":"DELETE","from":"10001","res_id":"1001"})" } },
        { "RefusedApprovalSendsNothing",
            [](auto& t) {
                return t.li().post("corps/1001/users",
                    { { "users", R"([{"user_id":"10004"}])" }, { "action", "approve" } });
            },
            403, {} },
        { "RefusedDissolutionSendsNothing", [](auto& t) { return t.li().del("corps/1001"); }, 403,
            {} },
        { "InvitationSendsNothing",
            [](auto& t) {
                // The invited person is given by name and phone, without a user id. The call
                // succeeds with 200 and the list must still be empty.
                return t.zhang().post("corps/1001/users",
                    { { "users", R"([{"name":"新人","phone":"13911110001"}])" },
                        { "action", "invite" } });
            },
            200, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change the membership, and one dissolves corp 1001, so each needs a new start
        // from the initial data.
        server_->stop();
        startServer();
        collectNotices();
        Answer a = c.act(*this);
        EXPECT_EQ(a.status, c.status) << a.body;
        // Read straight after the answer, without waiting: the test relies on the server calling
        // the sink before it answers the request.
        EXPECT_EQ(notices(), c.notices);
        // Locked only after the comparison, since notices() takes the same mutex and would
        // deadlock.
        std::lock_guard lock(mutex_);
        notices_.clear();
    }
}

TEST_F(PlatformServerNoticeTest, TheHttpLinkDeliversToTheImAccount)
{
    imserver::ImServer im;
    std::string error;
    ASSERT_TRUE(im.start(&error)) << error;
    // The account name has to equal what noticeNode builds for user 10001 in corp 1001, so the
    // part after '#' is the same string that is passed to httpNoticeSink below.
    ASSERT_TRUE(im.addUser({ "10001_1001#580426vk", "secret", "张伟", "13800000001", "" }));
    const std::string portFile = ::testing::TempDir() + "/im-ports.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // readControlToken opens it.
    std::ofstream(portFile) << im.portsJson(true);
    auto token = readControlToken(portFile, &error);
    ASSERT_TRUE(token) << error;
    auto sink
        = httpNoticeSink("http://127.0.0.1:" + std::to_string(im.httpPort()) + "/control/notice",
            *token, "580426vk", &error);
    ASSERT_TRUE(sink) << error;
    server_->setNoticeSink(*sink);

    EXPECT_EQ(zhao().post("user/corps/1001").status, 200);
    // 张伟 was offline: the notice comes with his next login.
    testsupport::RawXmppClient zhangIm("");
    ASSERT_TRUE(zhangIm.connect(im.xmppPort()));
    ASSERT_TRUE(zhangIm.login("10001_1001#580426vk", "secret"));
    zhangIm.presence();
    auto notice = zhangIm.waitFor([](const testsupport::XmlNode& n) {
        return n.name == "message" && n.child("x", "jabber:x:SystemMessageExtention");
    });
    // Fatal, like the check on the two children below, because the pointers are dereferenced right
    // after.
    ASSERT_TRUE(notice);
    const auto* x = notice->child("x", "jabber:x:SystemMessageExtention");
    ASSERT_TRUE(x->child("title") && x->child("content"));
    EXPECT_EQ(x->child("title")->text, "赵磊申请加入橙子科技有限公司");
    EXPECT_EQ(x->child("content")->text,
        R"({"module":"admin","action":"apply","res_id":"1001","from":"10006"})");
}

TEST(NoticeLinkTest, RefusesWhatIsNoPlainHttpAddress)
{
    // One defect each: the https scheme, no scheme, no path, no port.
    for (const char* url : { "https://127.0.0.1:1/control/notice", "127.0.0.1:1/x",
             "http://127.0.0.1:1", "http://127.0.0.1/control/notice" }) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(httpNoticeSink(url, "t", "", &error));
        EXPECT_FALSE(error.empty());
    }
    Notice n { 10001, 1001, "", "" };
    // An empty suffix drops the '#' as well.
    EXPECT_EQ(noticeNode(n, ""), "10001_1001");
    EXPECT_EQ(noticeNode(n, "580426vk"), "10001_1001#580426vk");
}

}  // namespace
}  // namespace platformserver::test
