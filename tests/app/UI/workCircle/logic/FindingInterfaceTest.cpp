/*
 * Sends FindingInterface requests through a fixture transport and checks what their senders get
 * back. A test queues a canned answer under an endpoint name, starts the request and calls
 * settle() to let the pending work run. It then reads the Recorder used as delegate, the
 * completion outcomes, the requests the transport saw and the toasts. The answer has to be queued,
 * and the reachability override or base address set, before the request starts. Four tables cover
 * answers by request type, sending without a network, and the batch upload, while single tests
 * look at timeouts, headers, lifetimes and token renewal.
 */
#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"

#include "app/api/AFClient.h"

#include <functional>
#include <string>

namespace {

using namespace wctest;
using workcircle::Outcome;

// One row of the answer table. The type also selects the endpoint name under which the answer is
// queued, so the body and the expected text must both belong to that type.
struct AnswerCase {
    const char* name;
    int type;
    const char* method;
    WorkCircleFixtureTransport::Answer answer;
    bool ok;
    std::string message;  // failure text, or the success message
};

// WithParamInterface instead of TestWithParam, because the fixture already derives from
// testing::Test and a second Test base would make the class ambiguous.
class FindingInterfaceAnswers : public WorkCircleLogicTest,
                                public testing::WithParamInterface<AnswerCase> { };

// Runs one row through a request built by hand, with both a delegate and a completion set, and
// expects each of them to hear the result exactly once.
TEST_P(FindingInterfaceAnswers, ReportOnceWithTheTypesText)
{
    const AnswerCase& c = GetParam();
    // Deriving the name from the type keeps the table free of file names. The transport looks
    // answers up by name, so this must come before the request is started.
    transport_->queueAnswer(workcircle::pathName(c.type), c.answer);
    auto recorder = std::make_shared<Recorder>();
    int completions = 0;
    auto request = std::make_shared<FindingInterface>();
    request->delegate = recorder;
    // Captures the local counter by reference, so the answer has to be delivered by settle()
    // before the test body ends.
    request->completion = [&](const Outcome&) { ++completions; };
    request->requstWithParameters({ { "gid", "1001" } }, c.type, c.method);
    request.reset();  // the pending answer keeps it alive
    settle();

    // An assertion that stops the test, since the lines below index into the recorder's vectors.
    // Successes and failures are counted together, so a request reporting both would show 2.
    ASSERT_EQ(recorder->reports(), 1u);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(recorder->types.at(0), c.type);
    // Checks the text in the list that matches the expected outcome. Together with the single
    // report above, this also proves that the other list is empty.
    if (c.ok) {
        ASSERT_EQ(recorder->successes.size(), 1u);
        EXPECT_EQ(recorder->successes[0].message, c.message);
    } else {
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures[0], c.message);
    }
    // One request even in the failing rows: neither a refused body nor a link error makes the
    // request send itself again.
    EXPECT_EQ(transport_->requests().size(), 1u);
}

