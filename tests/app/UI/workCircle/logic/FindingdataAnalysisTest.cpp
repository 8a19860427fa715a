/*
 * Feeds hand-written JSON to FindingdataAnalysis and checks the models it builds: moments, one
 * person's timeline, notifications, organisation names and picture links. The text goes through
 * the json() helper, and for moment lists on through timeline(), before a test looks at the
 * result. Results are optional: no value means the input was refused, while an empty list means
 * there was nothing to read. A recurring rule is that a wrong kind in an ordinary field blanks
 * that field, whereas an unusable id drops the entry it belongs to.
 */
#include "app/UI/workCircle/logic/FindingdataAnalysis.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that the test's own text parses. A typing error would otherwise give an absent value,
// which the analysis reads as an empty list, and a test expecting emptiness would pass for the
// wrong reason.
foundation::Value json(const std::string& text)
{
    foundation::Value value = foundation::Json::parse(text);
    EXPECT_FALSE(value.isAbsent()) << text;
    return value;
}

// Reports a refused list as a test failure and then returns an empty one, so callers need not
// unwrap the optional. EXPECT is used because ASSERT cannot return from a function that gives back
// a value.
EcircleMomentList timeline(const std::string& moments)
{
    auto list = FindingdataAnalysis::analysisWithResponseArray(json(moments));
    EXPECT_TRUE(list.has_value()) << moments;
    return list.value_or(EcircleMomentList {});
}

// The "img" field is JSON inside a JSON string, hence the escaped quotes; it takes a second parse
// to reach the pictures.
TEST(FindingdataAnalysisTest, FullMomentTakesEveryField)
{
    auto list
        = timeline(R"([{"moment_id":9007199254740993,"content":"周会[微笑]","owner_id":"10001_1001",
        "comment_num":2,"like_num":3,"create_time":"2026-12-14 09:05:00","liked":2,"top":1,
        "img":"[{\"real_link\":\"http://h/r\",\"small_link\":\"http://h/s\",\"imagesize\":\"imageSize0.750000\"}]",
        "userinfo":{"phone":"13800000001","name":"张伟","avatar":"http://h/a","gid":1001,
          "leaderPhoneVisibility":1,"shortnum":"601","email":"z@x","orgname":["研发部","财务部"]},
        "comments":[{"comment_id":5,"content":"好","owner_id":"10002_1001","create_time":"2026-12-14 09:06:00",
          "userinfo":{"name":"李娜"},"replyUserinfo":{"name":"张伟"}}],
        "likes":[{"like_id":6,"owner_id":"10002_1001","userinfo":{"name":"李娜"},"replyUserinfo":null}]}])");
    ASSERT_EQ(list.size(), 1u);
    const EcircleMoment& m = *list[0];
    // This id is 2^53 + 1, which a double cannot hold: read as one it would end in 992. The id
    // must therefore stay an integer until it becomes text.
    EXPECT_EQ(m.moment_id, "9007199254740993");
    EXPECT_EQ(m.content, "周会[微笑]");
    EXPECT_EQ(m.comment_num, 2);
    EXPECT_EQ(m.like_num, 3);
    // The input has "liked":2, so a number other than 1 also counts as liked.
    EXPECT_TRUE(m.liked);
    EXPECT_TRUE(m.top);
    ASSERT_EQ(m.pictures().size(), 1u);
    EXPECT_EQ(m.pictures()[0].imagesize, "imageSize0.750000");
    // From the two organisations the first is kept, with a blank after it. The orgId below is the
    // numeric gid turned into text.
    EXPECT_EQ(m.userInfo->orgName, "研发部 ");
    EXPECT_EQ(m.userInfo->orgId, "1001");
    EXPECT_EQ(m.userInfo->LeaderPhoneVisibility, "1");
    ASSERT_EQ(m.comments.size(), 1u);
    EXPECT_EQ(m.comments[0]->comment_id, "5");
    // The comment has no "like_id", and a missing id reads as "0" rather than dropping the entry.
    EXPECT_EQ(m.comments[0]->like_id, "0");
    ASSERT_TRUE(m.comments[0]->replyUserinfo);
    EXPECT_EQ(m.comments[0]->replyUserinfo->name, "张伟");
    ASSERT_EQ(m.likes.size(), 1u);
    EXPECT_EQ(m.likes[0]->like_id, "6");
    // A null "replyUserinfo" leaves the pointer empty, so code that shows a reply has to test it
    // first. A null "userinfo" behaves differently and still gives an empty person.
    EXPECT_FALSE(m.likes[0]->replyUserinfo);
}

