// The task discussion driven as a user would against the stand-in platform server: opening a
// task (rows of every kind, read marks), sending text, voice and pictures (each shown at once,
// confirmed once), 李娜's entries and her archiving arriving live, the deadline and the name,
// and the sends that fail when the server is gone.
#include "tests/app/UI/tasks/TaskChatTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "app/UI/tasks/JTAudioItem.h"
#include "app/UI/tasks/JTStatusCell4Audio.h"
#include "app/UI/tasks/JTStatusCell4Image.h"
#include "app/UI/tasks/JTStatusCell4SystemMessage.h"
#include "app/UI/tasks/JTStatusCell4Text.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/Locale.h"
#include "platform/host/SdlHost.h"
#include "platform/ui/CircularSpinnerView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Drive.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Image.h"

#include <cmath>
#include <regex>

namespace taskchattest {
namespace {

// Counts the requests recorded so far whose method is equal and whose path contains the given part
// anywhere. The count covers everything since recording began, so most tests take it before an
// action and compare afterwards.
std::size_t requestsTo(const platformserver::PlatformServer& server, const std::string& method,
    const std::string& pathPart)
{
    std::size_t n = 0;
    for (const auto& r : server.recordedRequests()) {
        if (r.method == method && r.path.find(pathPart) != std::string::npos)
            ++n;
    }
    return n;
}

// Counts the posts of `name`.
struct PostCounter {
    explicit PostCounter(const char* name)
    {
        // The object's own address is the observer key, and the block captures it as well. The
        // destructor therefore has to remove it, and copying is deleted: a copy would not be
        // registered, yet its destructor would remove an observer.
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, name, [this](const foundation::Notification& n) {
                // The count covers every post, while the task ID is that of the latest one.
                ++count;
                taskID = n.userInfo.get(taskntf::kTaskIDKey).string();
            });
    }
    ~PostCounter() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    PostCounter(const PostCounter&) = delete;
    PostCounter& operator=(const PostCounter&) = delete;
    int count = 0;
    std::string taskID;
};

// Adds to the shared fixture the two things the sending tests repeat: waiting for answers and
// typing as a user would.
class JTTaskChatViewControllerTest : public TaskChatTest {
protected:
    // Waits until every send of the screen has its answer.
    bool settle()
    {
        // A failed send counts as answered too, so this also ends when the server is gone. The
        // network is settled afterwards even if the wait ran out, because networkSettled stands
        // first in the return.
        bool ok = wait([&] { return screen->model()->pendingSends() == 0; });
        return networkSettled() && ok;
    }
    // Types into the input bar and presses return.
    void typeAndSend(const std::string& text)
    {
        auto bar = screen->inputPanel();
        // An ASSERT in a helper leaves only the helper: the test goes on and then fails at its own
        // checks.
        ASSERT_TRUE(bar->textInputBar()->becomeFirstResponder());
        clock_->runFor(0.5);
        ASSERT_TRUE(window->typeText(text));
        ASSERT_TRUE(window->pressReturnKey());
    }
};

// Fills the discussion with one entry of every kind before it is opened, then checks the rows,
// their layout and that opening has marked them as read both in the unread count and in the store.
TEST_F(JTTaskChatViewControllerTest, OpensWithEveryRowKindNewestFirstAndMarksThemRead)
{
    // A system entry of his own (the deadline), then 李娜's text, voice and picture.
    ASSERT_EQ(run([&](JTVoidBlock s, JTFailureBlock f) {
        // Only the deadline is given; the fields left as nullopt are not part of the change. The
        // server answers a change like this with a system entry, which is what the test is after.
        JTPlatformManager::updateTaskInfoWith(
            kTask, std::nullopt, std::nullopt, std::nullopt, std::string("1893456000000"),
            std::nullopt, [s](const auto&) { s(); }, f);
    }),
        std::nullopt);
    postAsLi("text", "明天开会[微笑]");
    postAsLi("audio", "http://127.0.0.1:9/voice.amr?l=5");
    postAsLi("picture", "http://127.0.0.1:9/p.jpg?h=300&w=600");
    openScreen();

    // The four entries made above plus two texts that were there before.
    ASSERT_EQ(rows(), 6);
    // Newest first, so the reverse of the posting order: picture, voice, text, deadline entry,
    // then the two older texts.
    const std::vector<std::string> kinds { "JTStatusCell4Image", "JTStatusCell4Audio",
        "JTStatusCell4Text", "JTStatusCell4SystemMessage", "JTStatusCell4Text",
        "JTStatusCell4Text" };
    for (long row = 0; row < rows(); ++row) {
        SCOPED_TRACE(row);
        auto cell = cellAt(row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->className(), kinds[static_cast<std::size_t>(row)]);
        // Compares pointers: the cell must show the model's own entry, not a copy that would miss
        // later changes of its state.
        EXPECT_EQ(cell->status(), entryAt(row));
        if (row > 0) {
            // The times are texts and have to be compared as numbers. Equal stamps are allowed,
            // since two entries can fall into the same millisecond.
            EXPECT_GE(
                std::stoll(entryAt(row - 1)->createTime), std::stoll(entryAt(row)->createTime));
        }
    }
    // The picture keeps its ratio under the screen width minus 77; its link was asked for.
    auto picture = std::dynamic_pointer_cast<JTStatusCell4Image>(cellAt(0));
    // The width is 375 - 77 = 298. The link gives h=300 and w=600, so the height is 298 * 300 /
    // 600 = 149.
    EXPECT_EQ(picture->contentIV()->frame(), (ui::Rect { 62, 30, 298, 149 }));
    auto voice = std::dynamic_pointer_cast<JTStatusCell4Audio>(cellAt(1));
    // The length shown comes from l=5 in the link, so it is known before any sound has been
    // loaded.
    EXPECT_EQ(voice->audioItem()->timeLB()->text(), "5\"");
    // A lone system entry closes its own run: 25 + 20.
    EXPECT_EQ(screen->model()->heightForRow(3), 45);
    auto system = std::dynamic_pointer_cast<JTStatusCell4SystemMessage>(cellAt(3));
    // The neighbours above and below are texts, so this entry is the last of its run and draws the
    // closing line.
    EXPECT_TRUE(system->isLastOneOfSystemSegment());
    EXPECT_FALSE(system->sepLineBottom()->isHidden());
    EXPECT_NE(system->statusTextView()->text().find("张伟添加了截止时间。"), std::string::npos)
        << system->statusTextView()->text();

    // Marking as read runs on after the rows are shown, hence the wait. The DAO is created anew
    // and so reads the stored count, not one kept by the screen.
    ASSERT_TRUE(wait(
        [&] { return JTTaskDAO::createWithUserID("10001")->unreadNumWithUserID("10001") == 0; }));
    for (const auto& s : store()->statusListWithTaskID(kTask))
        EXPECT_EQ(s->isRead, "1") << s->content;
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
}

// The kind is also the content type expected of the entry, so the strings must match those the
// screen sets.
struct SendCase {
    const char* name;
    const char* kind;
};

class TaskChatSendTest : public JTTaskChatViewControllerTest,
                         public testing::WithParamInterface<SendCase> {
protected:
    // Text is typed and sent with the return key. Voice and picture are handed straight to the
    // methods the input bar calls, which keeps recorder and picture picker out of these tests.
    void start(const std::string& kind)
    {
        if (kind == "text") {
            typeAndSend("明天上午开会");
        } else if (kind == "audio") {
            // The length is passed separately from the sound: the "5" given here is what later
            // ends up as l=5 in the link.
            screen->chatInputViewComeIntoAnAudio(*screen->inputPanel(), toneWav(5.2), "5");
        } else {
            // 400 wide and 300 high at scale 1, which the uploaded picture's link must carry as
            // w=400 and h=300.
            screen->chatInputViewComeIntoAPicture(
                *screen->inputPanel(), std::make_shared<ui::Image>(400, 300, 1.0));
        }
    }
};

// Holds the entry's post at the server to look at the row while it is sending, then releases it
// and checks that the same row turns confirmed, without a second row or a second entry on the
// server.
TEST_P(TaskChatSendTest, AnEntryShowsAtOnceSendingAndIsConfirmedOnce)
{
    const std::string kind = GetParam().kind;
    openScreen();
    const long before = rows();
    // Set up after opening, so that posts made while the screen loads are not counted.
    PostCounter confirmed(taskntf::kUpdateStatusLocally);
    // The entry's post waits at the server until the row was looked at.
    server_->holdNextRequests("POST", "tasks/" + std::string(kTask) + "/statuses");
    // Started only once the hold is in place; otherwise a quick answer could confirm the entry
    // before its sending state was seen. The hold is on the path for entries alone, so the upload
    // of a voice or picture can still go through.
    start(kind);
    // A picture is encoded on the work queue first.
    ASSERT_TRUE(wait([&] { return rows() >= before + 1; }));
    // Kept for later: the confirmed row is compared with this very object.
    auto entry = entryAt(0);
    EXPECT_EQ(entry->contentType, kind);
    // The local states seen in these tests are "1" while sending, "0" once confirmed and "2" after
    // a failure.
    EXPECT_EQ(entry->localStatus, "1");
    auto cell = cellAt(0);
    EXPECT_FALSE(cell->sendingView()->isHidden());
    EXPECT_TRUE(cell->failureMark()->isHidden());
    ASSERT_EQ(heldSettled(1), 1u) << "one post of the entry";
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(entry->localStatus, "1") << "still sending while the post waits";
    server_->releaseHeldRequests();

    ASSERT_TRUE(settle());
    EXPECT_EQ(rows(), before + 1) << "confirmed in its own row, not added again";
    // Confirmation has to update the entry in place. A replacement with equal content would fail
    // here.
    EXPECT_EQ(entryAt(0), entry);
    EXPECT_EQ(entry->localStatus, "0");
    EXPECT_EQ(confirmed.count, 1);
    EXPECT_EQ(confirmed.taskID, kTask);
    // Fetched again, because the table may have given the row another cell when it was refreshed.
    cell = cellAt(0);
    EXPECT_TRUE(cell->sendingView()->isHidden());
    EXPECT_TRUE(cell->failureMark()->isHidden());

    // The packet ID made on this side is what ties the local entry to the server's. Counting the
    // matches shows a post sent twice, which the row count could not.
    std::size_t onServer = 0;
    for (const auto& e : serverEntries()) {
        if (e.packet == entry->packetID) {
            ++onServer;
            EXPECT_EQ(e.content, entry->content);
        }
    }
    EXPECT_EQ(onServer, 1u);
    if (kind == "audio") {
        // The local content has been replaced by the uploaded file's link. The whole text must
        // match, so nothing may follow l=5.
        EXPECT_TRUE(std::regex_match(entry->content, std::regex("https?://.+\\?l=5")))
            << entry->content;
        // Played back from the media cache: nothing is downloaded.
        const std::size_t gets = requestsTo(*server_, "GET", "/files/");
        std::optional<foundation::Data> wav;
        bool done = false;
        // The flag is separate from the data because the callback may also bring none: the wait
        // then still ends, and the next check reports the failure.
        JTTaskLogic::audioDataWithUrl(entry->content, [&](const auto& data) {
            wav = data;
            done = true;
        });
        ASSERT_TRUE(wait([&] { return done; }));
        EXPECT_TRUE(wav && !wav->empty());
        EXPECT_EQ(requestsTo(*server_, "GET", "/files/"), gets);
    }
    if (kind == "picture") {
        // The sizes are written with six decimals, so 300 appears as 300.000000; the height comes
        // before the width.
        EXPECT_TRUE(std::regex_match(
            entry->content, std::regex("https?://.+\\?h=300\\.000000&w=400\\.000000")))
            << entry->content;
        auto image = std::dynamic_pointer_cast<JTStatusCell4Image>(cell);
        // The row must have its image although the content changed from the local picture to a
        // link in between.
        EXPECT_TRUE(image->contentIV()->image()) << "shown from memory, before and after";
    }
}

// Text is posted directly, while voice and picture go up as files before their entry, so the three
// cases cover both ways of sending.
INSTANTIATE_TEST_SUITE_P(, TaskChatSendTest,
    testing::Values(SendCase { "Text", "text" }, SendCase { "Voice", "audio" },
        SendCase { "Picture", "picture" }),
    [](const auto& info) { return std::string(info.param.name); });

// A text of nothing but blanks must be stopped before it becomes a row or a request. It is handed
// in directly, so the refusal tested is the screen's own and not the bar's.
TEST_F(JTTaskChatViewControllerTest, ABlankTextIsRefusedWithAToast)
{
    openScreen();
    const long before = rows();
    // The blank at the end lies outside ASCII and takes three UTF-8 bytes, so a check for ASCII
    // spaces alone would let this text through.
    screen->chatInputViewComeIntoAText(*screen->inputPanel(), " \n\t\xE3\x80\x80");
    EXPECT_EQ(toast(), "不可发送空内容");
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(requestsTo(*server_, "POST", "/statuses"), 0u);
}

// Entries by the other member come in through notices while the screen is open. Each one must go
// to the top as read, and an entry that arrives again must not add a row.
TEST_F(JTTaskChatViewControllerTest, LiEntriesArriveLiveOnTopReadAndOnlyOnce)
{
    openScreen();
    const long before = rows();
    // Each post is followed by its own delivery, so the screen handles two separate arrivals and
    // has to put the second above the first.
    postAsLi("text", "我来负责场地");
    deliverNextNotice();
    postAsLi("text", "明天去看两个备选");
    deliverNextNotice();
    ASSERT_EQ(rows(), before + 2);
    EXPECT_EQ(entryAt(0)->content, "明天去看两个备选");
    EXPECT_EQ(entryAt(1)->content, "我来负责场地");
    EXPECT_EQ(entryAt(0)->isRead, "1");
    auto text = std::dynamic_pointer_cast<JTStatusCell4Text>(cellAt(0));
    EXPECT_EQ(text->contentLB()->emoticonText(), "明天去看两个备选");

    // The same entries handed on again add nothing.
    foundation::Array again { foundation::Value(entryAt(0)), foundation::Value(entryAt(1)) };
    // The payload is nested: the user info holds a dictionary under kDataKey, and that one holds
    // the list under kUpdateKey. The notification's object is the task ID by which the screen
    // tells whether it is meant.
    foundation::Dictionary data;
    data.set(taskntf::kUpdateKey, foundation::Value(again));
    foundation::Dictionary info;
    info.set(taskntf::kDataKey, foundation::Value(data));
    foundation::NotificationCenter::defaultCenter().post(
        taskntf::kRefreshStatus, foundation::Value(std::string(kTask)), info);
    EXPECT_EQ(rows(), before + 2);
    // Another task's entries are not this screen's.
    foundation::NotificationCenter::defaultCenter().post(
        taskntf::kRefreshStatus, foundation::Value(std::string("4002")), info);
    EXPECT_EQ(rows(), before + 2);
}

// The change is made with 李娜's session and reaches the screen only as a notice, so this covers the
// live path and not the user's own archiving.
TEST_F(JTTaskChatViewControllerTest, ArchivedByTheOtherSideTheOpenDiscussionTurnsArchived)
{
    openScreen();
    ASSERT_FALSE(screen->isArchived());
    ASSERT_TRUE(screen->navigationItem().rightBarButtonItem);
    // Category "4" is the archived state, the same value that shows the archived mark in the
    // header.
    ASSERT_EQ(li().put("tasks/" + std::string(kTask), { { "category", "4" } }).status, 200);
    deliverNextNotice();
    EXPECT_TRUE(screen->isArchived());
    EXPECT_TRUE(screen->inputPanel()->isHidden());
    // An archived discussion can only be read: no input bar, no settings button and no taps in the
    // header.
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem);
    EXPECT_FALSE(screen->header()->isUserInteractionEnabled());
    EXPECT_FALSE(screen->header()->archivedLb()->isHidden());
    EXPECT_TRUE(screen->header()->overdueLb()->isHidden());
    // The archiving also adds a system entry, which as the newest one is in row 0.
    EXPECT_NE(JTStatusCell4SystemMessage::lineWithStatus(entryAt(0)).find("李娜归档了任务"),
        std::string::npos);
}

