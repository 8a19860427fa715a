// The discussion rows: the factory that picks a row kind by class name, the heights the host
// lays the table out with, the time and system texts, the send states, the voice bubble and
// its playing states, and a table of hostile contents that must display safely and fetch
// nothing outside http(s).
#include "tests/app/UI/tasks/TaskChatTestSupport.h"

#include "app/UI/tasks/JTAudioItem.h"
#include "app/UI/tasks/JTMessage2TaskSummaryView.h"
#include "app/UI/tasks/JTStatusCell4Audio.h"
#include "app/UI/tasks/JTStatusCell4Image.h"
#include "app/UI/tasks/JTStatusCell4SystemMessage.h"
#include "app/UI/tasks/JTStatusCell4Text.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/DiskCache.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/CircularSpinnerView.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"

#include <cmath>

namespace taskchattest {
namespace {

// Builds discussion rows from made-up statuses and checks what they show, how high they are and
// what they fetch. status() makes the entry, and make() takes it through the static look-ups for
// reuse name and height before laying the row out, so a test can read the views of a finished
// cell. The playing tests drive JTAudioItem directly: its data arrives later and starting one item
// stops another, so they wait before judging the player. The fetch checks compare the shared image
// loader's pending count with one taken before the view was built.
JTTaskLogic::StatusPtr status(
    const std::string& type, const std::string& contentType, const std::string& content)
{
    auto s = std::make_shared<JTTaskStatusInfo>();
    s->statusID = "1";
    s->taskID = kTask;
    s->creatorID = "10002";
    s->statusType = type;
    s->contentType = contentType;
    s->content = content;
    s->createTime = "1767225600000";
    return s;
}

// Null is allowed: the missing reuse identifier then becomes an empty string, and the height
// look-up has its own answer for null.
std::shared_ptr<JTTaskChatViewCell> make(const JTTaskLogic::StatusPtr& s)
{
    auto cell = JTTaskChatViewCell::createWithStatus(s, ui::TableViewCellStyle::Default,
        JTTaskChatViewCell::reuseIdentifierWithStatus(s).value_or(""));
    // The frame takes its height from the same static function the tests check, so the views are
    // laid out in the room the row claims for itself. It must be set before layoutIfNeeded(), or
    // the views would be placed in an empty frame.
    cell->setFrame({ 0, 0, 375, JTTaskChatViewCell::contentHeightWithStatus(s) });
    cell->layoutIfNeeded();
    return cell;
}

using JTStatusCellTest = TaskChatTest;

struct KindCase {
    const char* name;
    const char* statusType;
    const char* contentType;
    const char* content;
    const char* kind;  // class name of the row
    // nullopt means the factory names no reuse identifier; the built cell then reports an empty
    // string.
    std::optional<std::string> reuse;
    double height;  // row height; negative: 50 plus the measured text
};

class StatusCellKindTest : public JTStatusCellTest,
                           public testing::WithParamInterface<KindCase> { };

// The static functions and the built cell are checked against the same case, because the host asks
// for height and identifier without having a cell. If the two sides disagreed, a row could be
// reused for another kind or laid out at the wrong height.
TEST_P(StatusCellKindTest, TheFactoryPicksTheKindByStatusTypeThenContentType)
{
    const KindCase& c = GetParam();
    auto s = status(c.statusType, c.contentType, c.content);
    auto cell = make(s);
    EXPECT_EQ(cell->className(), c.kind);
    EXPECT_EQ(JTTaskChatViewCell::reuseIdentifierWithStatus(s), c.reuse);
    EXPECT_EQ(cell->reuseIdentifier(), c.reuse.value_or(""));
    EXPECT_EQ(cell->status(), s);
    EXPECT_EQ(cell->selectionStyle, ui::TableViewCellSelectionStyle::None);
    const double height = JTTaskChatViewCell::contentHeightWithStatus(s);
    // Exact heights are compared only where no text measuring is involved. For the text row the
    // test asks just for more than the 50 points a row has without content.
    if (c.height >= 0)
        EXPECT_EQ(height, c.height);
    else
        EXPECT_GT(height, 50);
    // Row heights must be whole points, measured text included.
    EXPECT_EQ(height, std::floor(height));
}

// The first case has text as its content type yet gives a system row, so the status type is
// decided first. Outside the system row, heights are 50 plus the content: a voice adds 45 for 95,
// and a picture of 100 by 80 adds 80 for 130. The 600 by 300 picture adds 149 instead of 300, so
// it is scaled down, and the order of w and h in the link makes no difference.
INSTANTIATE_TEST_SUITE_P(, StatusCellKindTest,
    testing::Values(KindCase { "SystemEvenWithTextType", "1", "text", "3",
                        "JTStatusCell4SystemMessage", "identifier4SystemMessage", 25 },
        KindCase { "Text", "0", "text", "收到", "JTStatusCell4Text", "identifier4TextStatus", -1 },
        KindCase { "Voice", "0", "audio", "http://h/v.amr?l=7", "JTStatusCell4Audio",
            "identifier4AudioStatus", 95 },
        KindCase { "Picture600By300", "0", "picture", "http://h/p.jpg?h=300&w=600",
            "JTStatusCell4Image", "identifier4PictureStatus", 199 },
        KindCase { "PictureWidthFirst", "0", "picture", "http://h/p.jpg?w=600&h=300",
            "JTStatusCell4Image", "identifier4PictureStatus", 199 },
        KindCase { "PictureNarrowKeepsItsSize", "0", "picture", "http://h/p.jpg?h=80&w=100",
            "JTStatusCell4Image", "identifier4PictureStatus", 130 },
        KindCase {
            "UnknownContentType", "0", "file", "x", "JTTaskChatViewCell", std::nullopt, 50 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTStatusCellTest, ANullStatusIsAPlainRowOfFiftyPoints)
{
    EXPECT_EQ(JTTaskChatViewCell::contentHeightWithStatus(nullptr), 50);
    EXPECT_EQ(JTTaskChatViewCell::reuseIdentifierWithStatus(nullptr), std::nullopt);
    EXPECT_EQ(make(nullptr)->className(), "JTTaskChatViewCell");
}

TEST_F(JTStatusCellTest, TimesShowTheHourTodayAndTheDayOtherwise)
{
    const double now = foundation::Clock::shared()->now();
    // Creation times travel as decimal strings of milliseconds since the epoch, while the clock
    // counts seconds. The cast drops the fraction, which std::to_string would otherwise print.
    auto ms = [](double seconds) { return std::to_string(static_cast<long long>(seconds * 1000)); };
    EXPECT_EQ(JTTaskChatViewCell::createTimeDescriptionWithTime(ms(now)),
        foundation::formatDate(foundation::Date { now }, "HH:mm"));
    // Three days back is another calendar day whatever the hour is now. The expected text comes
    // from the same formatDate, so the machine's time zone does not matter.
    EXPECT_EQ(JTTaskChatViewCell::createTimeDescriptionWithTime(ms(now - 3 * 86400)),
        foundation::formatDate(foundation::Date { now - 3 * 86400 }, "yyyy年MM月dd日"));
    // Text that holds no number gives an empty label, not a date near 1970.
    EXPECT_EQ(JTTaskChatViewCell::createTimeDescriptionWithTime(""), "");
    EXPECT_EQ(JTTaskChatViewCell::createTimeDescriptionWithTime("abc"), "");
}

TEST_F(JTStatusCellTest, ARowShowsItsSendStateSpinnerWhileSendingMarkOnceFailed)
{
    struct Case {
        const char* state;
        bool spinner;
        bool mark;
    };
    // "1" is sending and "2" is failed; "0" and an unset state show neither sign, so a row never
    // has both.
    for (const Case& c : { Case { "1", true, false }, Case { "2", false, true },
             Case { "0", false, false }, Case { "", false, false } }) {
        SCOPED_TRACE(c.state);
        auto s = status("0", "text", "物料清单稍后补上");
        s->localStatus = c.state;
        auto cell = make(s);
        // Hidden and animating are checked apart: a spinner that is hidden but still turning would
        // pass a check of visibility alone.
        EXPECT_EQ(!cell->sendingView()->isHidden(), c.spinner);
        EXPECT_EQ(cell->sendingView()->isAnimating(), c.spinner);
        EXPECT_EQ(!cell->failureMark()->isHidden(), c.mark);
    }
    // The same object changed in place shows its new state on redisplay.
    auto s = status("0", "text", "x");
    s->localStatus = "1";
    auto cell = make(s);
    // The cell got this very pointer from make(), so changing the state here needs no new status,
    // just redisplay() to read it again.
    s->localStatus = "2";
    cell->redisplay();
    EXPECT_FALSE(cell->failureMark()->isHidden());
    EXPECT_TRUE(cell->sendingView()->isHidden());
}

TEST_F(JTStatusCellTest, AUserRowShowsTheAuthorAndTheSystemRowItsSentence)
{
    auto text = make(status("0", "text", "收到"));
    EXPECT_EQ(text->createNameLB()->text(), "李娜");
    auto unknown = status("0", "text", "收到");
    // No contact answers to this id, so the name stays empty; the row must not fall back to the
    // raw id.
    unknown->creatorID = "99999";
    EXPECT_EQ(make(unknown)->createNameLB()->text(), "");

    // The content "3" is a code which the system row turns into a sentence about the creator, here
    // the 李娜 found under 10002.
    auto system
        = std::dynamic_pointer_cast<JTStatusCell4SystemMessage>(make(status("1", "text", "3")));
    ASSERT_TRUE(system);
    EXPECT_FALSE(system->avatarView()) << "a system row makes none of the user row's views";
    // The time prefix is built with the function tested above, so the expectation holds in any
    // time zone; two spaces part it from the sentence.
    EXPECT_EQ(system->statusTextView()->text(),
        JTTaskChatViewCell::createTimeDescriptionWithTime("1767225600000") + "  李娜修改了成员。");
    // The line below is hidden until the row is told it closes a run of system rows.
    EXPECT_TRUE(system->sepLineBottom()->isHidden());
    system->setIsLastOneOfSystemSegment(true);
    EXPECT_FALSE(system->sepLineBottom()->isHidden());
}

// The length comes from the l value in the link. Up to 10 seconds the bubble stays 80 wide, and 11
// seconds give 88, 8 points more. At that rate 60 seconds would need 80 + 50 × 8 = 480, so the
// bubble stops at the item's 240.
TEST_F(JTStatusCellTest, VoiceBubblesGrowPastTenSecondsUpToTheItem)
{
    struct Case {
        const char* content;
        double itemWidth;
        double bubble;
        const char* label;
    };
    for (const Case& c :
        { Case { "http://h/v?l=10", 295, 80, "10\"" }, Case { "http://h/v?l=11", 295, 88, "11\"" },
            Case { "http://h/v?l=60", 240, 240, "60\"" },
            Case { "http://h/v?l=1", 295, 80, "1\"" } }) {
        SCOPED_TRACE(c.content);
        auto item = JTAudioItem::create({ 0, 0, c.itemWidth, 45 });
        item->setAudioAddress(c.content);
        EXPECT_FALSE(item->contentBtn()->isHidden());
        EXPECT_EQ(item->contentBtn()->frame().width(), c.bubble);
        EXPECT_EQ(item->timeLB()->text(), c.label);
    }
    // Without a length there is nothing to size or label the bubble by, so the button is hidden.
    auto bare = JTAudioItem::create({ 0, 0, 295, 45 });
    bare->setAudioAddress("http://h/voice-without-a-length");
    EXPECT_TRUE(bare->contentBtn()->isHidden());
}

TEST_F(JTStatusCellTest, AVoiceWithoutDataReturnsToIdleAndAnotherItemStopsThePlayingOne)
{
    // A voice of this device: its WAV is in the media cache under its content.
    const std::string cached = "http://127.0.0.1:9/cached.amr?l=2";
    // The key is the whole content, ?l=2 included, exactly as setAudioAddress() gets it below.
    // With another key the look-up would miss, and the test would depend on a server at that
    // address.
    ASSERT_TRUE(JTTaskLogic::mediaCache()->setObject(foundation::Value(toneWav(2)), cached));
    auto first = JTAudioItem::create({ 0, 0, 295, 45 });
    first->setAudioAddress(cached);
    auto second = JTAudioItem::create({ 0, 0, 295, 45 });
    second->setAudioAddress(cached);
    auto missing = JTAudioItem::create({ 0, 0, 295, 45 });
    missing->setAudioAddress("file:///etc/passwd?l=3");

    // isPlay() turns true on the tap, before there is data, so it says nothing about sound. The
    // player exists only once the data has come.
    missing->playOrStop();
    EXPECT_TRUE(missing->isPlay()) << "playing at once, while the data is fetched";
    ASSERT_TRUE(wait([&] { return !missing->isFetching(); }));
    EXPECT_FALSE(missing->isPlay()) << "no data: back to idle";
    EXPECT_FALSE(missing->waveIV()->isAnimating());
    // This flag is static and covers the items together, so a fetch that ended without data must
    // clear it too.
    EXPECT_FALSE(JTAudioItem::isAnyFetching());

    first->playOrStop();
    // Even cached data arrives later, so the player has to be waited for.
    ASSERT_TRUE(wait([&] { return first->player() != nullptr; }));
    EXPECT_TRUE(first->isPlay());
    EXPECT_TRUE(first->waveIV()->isAnimating());
    // Stopping the first item happens inside this call; the three checks below run without waiting
    // on purpose.
    second->playOrStop();
    EXPECT_FALSE(first->isPlay()) << "another item started";
    EXPECT_FALSE(first->player());
    EXPECT_FALSE(first->waveIV()->isAnimating());
    ASSERT_TRUE(wait([&] { return second->player() != nullptr; }));
    // A second tap stops it and shows the still wave.
    second->playOrStop();
    EXPECT_FALSE(second->isPlay());
    EXPECT_FALSE(second->player());
    EXPECT_FALSE(second->waveIV()->isAnimating());
}

TEST_F(JTStatusCellTest, ATapDuringTheFetchStopsTheItemAndTheLateDataPlaysNothing)
{
    const std::string cached = "http://127.0.0.1:9/late.amr?l=2";
    ASSERT_TRUE(JTTaskLogic::mediaCache()->setObject(foundation::Value(toneWav(2)), cached));
    auto item = JTAudioItem::create({ 0, 0, 295, 45 });
    item->setAudioAddress(cached);
    item->playOrStop();
    // The second tap follows with no wait between, so it falls while the fetch is still out.
    item->playOrStop();
    EXPECT_FALSE(item->isPlay());
    // A fetch of the same voice started after it answers after it: the barrier.
    bool barrier = false;
    JTTaskLogic::audioDataWithUrl(cached, [&](const auto&) { barrier = true; });
    ASSERT_TRUE(wait([&] { return barrier; }));
    // Lets work queued behind the barrier run as well, so a late answer that did start a player
    // would be seen by the next check.
    clock_->runUntilIdle();
    EXPECT_FALSE(item->player()) << "the answer of the stopped fetch is dropped";
    EXPECT_FALSE(JTAudioItem::isAnyFetching());
}

// Hostile contents as other members may write them: shown safely, nothing fetched outside
// http(s).
struct HostileCase {
    // Becomes part of the test's name, which GoogleTest allows to hold only letters, digits and,
    // at some risk, underscores.
    const char* name;
    const char* contentType;
    std::string content;
    // Added to the 50 points of the plain row. Picture cases need a real value here, since the
    // picture's frame is compared with it exactly.
    double contentHeight;  // negative: any finite height above 0
};

class StatusCellHostileTest : public JTStatusCellTest,
                              public testing::WithParamInterface<HostileCase> { };

// The height is taken before a cell exists, as the host does, and then the row is built. Of the
// three casts below at most one succeeds, so each case runs just the checks for its own kind.
TEST_P(StatusCellHostileTest, ShownSafelyFetchingNothingOutsideHttp)
{
    const HostileCase& c = GetParam();
    auto s = status("0", c.contentType, c.content);
    auto loader = ui::ImageLoader::shared();
    // The loader is shared by the whole process, so the test compares with this starting count and
    // does not expect zero.
    const std::size_t fetches = loader->pendingFetchCount();
    const double height = JTTaskChatViewCell::contentHeightWithStatus(s);
    ASSERT_TRUE(std::isfinite(height));
    if (c.contentHeight >= 0)
        EXPECT_EQ(height, 50 + c.contentHeight);
    else
        EXPECT_GT(height, 50);
    auto cell = make(s);
    if (auto text = std::dynamic_pointer_cast<JTStatusCell4Text>(cell)) {
        // Comparing with the raw content shows that escapes and markup were neither decoded nor
        // stripped.
        EXPECT_EQ(text->contentLB()->emoticonText(), c.content) << "shown as written";
    }
    if (auto image = std::dynamic_pointer_cast<JTStatusCell4Image>(cell)) {
        const ui::Rect f = image->contentIV()->frame();
        EXPECT_TRUE(std::isfinite(f.width()) && std::isfinite(f.height()));
        EXPECT_EQ(f.height(), c.contentHeight);
    }
    if (auto voice = std::dynamic_pointer_cast<JTStatusCell4Audio>(cell)) {
        // A voice fetches nothing until it is tapped, so the tap is what puts its link to the
        // test. It must end idle.
        voice->audioItem()->playOrStop();
        ASSERT_TRUE(wait([&] { return !voice->audioItem()->isFetching(); }));
        EXPECT_FALSE(voice->audioItem()->isPlay());
    }
    EXPECT_EQ(loader->pendingFetchCount(), fetches);
}

// A picture whose size is zero, missing or not a number adds no height, so its row is 50. One with
// a foreign scheme still gets the 100 points its link claims, for a row of 150, but no fetch. The
// RightToLeft literal is split because a \x escape swallows all hex digits after it, and a, b and
// c are hex digits.
INSTANTIATE_TEST_SUITE_P(, StatusCellHostileTest,
    testing::Values(HostileCase { "BeyondTheBmp", "text", "😀👍🏽 emoji", -1 },
        HostileCase { "PercentEscape", "text", "%41%zz%", -1 },
        HostileCase { "Markup", "text", "<script>alert(1)</script>&amp;<b>x</b>", -1 },
        HostileCase { "TenKilobytes", "text", std::string(10 * 1024, 'x'), -1 },
        HostileCase { "RightToLeft", "text",
            "\xE2\x80\xAE"
            "abc\xE2\x80\xAC",
            -1 },
        HostileCase { "EmptyText", "text", "", 0 },
        HostileCase { "ZeroSizedPicture", "picture", "http://h/p.jpg?h=0&w=0", 0 },
        HostileCase { "PictureWidthNotANumber", "picture", "http://h/p.jpg?w=x&h=20", 0 },
        HostileCase { "PictureWithoutSuffix", "picture", "http://h/p.jpg", 0 },
        HostileCase { "FilePicture", "picture", "file:///etc/passwd?h=100&w=100", 100 },
        HostileCase { "JavascriptPicture", "picture", "javascript:alert(1)?h=100&w=100", 100 },
        HostileCase { "VoiceWithoutEquals", "audio", "http://h/v.amr", 45 },
        HostileCase { "FileVoice", "audio", "file:///tmp/x.wav?l=3", 45 },
        HostileCase { "JavascriptVoice", "audio", "javascript:alert(1)?l=3", 45 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTStatusCellTest, AnHttpPictureIsFetchedWhichShowsTheHostileTableWouldSeeOne)
{
    // The control for the table above: a real link does reach the loader, and stays pending
    // while the server holds its answer.
    testsupport::ImageServer pictures;
    // Gives a new path on each run within one process, such as under --gtest_repeat, so a picture
    // kept from an earlier run cannot answer in place of the server.
    static int n = 0;
    const std::string path = "/p" + std::to_string(++n) + ".jpg";
    const foundation::Data jpeg = fakeJpeg(64);
    pictures.serve(path, std::string(jpeg.begin(), jpeg.end()));
    // The hold must be in place before the cell is made; otherwise the answer could arrive before
    // the pending count is read.
    pictures.hold(path);
    auto loader = ui::ImageLoader::shared();
    const std::size_t fetches = loader->pendingFetchCount();
    auto cell = make(status("0", "picture", pictures.url(path) + "?h=100&w=100"));
    EXPECT_GT(loader->pendingFetchCount(), fetches);
    ASSERT_TRUE(wait([&] { return pictures.requests(path) >= 1; }));
    pictures.release(path);
    // Every fetch the cell started has its answer: a second one would have asked by then.
    ASSERT_TRUE(wait([&] { return loader->pendingFetchCount() == fetches; }));
    clock_->runUntilIdle();
    EXPECT_EQ(pictures.requests(path), 1);
}

// Heights here start from 67: an unknown type and a zero-sized picture add nothing, and a voice
// adds 45 for 112.
TEST_F(JTStatusCellTest, QuotedMessagesSizeByTheirContent)
{
    auto data = [](const char* type, const char* content) {
        foundation::Dictionary d;
        // The time is a number in this dictionary, unlike the string in a status.
        d.set("time", foundation::Value(1767225600000LL));
        d.set("createId", foundation::Value("10002"));
        d.set("content_type", foundation::Value(type));
        d.set("content", foundation::Value(content));
        return d;
    };
    EXPECT_EQ(
        JTMessage2TaskSummaryView::viewHeightWithData(data("audio", "http://h/v?l=3"), 330), 112);
    EXPECT_EQ(JTMessage2TaskSummaryView::viewHeightWithData(data("file", "x"), 330), 67);
    EXPECT_EQ(JTMessage2TaskSummaryView::viewHeightWithData(
                  data("picture", "http://h/p.jpg?h=0&w=0"), 330),
        67);
    JTMessage2TaskSummaryView voice({ 0, 0, 330, 112 }, data("audio", "http://h/v?l=3"));
    ASSERT_TRUE(voice.audioItem());
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // text after the name open.
    EXPECT_EQ(voice.senderLb()->text().rfind("李娜 ", 0), 0u) << voice.senderLb()->text();
    auto loader = ui::ImageLoader::shared();
    const std::size_t fetches = loader->pendingFetchCount();
    // Building the view is enough to start a fetch if there were to be one, so the count is
    // compared straight afterwards.
    JTMessage2TaskSummaryView picture(
        { 0, 0, 330, 200 }, data("picture", "file:///etc/hosts?h=100&w=100"));
    EXPECT_EQ(loader->pendingFetchCount(), fetches);
}

}  // namespace
}  // namespace taskchattest
