// The stand-in's work-circle server over real HTTP: who is notified of what, the codes for
// deleted moments and comments, tokens bound to a corp, the batch upload's checks and the
// control calls.
#include "tests/support/WorkCircleClient.h"
#include "tests/testservers/platform/ServerFixture.h"

#include <mutex>

namespace platformserver::test {
namespace {

// Runs against the in-process server that ServerTest provides, talking to it over local HTTP as
// several users and checking both the answers and the notices the server emits. Notices reach the
// fixture through a sink that appends to notices_, and noticeRecipients drains that list.
// Notifications stored on the server are read separately through notifyTypes. Reading either one
// uses it up, so the order of the checks within a test matters.
class PlatformServerWorkCircleTest : public ServerTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the next statement already uses server_.
        ServerTest::SetUp();
        // The sink captures this, so the fixture has to stay alive for as long as the server may
        // call it.
        server_->setNoticeSink([this](const Notice& n) {
            std::lock_guard lock(mutex_);
            notices_.push_back(n);
        });
    }
    WorkCircleClient client(
        int64_t uid, const char* phone, const char* password, int64_t corp = 1001)
    {
        WorkCircleClient c(server_->port(), phone, password, uid, corp);
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value. After a failure the client is still returned and the test runs on.
        EXPECT_TRUE(c.fetchToken());
        return c;
    }
    WorkCircleClient zhangWc() { return client(10001, "13800000001", "zhangwei-pass1"); }
    WorkCircleClient liWc() { return client(10002, "13800000002", "lina-pass2"); }
    WorkCircleClient wangWc() { return client(10003, "13800000003", "wangqiang-pass3"); }

    // The undelivered notifications of `c` as "type:recipient-visible id" texts, marking them.
    static std::vector<int64_t> notifyTypes(WorkCircleClient& c)
    {
        // Returns the bare notify_type numbers in the order of the answer, from one page of 50
        // rows. Because reading marks them, unread counts have to be checked before this is
        // called.
        std::vector<int64_t> types;
        Json answer
            = c.get("get_notify.json", "since_id=0&max_id=0&unread=0&page=1&rows=50").json();
        for (const Json& n : answer["notifyList"].items())
            types.push_back(n["notify_type"].asInt());
        return types;
    }
    // Returns the user ids in order of arrival and empties the list, so a second call reports just
    // what came in between. The notice text is checked along the way.
    std::vector<int64_t> noticeRecipients()
    {
        std::lock_guard lock(mutex_);
        std::vector<int64_t> out;
        for (const Notice& n : notices_) {
            EXPECT_EQ(n.content, "工作圈推送");
            out.push_back(n.userId);
        }
        notices_.clear();
        return out;
    }

    // Guards notices_, which the sink fills and noticeRecipients reads and clears.
    std::mutex mutex_;
    std::vector<Notice> notices_;
};

TEST_F(PlatformServerWorkCircleTest, CommentsRepliesAndLikesNotifyTheirPeopleOnce)
{
    auto zhang = zhangWc();
    auto li = liWc();
    auto wang = wangWc();
    ASSERT_TRUE(zhang.publish("张伟的动态"));
    Json moment = zhang.timeline()[0];
    std::string id = std::to_string(moment["moment_id"].asInt());
    // 16:00 at UTC+8 means that the server's clock stands at 08:00 UTC when the moment is
    // published.
    EXPECT_EQ(moment["create_time"].asString(), "2027-01-15 16:00:00") << "UTC+8 of the clock";

    ASSERT_EQ(li.comment(id, "10001_1001", "李娜评论"), 1);  // 1 to 张伟
    ASSERT_EQ(zhang.comment(id, "10001_1001", "自己评论自己"), 1);  // nothing
    // Comments are listed oldest first: index 0 is 李娜's, and index 1 below is 张伟's own. The id is
    // passed as the fourth argument of comment() to make a reply.
    std::string liComment
        = std::to_string(zhang.timeline()[0]["comments"][0]["comment_id"].asInt());
    ASSERT_EQ(wang.comment(id, "10001_1001", "回复李娜", liComment), 1);  // 2 to 李娜, 3 to 张伟
    std::string zhangComment
        = std::to_string(zhang.timeline()[0]["comments"][1]["comment_id"].asInt());
    // 张伟 owns both the moment and the comment replied to, yet he gets the single type 2 and not a
    // type 3 as well.
    ASSERT_EQ(li.comment(id, "10001_1001", "回复张伟", zhangComment), 1);  // 2 to 张伟 only
    ASSERT_EQ(wang.like(id, "10001_1001"), 1);  // 4 to 张伟
    ASSERT_EQ(wang.like(id, "10001_1001"), 1);  // already liked: nothing more
    ASSERT_EQ(zhang.like(id, "10001_1001"), 1);  // own: nothing

    // In order: 李娜's comment gives 10001, 王强's reply gives 10002 and 10001, 李娜's reply gives 10001
    // and the first like gives 10001. The self-comment, the repeated like and the own like add
    // nothing.
    EXPECT_EQ(noticeRecipients(), (std::vector<int64_t> { 10001, 10002, 10001, 10001, 10001 }));
    Json unread = zhang.get("get_unread_num.json").json();
    // Types 1, 3 and 2 count as comments, which makes three; the like has its own counter.
    EXPECT_EQ(unread["comment_unread"].asInt(), 3);
    EXPECT_EQ(unread["like_unread"].asInt(), 1);
    // Newest first, the reverse of the order in which the events happened.
    EXPECT_EQ(notifyTypes(zhang), (std::vector<int64_t> { 4, 2, 3, 1 }));
    EXPECT_EQ(notifyTypes(zhang), std::vector<int64_t> {}) << "handed out once";
    EXPECT_EQ(zhang.get("get_unread_num.json").json()["comment_unread"].asInt(), 0);
    EXPECT_EQ(notifyTypes(li), std::vector<int64_t> { 2 });

    Json shown = zhang.timeline()[0];
    EXPECT_EQ(shown["comment_num"].asInt(), 4);
    // 王强 counts once despite liking twice, and 张伟's own like counts although it notified nobody.
    EXPECT_EQ(shown["like_num"].asInt(), 2);
    EXPECT_EQ(shown["liked"].asInt(), 1);
    // Index 2 is 王强's reply, and replyUserinfo names the author of the comment it answers.
    EXPECT_EQ(shown["comments"][2]["replyUserinfo"]["name"].asString(), "李娜");
    Json likers
        = zhang.get("get_like.json", "moment_id=" + id + "&since_id=0&max_id=0&page=1&rows=10")
              .json();
    ASSERT_EQ(likers["Likers"].size(), 2u);
    EXPECT_EQ(likers["Likers"][0]["comment_id"].asInt(), 0);
    EXPECT_NE(likers["Likers"][0]["like_id"].asInt(), 0);
}