// Tries both sides of the limit by calling the picker's delegate method with exact times, which
// turning the wheels could not give.
TEST_F(JTTaskChatViewControllerTest, ADeadlineBeforeNowIsRefusedNowIsTakenAndShownWithinADay)
{
    openScreen();
    screen->header()->tapDate();
    clock_->runFor(0.5);
    auto picker = JTDatePickerView::sharedJTDatePickerView();
    ASSERT_TRUE(picker && picker->superview());
    double now = foundation::Clock::shared()->now();
    const std::size_t puts = requestsTo(*server_, "PUT", "/tasks/");

    // One millisecond early is the smallest difference a deadline can express, as it is kept in
    // whole milliseconds.
    screen->datePickerViewDidChageDate(*picker, foundation::Date { now - 0.001 });
    EXPECT_EQ(toast(), "截止时间不得早于当前时间");
    // Refused on this side: the server must not have seen a request at all.
    EXPECT_EQ(requestsTo(*server_, "PUT", "/tasks/"), puts);
    EXPECT_TRUE(picker->superview()) << "the picker stays open";
    clock_->runFor(1.5);

    // The current millisecond itself is taken.
    now = foundation::Clock::shared()->now();
    screen->datePickerViewDidChageDate(*picker, foundation::Date { now });
    ASSERT_TRUE(wait([&] { return !screen->task()->deadLine.empty(); }));
    // Cut to whole milliseconds in the same way as the value the screen sends, so that the two
    // texts can be equal.
    const std::string sent = std::to_string(static_cast<long long>(now * 1000));
    EXPECT_EQ(screen->task()->deadLine, sent);
    const std::string today = foundation::formatDate(foundation::Date { now }, "yyyy-MM-dd");
    EXPECT_EQ(screen->header()->dateLB()->text(), "一天内（" + today + "）");
    bool found = false;
    // Looks at the form fields that really arrived, since the task on the screen alone would not
    // show what was sent.
    for (const auto& r : server_->recordedRequests())
        for (const auto& [k, v] : r.formFields)
            found = found || (k == "deadline" && v == sent);
    EXPECT_TRUE(found);
}

