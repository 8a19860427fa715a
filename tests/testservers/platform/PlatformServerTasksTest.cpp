// The stand-in's tasks as the task screens rely on them: a coded system entry per change, stars
// per member and archiving per task, members that toggle, leaving versus deleting, status ids
// that are their creation stamps, what a removed member may still read, and the notice every
// new entry sends to the task's other members.
#include "tests/testservers/platform/ServerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platformserver::test {
namespace {

// Tests act on the server_ that ServerTest sets up and read the outcome back over HTTP. Notices
// reach them by another way: the sink appends to notices_, and takeNotices hands over what has
// gathered since it was last called.
class PlatformServerTasksTest : public ServerTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, since the next line already uses server_.
        ServerTest::SetUp();
        server_->setNoticeSink([this](const Notice& n) {
            // The lock lets the sink be called from a thread other than the test's. An entry is
            // the recipient's id, a space and the raw content, so one string comparison checks
            // both who was told and what.
            std::lock_guard lock(mutex_);
            notices_.push_back(std::to_string(n.userId) + " " + n.content);
        });
    }
    std::vector<std::string> takeNotices()
    {
        std::lock_guard lock(mutex_);
        // The swap empties the list under the same lock, so a notice arriving meanwhile lands in
        // the next batch and is neither lost nor returned twice.
        return std::exchange(notices_, {});
    }
    ApiClient wang() { return as("13800000003", "wangqiang-pass3"); }

    // The task as `client` lists it (from the full list), or an empty object.
    static Json listed(ApiClient& client, const std::string& task)
    {
        // Asking with "0" brings the full list, in which tasks the client has left or that were
        // deleted still appear with action_type 2. The tests for leaving and deleting depend on
        // that.
        const Json all = client.get("user/tasks", { { "If-Modified-Since", "0" } }).json();
        for (const Json& t : all.items())
            if (t["task_id"].asString() == task)
                return t;
        return Json::object();
    }
    static Json statuses(ApiClient& client, const std::string& task)
    {
        return client.get("tasks/" + task + "/statuses", { { "If-Modified-Since", "0" } }).json();
    }
    // Contents of the system entries, oldest first.
    static std::vector<std::string> systemCodes(ApiClient& client, const std::string& task)
    {
        // Entries other than status_type "1", such as posted texts, are passed over. The rest
        // become "code/creator", so "4/10003" reads as code 4 written by user 10003.
        std::vector<std::string> out;
        const Json all = statuses(client, task);
        for (const Json& s : all.items())
            if (s["status_type"].asString() == "1")
                out.push_back(s["content"].asString() + "/" + s["creator_id"].asString());
        return out;
    }

    std::mutex mutex_;
    std::vector<std::string> notices_;
};

TEST_F(PlatformServerTasksTest, EachChangeWritesItsCodeAndAStarWritesNone)
{
    struct Case {
        const char* name;
        const char* who;
        httplib::Params form;
        std::vector<std::string> codes;  // the new system entries
    };
    // The rows run in this order on one task and build on each other. The first comment gives code
    // 1 and the next gives 2; the first deadline gives 7 and the next gives 5. In the last row li
    // sends 5, which his earlier star and zhang's archiving already amount to, so no entry
    // follows.
    const std::vector<Case> cases {
        { "Name", "zhang", { { "name", "年度总结" } }, { "0/10001" } },
        { "FirstComment", "li", { { "comment", "{\"text\":\"a\"}" } }, { "1/10002" } },
        { "LaterComment", "zhang", { { "comment", "{\"text\":\"b\"}" } }, { "2/10001" } },
        { "MemberAdded", "li", { { "members", "[\"10003\"]" } }, { "3/10002" } },
        { "CreatorOnlyNamed", "zhang", { { "members", "[\"10001\"]" } }, {} },
        { "FirstDeadline", "zhang", { { "deadline", "1800000000000" } }, { "7/10001" } },
        { "LaterDeadline", "li", { { "deadline", "1800000999000" } }, { "5/10002" } },
        { "Star", "li", { { "category", "1" } }, {} },
        { "Archive", "zhang", { { "category", "4" } }, { "6/10001" } },
        { "ArchivedAgain", "li", { { "category", "5" } }, {} },
    };
    // The this-> is needed because the new local hides the member function of the same name from
    // its own initializer on.
    ApiClient zhang = this->zhang();
    ApiClient li = this->li();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiClient& who = std::string(c.who) == "zhang" ? zhang : li;
        // The task may already hold entries, so the count taken before the change marks where the
        // new ones begin.
        std::size_t before = systemCodes(zhang, "4001").size();
        Answer a = who.put("tasks/4001", c.form);
        ASSERT_EQ(a.status, 200) << a.body;
        auto codes = systemCodes(zhang, "4001");
        // Comparing the whole tail catches extra entries as well as missing ones. For the star the
        // tail has to be empty.
        EXPECT_EQ(std::vector<std::string>(codes.begin() + long(before), codes.end()), c.codes);
    }
    // Leaving writes "4" by the one who left.
    ASSERT_EQ(wang().del("tasks/4001").status, 200);
    // Wang can leave here because the MemberAdded row put 10003 into the task.
    EXPECT_EQ(systemCodes(zhang, "4001").back(), "4/10003");
}

