// The work circle's client against the platform stand-in on loopback: the token through the
// account server's challenge, the feed's paging, publishing with the batch upload, likes and
// notifications with their IM notices. Time-outs stay on the TestClock.
#include "app/UI/workCircle/logic/WorkCircleTimelineModel.h"

#include "app/api/AFClient.h"
#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TestClock.h"
#include "tests/support/WorkCircleClient.h"
#include "testservers/platform/PlatformServer.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

#include <mutex>

namespace {

using namespace wctest;
using platformserver::RecordedRequest;
using platformserver::test::WorkCircleClient;
using wire::Json;
using workcircle::Outcome;

// The trailing slash matters twice: endpoint names such as "create_moment.json" are appended
// directly, and feedAndTokenRequests() matches a path by this exact prefix.
constexpr const char* kFeedRoot = "/ecircle_sc/service/moment/";

// A JPEG as the server checks it: SOI first, EOI last.
std::string jpegBytes(char fill, std::size_t size)
{
    // The result is six bytes longer than `size`: four in front, two behind. jpegBytes('a', 300)
    // therefore gives 306 bytes. The filler is not picture data, so only a check of the markers
    // can accept it.
    std::string bytes = "\xFF\xD8\xFF\xE0";
    bytes.append(size, fill);
    return bytes + "\xFF\xD9";
}

// Runs the real client code against a server in the same process. Session, transport, base URL,
// clock, reachability and user defaults are process-wide, so SetUp installs them and TearDown
// takes them back in an order that lets running requests end first. Each test starts signed in as
// 10001 of corp 1001 but without a token, sends through run() or a timeline model, and then
// compares three views: the outcome, the client's stored state and what the server recorded.
// lina() supplies a second user with a client of her own.
class WorkCircleStandInTest : public testing::Test {
protected:
    // A fresh server per test: each scenario starts from the seeded corp with an empty feed.
    void SetUp() override
    {
        platformserver::ServerOptions options;
        options.seedPath = WORKCIRCLE_TEST_SEED;
        options.schemaPath = WORKCIRCLE_TEST_SCHEMA;
        server_ = std::make_unique<platformserver::PlatformServer>(options);
        std::string error;
        // A failed start ends SetUp here and skips the test body, but gtest still runs TearDown;
        // server_ is already constructed, so the stop() there has an object to work on.
        ASSERT_TRUE(server_->start(&error)) << error;
        // The sink captures nothing because the mutex and the list are static, so it holds no
        // pointer to a fixture that may be gone. The lock allows it to be called from a thread
        // other than the test's.
        server_->setNoticeSink([](const platformserver::Notice& notice) {
            std::lock_guard lock(noticeMutex_);
            notices_.push_back(notice);
        });
        // The clock goes in before the first request, so that no time-out is started on real time.
        clock_ = std::make_shared<TestClock>();
        foundation::Clock::setShared(clock_);
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        // Null drops a transport left by another test and leaves the client on its own HTTP
        // transport.
        workCricleClient::setTransport(nullptr);
        AFClient::releaseAFClient();
        AFClient::setBaseUrl(server_->baseUrl());
        server_->setAccountChallengeEnabled(true);
        server_->refuseFreshWorkCircleTokens(false);
        workcircle::setToastPresenter([this](const std::string& text) { toasts_.push_back(text); });
        // Feed requests follow this default. Some tests overwrite it later to send them through a
        // proxy or to a dead port, while the AFClient base URL stays on the server.
        foundation::UserDefaults::standard()->setObject(
            foundation::Value(server_->baseUrl()), "domainUrl");
        signIn("10001", "张伟", "13800000001", "zhangwei-pass1");
        // Recorded requests and notices are cleared last, so that records[0] in a test is the
        // first request of that test and not a leftover of the set-up.
        server_->clearRecordedRequests();
        std::lock_guard lock(noticeMutex_);
        notices_.clear();
    }
    void TearDown() override
    {
        // Requests still running must end while the session, the clock and the server they use are
        // in place; everything below takes those away, with the server last.
        settle();
        workcircle::setToastPresenter(nullptr);
        AFClient::setBaseUrl(std::nullopt);
        workCricleClient::forgetSession();
        JTUserInfoManager::releaseShareInstance();
        JTProfile::releaseShareInstance();
        foundation::Reachability::setStatusOverride(std::nullopt);
        foundation::Clock::setShared(nullptr);
        server_->stop();
    }

    // Fills only the local stores: corp, user, the login phone and the password. It stores no work
    // circle token, which is why the first feed request after it has to fetch one.
    static void signIn(const std::string& uid, const std::string& name, const std::string& phone,
        const std::string& password)
    {
        JTProfile::shareInstance()->setCorpID(foundation::Value(1001));
        auto user = JTUserInfoManager::shareInstance();
        user->setUID(uid);
        user->setName(name);
        user->setPhone(phone);
        foundation::UserDefaults::standard()->setObject(
            foundation::Value(phone), "save_login_phone");
        JTCredentialStore::setSavedLoginPassword(password);
    }