// For type 1, a body that is not JSON, is cut short, lacks "result", carries "result" as text or
// has "moments" as an object ends in the same failure text, while a timeout has its own. Types 3
// and 10 word their link failures differently. Results 1006 and 1007 come back as code, '#' and
// text, for instance "1006#该动态已被发布者删除". The name in each row becomes the test's name, so it must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, FindingInterfaceAnswers,
    testing::Values(
        AnswerCase { "TimelineOk", 1, "GET", body(R"({"result":1,"moments":[]})"), true, "" },
        AnswerCase { "NotJson", 1, "GET", body("not json"), false, "啊哦！网络不给力啊😭" },
        AnswerCase { "Html502", 1, "GET", body("<html><h1>502 Bad Gateway</h1></html>", 502), false,
            "啊哦！网络不给力啊😭" },
        AnswerCase { "Truncated", 1, "GET", body(R"({"result":1,"moments":[{"moment_id":1)"), false,
            "啊哦！网络不给力啊😭" },
        AnswerCase { "ResultAsText", 1, "GET", body(R"({"result":"1","moments":[]})"), false,
            "啊哦！网络不给力啊😭" },
        AnswerCase {
            "ResultMissing", 1, "GET", body(R"({"moments":[]})"), false, "啊哦！网络不给力啊😭" },
        AnswerCase { "MomentsAnObject", 1, "GET", body(R"({"result":1,"moments":{"moment_id":1}})"),
            false, "啊哦！网络不给力啊😭" },
        AnswerCase { "TimedOut", 1, "GET", failure(foundation::URLError::TimedOut), false,
            "对不起，请求超时,请稍后重试" },
        AnswerCase { "ConnectionRefused", 10, "POST",
            failure(foundation::URLError::CannotConnectToHost), false, "网络不给力😭，请重新点赞" },
        AnswerCase { "MomentDeleted", 6, "GET", body(R"({"result":1006})"), false,
            "1006#该动态已被发布者删除" },
        AnswerCase { "CommentDeleted", 12, "POST", body(R"({"result":1007})"), false,
            "1007#该评论已被评论者删除" },
        AnswerCase { "UnreadZeroResult", 3, "GET", body(R"({"result":0})"), false,
            "网络不给力😭，请尝试重新删除" },
        AnswerCase { "UnreadAsText", 3, "GET",
            body(R"({"result":1,"comment_unread":"5","like_unread":1})"), false,
            "网络不给力😭，请尝试重新删除" },
        AnswerCase { "CreateMoment", 2, "POST", body(R"({"result":1})"), true, "发送成功！" },
        AnswerCase { "CreateComment", 8, "POST", body(R"({"result":1})"), true, "评论成功！" },
        AnswerCase { "Like", 10, "POST", body(R"({"result":1})"), true, "发送成功" },
        AnswerCase { "DeleteMoment", 11, "POST", body(R"({"result":1})"), true, "删除成功" },
        AnswerCase {
            "DeleteComment", 12, "POST", body(R"({"result":1})"), true, "评论已成功删除！" }),
    [](const auto& info) { return std::string(info.param.name); });

// Checks which part of the result each request type fills: deliveries and counts for comments,
// deliveries for likers, and the unread pair for the unread numbers.
TEST_F(WorkCircleLogicTest, ResultsCarryEachTypesRecords)
{
    // The answer announces 5 comments but carries one entry, so the total and the number of
    // deliveries can be told apart below.
    transport_->queueAnswer("get_comment.json",
        body(R"({"result":1,"comment_num":5,"like_num":2,"comments":[{"comment_id":3}]})"));
    transport_->queueAnswer("get_like.json", body(R"({"result":1,"Likers":[]})"));
    transport_->queueAnswer(
        "get_unread_num.json", body(R"({"result":1,"comment_unread":40,"like_unread":59})"));
    std::vector<Outcome> outcomes;
    // One completion serves all three requests. The indices used below therefore rely on the
    // outcomes arriving in the order of sending.
    auto keep = [&](const Outcome& o) { outcomes.push_back(o); };
    FindingInterface::comments("7", {}, {}, keep);
    FindingInterface::likers("7", {}, {}, keep);
    FindingInterface::unreadNum({}, keep);
    settle();
    ASSERT_EQ(outcomes.size(), 3u);
    // The comment and like totals are numbers in the JSON but text in the result, whereas the
    // unread numbers further down stay integers.
    EXPECT_EQ(outcomes[0].result.commentNum, "5");
    EXPECT_EQ(outcomes[0].result.likeNum, "2");
    EXPECT_EQ(outcomes[0].result.deliveries.size(), 1u);
    // An empty "Likers" list is a success without rows, not a failure.
    EXPECT_TRUE(outcomes[1].ok);
    EXPECT_TRUE(outcomes[1].result.deliveries.empty());
    EXPECT_EQ(outcomes[2].result.unread.comments, 40);
    EXPECT_EQ(outcomes[2].result.unread.likes, 59);
}