// The input carries top, comments and an email on purpose: this reader must leave all three at
// their defaults and still take the name and the organisation.
TEST(FindingdataAnalysisTest, PersonTimelineKeepsOnlyTheAuthorsShortForm)
{
    auto list = FindingdataAnalysis::analysisPersonCircle(json(R"([{"moment_id":1,"top":1,
        "comments":[{"comment_id":1}],"userinfo":{"name":"张伟","email":"z@x","orgname":["A"]},
        "img":"{\"real_link\":\"https://h/r\",\"small_link\":\"https://h/s\",\"imagesize\":\"x\"}"}])"));
    ASSERT_TRUE(list && list->size() == 1u);
    const EcircleMoment& m = *(*list)[0];
    EXPECT_FALSE(m.top);
    EXPECT_TRUE(m.comments.empty());
    EXPECT_EQ(m.userInfo->name, "张伟");
    EXPECT_EQ(m.userInfo->email, "");
    EXPECT_EQ(m.userInfo->orgName, "A ");
    ASSERT_EQ(m.pictures().size(), 1u);  // one object, not a list
    // The size "x" lacks the form of "imageSize0.750000" and comes out empty, yet the picture
    // itself is kept.
    EXPECT_EQ(m.pictures()[0].imagesize, "");
}

// One table of answers a server must not be trusted with: each moment either reads safely or
// is dropped; nothing but http(s) pictures survives.
struct MomentCase {
    const char* name;
    const char* moments;
    std::size_t count;  // moments kept
    std::size_t pictures;  // pictures of the first kept moment
    // Tells a missing list from an empty one. Text that is present but unusable, such as "[{",
    // gives a list with no pictures, while an empty text or a value that is not text gives no
    // list.
    bool hasImgList;  // the first kept moment has an "img" list at all
};

class MomentCases : public testing::TestWithParam<MomentCase> { };

// Checks one row: how many moments survive, then the pictures of the first survivor.
TEST_P(MomentCases, ReadSafely)
{
    const MomentCase& c = GetParam();
    auto list = timeline(c.moments);
    ASSERT_EQ(list.size(), c.count);
    // With no moment kept there is no first entry for the checks below to look at.
    if (c.count == 0)
        return;
    EXPECT_EQ(list[0]->imageModelArray.has_value(), c.hasImgList);
    EXPECT_EQ(list[0]->pictures().size(), c.pictures);
    for (const auto& picture : list[0]->pictures()) {
        EXPECT_TRUE(FindingdataAnalysis::isWebLink(picture.real_link));
        EXPECT_TRUE(FindingdataAnalysis::isWebLink(picture.small_link));
    }
}

// An id given as text, negative, fractional, boolean or 2^63, one past the largest signed 64-bit
// value, drops its moment; a missing id does not. In "IdAsText" the entry "12" goes and 13 stays,
// so the count is 1. A picture needs two web links: "ImgFileLinks" loses the first of its two and
// keeps the second. Twelve valid pictures are cut to nine.
INSTANTIATE_TEST_SUITE_P(, MomentCases,
    testing::Values(
        MomentCase { "IdAsText", R"([{"moment_id":"12"},{"moment_id":13}])", 1, 0, false },
        MomentCase { "NegativeId", R"([{"moment_id":-1}])", 0, 0, false },
        MomentCase { "IdOf2To63", R"([{"moment_id":9223372036854775808}])", 0, 0, false },
        MomentCase { "IdAsFraction", R"([{"moment_id":1.5}])", 0, 0, false },
        MomentCase { "IdAsBool", R"([{"moment_id":true}])", 0, 0, false },
        MomentCase { "MissingIdIsZero", R"([{"content":"x"}])", 1, 0, false },
        MomentCase { "EntryNotAnObject", R"([3,"x",null,{"moment_id":2}])", 1, 0, false },
        MomentCase { "EmptyImg", R"([{"moment_id":1,"img":""}])", 1, 0, false },
        MomentCase { "ImgNotJson", R"([{"moment_id":1,"img":"[{"}])", 1, 0, true },
        MomentCase { "ImgNonAscii",
            R"([{"moment_id":1,"img":"[{\"real_link\":\"http://h/图片.jpg\",\"small_link\":\"http://h/小.jpg\"}]"}])",
            1, 1, true },
        MomentCase { "ImgFileLinks",
            R"([{"moment_id":1,"img":"[{\"real_link\":\"file:///etc/passwd\",\"small_link\":\"http://h/s\"},{\"real_link\":\"http://h/r\",\"small_link\":\"http://h/s\"}]"}])",
            1, 1, true },
        MomentCase { "ImgJavascriptLink",
            R"([{"moment_id":1,"img":"{\"real_link\":\"javascript:alert(1)\",\"small_link\":\"javascript:x\"}"}])",
            1, 0, true },
        MomentCase { "ImgOfTwelve",
            R"([{"moment_id":1,"img":"[{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"},{\"real_link\":\"http://a\",\"small_link\":\"http://a\"}]"}])",
            1, 9, true },
        MomentCase {
            "ImgNotText", R"([{"moment_id":1,"img":[{"real_link":"http://a"}]}])", 1, 0, false },
        MomentCase { "NullPersons",
            R"([{"moment_id":1,"userinfo":null,"comments":[{"userinfo":null}]}])", 1, 0, false },
        MomentCase {
            "CountsAsText", R"([{"moment_id":1,"like_num":"7","comment_num":-3}])", 1, 0, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The moment survives although nearly all of its fields have the wrong kind. The text "7" is not
// converted and the negative count -3 is not passed on: both read as 0.
TEST(FindingdataAnalysisTest, WrongKindsReadAsEmpty)
{
    auto list = timeline(R"([{"moment_id":1,"userinfo":null,"like_num":"7","comment_num":-3,
        "content":42,"liked":"1","comments":{"a":1},"likes":null}])");
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0]->userInfo);  // a null person still gives one, empty
    EXPECT_EQ(list[0]->userInfo->name, "");
    EXPECT_EQ(list[0]->like_num, 0);
    EXPECT_EQ(list[0]->comment_num, 0);
    EXPECT_EQ(list[0]->content, "");
    EXPECT_FALSE(list[0]->liked);
    EXPECT_TRUE(list[0]->comments.empty());
}

