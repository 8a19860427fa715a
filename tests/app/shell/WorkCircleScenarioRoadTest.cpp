// The work circle between two people, from the launch: 张伟 in the app (the shell's own IM and
// work-circle wiring), 李娜 through the small work-circle client, the platform stand-in's
// notices going to the IM stand-in. Her moment reaches his timeline on a pull; her like and
// comment on his moment reach his IM connection as "工作圈推送", which the engine announces
// without making a conversation, and the messages tab's strip and the timeline count two;
// notifications added in bulk show as the badge's capped text. Then the faults, with the feed's
// root behind testservers/proxy: an upload cut on its way (the composer keeps everything, and
// one "完成" after the link returns makes one moment, its pictures from the camera stand-in),
// and the stand-in going away while a like or a pull is on its way.
#include "app/shell/AppDelegate.h"

#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/UI/conversations/internal/SessionListHeaderStrip.h"
#include "app/UI/workCircle/StatusPublishViewController.h"
#include "app/UI/workCircle/WorkQuanCell.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/UI/workCircle/logic/WorkCircleTimelineModel.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WorkCircleClient.h"
#include "testservers/platform/NoticeLink.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/device/Camera.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace shelltest {
namespace {

constexpr int64_t kZhangId = 10001, kLiId = 10002, kCorpId = 1001;

class WorkCircleScenarioRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST", "ORBALT_WORKCIRCLEACCOUNTHOST" });
        installImServices();
        installConversationNeighbours();
        installWorkCircle();
        // Each work-circle notice goes to its recipient's IM account as a system notice.
        server_->setNoticeSink([](const platformserver::Notice& n) {
            (void)imServer().sendNotice(platformserver::noticeNode(n, kImKey),
                imserver::NoticeKind::System, n.title, n.content);
        });
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kXmppSystemEcircleNotify, [this](const foundation::Notification&) { ++pushes_; });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        server_->setNoticeSink(nullptr);
        app_.reset();
        JTConversationNeighbours::install(nullptr);
        ShellRoutingTest::TearDown();
    }

    // 张伟 (or `phone`) launched, signed in, on the messages tab with his IM connection up.
    void openMessages(const char* phone = kZhangPhone, const char* password = kZhangPassword)
    {
        ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test", {}, phone, password));
        ASSERT_NO_FATAL_FAILURE(showMessagesList(tabs_, list_));
    }

    // The strip's "工作圈": the timeline, its first load done.
    std::shared_ptr<WorkQuanViewController> openTimeline()
    {
        auto strip = list_->classifyCollectionView();
        // On a busy machine the strip's item may not be laid out, or still be covered, when
        // the list has loaded: tap it once it takes the tap.
        EXPECT_TRUE(settle([&] {
            auto item
                = strip->cellForItemAtIndexPath({ 0, SessionListHeaderStrip::kWorkCircleItem });
            return item && ui::drive::tap(*item);
        }));
        auto timeline = std::dynamic_pointer_cast<WorkQuanViewController>(
            tabs_->sessionNavController()->topViewController());
        EXPECT_TRUE(timeline);
        if (!timeline)
            return nullptr;
        EXPECT_TRUE(settle([&] { return timeline->model()->pendingListRequests() == 0; }));
        EXPECT_TRUE(settleNetwork());
        clock->runFor(0.5);
        return timeline;
    }

    // Back from the timeline to the messages tab, whose appearing asks for the count again.
    void backToMessages()
    {
        tabs_->sessionNavController()->popViewController(false);
        ASSERT_TRUE(
            settle([&] { return tabs_->sessionNavController()->topViewController() == list_; }));
        ASSERT_TRUE(settleNetwork());
        clock->runFor(0.5);
    }

    // A pull on the timeline, as the finger does, until its answer is in.
    void pull(WorkQuanViewController& timeline)
    {
        timeline.refreshHeader()->beginRefreshing();
        ASSERT_TRUE(settle([&] { return timeline.model()->pendingListRequests() == 0; }));
        ASSERT_TRUE(settleNetwork());
        clock->runFor(0.5);
    }

    // 张伟 writes `text` in the composer and taps "完成"; true once the timeline shows it first.
    bool publishInTheApp(WorkQuanViewController& timeline, const std::string& text)
    {
        timeline.publish();
        clock->runFor(1);
        auto nav = std::dynamic_pointer_cast<MainNavigationController>(
            timeline.presentedViewController());
        if (!nav)
            return false;
        auto composer
            = std::dynamic_pointer_cast<StatusPublishViewController>(nav->topViewController());
        if (!composer)
            return false;
        composer->textView()->insertText(text);
        window->layoutIfNeeded();
        if (!composer->finishButton()->isEnabled())
            return false;
        composer->finishButton()->sendActions(ui::ControlEvent::TouchUpInside);
        return settle([&] {
            return !timeline.presentedViewController() && !timeline.frames().empty()
                && timeline.frames()[0]->status()->content == text;
        });
    }

    [[nodiscard]] platformserver::test::WorkCircleClient client(
        const char* phone, const char* password, int64_t userId) const
    {
        return platformserver::test::WorkCircleClient(
            server_->port(), phone, password, userId, kCorpId);
    }

    [[nodiscard]] std::string stripBadge() const
    {
        auto tip = list_->tip();
        return tip && !tip->isHidden() ? tip->currentTitle() : "";
    }

    // The feed's root (and the upload's) behind `proxy` from now on.
    static void feedThrough(const faultproxy::FaultProxy& proxy)
    {
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("http://127.0.0.1:" + std::to_string(proxy.port()) + "/"),
            "domainUrl");
    }

    // Requests recorded whose path holds `fragment`.
    [[nodiscard]] long requestsTo(const std::string& fragment) const
    {
        long n = 0;
        for (const auto& r : server_->recordedRequests())
            n += r.path.find(fragment) != std::string::npos;
        return n;
    }

    // Batch uploads the stand-in took whole: answered 200 with `pictures` files.
    [[nodiscard]] long uploadsTaken(std::size_t pictures) const
    {
        long n = 0;
        for (const auto& r : server_->recordedRequests())
            n += r.path.find("batchUpload") != std::string::npos && r.status == 200
                && r.files.size() == pictures;
        return n;
    }

    // A camera whose pictures are JPEG files of noise (so that each is some 100 KB), `count` of
    // them in a folder of the test's home, each of its own shape.
    void cameraWithPictures(int count)
    {
        const auto folder = std::filesystem::path(home_.path()) / "capture";
        std::filesystem::create_directories(folder);
        std::mt19937 noise(7);
        for (int i = 0; i < count; ++i) {
            ui::Image picture(400 + 100 * i, 500 - 50 * i);
            for (int y = 0; y < picture.pixelHeight(); ++y)
                for (int x = 0; x < picture.pixelWidth(); ++x) {
                    std::uint32_t argb = 0xFF000000u | (noise() & 0xFFFFFFu);
                    std::memcpy(picture.pixels() + y * picture.stride() + x * 4, &argb, 4);
                }
            auto jpeg = picture.encodeJPEG(0.9);
            ASSERT_TRUE(jpeg);
            std::ofstream(
                (folder / ("shot" + std::to_string(i) + ".jpg")).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg->data()),
                    static_cast<std::streamsize>(jpeg->size()));
        }
        auto camera = device::Camera::shared();
        camera->setCaptureFolder(folder);
        camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
    }

    // The composer over the timeline, opened with its publish button.
    std::shared_ptr<StatusPublishViewController> openComposer(WorkQuanViewController& timeline)
    {
        timeline.publish();
        clock->runFor(1);
        auto nav = std::dynamic_pointer_cast<MainNavigationController>(
            timeline.presentedViewController());
        return nav
            ? std::dynamic_pointer_cast<StatusPublishViewController>(nav->topViewController())
            : nullptr;
    }

    // The visible cell that shows `moment`.
    std::shared_ptr<WorkQuanCell> cellOf(
        WorkQuanViewController& timeline, const std::shared_ptr<EcircleMoment>& moment)
    {
        window->layoutIfNeeded();
        for (const auto& c : timeline.tableView()->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<WorkQuanCell>(c);
            if (cell && cell->moment() == moment)
                return cell;
        }
        return nullptr;
    }

    testsupport::ScopedEnv configUrl_ { "ORBALT_IM_CONFIG_URL",
        "http://127.0.0.1:" + std::to_string(imServer().httpPort()) };
    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<RXMainTabBarVC> tabs_;
    std::shared_ptr<JTSessionListVC> list_;
    int pushes_ = 0;
};