    static bool settle() { return testsupport::settleNetwork(20); }
    static bool waitFor(const std::function<bool()>& done)
    {
        // True means that `done` held and that the network then went quiet. The second half makes
        // "exactly once" checks meaningful, because a late duplicate has had its chance to arrive.
        // If `done` never holds, settle() is skipped and the result is false.
        return foundation::RunLoop::main().runUntil(done, 20) && settle();
    }

    // One request through the client, waited for.
    static Outcome run(
        const std::function<FindingInterface::Sent(FindingInterface::Completion)>& send)
    {
        // A list rather than a single value, so that a second report shows up as a count of two
        // instead of overwriting the first. The Sent returned by `send` is dropped at once, so a
        // request has to live without its caller holding it.
        std::vector<Outcome> outcomes;
        send([&](const Outcome& o) { outcomes.push_back(o); });
        // EXPECT, not ASSERT, since the fatal form can only be used in functions returning void.
        // After a time-out the caller gets a default Outcome.
        EXPECT_TRUE(waitFor([&] { return !outcomes.empty(); }));
        EXPECT_EQ(outcomes.size(), 1u) << "a request reports once";
        return outcomes.empty() ? Outcome {} : outcomes.front();
    }

    std::vector<RecordedRequest> feedAndTokenRequests() const
    {
        std::vector<RecordedRequest> out;
        for (auto& r : server_->recordedRequests()) {
            // rfind with position 0 tests for a prefix only. Uploads lie under another root and
            // are left out, so tests that count them read recordedRequests() directly. The order
            // of the requests is kept.
            if (r.path.rfind(kFeedRoot, 0) == 0 || r.path.rfind("/rez_udud/", 0) == 0)
                out.push_back(r);
        }
        return out;
    }
    static std::string header(const RecordedRequest& r, const std::string& name)
    {
        for (const auto& [k, v] : r.headers) {
            if (k == name)
                return v;
        }
        return "<none>";
    }
    static std::string field(const platformserver::Fields& fields, const std::string& name)
    {
        for (const auto& [k, v] : fields) {
            if (k == name)
                return v;
        }
        return "<none>";
    }
    static std::size_t noticeCount()
    {
        // Takes the lock itself, so it must not be called while noticeMutex_ is held: the mutex is
        // not recursive.
        std::lock_guard lock(noticeMutex_);
        return notices_.size();
    }

    WorkCircleClient lina()
    {
        // The token is fetched up front so that tests can publish, like and comment straight away.
        // Her phone, password and ids are passed to this client directly, and the signed-in user
        // of the app code stays 10001.
        WorkCircleClient client(server_->port(), "13800000002", "lina-pass2", 10002, 1001);
        EXPECT_TRUE(client.fetchToken());
        return client;
    }

    // Declared first, so it is created before the other per-test members and destroyed after them,
    // the server included.
    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_;
    std::vector<std::string> toasts_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    // Static members outlive each fixture, which is why SetUp has to empty the list for the next
    // test.
    static inline std::mutex noticeMutex_;
    static inline std::vector<platformserver::Notice> notices_;
};

TEST_F(WorkCircleStandInTest, FirstRequestFetchesTheTokenThenSendsTheSameRequestAgain)
{
    Outcome outcome = run([](auto done) { return FindingInterface::timeline({}, {}, done); });
    EXPECT_TRUE(outcome.ok) << outcome.message;
    auto records = feedAndTokenRequests();
    // Fixes the whole exchange at four requests: feed refused, token challenged, token granted,
    // feed again. An extra retry or a second token request would change the count, and the indexes
    // below rely on it.
    ASSERT_EQ(records.size(), 4u);
    // The feed refuses the request without a token ...
    EXPECT_EQ(records[0].path, std::string(kFeedRoot) + "get_public_timeline.json");
    EXPECT_EQ(header(records[0], "authorization"), "<none>");
    // ... the account server challenges, takes the digest, and hands out the token ...
    EXPECT_EQ(records[1].path, "/rez_udud/oauth/token");
    EXPECT_EQ(records[1].method, "POST");
    EXPECT_EQ(records[1].status, 401);
    EXPECT_EQ(field(records[1].queryFields, "gid"), "1001");
    // SetUp stores nothing under the default "80751", and the client then sends the text "(null)"
    // instead of leaving the field out. TheTokenAddressEncodesItsValues covers a stored value.
    EXPECT_EQ(field(records[1].queryFields, "cid"), "(null)");
    EXPECT_EQ(field(records[1].formFields, "appkey"), "241086357");
    EXPECT_EQ(records[2].status, 200);
    // The record holds asterisks in place of the secret, so these two checks show that the digest
    // and the cookie were sent, not what they contained.
    EXPECT_EQ(header(records[2], "authorization"), "***");
    EXPECT_EQ(header(records[2], "cookie"), "JSESSIONID=***");
    // ... and the same request goes out again, now with the token.
    EXPECT_EQ(records[3].path, records[0].path);
    // Compares the raw query text, so the second sending may not reorder or rebuild its
    // parameters.
    EXPECT_EQ(records[3].query, records[0].query);
    EXPECT_EQ(records[3].status, 200);
    auto token = JTCredentialStore::workCircleToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 40u);
}

