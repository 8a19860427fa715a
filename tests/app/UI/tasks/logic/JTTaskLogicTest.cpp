// The task logic's shared side (entry texts and icons, links), its blocking syncs with the
// server up and gone, the store calls, the per-screen load queue and the description's
// pictures, against the stand-in platform server.
#include "tests/app/UI/tasks/logic/TaskLogicTestSupport.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/UI/tasks/logic/JTTaskLoadQueue.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/DiskCache.h"
#include "platform/foundation/Json.h"

#include "platform/foundation/RunLoop.h"

#include <fstream>
#include <mutex>

namespace tasklogictest {
namespace {

using Strings = std::vector<std::string>;

// Builds an entry in memory only: no status id or task id is set, and nothing reaches the store or
// the server. It starts unread, and the default creator 10001 is the signed-in user, shown as 张伟.
std::shared_ptr<JTTaskStatusInfo> entry(
    const char* type, const char* contentType, const char* content, const char* creator = "10001")
{
    auto s = std::make_shared<JTTaskStatusInfo>();
    s->statusType = type;
    s->contentType = contentType;
    s->content = content;
    s->creatorID = creator;
    s->isRead = "0";
    return s;
}

// One entry and what it must show. An empty `text` means that no description is expected at all,
// and `icon` is the name for the unread state, without the suffix of read entries.
struct TextCase {
    const char* type;
    const char* contentType;
    const char* content;
    const char* creator;
    std::optional<std::string> text;
    const char* icon;
};

// Needs the fixture because the texts begin with a member's name: SetUp syncs the contacts that
// turn 10001 and 10002 into 张伟 and 李娜. An id that is not among them, 99999, must give 未知成员.
TEST_F(TaskLogicTest, EntryTextsAndIconsFollowTheirKind)
{
    // For type "1" the content is a digit that picks the sentence and the icon, so "4" by 10002
    // reads 李娜退出任务. For type "0" the content type decides, and a text is quoted after the name.
    // The row with %@ and %41 checks that such a text is neither used as a format nor
    // percent-decoded.
    const TextCase cases[] = {
        { "1", "text", "0", "10001", "张伟修改了事儿内容", "系统修改文字" },
        { "1", "text", "1", "10001", "张伟新增了备注", "系统修改文字" },
        { "1", "text", "2", "10002", "李娜修改了备注", "系统修改文字" },
        { "1", "text", "3", "10001", "张伟修改了成员", "编辑成员" },
        { "1", "text", "4", "10002", "李娜退出任务", "编辑成员" },
        { "1", "text", "5", "10001", "张伟修改了截止时间", "修改时间" },
        { "1", "text", "6", "99999", "未知成员归档了任务", "系统修改文字" },
        { "1", "text", "7", "10001", "张伟添加了截止时间", "增加截止时间" },
        { "1", "text", "8", "10001", std::nullopt, "" },
        { "1", "text", "", "10001", std::nullopt, "系统修改文字" },
        { "0", "text", "收到", "10002", "李娜:收到", "留言" },
        { "0", "text", "%@ 与 %41", "10002", "李娜:%@ 与 %41", "留言" },
        { "0", "audio", "http://h/a.amr?l=5", "10001", "张伟发送了一段语音", "话筒" },
        { "0", "picture", "http://h/p.jpg?h=1&w=1", "10001", "张伟添加图片", "添加图片" },
        { "0", "video", "x", "10001", std::nullopt, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.contentType + "/" + c.content);
        auto s = entry(c.type, c.contentType, c.content, c.creator);
        EXPECT_EQ(JTTaskLogic::description4Status(s), c.text);
        if (std::string(c.content).empty())
            continue;  // an empty content has no text; its icon name is not looked at
        EXPECT_EQ(JTTaskLogic::iconName4Status(s, false), c.icon);
        // A kind without an icon has an empty base name, so for content "8" the read form expected
        // here is just "_已读".
        EXPECT_EQ(JTTaskLogic::iconName4Status(s, true), std::string(c.icon) + "_已读");
        EXPECT_EQ(JTTaskLogic::isSystemStatus(s), std::string(c.type) == "1");
    }
    EXPECT_EQ(JTTaskLogic::description4Status(nullptr), std::nullopt);
    EXPECT_FALSE(JTTaskLogic::isSystemStatus(nullptr));
}

TEST(TaskLogicLinksTest, OnlyHttpAndHttpsLinksMayBeFetched)
{
    const std::pair<const char*, bool> cases[] = {
        { "http://files.example/a.amr", true },
        { "https://files.example/a.jpg?h=1&w=2", true },
        { "HTTPS://files.example/a", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "JavaScript:alert(1)//http://x", false },
        { "data:image/png;base64,AAAA", false },
        { "ftp://files.example/a", false },
        { "http:///nohost", false },
        { "http://", false },
        { "//files.example/a", false },
        { " http://files.example/a", false },
        { "10001-taskStatus-audio-1.amr?l=5", false },
        { "", false },
    };
    for (const auto& [link, allowed] : cases) {
        SCOPED_TRACE(link);
        EXPECT_EQ(JTTaskLogic::isWebLink(link), allowed);
    }
    // The address is the link up to its query; a link without a query comes back unchanged.
    EXPECT_EQ(JTTaskLogic::addressOf("http://h/a.amr?l=5"), "http://h/a.amr");
    EXPECT_EQ(JTTaskLogic::addressOf("http://h/a.amr"), "http://h/a.amr");
}

// A size counts only when both numbers are finite and above zero; one bad value zeroes the pair,
// so h=10&w=0 gives 0 by 0 and not 0 by 10. The order of h and w does not matter, and 1e999 is too
// large for a double.
TEST(TaskLogicContentTest, PicturesWithoutAUsableSizeAreZeroSized)
{
    struct Case {
        const char* content;
        double width;
        double height;
    };
    const Case cases[] = {
        { "http://h/p.jpg?h=240.000000&w=320.500000", 320.5, 240 },
        { "http://h/p.jpg?w=10&h=20", 10, 20 },
        { "http://h/p.jpg?h=0&w=0", 0, 0 },
        { "http://h/p.jpg?h=10&w=0", 0, 0 },
        { "http://h/p.jpg?h=10&w=x", 0, 0 },
        { "http://h/p.jpg?w=x", 0, 0 },
        { "http://h/p.jpg?h=-5&w=5", 0, 0 },
        { "http://h/p.jpg?h=nan&w=inf", 0, 0 },
        { "http://h/p.jpg?h=1e999&w=1", 0, 0 },
        { "http://h/p.jpg", 0, 0 },
        { "", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto size = JTTaskLogic::pictureSizeOf(c.content);
        // Exact comparison is fine for doubles here, because 320.5 and the whole numbers in the
        // table have exact binary forms.
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
    // A length that is missing, empty, negative or not a number counts as 0 seconds.
    const std::pair<const char*, int> voices[]
        = { { "http://h/a.amr?l=5", 5 }, { "http://h/a.amr?l", 0 }, { "http://h/a.amr?l=", 0 },
              { "http://h/a.amr?l=x", 0 }, { "http://h/a.amr", 0 }, { "http://h/a.amr?l=-3", 0 } };
    for (const auto& [content, seconds] : voices) {
        SCOPED_TRACE(content);
        EXPECT_EQ(JTTaskLogic::voiceLengthOf(content), seconds);
    }
}

TEST_F(TaskLogicTest, LinksOtherThanWebLinksAreNeverFetched)
{
    // A real AMR file on disk: a file: link to it must still give nothing.
    auto sent = sendVoice(toneWav(0.5), "1");
    // Waiting for the send to settle keeps its own requests out of the count taken further down.
    ASSERT_TRUE(finish(sent));
    auto cache = JTTaskLogic::mediaCache();
    ASSERT_TRUE(cache);
    const std::string amrPath = (home_.path() / "voice.amr").string();
    {
        auto amr = NSUtil::convertWav2Amr(toneWav(0.5));
        ASSERT_TRUE(amr);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any link to it is tried.
        std::ofstream(amrPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(amr->data()), std::streamsize(amr->size()));
    }
    // The first three carry a length but use another scheme than http or https. The fourth has
    // neither scheme nor query, and the last has a length but an empty address.
    const Strings contents { "file://" + amrPath + "?l=1", "javascript:alert(1)?l=1",
        "ftp://127.0.0.1/voice.amr?l=1", "voice-without-a-length", "?l=5" };
    // Taken after the setup and the voice send, so that any later growth can only come from the
    // links tried in the loop.
    const std::size_t before = server_->recordedRequests().size();
    for (const auto& content : contents) {
        SCOPED_TRACE(content);
        // The outer optional tells whether the block has run, the inner one is what it was given.
        // After the wait, an inner nullopt means "answered, with no data", which differs from
        // never having been answered.
        std::optional<std::optional<foundation::Data>> played;
        JTTaskLogic::audioDataWithUrl(content, [&](const auto& data) { played = data; });
        ASSERT_TRUE(wait([&] { return played.has_value(); }));
        EXPECT_EQ(*played, std::nullopt);
        EXPECT_FALSE(cache->containsKey(content));

        // A refused voice link is still answered, with nothing, but a refused description link
        // calls neither block. There is no event to wait for, so the clock's queues are run until
        // idle before the count is read.
        int blocks = 0;
        logic_.getDescriptionResourceWithParameter(
            foundation::Value(foundation::Dictionary { { "tag", foundation::Value(content) } }),
            [&](const foundation::Data&) { ++blocks; }, [&] { ++blocks; });
        clock_->runUntilIdle();
        EXPECT_EQ(blocks, 0);
    }
    EXPECT_EQ(server_->recordedRequests().size(), before);
}

// Both links pass as web links, so unlike the refused ones these requests may go out; it is the
// answer that must be turned down. The block still has to run, or a caller would wait forever.
TEST_F(TaskLogicTest, AVoiceFetchWithoutDataAnswersNothing)
{
    // The file server has no such file, and a link that answers a page is not a voice.
    const Strings contents { server_->baseUrl() + "pafs/files/0000000000000000/original?l=3",
        server_->baseUrl() + "rizi_za/v1/tasks?l=3" };
    for (const auto& content : contents) {
        SCOPED_TRACE(content);
        std::optional<std::optional<foundation::Data>> played;
        JTTaskLogic::audioDataWithUrl(content, [&](const auto& data) { played = data; });
        ASSERT_TRUE(wait([&] { return played.has_value(); }));
        EXPECT_EQ(*played, std::nullopt);
        EXPECT_FALSE(JTTaskLogic::mediaCache()->containsKey(content));
    }
}

TEST_F(TaskLogicTest, BlockingReloadsFallBackToTheStoreWhenTheServerIsGone)
{
    // The reload blocks its thread until the server answers, so it runs on the task work queue
    // while main keeps turning. Each call uses a new JTTaskLogic, so no result can be left over in
    // the instance.
    auto statuses = onWorker([] { return JTTaskLogic().reloadTaskStatusWithTaskID(kTask); });
    ASSERT_EQ(statuses.size(), 2u);
    Strings contents;
    for (const auto& s : statuses)
        contents.push_back(s->content);
    EXPECT_EQ(contents, (Strings { "收到", "请大家周五前提交总结" })) << "newest first";
    EXPECT_TRUE(onWorker([] { return JTTaskLogic().incrementalUpdateTask(); }).has_value());

    // From here on the full reloads must answer from what is stored, while the incremental updates
    // must answer nullopt. That difference lets a caller tell a failed update from one that
    // brought nothing new.
    server_->stop();
    auto stored = onWorker([] { return JTTaskLogic().reloadTaskStatusWithTaskID(kTask); });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.front()->content, "收到");
    auto tasks = onWorker([] { return JTTaskLogic().reloadTaskData(); });
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front()->taskID, kTask);
    EXPECT_FALSE(onWorker([] { return JTTaskLogic().incrementalUpdateTask(); }).has_value());
    EXPECT_FALSE(onWorker([] {
        return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID(kTask);
    }).has_value());
}

// The steps build on each other: the unread count is read before the task is marked as read, and
// the removal comes last because the earlier checks need the stored task.
TEST_F(TaskLogicTest, StoreCallsIgnoreWhatTheStoreLacks)
{
    EXPECT_FALSE(logic_.reloadTaskWithID("", false));
    EXPECT_FALSE(logic_.reloadTaskWithID("987654", false));
    auto task = logic_.reloadTaskWithID(kTask, false);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, "季度总结");