TEST_F(WorkCircleScenarioRoadTest, HerMomentLikeAndCommentReachHimAndTheStripCountsTwo)
{
    ASSERT_NO_FATAL_FAILURE(openMessages());
    const long conversationsBefore
        = list_->sessionTableView()->numberOfRowsInSection(JTSessionListVC::kNormalSection);
    auto timeline = openTimeline();
    ASSERT_TRUE(timeline);
    EXPECT_TRUE(timeline->frames().empty());

    // From the empty state a pull sends nothing; his own moment comes first.
    const long feedRequests = requestsTo("get_public_timeline.json");
    ASSERT_NO_FATAL_FAILURE(pull(*timeline));
    EXPECT_EQ(requestsTo("get_public_timeline.json"), feedRequests);
    EXPECT_FALSE(timeline->refreshHeader()->isRefreshing());
    ASSERT_TRUE(publishInTheApp(*timeline, "周会改到三点"));
    ASSERT_EQ(timeline->frames().size(), 1u);
    const std::string momentId = timeline->frames()[0]->status()->moment_id;
    ASSERT_FALSE(momentId.empty());

    // 李娜 publishes; his pull brings her moment above his.
    auto li = client(kLiPhone, kLiPassword, kLiId);
    ASSERT_TRUE(li.fetchToken());
    ASSERT_TRUE(li.publish("下午三点评审[微笑]"));
    ASSERT_NO_FATAL_FAILURE(pull(*timeline));
    ASSERT_EQ(timeline->frames().size(), 2u);
    EXPECT_EQ(timeline->frames()[0]->status()->content, "下午三点评审[微笑]");
    EXPECT_EQ(timeline->frames()[0]->status()->owner_id, "10002_1001");
    EXPECT_EQ(timeline->frames()[1]->status()->moment_id, momentId);

    // Her like and comment on his moment.
    EXPECT_EQ(pushes_, 0);
    EXPECT_EQ(li.like(momentId, "10001_1001"), 1);
    EXPECT_EQ(li.comment(momentId, "10001_1001", "收到"), 1);

    // Two notices on his IM connection, each announced once; no conversation for them.
    ASSERT_TRUE(settle([&] { return pushes_ >= 2; }));
    ASSERT_TRUE(settleNetwork());
    clock->runFor(1);
    EXPECT_EQ(pushes_, 2);
    ASSERT_NO_FATAL_FAILURE(backToMessages());
    EXPECT_EQ(list_->sessionTableView()->numberOfRowsInSection(JTSessionListVC::kNormalSection),
        conversationsBefore);

    // The strip counts the comment and the like; so does the timeline once opened.
    EXPECT_EQ(stripBadge(), "2");
    EXPECT_EQ(list_->notifyNumber(), 2);
    timeline = openTimeline();
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(timeline->badge());
    EXPECT_FALSE(timeline->badge()->isHidden());
    EXPECT_EQ(timeline->badge()->currentTitle(), "2");
    // His moment shows her like and comment.
    ASSERT_EQ(timeline->frames().size(), 2u);
    const auto& his = *timeline->frames()[1]->status();
    EXPECT_EQ(his.moment_id, momentId);
    EXPECT_EQ(his.like_num, 1);
    EXPECT_EQ(his.comment_num, 1);
}