// The feed's transport over HTTP, with the network going away as its first answer arrives.
class NetworkGoesWithTheFirstAnswer final : public WorkCircleTransport {
public:
    void send(foundation::HttpRequest request, Completion done) override
    {
        ++sent;
        // The network is marked as gone before the answer is passed on. The client therefore still
        // receives the refusal and fetches a token, but finds no network when it wants to send the
        // request again.
        http_.send(std::move(request), [done](foundation::HttpResult result) {
            foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
            done(std::move(result));
        });
    }
    int sent = 0;

private:
    HttpWorkCircleTransport http_;
};

TEST_F(WorkCircleStandInTest, ARequestSentAgainAfterANewTokenWithoutNetworkIsDroppedWithTheToast)
{
    // The test keeps its own pointer to read `sent` afterwards. The token request does not pass
    // through this transport, so the count covers the feed alone.
    auto transport = std::make_shared<NetworkGoesWithTheFirstAnswer>();
    workCricleClient::setTransport(transport);
    auto recorder = std::make_shared<Recorder>();
    int completions = 0, notSent = 0;
    auto sent = FindingInterface::createMoment(
        "周会", "[]", recorder, [&](const Outcome&) { ++completions; });
    // The callback is attached after createMoment has returned and before the run loop turns. The
    // handle is then released, so the client itself has to keep it alive until notSent is called.
    sent->notSent = [&] { ++notSent; };
    sent.reset();
    // Waits for notSent because neither the completion nor the recorder is expected to report for
    // a dropped request.
    ASSERT_TRUE(waitFor([&] { return notSent > 0; }));
    // The account server handed out a token; the moment did not go out again.
    EXPECT_TRUE(JTCredentialStore::workCircleToken());
    EXPECT_EQ(transport->sent, 1);
    EXPECT_EQ(notSent, 1);
    EXPECT_EQ(recorder->reports(), 0u);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(toasts_, std::vector<std::string> { "当前网络异常" });
    // Counts on the server's side as well, which would also catch a second moment sent by a way
    // other than this transport.
    int created = 0;
    for (const auto& r : feedAndTokenRequests())
        created += r.path == std::string(kFeedRoot) + "create_moment.json";
    EXPECT_EQ(created, 1) << "only the refused first one";
    workCricleClient::setTransport(nullptr);
}

TEST_F(WorkCircleStandInTest, TheTokenAddressEncodesItsValues)
{
    // The value holds the two characters that would break a query: a bare "&" would end cid at "a"
    // and start a new field. Encoded it reads a%26b%20c, with %20 and not "+" for the space.
    foundation::UserDefaults::standard()->setObject(foundation::Value("a&b c"), "80751");
    ASSERT_TRUE(run([](auto done) { return FindingInterface::unreadNum({}, done); }).ok);
    auto records = feedAndTokenRequests();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1].path, "/rez_udud/oauth/token");
    // The raw text is checked for its encoding and the order of the fields; the parsed fields
    // below show that the server reads back the original value.
    EXPECT_EQ(records[1].query.find("gid=1001&cid=a%26b%20c&version="), 0u) << records[1].query;
    EXPECT_EQ(field(records[1].queryFields, "cid"), "a&b c");
    EXPECT_EQ(field(records[1].queryFields, "version"),
        foundation::AppInfo::shortVersion() + "-" + foundation::AppInfo::buildNumber());
}

TEST_F(WorkCircleStandInTest, AnExpiredTokenIsFetchedAgainOnce)
{
    // Fetches a good token first, so that the server has something to expire and `first` something
    // to differ from.
    ASSERT_TRUE(run([](auto done) { return FindingInterface::unreadNum({}, done); }).ok);
    auto first = JTCredentialStore::workCircleToken();
    server_->expireWorkCircleTokens();
    server_->clearRecordedRequests();
    Outcome outcome = run([](auto done) { return FindingInterface::unreadNum({}, done); });
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_NE(JTCredentialStore::workCircleToken(), first);
    int tokenPosts = 0;
    // Only answers with status 200 count, because the challenge goes to the same path with a 401.
    for (const auto& r : feedAndTokenRequests())
        tokenPosts += r.path == "/rez_udud/oauth/token" && r.status == 200;
    EXPECT_EQ(tokenPosts, 1);
}

TEST_F(WorkCircleStandInTest, TokensThatAreAlwaysRefusedEndInAuthFailure)
{
    // The server still hands out tokens but refuses them on the feed. A client that fetched a new
    // token after each refusal would never stop.
    server_->refuseFreshWorkCircleTokens(true);
    Outcome outcome = run([](auto done) { return FindingInterface::timeline({}, {}, done); });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "请求认证失败");
    int feed = 0, tokens = 0;
    for (const auto& r : feedAndTokenRequests()) {
        feed += r.path.rfind(kFeedRoot, 0) == 0;
        tokens += r.path == "/rez_udud/oauth/token" && r.status == 200;
    }
    EXPECT_EQ(feed, 2) << "one re-send after the one token re-fetch, no loop";
    EXPECT_EQ(tokens, 1);
}