TEST_F(WorkCircleLogicTest, EachTypeSetsItsOwnTimeoutAndTheStoredToken)
{
    // Only the outgoing requests matter here, so one minimal body answers all five endpoints. None
    // of the requests has a delegate or a completion.
    for (const char* name : { "create_moment.json", "get_user_timeline.json", "get_unread_num.json",
             "create_comment.json", "get_public_timeline.json" })
        transport_->setStandingAnswer(name, body(R"({"result":1})"));
    // A type-13 request after a type-2 one must not inherit its 40 seconds.
    FindingInterface::createMoment("x", "[]", {});
    FindingInterface::userTimeline("10002", {}, {});
    FindingInterface::unreadNum({});
    FindingInterface::createComment("c", EcircleMoment {}, "0", "", {});
    FindingInterface::timeline({}, {});
    settle();
    const auto& sent = transport_->requests();
    ASSERT_EQ(sent.size(), 5u);
    // In the order of the calls above: the two create requests get 40, the three reading ones 10.
    // Long and short timeouts are mixed so that a value carried over from the previous request
    // would show.
    const double expected[] = { 40, 10, 10, 40, 10 };
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].url);
        // Exact comparison of doubles works here because 40 and 10 are whole numbers, which a
        // double holds without rounding.
        EXPECT_EQ(sent[i].timeoutSeconds, expected[i]);
        bool found = false;
        // Searches all the headers, so the test depends neither on their order nor on how many
        // others are sent along.
        for (const auto& [name, value] : sent[i].headers)
            found = found || (name == "authorization" && value == "token-zhangwei");
        EXPECT_TRUE(found);
    }
    // rfind with position 0 can only match at the very start, so this is a prefix test and further
    // parameters may follow. It also fixes the defaults of an empty paging argument: both ids 0,
    // page 1 and 10 rows.
    EXPECT_EQ(
        sent[4].url.rfind("http://feed.test/ecircle_sc/service/moment/get_public_timeline.json?"
                          "gid=1001&uid=10001&since_id=0&max_id=0&page=1&rows=10",
            0),
        0u)
        << sent[4].url;
    EXPECT_EQ(sent[0].method, "POST");
    // The picture list "[]" appears percent-encoded as %5B%5D in the form body. A search instead
    // of an equality leaves room for other fields around these.
    EXPECT_NE(sent[0].body.find("content=x&img=%5B%5D&gid=1001&uid=10001"), std::string::npos)
        << sent[0].body;
}

// Without a network a request is not sent and its sender hears nothing: the toast on the key
// window is all the user gets, once per request, and `notSent` lets the sender tidy up.
struct NoNetworkCase {
    const char* name;
    // Starts one kind of request and hands back its handle, which the test needs in order to set
    // notSent afterwards. The std::function hides the helpers' different argument lists, so one
    // test body covers them all.
    std::function<FindingInterface::Sent(FindingInterface::Delegate, FindingInterface::Completion)>
        send;
};

class FindingInterfaceWithoutNetwork : public WorkCircleLogicTest,
                                       public testing::WithParamInterface<NoNetworkCase> { };

// Three things are told apart here: the toast comes inside the call, notSent comes later from the
// run loop, and delegate and completion stay silent.
TEST_P(FindingInterfaceWithoutNetwork, TheToastIsAllThatIsSaid)
{
    // Has to be set before sending, as the toast is expected as soon as the call returns.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    auto recorder = std::make_shared<Recorder>();
    int completions = 0, notSent = 0;
    auto sent = GetParam().send(recorder, [&](const Outcome&) { ++completions; });
    // A handle comes back even though nothing goes out; without it the sender could not set
    // notSent.
    ASSERT_TRUE(sent);
    EXPECT_EQ(toasts_, std::vector<std::string> { "当前网络异常" });
    // Set after the call returned, and still heard: nothing runs inside the call.
    sent->notSent = [&] { ++notSent; };
    // The test gives up its own handle before the run loop turns, so notSent arriving below shows
    // that the pending work holds the request until then.
    sent.reset();
    settle();
    EXPECT_TRUE(transport_->requests().empty());
    EXPECT_EQ(recorder->reports(), 0u);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(notSent, 1);
    // Compared again after settle(): a second toast raised by the deferred work would make the
    // vector longer.
    EXPECT_EQ(toasts_, std::vector<std::string> { "当前网络异常" });
}