// 设定截止日期 in the window: the day wheel turned by the mouse wheel (SDL events over it), then
// 保存, either once the wheel came to rest or at once, while it is still turning. What reaches
// the server is the day the wheel shows: the wheel comes to rest on the row nearest to where it
// stands and the picker takes it.
struct WheelCase {
    const char* name;
    int notches;  // each 40 points towards the user, leaving the wheel between two days
    // True saves while the wheel is still moving, so the picker has not yet taken the new day when
    // the button is pressed.
    bool saveAtOnce;
};

class JTTaskChatDeadlineWheelTest : public JTTaskChatViewControllerTest,
                                    public testing::WithParamInterface<WheelCase> { };

// Sends real wheel events through the SDL host, works out on which day the wheel must come to
// rest, and expects that day in the picker, in the task and in the request.
TEST_P(JTTaskChatDeadlineWheelTest, TheDayTheWheelShowsIsTheDeadlineSaved)
{
    const WheelCase& c = GetParam();
    // The dummy driver lets SDL open without a display. It has to be set before the host opens, as
    // SDL picks its video driver then.
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    openScreen();
    host::SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ASSERT_TRUE(ui::drive::tap(*screen->header()->dateBtn()));
    clock_->runFor(0.5);
    auto picker = JTDatePickerView::sharedJTDatePickerView();
    ASSERT_TRUE(picker && picker->superview());
    auto dates = picker->datePicker();
    const foundation::Date shown = dates->date();
    // Which column holds the day is asked for, not assumed; a negative index would mean that there
    // is none.
    const long day = dates->componentOf(ui::DatePicker::Field::Day);
    ASSERT_GE(day, 0);
    auto wheel = dates->pickerView().wheel(day);
    ASSERT_TRUE(wheel);
    const long dayBefore = dates->pickerView().selectedRowInComponent(day);

    // Converting to nullptr gives window coordinates, which the wheel events need in order to land
    // on the middle of the day column.
    ui::Rect frame = wheel->convertRectTo(wheel->bounds(), nullptr);
    const ui::Point over { frame.x() + frame.width() / 2, frame.y() + frame.height() / 2 };
    for (int notch = 0; notch < c.notches; ++notch)
        ASSERT_TRUE(host::SdlHostTestApi::pushWheel(sdl, over, -1));
    EXPECT_TRUE(sdl.processEvents(0));
    const double rowHeight = dates->pickerView().rowHeight();
    // The row nearest to the distance turned. With rows 30 high, one notch gives 40 / 30 = 1.33
    // and so 1 day, two notches give 80 / 30 = 2.67 and so 3 days.
    const long days = std::lround(40.0 * c.notches / rowHeight);
    // Makes sure that the wheel has moved at least a day per notch; with no move, the old date
    // would pass as the chosen one.
    ASSERT_GE(days, c.notches);
    const double chosen = shown.secondsSince1970 + days * 86400.0;
    if (c.saveAtOnce) {
        clock_->runUntilIdle();
        // Guards the point of this case: had the wheel already come to rest, saving would be no
        // different from the other case.
        ASSERT_TRUE(wheel->isWheelScrolling()) << "the wheel is still turning";
    } else {
        clock_->runFor(1);
        EXPECT_EQ(dates->pickerView().selectedRowInComponent(day), dayBefore + days);
        EXPECT_DOUBLE_EQ(dates->date().secondsSince1970, chosen) << "the picker took the day";
    }

    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return !screen->task()->deadLine.empty(); }));
    EXPECT_EQ(screen->task()->deadLine, std::to_string(static_cast<long long>(chosen * 1000)))
        << "the day before the turn was saved";
    // Saving in mid-turn must also bring the wheel itself onto the saved day, so that what is
    // shown and what is stored agree.
    EXPECT_EQ(dates->pickerView().selectedRowInComponent(day), dayBefore + days);
    bool sent = false;
    for (const auto& r : server_->recordedRequests())
        for (const auto& [k, v] : r.formFields)
            sent = sent || (k == "deadline" && v == screen->task()->deadLine);
    EXPECT_TRUE(sent);

    // A rest that was still due changes nothing afterwards.
    clock_->runFor(1);
    EXPECT_EQ(dates->pickerView().selectedRowInComponent(day), dayBefore + days);
}