TEST_F(WorkCircleStandInTest, AChallengeWithoutNonceEndsInAuthFailure)
{
    // With the challenge off there is no nonce to build a digest from. The user sees the same text
    // as for refused tokens.
    server_->setAccountChallengeEnabled(false);
    Outcome outcome = run([](auto done) { return FindingInterface::timeline({}, {}, done); });
    EXPECT_EQ(outcome.message, "请求认证失败");
}

TEST_F(WorkCircleStandInTest, AfterLogoutTheNextUserSendsNoneOfThePreviousSecrets)
{
    ASSERT_TRUE(run([](auto done) { return FindingInterface::unreadNum({}, done); }).ok);
    // Token and cookie must exist before the logout; otherwise the checks for their absence below
    // would pass without proving anything.
    ASSERT_TRUE(JTCredentialStore::workCircleToken());
    ASSERT_TRUE(JTCredentialStore::sessionCookie());
    // The same three calls as in TearDown: the session's secrets, the user and the profile each
    // have their own store, and signIn() then fills in the next user.
    workCricleClient::forgetSession();
    JTUserInfoManager::releaseShareInstance();
    JTProfile::releaseShareInstance();
    EXPECT_FALSE(JTCredentialStore::workCircleToken());
    EXPECT_FALSE(JTCredentialStore::sessionCookie());
    signIn("10002", "李娜", "13800000002", "lina-pass2");
    server_->clearRecordedRequests();
    Outcome outcome = run([](auto done) { return FindingInterface::unreadNum({}, done); });
    EXPECT_TRUE(outcome.ok) << outcome.message;
    auto records = feedAndTokenRequests();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(header(records[0], "authorization"), "<none>") << "no token of his";
    EXPECT_EQ(header(records[1], "cookie"), "JSESSIONID=") << "no cookie of his";
    EXPECT_EQ(header(records[1], "authorization"), "<none>") << "no digest of his";
}

TEST_F(WorkCircleStandInTest, PublishingUploadsThePicturesOnceAndTheFeedShowsThem)
{
    // Filler and length differ for each picture, so a swapped, cut or repeated file shows up when
    // the bytes are compared at the end.
    std::vector<workcircle::JpegPicture> pictures { { jpegBytes('a', 300), 1000, 750 },
        { jpegBytes('b', 500), 600, 900 }, { jpegBytes('c', 700), 800, 800 } };
    Outcome upload
        = run([&](auto done) { return FindingInterface::uploadImages(pictures, {}, done); });
    ASSERT_TRUE(upload.ok) << upload.message;
    ASSERT_EQ(upload.result.pictures.size(), 3u);
    // Turns the upload's answer into the text createMoment takes as its picture list; the upload
    // has to succeed first, as the links come from the server.
    std::string img = workcircle::imgText(upload.result.pictures);
    Outcome created = run([&](auto done) {
        return FindingInterface::createMoment("周会改到三点[微笑] www.example.com", img, {}, done);
    });
    ASSERT_TRUE(created.ok) << created.message;

    auto records = server_->recordedRequests();
    int uploads = 0;
    for (const auto& r : records) {
        // Looks at all recorded requests, since the upload path is outside what
        // feedAndTokenRequests() keeps. One request must carry all three files.
        if (r.path != "/pafs/rest/uploadservices/batchUpload")
            continue;
        ++uploads;
        ASSERT_EQ(r.files.size(), 3u);
        for (const auto& f : r.files) {
            EXPECT_EQ(f.name, "jpg");
            EXPECT_EQ(f.filename, "test");
            EXPECT_EQ(f.contentType, "image/jpeg");
        }
        EXPECT_EQ(header(r, "authorization"), "<none>");
    }
    EXPECT_EQ(uploads, 1);

    Outcome feed = run([](auto done) { return FindingInterface::timeline({}, {}, done); });
    ASSERT_TRUE(feed.ok);
    ASSERT_FALSE(feed.result.moments.empty());
    const EcircleMoment& mine = *feed.result.moments.front();
    EXPECT_EQ(mine.content, "周会改到三点[微笑] www.example.com");
    EXPECT_EQ(mine.owner_id, "10001_1001");
    ASSERT_EQ(mine.pictures().size(), 3u);
    // The number is the picture's second dimension divided by its first, with six decimals: 750 /
    // 1000 gives 0.750000, 900 / 600 gives 1.500000 and 800 / 800 gives 1.000000.
    EXPECT_EQ(mine.pictures()[0].imagesize, "imageSize0.750000");
    EXPECT_EQ(mine.pictures()[1].imagesize, "imageSize1.500000");
    EXPECT_EQ(mine.pictures()[2].imagesize, "imageSize1.000000");
    // The bytes the stand-in serves are the ones sent.
    for (std::size_t i = 0; i < 3; ++i) {
        // Fetched with the plain HTTP client from the link in the feed, so upload, link and
        // picture order are checked together. `got` is captured by reference, which holds because
        // the wait is inside the same loop turn.
        std::optional<foundation::HttpResult> got;
        foundation::HttpRequest request;
        request.url = mine.pictures()[i].real_link;
        foundation::HttpClient::shared().send(
            request, [&](foundation::HttpResult r) { got = std::move(r); });
        ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
        ASSERT_TRUE(got->response);
        EXPECT_EQ(got->response->body, pictures[i].jpeg);
    }
}