// The other way round: 张伟 publishes two pictures through his client, 李娜 in the app sees them
// and likes his moment; his count has grown by one, and he is told.
TEST_F(WorkCircleScenarioRoadTest, SheSeesHisPicturesInTheAppAndHerLikeCountsForHim)
{
    auto zhang = client(kZhangPhone, kZhangPassword, kZhangId);
    ASSERT_TRUE(zhang.fetchToken());
    std::vector<std::tuple<std::string, int, int>> jpegs;
    for (auto [w, h] : { std::pair { 60, 40 }, std::pair { 30, 90 } }) {
        ui::Image picture(w, h);
        auto jpeg = picture.encodeJPEG(0.9);
        ASSERT_TRUE(jpeg);
        jpegs.emplace_back(std::string(jpeg->begin(), jpeg->end()), w, h);
    }
    const std::string img = zhang.uploadPictures(jpegs);
    ASSERT_FALSE(img.empty());
    ASSERT_TRUE(zhang.publish("两张照片", img));
    const auto published = zhang.timeline();
    ASSERT_EQ(published.size(), 1u);
    const std::string momentId = std::to_string(published[0]["moment_id"].asInt());

    ASSERT_NO_FATAL_FAILURE(openMessages(kLiPhone, kLiPassword));
    auto timeline = openTimeline();
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->frames().size(), 1u);
    auto moment = timeline->frames()[0]->status();
    EXPECT_EQ(moment->moment_id, momentId);
    EXPECT_EQ(moment->content, "两张照片");
    ASSERT_EQ(moment->pictures().size(), 2u);
    auto cell = cellOf(*timeline, moment);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->pictureButtons().size(), 2u);
    ASSERT_TRUE(ui::drive::tap(*cell->likeButton()));
    ASSERT_TRUE(settle([&] { return !timeline->model()->isLikePending(moment); }));
    EXPECT_TRUE(moment->liked);
    EXPECT_EQ(moment->like_num, 1);

    // His side: the count as the server keeps it, and one undelivered like for him.
    auto his = zhang.timeline();
    ASSERT_EQ(his.size(), 1u);
    EXPECT_EQ(his[0]["like_num"].asInt(), 1);
    auto unread = zhang.get("get_unread_num.json").json();
    EXPECT_EQ(unread["like_unread"].asInt(), 1);
    EXPECT_EQ(unread["comment_unread"].asInt(), 0);
}