// The last row builds its request by hand, which shows that the network check also covers
// requstWithParameters and not just the static helpers. The batch upload is absent because it
// follows a different rule, tested next.
INSTANTIATE_TEST_SUITE_P(, FindingInterfaceWithoutNetwork,
    testing::Values(NoNetworkCase { "Timeline",
                        [](auto d, auto c) { return FindingInterface::timeline({}, d, c); } },
        NoNetworkCase { "CreateMoment",
            [](auto d, auto c) { return FindingInterface::createMoment("周会", "[]", d, c); } },
        NoNetworkCase {
            "Unread", [](auto d, auto c) { return FindingInterface::unreadNum(d, c); } },
        NoNetworkCase {
            "Comments", [](auto d, auto c) { return FindingInterface::comments("7", {}, d, c); } },
        NoNetworkCase {
            "Likers", [](auto d, auto c) { return FindingInterface::likers("7", {}, d, c); } },
        NoNetworkCase { "CreateComment",
            [](auto d, auto c) {
                return FindingInterface::createComment("好", EcircleMoment {}, "0", "", d, c);
            } },
        NoNetworkCase { "Notifications",
            [](auto d, auto c) { return FindingInterface::notifications({}, "0", d, c); } },
        NoNetworkCase { "Like",
            [](auto d, auto c) { return FindingInterface::like(EcircleMoment {}, true, d, c); } },
        NoNetworkCase { "DeleteMoment",
            [](auto d, auto c) { return FindingInterface::deleteMoment("7", d, c); } },
        NoNetworkCase { "DeleteComment",
            [](auto d, auto c) { return FindingInterface::deleteComment("3", "7", d, c); } },
        NoNetworkCase { "UserTimeline",
            [](auto d, auto c) { return FindingInterface::userTimeline("10002", {}, d, c); } },
        NoNetworkCase { "PlainRequest",
            [](auto d, auto c) {
                auto request = std::make_shared<FindingInterface>();
                request->delegate = d;
                request->completion = c;
                request->requstWithParameters({ { "gid", "1001" } }, workcircle::kTimeline, "GET");
                return request;
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the requests in the table above, the upload goes out even while the network is reported
// as unreachable, and it raises no toast of its own. A caller that wants the check has to make it
// before uploading.
TEST_F(WorkCircleLogicTest, TheBatchUploadLeavesTheNetworkCheckToItsSender)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    transport_->queueAnswer(
        "batchUpload", body(R"({"list":[{"small_link":"http://f/s","real_link":"http://f/r"}]})"));
    auto recorder = std::make_shared<Recorder>();
    int notSent = 0;
    auto sent = FindingInterface::uploadImages({ workcircle::JpegPicture { "x", 1, 1 } }, recorder);
    // Set so that the zero below means the callback was not run, rather than that nobody was
    // listening.
    sent->notSent = [&] { ++notSent; };
    settle();
    EXPECT_EQ(transport_->requests().size(), 1u);
    ASSERT_EQ(recorder->successes.size(), 1u);
    EXPECT_EQ(recorder->successes[0].pictures.size(), 1u);
    EXPECT_EQ(notSent, 0);
    EXPECT_TRUE(toasts_.empty());
}

TEST_F(WorkCircleLogicTest, ASenderThatIsGoneHearsNothing)
{
    transport_->queueAnswer("get_public_timeline.json", body(R"({"result":1,"moments":[]})"));
    auto recorder = std::make_shared<Recorder>();
    // Stored as a weak pointer: the returned handle dies at the end of this statement, so from
    // here on the test itself does not keep the request alive.
    std::weak_ptr<FindingInterface> request = FindingInterface::timeline({}, recorder);
    std::weak_ptr<Recorder> gone = recorder;
    // Drops the last strong reference the test holds, after sending and before the answer is
    // delivered.
    recorder.reset();
    settle();
    // Both weak pointers must have expired once the answer is through, so neither the request nor
    // its sender is kept by anything left behind.
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(request.expired()) << "the answer released the request";
}

// Result 1001 makes the request try for a new token. That fetch fails here, and the outcome must
// be one plain text without a code in front of it.
TEST_F(WorkCircleLogicTest, RefusedTokenThatCannotBeRenewedReportsAuthFailure)
{
    // The account server is not there: the token fetch fails and the request says so once.
    AFClient::setBaseUrl("http://127.0.0.1:1/");
    transport_->queueAnswer("get_public_timeline.json", body(R"({"result":1001})"));
    auto recorder = std::make_shared<Recorder>();
    FindingInterface::timeline({}, recorder);
    // The token fetch goes to a real local address instead of the fixture, so the test waits for
    // the report itself, with a bound of 20.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return recorder->reports() > 0; }, 20));
    // Runs whatever is still pending, so that a second report would be in the vector compared
    // below.
    settle();
    EXPECT_EQ(recorder->failures, std::vector<std::string> { "请求认证失败" });
    // Still the first request alone: after the failed renewal the timeline request is not sent
    // again.
    EXPECT_EQ(transport_->requests().size(), 1u);
    // The base address is static and would outlive this test, so it goes back to its unset state.
    AFClient::setBaseUrl(std::nullopt);
}

// The batch upload ----

struct UploadCase {
    const char* name;
    WorkCircleFixtureTransport::Answer answer;
    std::string failure;  // empty: success
};

class BatchUploadAnswers : public WorkCircleLogicTest,
                           public testing::WithParamInterface<UploadCase> { };

// All rows upload the same two pictures, so a valid answer must have exactly two complete entries.
// Otherwise the whole upload fails with one text.
TEST_P(BatchUploadAnswers, OneEntryWithBothLinksPerPicture)
{
    const UploadCase& c = GetParam();
    transport_->queueAnswer("batchUpload", c.answer);
    std::vector<Outcome> outcomes;
    // The answers carry no sizes, so the size text is worked out from these pictures: 750 / 1000
    // gives "imageSize0.750000" and 10 / 10 gives "imageSize1.000000". Links and pictures are
    // matched by position.
    FindingInterface::uploadImages({ { "jpeg-a", 1000, 750 }, { "jpeg-b", 10, 10 } }, {},
        [&](const Outcome& o) { outcomes.push_back(o); });
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].request.type, workcircle::kUploadImages);
    if (!c.failure.empty()) {
        EXPECT_FALSE(outcomes[0].ok);
        EXPECT_EQ(outcomes[0].message, c.failure);
        // A failed upload has no pictures to compare, so the checks below are for the successful
        // row.
        return;
    }
    ASSERT_TRUE(outcomes[0].ok);
    const auto& pictures = outcomes[0].result.pictures;
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].small_link, "http://f/s1");
    EXPECT_EQ(pictures[0].imagesize, "imageSize0.750000");
    EXPECT_EQ(pictures[1].real_link, "http://f/r2");
    EXPECT_EQ(pictures[1].imagesize, "imageSize1.000000");
}

// One entry or three for two pictures are refused alike, as the positions could no longer be
// trusted to match. A single entry with a missing link or a link that is not http(s) refuses the
// valid entry beside it as well. A timeout has a text of its own that asks the user to send again.
INSTANTIATE_TEST_SUITE_P(, BatchUploadAnswers,
    testing::Values(
        UploadCase { "Two", body(R"({"list":[{"small_link":"http://f/s1","real_link":"http://f/r1"},
                {"small_link":"http://f/s2","real_link":"http://f/r2"}]})"),
            "" },
        UploadCase { "OneTooFew",
            body(R"({"list":[{"small_link":"http://f/s1","real_link":"http://f/r1"}]})"),
            "图片上传失败" },
        UploadCase { "OneTooMany",
            body(R"({"list":[{"small_link":"http://f/s1","real_link":"http://f/r1"},
                {"small_link":"http://f/s2","real_link":"http://f/r2"},
                {"small_link":"http://f/s3","real_link":"http://f/r3"}]})"),
            "图片上传失败" },
        UploadCase { "ListAnObject",
            body(R"({"list":{"small_link":"http://f/s1","real_link":"http://f/r1"}})"),
            "图片上传失败" },
        UploadCase { "ListNull", body(R"({"list":null})"), "图片上传失败" },
        UploadCase { "LinkMissing", body(R"({"list":[{"small_link":"http://f/s1"},
                {"small_link":"http://f/s2","real_link":"http://f/r2"}]})"),
            "图片上传失败" },
        UploadCase { "FileLink",
            body(R"({"list":[{"small_link":"file:///etc/passwd","real_link":"http://f/r1"},
                {"small_link":"http://f/s2","real_link":"http://f/r2"}]})"),
            "图片上传失败" },
        UploadCase { "ServerError", body("<html>500</html>", 500), "图片上传失败" },
        UploadCase {
            "TimedOut", failure(foundation::URLError::TimedOut), "网络太烂啦😭，请重新发送" }),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the outgoing form only; the answer "{}" merely lets the request finish. File name, part