    EXPECT_EQ(JTTaskLogic::unreadNum(), 1) << "李娜's 收到 is unread";
    logic_.setIsRead4Task(kTask);
    EXPECT_EQ(JTTaskLogic::unreadNum(), 0);
    // Removing null counts as success, just like removing a task that exists.
    EXPECT_TRUE(logic_.removeLocalTask(nullptr));
    EXPECT_TRUE(logic_.removeLocalTask(task));
    EXPECT_FALSE(logic_.reloadTaskWithID(kTask, false));
}

TEST_F(TaskLogicTest, MediaLiveInTheCacheFolderOfTheUserAndCorp)
{
    auto cache = JTTaskLogic::mediaCache();
    ASSERT_TRUE(cache);
    const std::string folder = cache->folder().string();
    const auto own = NSUtil::cacheDir4User("10001", "1001");
    ASSERT_TRUE(own);
    // With 0 as its position, rfind can match only at the start, so this is a prefix test. The
    // added slash keeps a sibling folder whose name merely begins the same way from passing.
    EXPECT_EQ(folder.rfind(*own + "/", 0), 0u) << folder;
    EXPECT_NE(folder.find("/orbalt/10001/1001/"), std::string::npos) << folder;

    // Another corp has its own cache: nothing of 1001 shows there.
    ASSERT_TRUE(cache->setObject(foundation::Value("x"), "k"));
    // nullopt means the switch went through without an error. `cache` still refers to the folder
    // of corp 1001, while the next mediaCache() call follows the corp entered now.
    ASSERT_EQ(enterCorp("1002"), std::nullopt);
    auto other = JTTaskLogic::mediaCache();
    ASSERT_TRUE(other);
    EXPECT_NE(other->folder(), cache->folder());
    EXPECT_FALSE(other->containsKey("k"));
}

TEST_F(TaskLogicTest, StarringSendsTheCategoryAndStoresTheAnswer)
{
    bool ok = false;
    bool failed = false;
    logic_.markTaskWithTaskID(
        kTask, "1", [&] { ok = true; }, [&] { failed = true; });
    // Waiting for either flag ends the wait at once on a failure, and the check after it then
    // shows which block ran.
    ASSERT_TRUE(wait([&] { return ok || failed; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(logic_.reloadTaskWithID(kTask, false)->category, "1");

    server_->stop();
    // Both flags must be cleared, or the success of the first call would end the next wait
    // immediately.
    ok = failed = false;
    logic_.markTaskWithTaskID(
        kTask, "0", [&] { ok = true; }, [&] { failed = true; });
    ASSERT_TRUE(wait([&] { return ok || failed; }));
    EXPECT_TRUE(failed);
    // The failed call asked for "0"; the stored category has to stay at "1", so the store changes
    // only once the server has accepted.
    EXPECT_EQ(logic_.reloadTaskWithID(kTask, false)->category, "1");
}

TEST_F(TaskLogicTest, DescriptionPicturesGoUpTogetherBeforeTheComment)
{
    // The two pictures differ in byte count and size, and each carries an object that comes back
    // with its piece. This lets the checks below tell them apart whichever upload ends first.
    std::vector<JTTaskLogic::DescriptionImage> images {
        { fakeJpeg(2048, 1), 100, 50.5, foundation::Value("first") },
        { fakeJpeg(3072, 2), 640, 480, foundation::Value("second") },
    };
    std::vector<foundation::Dictionary> pieces;
    std::optional<std::string> saved;
    std::optional<std::optional<JTError>> failed;
    // The blocks run in stages: one piece per uploaded picture, then the block that writes the
    // comment into `content` by reference, then the saved comment. A failure may come without a
    // JTError, hence the nested optional.
    logic_.uploadDescriptionWithTaskID(
        kTask, images, [&](const foundation::Dictionary& piece) { pieces.push_back(piece); },
        [&](std::string& content) {
            // Written only after every picture is up.
            EXPECT_EQ(pieces.size(), 2u);
            foundation::Array urls;
            for (const auto& p : pieces)
                urls.push_back(p.get("url"));
            content = *foundation::Json::write(
                foundation::Value(foundation::Dictionary { { "text", foundation::Value("两张图") },
                    { "images", foundation::Value(std::move(urls)) } }));
        },
        [&](const std::string& comment) { saved = comment; },
        [&](const std::optional<JTError>& e) { failed = e; });
    ASSERT_TRUE(wait([&] { return saved || failed; }));
    ASSERT_TRUE(saved) << (failed && *failed ? (*failed)->displayText() : "failed");
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& piece : pieces) {
        const std::string url = piece.get("url").string();
        SCOPED_TRACE(url);
        EXPECT_TRUE(JTTaskLogic::isWebLink(url));
        // The size is appended to the link with the height first and six decimals, so 100 by 50.5
        // becomes "?h=50.500000&w=100.000000".
        const std::string expected = piece.get("object").string() == "first"
            ? "?h=50.500000&w=100.000000"
            : "?h=480.000000&w=640.000000";
        EXPECT_EQ(url.substr(url.size() - expected.size()), expected);
        EXPECT_NE(saved->find(JTTaskLogic::addressOf(url)), std::string::npos);
        // Pictures are cached under the address without its query, so the size in the link plays
        // no part in finding them.
        EXPECT_TRUE(JTTaskLogic::mediaCache()->containsKey(JTTaskLogic::addressOf(url)));
    }
    EXPECT_EQ(logic_.reloadTaskWithID(kTask, false)->comment, *saved);

    // Fetching a saved picture answers the cached bytes.
    std::optional<foundation::Data> image;
    // The tag is the full link, query included, so the fetch has to strip the size itself to find
    // the cached bytes.
    logic_.getDescriptionResourceWithParameter(
        foundation::Value(foundation::Dictionary { { "tag", pieces.front().get("url") } }),
        [&](const foundation::Data& data) { image = data; }, [] {});
    ASSERT_TRUE(wait([&] { return image.has_value(); }));
    // The first piece may belong to either picture, so both byte counts are accepted.
    EXPECT_EQ(image->size() == 2048 || image->size() == 3072, true);
}

TEST_F(TaskLogicTest, DescriptionEdgeCases)
{
    // An empty set saves at once; an empty id fails without an error; a failed picture saves
    // nothing.
    bool prepared = false;
    std::optional<std::string> saved;
    // The block for pieces may be null, as there is no picture to report. The content is still
    // asked for and must be saved exactly as written.
    logic_.uploadDescriptionWithTaskID(
        kTask, {}, nullptr, [&](std::string& c) { prepared = true, c = "{}"; },
        [&](const std::string& comment) { saved = comment; }, nullptr);
    ASSERT_TRUE(wait([&] { return saved.has_value(); }));
    EXPECT_TRUE(prepared);
    EXPECT_EQ(*saved, "{}");

    std::optional<std::optional<JTError>> failed;
    logic_.uploadDescriptionWithTaskID(
        "", {}, nullptr, nullptr, nullptr, [&](const auto& e) { failed = e; });
    ASSERT_TRUE(wait([&] { return failed.has_value(); }));
    EXPECT_EQ(*failed, std::nullopt);

    server_->stop();
    // The outcome of the empty id is still held here; without the reset the next wait would end
    // before the upload had failed.
    failed.reset();
    prepared = false;
    logic_.uploadDescriptionWithTaskID(
        kTask, { { fakeJpeg(512), 1, 1, foundation::Value("x") } }, nullptr,
        [&](std::string&) { prepared = true; }, nullptr, [&](const auto& e) { failed = e; });
    ASSERT_TRUE(wait([&] { return failed.has_value(); }));
    EXPECT_EQ(*failed, std::nullopt);
    // The comment is not even composed when a picture fails, so no text can be saved that points
    // to a picture the server lacks.
    EXPECT_FALSE(prepared);

    int blocks = 0;
    // The tag alone would pass as a web link; with the type "local" neither block may be called.
    logic_.getDescriptionResourceWithParameter(
        foundation::Value(foundation::Dictionary { { "type", foundation::Value("local") },
            { "tag", foundation::Value("http://127.0.0.1/x.jpg") } }),
        [&](const foundation::Data&) { ++blocks; }, [&] { ++blocks; });
    clock_->runUntilIdle();
    EXPECT_EQ(blocks, 0);
}

TEST(TaskLoadQueueTest, OneScreensJobsRunOneAtATimeInOrder)
{
    auto queue = JTTaskLoadQueue::create();
    auto other = JTTaskLoadQueue::create();
    // Both semaphores start at 0, so a wait succeeds only after the matching job has signalled.
    foundation::DispatchSemaphore secondRan(0);
    foundation::DispatchSemaphore otherRan(0);
    std::vector<int> order;
    std::mutex mutex;
    std::atomic<bool> secondOverlapped { false };
    std::atomic<bool> otherOverlapped { false };
    std::atomic<int> finished { 0 };
    // This job holds its queue while it probes. It waits up to 10 seconds for the other queue's
    // job, which is added last, and then gives its own successor 0.2 seconds to start wrongly. In
    // a correct run that second wait times out and yields false.
    queue->async([&] {
        // A job of another screen runs meanwhile; the next job of this screen does not.
        otherOverlapped = otherRan.wait(10);
        secondOverlapped = secondRan.wait(0.2);
        std::lock_guard lock(mutex);
        order.push_back(1);
        ++finished;
    });
    queue->async([&] {
        secondRan.signal();
        std::lock_guard lock(mutex);
        order.push_back(2);
        ++finished;
    });
    // `i` is captured by value because the loop has moved on by the time a job runs; the rest is
    // shared by reference, with `order` guarded by the mutex.
    for (int i = 3; i <= 20; ++i)
        queue->async([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            ++finished;
        });
    other->async([&] { otherRan.signal(); });

    std::optional<std::vector<int>> delivered;
    // The first block runs on the worker behind the twenty jobs and copies the list under the
    // lock; the second receives that copy on main, so `delivered` needs no lock.
    queue->load<std::vector<int>>(
        [&] {
            std::lock_guard lock(mutex);
            return order;
        },
        [&](std::vector<int> list) { delivered = std::move(list); });
    // Main has to be turned here, since the result is handed over on it; blocking on a semaphore
    // instead would never let it arrive.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return delivered.has_value(); }, 30));
    EXPECT_TRUE(otherOverlapped);
    EXPECT_FALSE(secondOverlapped);
    std::vector<int> expected;
    for (int i = 1; i <= 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(*delivered, expected) << "the load ran after every job before it";
    // The load's job ends just after its delivery is queued.
    EXPECT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return queue->pendingCount() == 0; }, 10));
}

TEST(TaskLoadQueueTest, ALoadIsPendingUntilItsResultHasReachedMain)
{
    // Screens and their tests wait for pendingCount() to fall to 0 before reading what a load
    // brought; a load whose result still waits on main must count.
    auto target = foundation::DispatchQueue::createSerial("test.taskLoads");
    auto queue = JTTaskLoadQueue::create(target);
    bool delivered = false;
    queue->load<int>([] { return 7; }, [&](int) { delivered = true; });
    foundation::DispatchSemaphore plainRan(0);
    queue->async([&] { plainRan.signal(); });
    // Waits on a semaphore and not through the run loop on purpose: main must not turn yet, or the
    // result could be delivered before the count is checked.
    ASSERT_TRUE(plainRan.wait(10));
    // Behind both jobs on the serial target: when it runs, both have finished on the worker.
    foundation::DispatchSemaphore workerDone(0);
    target->async([&] { workerDone.signal(); });
    ASSERT_TRUE(workerDone.wait(10));
    EXPECT_FALSE(delivered) << "main has not run yet";
    // Two jobs were queued and the plain one no longer counts once it has run, so the 1 left is
    // the load, whose work is done but whose result has not been handed over.
    EXPECT_EQ(queue->pendingCount(), 1u) << "the load's result is still on its way";
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return delivered; }, 10));
    // Read straight after the delivery with no further wait, so the count must have fallen by the
    // time main has handed over the result.
    EXPECT_EQ(queue->pendingCount(), 0u);
}

}  // namespace
}  // namespace tasklogictest