// Notifications added in bulk, read in turn elsewhere (the notifications list hands them out),
// then counted again when the messages tab appears.
TEST_F(WorkCircleScenarioRoadTest, BulkNotificationsShowTheCappedCountOnTheStrip)
{
    ASSERT_NO_FATAL_FAILURE(openMessages());
    auto zhang = client(kZhangPhone, kZhangPassword, kZhangId);
    ASSERT_TRUE(zhang.fetchToken());
    struct Case {
        int comments, likes;
        const char* shown;
    };
    for (const Case& c : { Case { 0, 0, "" }, Case { 40, 59, "99" }, Case { 50, 50, "99+" } }) {
        SCOPED_TRACE(c.shown);
        server_->addWorkCircleNotifications(kZhangId, kCorpId, c.comments, c.likes);
        // The timeline and back: the messages tab appears and asks again.
        ASSERT_TRUE(openTimeline());
        ASSERT_NO_FATAL_FAILURE(backToMessages());
        EXPECT_EQ(stripBadge(), c.shown);
        EXPECT_EQ(list_->notifyNumber(), c.comments + c.likes);
        // Read: every undelivered notification is handed out once.
        auto read = zhang.get("get_notify.json", "since_id=0&max_id=0&page=1&rows=100&unread=0");
        ASSERT_EQ(read.json()["result"].asInt(), 1);
        EXPECT_EQ(read.json()["notifyList"].size(), static_cast<std::size_t>(c.comments + c.likes));
    }
}

// Faults ------------------------------------------------------------------------------------