// One notch is followed by a rest and two notches by an immediate save, so both moments of saving
// are covered.
INSTANTIATE_TEST_SUITE_P(Turns, JTTaskChatDeadlineWheelTest,
    testing::Values(WheelCase { "OneNotchThenRest", 1, false },
        WheelCase { "TwoNotchesThenSaveAtOnce", 2, true }),
    [](const testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

// Edits the name twice, first without a change and then with one, and tells the two apart by the
// PUT requests at the server.
TEST_F(JTTaskChatViewControllerTest, AnEditedNameGoesToTheServerAnUnchangedOneDoesNot)
{
    openScreen();
    auto field = screen->header()->taskNameField();
    const std::size_t puts = requestsTo(*server_, "PUT", "/tasks/");
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(screen->isEditingTaskName());
    ASSERT_TRUE(screen->navigationItem().rightBarButtonItem);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem->title, "完成");
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem->title, "取消");
    screen->finishEditName();
    // Gives a request that was wrongly started the time to show up before the count is compared.
    clock_->runUntilIdle();
    EXPECT_FALSE(screen->isEditingTaskName());
    EXPECT_EQ(requestsTo(*server_, "PUT", "/tasks/"), puts) << "no change, nothing sent";

    ASSERT_TRUE(field->becomeFirstResponder());
    // The typed text goes behind the stored name, so 季度总结 becomes 季度总结（终稿）.
    ASSERT_TRUE(window->typeText("（终稿）"));
    screen->finishEditName();
    ASSERT_TRUE(wait([&] { return screen->task()->name == "季度总结（终稿）"; }));
    // Read back through 李娜's session, which proves that the server has stored the name and not
    // only this screen.
    EXPECT_EQ(
        li().get("tasks/" + std::string(kTask)).json()["name"].asString(), "季度总结（终稿）");
    // Settled: the settings button is back.
    EXPECT_FALSE(screen->navigationItem().leftBarButtonItem);
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItem);
}