TEST_F(WorkCircleStandInTest, TheTimelinePagesThroughTwelveMomentsAndKeepsThePinnedRule)
{
    // Published in the order 1 to 12, so number 12 is the newest. The first page shows 12 down to
    // 3, and the first scroll brings 2 and 1.
    auto other = lina();
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(other.publish("第" + std::to_string(i) + "条"));
    auto model = WorkCircleTimelineModel::create();
    model->loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    ASSERT_EQ(model->moments().size(), 10u);
    EXPECT_EQ(model->moments().front()->content, "第12条");
    // Pull: nothing newer.
    ASSERT_TRUE(model->pullToRefresh());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    EXPECT_EQ(model->moments().size(), 10u);
    // Scroll: the two older ones; again: none.
    ASSERT_TRUE(model->loadMore());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    ASSERT_EQ(model->moments().size(), 12u);
    EXPECT_EQ(model->moments().back()->content, "第1条");
    // A scroll at the end of the list is still accepted and sent; it just adds no rows.
    ASSERT_TRUE(model->loadMore());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    EXPECT_EQ(model->moments().size(), 12u);
    // A pinned moment heads the first page while the server pins it.
    std::string oldest = model->moments().back()->moment_id;
    server_->pinWorkCircleMoment(std::stoll(oldest));
    ASSERT_TRUE(model->pullToRefresh());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    EXPECT_EQ(model->moments().front()->moment_id, oldest);
    EXPECT_TRUE(model->moments().front()->top);
    // Still twelve: the pinned row moved from the end to the front and was not added a second
    // time.
    EXPECT_EQ(model->moments().size(), 12u);
    server_->pinWorkCircleMoment(std::stoll(oldest), false);
    ASSERT_TRUE(model->pullToRefresh());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    EXPECT_NE(model->moments().front()->moment_id, oldest);
    // The pull takes the unpinned row off the front but asks only for newer moments, so the oldest
    // one does not come back at the bottom.
    EXPECT_EQ(model->moments().size(), 11u) << "unpinned, it left the list";

    auto sent = server_->recordedRequests();
    std::vector<std::string> queries;
    for (const auto& r : sent) {
        // A refusal for a missing token also arrives with HTTP status 200, as its code is in the
        // JSON body. That is why the first load appears twice in this list.
        if (r.path == std::string(kFeedRoot) + "get_public_timeline.json" && r.status == 200)
            queries.push_back(field(r.queryFields, "since_id") + ","
                + field(r.queryFields, "max_id") + "," + field(r.queryFields, "page"));
    }
    // The first load twice (refused for want of a token, then again with it), the pull, the
    // two scrolls.
    ASSERT_GE(queries.size(), 5u);
    EXPECT_EQ(queries[0], "0,0,1");
    EXPECT_EQ(queries[1], "0,0,1");
    // Each entry reads since_id,max_id,page. A pull sends the first row's id, 0 and 1; a scroll
    // sends 0, the last row's id and -1. The ids vary, so only the fixed ends are compared.
    EXPECT_NE(queries[2].substr(0, 2), "0,") << "a pull sends the first row's id";
    EXPECT_EQ(queries[2].substr(queries[2].size() - 4), ",0,1");
    EXPECT_EQ(queries[3].substr(0, 2), "0,") << "a scroll sends the last row's id";
    EXPECT_EQ(queries[3].substr(queries[3].size() - 3), ",-1");
}