TEST_F(WorkCircleScenarioRoadTest, AnUploadCutWhilePublishingKeepsEverythingAndOneSendMakesOne)
{
    ASSERT_NO_FATAL_FAILURE(openMessages());
    auto timeline = openTimeline();
    ASSERT_TRUE(timeline);
    ASSERT_NO_FATAL_FAILURE(cameraWithPictures(2));
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    feedThrough(proxy);

    auto composer = openComposer(*timeline);
    ASSERT_TRUE(composer);
    composer->textView()->insertText("断网之后再发");
    // "拍照" twice: the camera stand-in hands over the folder's pictures in order.
    for (std::size_t shots = 1; shots <= 2; ++shots) {
        composer->addPictureFrom(0);
        ASSERT_TRUE(settle([&] { return composer->pictureCount() == shots; }));
    }
    const auto files = composer->pictureFiles();
    ASSERT_EQ(files.size(), 2u);

    // The link goes down a little way into the pictures.
    proxy.cutAfterBytes(faultproxy::Direction::ToServer, 30000);
    window->layoutIfNeeded();
    ASSERT_TRUE(composer->finishButton()->isEnabled());
    composer->finishButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(settle([&] { return !composer->isPublishing(); }));
    EXPECT_EQ(proxy.byteCutsDone(), 1u);
    ASSERT_TRUE(settle([] { return toast() == "图片上传失败"; }));
    // Still open, with the text, both pictures and their files; the buttons answer again.
    EXPECT_EQ(
        timeline->presentedViewController()->className(), std::string("MainNavigationController"));
    EXPECT_EQ(composer->textView()->text(), "断网之后再发");
    EXPECT_EQ(composer->pictureCount(), 2u);
    for (const auto& f : files)
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    EXPECT_TRUE(composer->finishButton()->isEnabled());
    EXPECT_TRUE(composer->cancelButton()->isEnabled());
    EXPECT_EQ(requestsTo("create_moment.json"), 0);
    EXPECT_EQ(uploadsTaken(2), 0);

    // The link is back: one "完成", one upload, one moment with both pictures.
    clock->runFor(3);  // the toast has gone
    composer->finishButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(settle(
        [&] { return !timeline->presentedViewController() && timeline->frames().size() == 1; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(uploadsTaken(2), 1);
    EXPECT_EQ(requestsTo("create_moment.json"), 1);
    const auto& moment = *timeline->frames()[0]->status();
    EXPECT_EQ(moment.content, "断网之后再发");
    EXPECT_EQ(moment.pictures().size(), 2u);
    for (const auto& f : files)
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST_F(WorkCircleScenarioRoadTest, TheStandInGoneDuringALikeRollsItBack)
{
    auto li = client(kLiPhone, kLiPassword, kLiId);
    ASSERT_TRUE(li.fetchToken());
    ASSERT_TRUE(li.publish("还在吗"));
    ASSERT_NO_FATAL_FAILURE(openMessages());
    auto timeline = openTimeline();
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->frames().size(), 1u);
    auto moment = timeline->frames()[0]->status();
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    feedThrough(proxy);
    // The like goes out and is never answered: the stand-in stops while it is on its way.
    proxy.setMode(faultproxy::Mode::BlackHole);
    auto cell = cellOf(*timeline, moment);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell->likeButton()));
    EXPECT_TRUE(timeline->model()->isLikePending(moment));
    ASSERT_TRUE(settle([&] { return proxy.connectionCount() >= 1; }));
    server_->stop();
    proxy.setRejectNew(true);
    proxy.cutAll();
    ASSERT_TRUE(settle([&] { return !timeline->model()->isLikePending(moment); }));
    ASSERT_TRUE(settle([] { return toast() == "网络不给力😭，请重新点赞"; }));
    EXPECT_FALSE(moment->liked);
    EXPECT_EQ(moment->like_num, 0);
    cell = cellOf(*timeline, moment);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->likeButton()->isSelected());
    EXPECT_TRUE(cell->likeButton()->isEnabled());
    EXPECT_EQ(cell->likeCountLabel()->text(), "");
}

TEST_F(WorkCircleScenarioRoadTest, TheStandInGoneDuringAPullEndsTheSpinnerAndKeepsTheRows)
{
    auto li = client(kLiPhone, kLiPassword, kLiId);
    ASSERT_TRUE(li.fetchToken());
    ASSERT_TRUE(li.publish("第一条"));
    ASSERT_TRUE(li.publish("第二条"));
    ASSERT_NO_FATAL_FAILURE(openMessages());
    auto timeline = openTimeline();
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->frames().size(), 2u);
    const auto shown = timeline->model()->moments();
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    feedThrough(proxy);
    proxy.setMode(faultproxy::Mode::BlackHole);
    timeline->refreshHeader()->beginRefreshing();
    ASSERT_TRUE(settle([&] { return proxy.connectionCount() >= 1; }));
    EXPECT_TRUE(timeline->refreshHeader()->isRefreshing());
    server_->stop();
    proxy.setRejectNew(true);
    proxy.cutAll();
    ASSERT_TRUE(settle([&] { return timeline->model()->pendingListRequests() == 0; }));
    clock->runFor(1);
    EXPECT_FALSE(timeline->refreshHeader()->isRefreshing());
    EXPECT_EQ(timeline->model()->moments(), shown);
    ASSERT_EQ(timeline->frames().size(), 2u);
    EXPECT_EQ(timeline->frames()[0]->status()->content, "第二条");
}

}  // namespace
}  // namespace shelltest