// The full way of a voice: press, record, send, upload and play. Unlike the sending test above,
// the recorder and the bar's buttons take part here.
TEST_F(JTTaskChatViewControllerTest, AVoiceHeldOnTheBarGoesUpAsAmrAndPlaysBackFromTheCache)
{
    // Shared audio state left by another test is cleared first; then the permission is granted and
    // a generated tone takes the place of a microphone.
    device::AudioSession::resetShared();
    device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
    device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.5));
    openScreen();
    const long before = rows();
    auto bar = screen->inputPanel();
    auto mike = bar->audioTrigger()->mikeBtn();
    // Touches are given in window coordinates, so the middle of the button is converted before the
    // press.
    const ui::Point at = mike->convertPointTo(
        { mike->bounds().width() / 2, mike->bounds().height() / 2 }, nullptr);
    // The recording starts 0.6 s into the press and runs 5.5 s.
    window->touchDown(1, at);
    // The press lasts 6.1 s, of which 5.5 s are recorded. The length is cut to whole seconds,
    // hence l=5 below and not 6.
    clock_->runFor(0.6 + 5.5);
    window->touchUp(1, at);
    clock_->runFor(0.5);
    auto send = bar->audioTrigger()->sendBtn();
    ui::drive::tapAt(*window,
        send->convertPointTo({ send->bounds().width() / 2, send->bounds().height() / 2 }, nullptr));
    // No wait before this check: the row must be there as soon as the tap is handled, ahead of any
    // upload.
    ASSERT_EQ(rows(), before + 1) << "shown at once";
    auto entry = entryAt(0);
    EXPECT_EQ(entry->contentType, "audio");
    ASSERT_TRUE(wait([&] { return screen->model()->pendingSends() == 0; }));
    clock_->runUntilIdle();
    EXPECT_EQ(entry->localStatus, "0");
    EXPECT_TRUE(std::regex_match(entry->content, std::regex("https?://.+\\?l=5")))
        << entry->content;
    // The upload carried AMR: a voice file of type 5.
    bool amr = false;
    for (const auto& r : server_->recordedRequests()) {
        // Field and file have to be in the same request; either of them alone does not prove that
        // the sound went up as AMR.
        for (const auto& [k, v] : r.formFields)
            amr = amr || (k == "newimagetype" && v == "5" && !r.files.empty());
    }
    EXPECT_TRUE(amr);

    // Played from the row: the sound comes from the media cache, nothing is downloaded.
    const std::size_t gets = requestsTo(*server_, "GET", "/files/");
    auto voice = std::dynamic_pointer_cast<JTStatusCell4Audio>(cellAt(0));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->audioItem()->timeLB()->text(), "5\"");
    voice->audioItem()->playOrStop();
    // The player is made only once the sound has been handed over, so it has to be waited for
    // before the playing state is checked.
    ASSERT_TRUE(wait([&] { return voice->audioItem()->player() != nullptr; }));
    EXPECT_TRUE(voice->audioItem()->isPlay());
    EXPECT_EQ(requestsTo(*server_, "GET", "/files/"), gets);
    // A second call stops the sound, so that nothing is still playing when the test ends.
    voice->audioItem()->playOrStop();
}