TEST_F(WorkCircleStandInTest, LikesCountsAndNotificationsWithTheirNotices)
{
    auto other = lina();
    ASSERT_TRUE(other.publish("李娜的动态"));
    auto model = WorkCircleTimelineModel::create();
    model->loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    // Points to the model's own row, so the changes made by like() can be read through it without
    // asking the model again.
    auto moment = model->moments().front();
    int before = moment->like_num;
    // The return value only says that the like was accepted. Its result is in place once
    // isLikePending() turns false.
    ASSERT_TRUE(model->like(moment, true));
    ASSERT_TRUE(waitFor([&] { return !model->isLikePending(moment); }));
    EXPECT_TRUE(moment->liked);
    EXPECT_EQ(moment->like_num, before + 1);
    ASSERT_FALSE(moment->likes.empty());
    EXPECT_EQ(moment->likes.front()->owner_id, "10001_1001");
    // The server counts the same.
    Json seen = other.timeline();
    EXPECT_EQ(seen[0]["like_num"].asInt(), before + 1);
    ASSERT_TRUE(model->like(moment, false));
    ASSERT_TRUE(waitFor([&] { return !model->isLikePending(moment); }));
    EXPECT_EQ(moment->like_num, before);
    EXPECT_EQ(other.timeline()[0]["like_num"].asInt(), before);

    // 李娜 deletes it: 张伟's like now removes the row.
    ASSERT_EQ(other.deleteMoment(moment->moment_id), 1);
    std::vector<std::string> deleted;
    // The listener is attached only now, so `deleted` collects nothing from the likes before the
    // deletion.
    WorkCircleTimelineModel::Listener listener;
    listener.momentDeleted = [&](const std::string& id) { deleted.push_back(id); };
    model->setListener(listener);
    ASSERT_TRUE(model->like(moment, true));
    ASSERT_TRUE(waitFor([&] { return !model->isLikePending(moment); }));
    EXPECT_EQ(deleted, std::vector<std::string> { moment->moment_id });
    for (const auto& m : model->moments())
        EXPECT_NE(m->moment_id, moment->moment_id);

    // 李娜 likes and comments on 张伟's moment: two notices, two unread.
    ASSERT_TRUE(run([](auto done) {
        return FindingInterface::createMoment("张伟的动态", "[]", {}, done);
    }).ok);
    Json mine = other.timeline()[0];
    ASSERT_EQ(mine["owner_id"].asString(), "10001_1001");
    {
        // The braces release the lock before the next calls. Their notices go through the sink,
        // which takes the same mutex, and so does noticeCount(); holding it any longer would block
        // them.
        std::lock_guard lock(noticeMutex_);
        notices_.clear();
    }
    ASSERT_EQ(other.like(std::to_string(mine["moment_id"].asInt()), "10001_1001"), 1);
    ASSERT_EQ(other.comment(std::to_string(mine["moment_id"].asInt()), "10001_1001", "好"), 1);
    // Read without a wait, so each notice has to be delivered by the time the like or comment call
    // returns.
    ASSERT_EQ(noticeCount(), 2u);
    {
        std::lock_guard lock(noticeMutex_);
        for (const auto& n : notices_) {
            EXPECT_EQ(n.userId, 10001);
            EXPECT_EQ(n.corpId, 1001);
            EXPECT_EQ(n.content, "工作圈推送");
        }
    }
    Outcome unread = run([](auto done) { return FindingInterface::unreadNum({}, done); });
    ASSERT_TRUE(unread.ok);
    EXPECT_EQ(unread.result.unread.comments, 1);
    EXPECT_EQ(unread.result.unread.likes, 1);
}

TEST_F(WorkCircleStandInTest, BulkNotificationsCountAsUnread)
{
    ASSERT_TRUE(run([](auto done) { return FindingInterface::unreadNum({}, done); }).ok);
    struct Case {
        int comments, likes;
    };
    // One case mixes both kinds; the other adds comments only, and shows that the like count stays
    // where it was.
    for (Case c : { Case { 40, 59 }, Case { 10, 0 } }) {
        // Clear what is undelivered by reading it.
        run([](auto done) {
            return FindingInterface::notifications({ "0", "0", 1 }, "0", {}, done);
        });
        // Compares the growth rather than the total, so unread items left from an earlier step
        // cannot spoil a case.
        Outcome before = run([](auto done) { return FindingInterface::unreadNum({}, done); });
        server_->addWorkCircleNotifications(10001, 1001, c.comments, c.likes);
        Outcome after = run([](auto done) { return FindingInterface::unreadNum({}, done); });
        ASSERT_TRUE(after.ok);
        EXPECT_EQ(after.result.unread.comments - before.result.unread.comments, c.comments);
        EXPECT_EQ(after.result.unread.likes - before.result.unread.likes, c.likes);
    }
}

TEST_F(WorkCircleStandInTest, AServerThatIsGoneRollsALikeBackAndKeepsTheList)
{
    auto other = lina();
    ASSERT_TRUE(other.publish("还在"));
    auto model = WorkCircleTimelineModel::create();
    std::vector<WorkCircleTimelineModel::Indicator> stops;
    std::vector<std::string> messages;
    WorkCircleTimelineModel::Listener listener;
    listener.stopIndicator = [&](auto i) { stops.push_back(i); };
    listener.showMessage = [&](const std::string& m) { messages.push_back(m); };
    model->setListener(listener);
    model->loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    // Keeps the list from before the failure. Its elements are pointers, so the comparison further
    // down asks for the very same rows in the same order.
    auto shown = model->moments();
    ASSERT_FALSE(shown.empty());
    // Nothing listens there any more.
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("http://127.0.0.1:1/"), "domainUrl");
    auto moment = shown.front();
    int before = moment->like_num;
    ASSERT_TRUE(model->like(moment, true));
    ASSERT_TRUE(waitFor([&] { return !model->isLikePending(moment); }));
    EXPECT_EQ(moment->like_num, before);
    EXPECT_FALSE(moment->liked);
    EXPECT_EQ(messages, std::vector<std::string> { "网络不给力😭，请重新点赞" });
    // Loading the first page may already have reported a stop. After clearing, exactly one is
    // expected, for the pull: a failed refresh must still end its indicator.
    stops.clear();
    ASSERT_TRUE(model->pullToRefresh());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    EXPECT_EQ(model->moments(), shown);
    EXPECT_EQ(stops,
        std::vector<WorkCircleTimelineModel::Indicator> {
            WorkCircleTimelineModel::Indicator::Refresh });
}