TEST_F(PlatformServerWorkCircleTest, DeletedMomentsAndCommentsAnswerTheirCodes)
{
    auto zhang = zhangWc();
    auto li = liWc();
    ASSERT_TRUE(zhang.publish("要删的"));
    std::string id = std::to_string(zhang.timeline()[0]["moment_id"].asInt());
    ASSERT_EQ(li.comment(id, "10001_1001", "评论"), 1);
    std::string comment = std::to_string(zhang.timeline()[0]["comments"][0]["comment_id"].asInt());
    auto deleteComment = [&](WorkCircleClient& c) {
        return c.post("delete_comment.json", { { "comment_id", comment }, { "moment_id", id } })
            .json()["result"]
            .asInt();
    };
    // The refused attempt has to come before the real deletion: it leaves the comment in place, so
    // the next call can still answer 1.
    EXPECT_EQ(deleteComment(zhang), 0) << "not his comment";
    EXPECT_EQ(deleteComment(li), 1);
    EXPECT_EQ(deleteComment(li), 1007);
    // The moment still exists here, so 1007 speaks for the deleted comment alone. Once the moment
    // is gone, calls on it answer 1006, even to its owner.
    EXPECT_EQ(zhang.comment(id, "10001_1001", "回复", comment), 1007);
    EXPECT_EQ(li.deleteMoment(id), 0) << "not her moment";
    EXPECT_EQ(zhang.deleteMoment(id), 1);
    EXPECT_EQ(li.like(id, "10001_1001"), 1006);
    EXPECT_EQ(li.comment(id, "10001_1001", "x"), 1006);
    EXPECT_EQ(zhang.deleteMoment(id), 1006);
    EXPECT_EQ(zhang.timeline().size(), 0u);
}

TEST_F(PlatformServerWorkCircleTest, TokensAreBoundToTheirCorpAndLifetime)
{
    auto zhang = zhangWc();
    // The same user in his other corp: the token of 1001 does not serve 1002.
    WorkCircleClient other(server_->port(), "13800000001", "zhangwei-pass1", 10001, 1002);
    // The token is copied in rather than fetched, because fetching would give this client one of
    // its own.
    other.token = zhang.token;
    // This 1002 is a result code and merely coincides with the corp id above. A token used with
    // another user's id answers 0 instead.
    EXPECT_EQ(other.get("get_unread_num.json").json()["result"].asInt(), 1002);
    // Another user's id with this token.
    WorkCircleClient impostor(server_->port(), "13800000002", "lina-pass2", 10002, 1001);
    impostor.token = zhang.token;
    EXPECT_EQ(impostor.get("get_unread_num.json").json()["result"].asInt(), 0);
    EXPECT_EQ(zhang.get("get_unread_num.json").json()["result"].asInt(), 1);
    server_->advanceClock(7201 * 1000);
    EXPECT_EQ(zhang.get("get_unread_num.json").json()["result"].asInt(), 1002);
    ASSERT_TRUE(zhang.fetchToken());
    EXPECT_EQ(zhang.get("get_unread_num.json").json()["result"].asInt(), 1);
    // Someone outside the corp gets no token for it.
    WorkCircleClient outsider(server_->port(), "13800000006", "zhaolei-pass6", 10006, 1001);
    EXPECT_FALSE(outsider.fetchToken());
}