// An object or a text in place of the list is refused with no value. An absent value and a JSON
// null both count as no moments and give an empty list, so callers can tell a malformed answer
// from an empty one.
TEST(FindingdataAnalysisTest, MomentsThatAreNoListAreRefused)
{
    EXPECT_FALSE(FindingdataAnalysis::analysisWithResponseArray(json(R"({"moment_id":1})")));
    EXPECT_FALSE(FindingdataAnalysis::analysisWithResponseArray(json(R"("x")")));
    auto missing = FindingdataAnalysis::analysisWithResponseArray(foundation::Value());
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
    EXPECT_TRUE(FindingdataAnalysis::analysisWithResponseArray(json("null"))->empty());
}

// The notification's id depends on its type: the comment's id for types 1 and 2, the like's id for
// type 4.
TEST(FindingdataAnalysisTest, NotificationsOfEachType)
{
    auto list = FindingdataAnalysis::analysisNotify(json(R"([
        {"notify_type":1,"moment":{"moment_id":7,"img":"[]","userinfo":{"name":"张伟"}},
         "comment":{"comment_id":11,"content":"好"}},
        {"notify_type":2,"reply_comment":{"comment_id":12},"comment":{"comment_id":13}},
        {"notify_type":3,"reply_comment":{"comment_id":14},"comment":{"comment_id":15}},
        {"notify_type":4,"like":{"like_id":16,"create_time":"t","userinfo":{"name":"李娜"}}},
        {"notify_type":4},
        {"notify_type":5,"moment":{"moment_id":8}},
        {"notify_type":2,"reply_comment":{"comment_id":"12"},"comment":{"comment_id":13}}])"));
    ASSERT_TRUE(list);
    // Seven entries go in and six come out. The text id sits in the nested reply comment, yet it
    // takes the whole notification with it.
    ASSERT_EQ(list->size(), 6u);  // the last one carries a text id and is dropped
    const NotifyList& n = *list;
    EXPECT_EQ(n[0]->notifyId, "11");
    ASSERT_TRUE(n[0]->moment);
    EXPECT_EQ(n[0]->moment->moment_id, "7");
    EXPECT_TRUE(n[0]->moment->pictures().empty());
    EXPECT_EQ(n[1]->replyComment->comment_id, "12");
    // The id comes from "comment" (13) and not from "reply_comment" (12), although both are
    // present.
    EXPECT_EQ(n[1]->notifyId, "13");
    EXPECT_EQ(n[2]->replyComment->comment_id, "14");
    EXPECT_EQ(n[2]->comment->comment_id, "15");
    EXPECT_EQ(n[3]->notifyId, "16");
    EXPECT_EQ(n[3]->liker->userInfo->name, "李娜");
    // A type 4 entry without its "like" is kept, so the liker pointer has to be tested before use.
    EXPECT_FALSE(n[4]->liker);
    EXPECT_EQ(n[5]->notify_type, 5);
    EXPECT_EQ(n[5]->moment->moment_id, "8");
}

// The same model is passed twice: an empty list leaves the name empty, and the second call then
// sets it from the first entry alone.
TEST(FindingdataAnalysisTest, OrgNameIsTheFirstEntryAndABlank)
{
    EmployeeModel model;
    FindingdataAnalysis::getUserInfoOrgName(json(R"([])"), model);
    EXPECT_EQ(model.orgName, "");
    FindingdataAnalysis::getUserInfoOrgName(json(R"(["研发部","财务部"])"), model);
    EXPECT_EQ(model.orgName, "研发部 ");
}

TEST(FindingdataAnalysisTest, WebLinksAreHttpAndHttpsOnly)
{
    for (const char* link : { "http://a", "HTTPS://a/b", "https://例子.cn/x" })
        EXPECT_TRUE(FindingdataAnalysis::isWebLink(link)) << link;
    for (const char* link :
        { "file:///x", "javascript:alert(1)", "tel:10086", "ftp://a", "", "http:/a" })
        EXPECT_FALSE(FindingdataAnalysis::isWebLink(link)) << link;
}

}  // namespace