// name and type are the same for all pictures, so their order is what tells them apart.
TEST_F(WorkCircleLogicTest, BatchUploadSendsOnePartPerPictureWithoutAuthorization)
{
    transport_->queueAnswer("batchUpload", body("{}"));
    FindingInterface::uploadImages({ { "a", 1, 1 }, { "bb", 1, 2 }, { "ccc", 2, 1 } }, {});
    settle();
    ASSERT_EQ(transport_->requests().size(), 1u);
    const foundation::HttpRequest& sent = transport_->requests()[0];
    EXPECT_EQ(sent.url, "http://feed.test/pafs/rest/uploadservices/batchUpload");
    EXPECT_EQ(sent.timeoutSeconds, 40);
    ASSERT_EQ(sent.form.size(), 3u);
    // Contents of different lengths, so swapped, joined or cut parts would not compare equal.
    const char* bytes[] = { "a", "bb", "ccc" };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent.form[i].name, "jpg");
        EXPECT_EQ(sent.form[i].fileName, "test");
        EXPECT_EQ(sent.form[i].mimeType, "image/jpeg");
        EXPECT_EQ(sent.form[i].value, bytes[i]);
    }
    // The upload must not carry the token header that the other requests are checked for above.
    for (const auto& [name, value] : sent.headers)
        EXPECT_NE(name, "authorization");
}

// The picture text is compared as a whole, so the order of the keys is part of what is fixed here.
// The failure code is the number before '#': "1007#x" gives 1007, while "网络#" has no digits there
// and the last text has no '#', so both give 0.
TEST(WorkCircleTextsTest, ImgTextAndFailureCodes)
{
    EXPECT_EQ(workcircle::imgText({}), "[]");
    EXPECT_EQ(workcircle::imgText({ { "http://s", "http://r", "imageSize1.000000" } }),
        R"([{"small_link":"http://s","real_link":"http://r","imagesize":"imageSize1.000000"}])");
    EXPECT_EQ(workcircle::imageSizeText(1000, 750), "imageSize0.750000");
    EXPECT_EQ(workcircle::failureCode("1006#该动态已被发布者删除"), 1006);
    EXPECT_EQ(workcircle::failureCode("1007#x"), 1007);
    EXPECT_EQ(workcircle::failureCode("网络#"), 0);
    EXPECT_EQ(workcircle::failureCode("请求认证失败"), 0);
}

}  // namespace