TEST_F(PlatformServerWorkCircleTest, BatchUploadTakesOnlyJpegPartsNamedAsTheAppNamesThem)
{
    httplib::Client http("127.0.0.1", server_->port());
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "pixels" + std::string("\xFF\xD9", 2);
    struct Case {
        const char* name;
        httplib::MultipartFormDataItems parts;
        int status;
    };
    httplib::MultipartFormData good { "jpg", jpeg, "test", "image/jpeg" };
    // Each refused case changes one thing from the good part: the content (still declared
    // image/jpeg), the field name, the file name, or the number of parts. Two parts pass and ten
    // are refused.
    for (const Case& c : {
             Case { "Two", { good, good }, 200 },
             Case { "NotJpeg", { { "jpg", "GIF89a", "test", "image/jpeg" } }, 400 },
             Case { "OtherName", { { "file", jpeg, "test", "image/jpeg" } }, 400 },
             Case { "OtherFileName", { { "jpg", jpeg, "a.jpg", "image/jpeg" } }, 400 },
             Case { "Ten", httplib::MultipartFormDataItems(10, good), 400 },
         }) {
        SCOPED_TRACE(c.name);
        auto result = http.Post("/pafs/rest/uploadservices/batchUpload", c.parts);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status != 200)
            continue;
        // An unparsable body becomes an empty Json, so it shows up as a wrong list size below.
        Json list = Json::parse(result->body).value_or(Json())["list"];
        ASSERT_EQ(list.size(), 2u);
        std::string link = list[0]["real_link"].asString();
        // Cuts the link down to its path, since the client is already bound to host and port.
        // Without "/pafs/" in the link, find gives npos and substr throws.
        auto file = http.Get(link.substr(link.find("/pafs/")).c_str());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->body, jpeg);
    }
}

TEST_F(PlatformServerWorkCircleTest, ControlCallsNeedTheTokenAndActAsTheirCppForms)
{
    auto zhang = zhangWc();
    ASSERT_TRUE(zhang.publish("一"));
    ASSERT_TRUE(zhang.publish("二"));
    // Index 1 is the moment published first. Pinning it is what makes a change of order visible.
    std::string older = std::to_string(zhang.timeline()[1]["moment_id"].asInt());
    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers control { { "X-Control-Token", server_->controlToken() } };
    auto post = [&](const std::string& path, const httplib::Headers& headers,
                    const std::string& body = "") {
        auto r = http.Post(("/_control/workcircle/" + path).c_str(), headers, body, "text/plain");
        // No answer at all becomes 0, which matches none of the expected statuses.
        return r ? r->status : 0;
    };
    EXPECT_EQ(post("pin?moment_id=" + older, {}), 403);
    EXPECT_EQ(post("pin?moment_id=" + older, control), 200);
    Json first = zhang.timeline()[0];
    EXPECT_EQ(std::to_string(first["moment_id"].asInt()), older);
    EXPECT_EQ(first["top"].asInt(), 1);
    // Older pages carry no pin; the moment appears once on the first page.
    EXPECT_EQ(zhang.timeline().size(), 2u);

    EXPECT_EQ(post("override?name=like.json&status=502&count=1", control, "<html>502</html>"), 200);
    // Sent with the raw post, because the replaced status and body are to be compared, not just a
    // result code.
    auto like = zhang.post("like.json", { { "moment_id", older }, { "like", "1" } });
    EXPECT_EQ(like.status, 502);
    EXPECT_EQ(like.body, "<html>502</html>");
    EXPECT_EQ(zhang.like(older, "10001_1001"), 1) << "only the next answer was replaced";

    EXPECT_EQ(post("notifications?user_id=10001&corp_id=1001&comments=50&likes=50", control), 200);
    Json unread = zhang.get("get_unread_num.json").json();
    // Exactly 50, because the like 张伟 gave his own moment above left nothing unread.
    EXPECT_EQ(unread["comment_unread"].asInt(), 50);
    EXPECT_EQ(unread["like_unread"].asInt(), 50);

    EXPECT_EQ(post("tokens/expire", control), 200);
    EXPECT_EQ(zhang.get("get_unread_num.json").json()["result"].asInt(), 1002);
    EXPECT_EQ(post("tokens/refuse", control), 200);
    // While refusal is on, a token can still be fetched, but the call made with it answers 1002.
    // That differs from expiry, where fetching again would be the cure.
    ASSERT_TRUE(zhang.fetchToken());
    EXPECT_EQ(zhang.get("get_unread_num.json").json()["result"].asInt(), 1002);
    EXPECT_EQ(post("tokens/refuse?refuse=false", control), 200);
    ASSERT_TRUE(zhang.fetchToken());
    EXPECT_EQ(zhang.get("get_unread_num.json").json()["result"].asInt(), 1);
}

}  // namespace
}  // namespace platformserver::test