// Archiving adds 4 to what each member sees and leaves the star alone: zhang goes from 1 to 5, li
// from 0 to 4.
TEST_F(PlatformServerTasksTest, StarsArePerMemberAndArchivingIsPerTask)
{
    ApiClient zhang = this->zhang();
    ApiClient li = this->li();
    ASSERT_EQ(zhang.put("tasks/4001", { { "category", "1" } }).status, 200);
    EXPECT_EQ(listed(zhang, "4001")["category"].asString(), "1");
    EXPECT_EQ(listed(li, "4001")["category"].asString(), "0");

    Answer archived = li.put("tasks/4001", { { "category", "4" } });
    ASSERT_EQ(archived.status, 200) << archived.body;
    // The answer to a change shows the task as the caller sees it, so li gets 4 although zhang's
    // list says 5.
    EXPECT_EQ(archived.json()["category"].asString(), "4");
    EXPECT_EQ(listed(zhang, "4001")["category"].asString(), "5") << "his star stays";
    EXPECT_EQ(listed(li, "4001")["category"].asString(), "4");

    // The seed's starred task is starred for each of its members.
    EXPECT_EQ(listed(li, "4002")["category"].asString(), "1");
}

// A change of "members" flips each id it names: someone outside the task is added, someone inside
// is removed. The same request from li therefore succeeds the first time and is refused the
// second, when it would mean a removal.
TEST_F(PlatformServerTasksTest, MembersToggleAndOnlyTheCreatorRemoves)
{
    ApiClient zhang = this->zhang();
    ApiClient li = this->li();
    ApiClient wang = this->wang();
    // Anyone in the task adds; only the creator removes; the creator always stays.
    ASSERT_EQ(li.put("tasks/4001", { { "members", "[\"10003\"]" } }).status, 200);
    EXPECT_EQ(listed(wang, "4001")["action_type"].asInt(), 1);
    Answer refused = li.put("tasks/4001", { { "members", "[\"10003\"]" } });
    EXPECT_EQ(refused.status, 403) << refused.body;
    EXPECT_EQ(listed(wang, "4001")["action_type"].asInt(), 1) << "a refused change does nothing";
    // Naming the creator along with wang must not make the request fail. His id is passed over and
    // 10003 alone goes.
    Answer removed = zhang.put("tasks/4001", { { "members", "[\"10003\", \"10001\"]" } });
    ASSERT_EQ(removed.status, 200) << removed.body;
    std::vector<std::string> members;
    const Json answer = removed.json();
    for (const Json& m : answer["members"].items())
        members.push_back(m.asString());
    // The comparison includes the order of the ids in the answer.
    EXPECT_EQ(members, (std::vector<std::string> { "10001", "10002" }));
    EXPECT_EQ(listed(wang, "4001")["action_type"].asInt(), 2);
}

TEST_F(PlatformServerTasksTest, AMemberLeavesWhileTheCreatorDeletesForAll)
{
    ApiClient zhang = this->zhang();
    ApiClient li = this->li();
    ASSERT_EQ(li.del("tasks/4001").status, 200);
    EXPECT_EQ(listed(li, "4001")["action_type"].asInt(), 2);
    // Li's leaving must not touch the task for the creator, who keeps it with himself as its one
    // member.
    Json kept = listed(zhang, "4001");
    EXPECT_EQ(kept["action_type"].asInt(), 1);
    EXPECT_EQ(kept["members"].size(), 1u);
    EXPECT_EQ(systemCodes(zhang, "4001").back(), "4/10002");

    // Li is taken back in first, so that the deletion below has a current member to reach. Without
    // this step his action_type would be 2 from his own leaving and prove nothing.
    ASSERT_EQ(zhang.put("tasks/4001", { { "members", "[\"10002\"]" } }).status, 200);
    ASSERT_EQ(zhang.del("tasks/4001").status, 200);
    EXPECT_EQ(listed(zhang, "4001")["action_type"].asInt(), 2);
    EXPECT_EQ(listed(li, "4001")["action_type"].asInt(), 2);
    // The list still reports the deleted task with action_type 2, while asking for the task itself
    // gives 404.
    EXPECT_EQ(li.get("tasks/4001").status, 404);
}