TEST_F(WorkCircleStandInTest, AnUploadCutOnTheWayPublishesNothingAndTheNextOneExactlyOnce)
{
    // The token is fetched before the feed's address moves to the proxy, so the upload is the
    // first thing to meet the cut.
    ASSERT_TRUE(run([](auto done) { return FindingInterface::unreadNum({}, done); }).ok);
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("http://127.0.0.1:" + std::to_string(proxy.port()) + "/"), "domainUrl");
    std::vector<workcircle::JpegPicture> pictures { { jpegBytes('a', 200000), 1000, 750 },
        { jpegBytes('b', 200000), 750, 1000 } };
    // The link goes down halfway through the pictures.
    proxy.cutAfterBytes(faultproxy::Direction::ToServer, 150000);
    Outcome cut
        = run([&](auto done) { return FindingInterface::uploadImages(pictures, {}, done); });
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.message, "图片上传失败");
    // Shows that the failure came from the planned cut. The proxy is not reset afterwards, so the
    // second upload also relies on the cut happening only once.
    EXPECT_EQ(proxy.byteCutsDone(), 1u);

    // Back again: one upload, one moment.
    Outcome upload
        = run([&](auto done) { return FindingInterface::uploadImages(pictures, {}, done); });
    ASSERT_TRUE(upload.ok) << upload.message;
    std::string img = workcircle::imgText(upload.result.pictures);
    ASSERT_TRUE(run([&](auto done) {
        return FindingInterface::createMoment("断网之后", img, {}, done);
    }).ok);
    Outcome feed = run([](auto done) { return FindingInterface::timeline({}, {}, done); });
    ASSERT_TRUE(feed.ok);
    // The feed starts empty, so a single moment means that the failed attempt left none behind and
    // the second was not doubled.
    ASSERT_EQ(feed.result.moments.size(), 1u);
    EXPECT_EQ(feed.result.moments[0]->pictures().size(), 2u);
}

TEST_F(WorkCircleStandInTest, EachRequestTimesOutAfterItsOwnSecondsOnTheVirtualClock)
{
    // With the token in place, each case below is one feed request with one time-out, without a
    // token exchange in between.
    ASSERT_TRUE(run([](auto done) { return FindingInterface::unreadNum({}, done); }).ok);
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    proxy.setMode(faultproxy::Mode::BlackHole);
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("http://127.0.0.1:" + std::to_string(proxy.port()) + "/"), "domainUrl");
    struct Case {
        const char* name;
        std::function<FindingInterface::Sent(FindingInterface::Completion)> send;
        double seconds;
    };
    for (const Case& c :
        {
            Case { "Timeline", [](auto done) { return FindingInterface::timeline({}, {}, done); },
                10 },
            Case { "Unread", [](auto done) { return FindingInterface::unreadNum({}, done); }, 10 },
            Case { "CreateMoment",
                [](auto done) { return FindingInterface::createMoment("x", "[]", {}, done); }, 40 },
            Case { "UserTimeline",
                [](auto done) { return FindingInterface::userTimeline("10002", {}, {}, done); },
                10 },
        }) {
        SCOPED_TRACE(c.name);
        std::vector<Outcome> outcomes;
        c.send([&](const Outcome& o) { outcomes.push_back(o); });
        // The virtual clock may only move once the request has reached the proxy; moved earlier,
        // it could pass before the time-out has started. waitFor() does not fit here, as it would
        // also wait for a request that cannot end yet. An early outcome stops the wait as well.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return proxy.connectionCount() > 0 || !outcomes.empty(); }, 10));
        // Checks both sides of the limit: a 10 second request is silent at 9.5 and has ended at
        // 10.5, and the 40 second one at 39.5 and 40.5.
        clock_->runFor(c.seconds - 0.5);
        EXPECT_TRUE(outcomes.empty()) << "not before its time-out";
        clock_->runFor(1);
        ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].message, "对不起，请求超时,请稍后重试");
        // Ends the connection held by this case before the next one starts its own.
        proxy.cutAll();
    }
}