// A suite of its own that takes over start(), so the same three kinds can be sent under the test
// below without running it for the other suite.
class TaskChatKilledServerTest : public TaskChatSendTest { };

// Checks a failed send twice: in the open screen and after reopening, when the state can only come
// from the store.
TEST_P(TaskChatKilledServerTest, ASendCutByAServerKilledStaysFailedWithItsMarkAfterReopening)
{
    const std::string kind = GetParam().kind;
    openScreen();
    const long before = rows();
    // Stopped only after the screen has opened, so that just the send fails and not the first
    // loading.
    server_->stop();
    start(kind);
    ASSERT_TRUE(wait([&] { return rows() >= before + 1; }));
    auto entry = entryAt(0);
    // A failure is an answer as well: the number of pending sends must return to zero and not stay
    // stuck.
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(entry->localStatus, "2");
    EXPECT_EQ(toast(), "发送失败");
    EXPECT_FALSE(cellAt(0)->failureMark()->isHidden());
    EXPECT_TRUE(cellAt(0)->sendingView()->isHidden());

    // Reopened (the sync fails; the stored entries show): still failed, still marked.
    nav->popViewController(false);
    // The test's own reference is dropped, so that the reopened screen is a new one that builds
    // its rows from stored entries.
    screen.reset();
    clock_->runUntilIdle();
    openScreen();
    ASSERT_EQ(rows(), before + 1);
    // The store orders by time; the virtual clock stands behind the server's stamps.
    long row = 0;
    // Found by packet ID, because the reopened screen may hold another object for the entry and
    // may show it in a lower row than before.
    while (row < rows() && entryAt(row)->packetID != entry->packetID)
        ++row;
    // Without this check an entry missing from the store would send the lines below past the last
    // row.
    ASSERT_LT(row, rows());
    EXPECT_EQ(entryAt(row)->localStatus, "2");
    EXPECT_FALSE(cellAt(row)->failureMark()->isHidden());
    EXPECT_TRUE(cellAt(row)->sendingView()->isHidden());
}

// For voice and picture the failure already hits the upload, before any entry could be posted; the
// row has to end up in the same failed state as for a text.
INSTANTIATE_TEST_SUITE_P(, TaskChatKilledServerTest,
    testing::Values(SendCase { "Text", "text" }, SendCase { "Voice", "audio" },
        SendCase { "Picture", "picture" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace taskchattest