TEST_F(PlatformServerTasksTest, StatusIdsAreCreationStampsAndReadsMoveTheLastReadTime)
{
    ApiClient li = this->li();
    // The posts follow each other without a pause and may fall into the same millisecond. The
    // strict comparison below still wants a different, larger id for each.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(li.post("tasks/4001/statuses",
                        { { "content_type", "text" }, { "content", "第" + std::to_string(i) },
                            { "packet_id", "p" + std::to_string(i) } })
                      .status,
            200);
    std::string previous;
    const Json all = statuses(li, "4001");
    for (const Json& s : all.items()) {
        EXPECT_EQ(s["status_id"].asString(), s["create_time"].asString());
        EXPECT_GT(s["status_id"].asString(), previous);  // 13 digits: text order is time order
        previous = s["status_id"].asString();
    }
    // Fetching the statuses above was itself the read, so the newest id fetched is now li's last
    // read time.
    EXPECT_EQ(listed(li, "4001")["last_read_time"].asString(), previous);
}

// The removal is placed between two posts, so that one text lies on each side of the line up to
// which li may read.
TEST_F(PlatformServerTasksTest, ARemovedMemberReadsUpToHisRemoval)
{
    ApiClient zhang = this->zhang();
    ApiClient li = this->li();
    ASSERT_EQ(li.post("tasks/4001/statuses",
                    { { "content_type", "text" }, { "content", "移除前" }, { "packet_id", "a" } })
                  .status,
        200);
    ASSERT_EQ(zhang.put("tasks/4001", { { "members", "[\"10002\"]" } }).status, 200);
    ASSERT_EQ(zhang
                  .post("tasks/4001/statuses",
                      { { "content_type", "text" }, { "content", "移除后" }, { "packet_id", "b" } })
                  .status,
        200);
    // Reading still answers 200 after the removal, while posting gives 404 below. A user who was
    // never in the task gets 404 even for reading.
    Answer read = li.get("tasks/4001/statuses", { { "If-Modified-Since", "0" } });
    ASSERT_EQ(read.status, 200) << read.body;
    std::vector<std::string> contents;
    const Json all = read.json();
    for (const Json& s : all.items())
        contents.push_back(s["content"].asString());
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents.back(), "3") << "the entry telling of his removal is the last he reads";
    EXPECT_EQ(std::count(contents.begin(), contents.end(), "移除前"), 1);
    EXPECT_EQ(std::count(contents.begin(), contents.end(), "移除后"), 0);
    EXPECT_EQ(li.post("tasks/4001/statuses",
                    { { "content_type", "text" }, { "content", "x" }, { "packet_id", "c" } })
                  .status,
        404);
    EXPECT_EQ(chen().get("tasks/4001/statuses").status, 404) << "never a member";
}

TEST_F(PlatformServerTasksTest, EveryNewEntryNoticesTheOtherMembers)
{
    const std::string notice = R"({"module":"task_status","res_id":"4001"})";
    ApiClient zhang = this->zhang();
    ApiClient li = this->li();
    // Drops what has gathered so far, so that the next batch holds the notices of li's post and
    // nothing else.
    takeNotices();
    ASSERT_EQ(li.post("tasks/4001/statuses",
                    { { "content_type", "text" }, { "content", "hi" }, { "packet_id", "n1" } })
                  .status,
        200);
    // The notices are taken as soon as the answer is in, so the sink has to be called before the
    // server answers. The exact list also shows that li gets no notice of his own post.
    EXPECT_EQ(takeNotices(), (std::vector<std::string> { "10001 " + notice }));

    ASSERT_EQ(zhang.put("tasks/4001", { { "category", "1" } }).status, 200);
    EXPECT_TRUE(takeNotices().empty()) << "a star is nobody else's news";

    ASSERT_EQ(zhang.put("tasks/4001", { { "members", "[\"10003\"]" } }).status, 200);
    auto added = takeNotices();
    // Sorted because the order in which the members are told is not what is tested here.
    std::sort(added.begin(), added.end());
    // The member just added is told as well, so the recipients are worked out from the membership
    // after the change.
    EXPECT_EQ(added, (std::vector<std::string> { "10002 " + notice, "10003 " + notice }));

    // The one just removed hears of it too.
    ASSERT_EQ(zhang.put("tasks/4001", { { "members", "[\"10002\"]" } }).status, 200);
    auto removed = takeNotices();
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string> { "10002 " + notice, "10003 " + notice }));
}

}  // namespace
}  // namespace platformserver::test