// Answers no honest server gives, through the stand-in's override: each ends in the type's
// failure text, or in records that are safe to draw, and never changes the list shown.
TEST_F(WorkCircleStandInTest, BadTimelineAnswersLeaveTheListAsItWas)
{
    auto other = lina();
    ASSERT_TRUE(other.publish("原来的"));
    auto model = WorkCircleTimelineModel::create();
    model->loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    const EcircleMomentList shown = model->moments();
    ASSERT_EQ(shown.size(), 1u);
    const std::string bigText(10 * 1024, 'x');
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool failure;  // the type's failure text; else an answer of safe records
    };
    // A broken answer as a whole fails: no JSON, an error page, a "result" that is text, "moments"
    // that is no list. A well-formed answer with an unusable id succeeds and just loses that
    // record. 9223372036854775808 is one more than a signed 64-bit integer can hold.
    for (const Case& c : {
             Case { "NotJson", 200, "not json", true },
             Case { "Html502", 502, "<html><body>502 Bad Gateway</body></html>", true },
             Case { "Truncated", 200, R"({"result":1,"moments":[{"moment_id":5,"con)", true },
             Case { "ResultAsText", 200, R"({"result":"1","moments":[]})", true },
             Case { "MomentsAnObject", 200, R"({"result":1,"moments":{"moment_id":5}})", true },
             Case { "IdsAsText", 200, R"({"result":1,"moments":[{"moment_id":"5"}]})", false },
             Case { "NegativeId", 200, R"({"result":1,"moments":[{"moment_id":-5}]})", false },
             Case { "IdOf2To63", 200,
                 R"({"result":1,"moments":[{"moment_id":9223372036854775808}]})", false },
         }) {
        SCOPED_TRACE(c.name);
        server_->overrideWorkCircleAnswers("get_public_timeline.json", c.status, c.body);
        Outcome outcome = run([](auto done) { return FindingInterface::timeline({}, {}, done); });
        EXPECT_EQ(!outcome.ok, c.failure);
        if (c.failure)
            EXPECT_EQ(outcome.message, "啊哦！网络不给力啊😭");
        else
            EXPECT_TRUE(outcome.result.moments.empty()) << "no record with a bad id";
        // Set again so that the model's pull gets the same answer as the direct request above.
        server_->overrideWorkCircleAnswers("get_public_timeline.json", c.status, c.body);
        ASSERT_TRUE(model->pullToRefresh());
        ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
        // Holds for both kinds: neither a failed pull nor a successful one without usable records
        // may touch the rows on show.
        EXPECT_EQ(model->moments(), shown);
    }
    // Safe drawing of what is kept: no picture but http(s), persons never null.
    server_->overrideWorkCircleAnswers("get_public_timeline.json", 200,
        R"({"result":1,"moments":[{"moment_id":77,"userinfo":null,"content":")" + bigText
            + R"(  \u202Eabc [未知表情] javascript:alert(1) tel:10086","img":"[{\"real_link\":\"file:///etc/passwd\",\"small_link\":\"file:///etc/passwd\"},{\"real_link\":\"http://h/图.jpg\",\"small_link\":\"http://h/小.jpg\"}]","likes":[{"like_id":1,"userinfo":null}]}]})");
    Outcome safe = run([](auto done) { return FindingInterface::timeline({}, {}, done); });
    ASSERT_TRUE(safe.ok) << safe.message;
    ASSERT_EQ(safe.result.moments.size(), 1u);
    const EcircleMoment& m = *safe.result.moments[0];
    ASSERT_TRUE(m.userInfo);
    // Longer than the 10240 filler characters, so the text was not cut down to them and what
    // follows was kept at least in part.
    EXPECT_GT(m.content.size(), bigText.size());
    // Two pictures go in and one comes out: the one with file links is dropped, the one with http
    // links stays. The list is JSON inside a JSON string, hence the escaped quotes above.
    ASSERT_EQ(m.pictures().size(), 1u);
    EXPECT_EQ(m.pictures()[0].real_link, "http://h/图.jpg");
    ASSERT_EQ(m.likes.size(), 1u);
    EXPECT_TRUE(m.likes[0]->userInfo);
}

TEST_F(WorkCircleStandInTest, TheServerRefusesWhatIsNotOnesOwnOrTooLong)
{
    auto other = lina();
    ASSERT_TRUE(
        run([](auto done) { return FindingInterface::createMoment("mine", "[]", {}, done); }).ok);
    Json mine = other.timeline()[0];
    std::string id = std::to_string(mine["moment_id"].asInt());
    // deleteMoment() gives the server's result, 0 for refused; the likes test gets 1 for her own
    // moment.
    EXPECT_EQ(other.deleteMoment(id), 0) << "not hers";
    // The limit lies between 2000 and 2001. The text is plain ASCII, so this does not tell whether
    // characters or bytes are counted.
    EXPECT_FALSE(other.publish(std::string(2001, 'x')));
    EXPECT_TRUE(other.publish(std::string(2000, 'x')));
    EXPECT_FALSE(other.publish("x", "{\"real_link\":\"a\"}")) << "img must be a list";
    // This one is a list, but its element is a number and not a picture record, so being a list is
    // not enough.
    EXPECT_FALSE(other.publish("x", "[1]"));
    // An unknown token and an empty one get different codes, 1002 and 1001. Here 1001 is a result
    // code and has nothing to do with the corp id of the same value.
    other.token = "forged";
    EXPECT_EQ(other.get("get_unread_num.json").json()["result"].asInt(), 1002);
    other.token = "";
    EXPECT_EQ(other.get("get_unread_num.json").json()["result"].asInt(), 1001);
}

}  // namespace
