/*
 * Checks three chat cells that report events: the group change line, the announcement card and the
 * call record. A fixed-advance measurer turns text width into character count times font size, and
 * a fixed time zone makes dates repeatable, so frames and strings can be compared exactly. The
 * tests build a cell through create and read its subviews; the group change cell must also agree
 * with its static measure. The call record gets a recording delegate and real touches in a window.
 */
#include "app/UI/chat/JTChatMessageAnnouncementCellTableViewCell.h"
#include "app/UI/chat/JTChatMessageGroupChangeCell.h"
#include "app/UI/chat/JTVoiceTableViewCell.h"

#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chattest {
namespace {

// Logs delegate calls in order of arrival. The cell takes its delegate as a std::weak_ptr, so a
// test must hold the shared_ptr for as long as it expects calls.
class RecordingCallDelegate : public JTVoiceTableViewCellDelegate {
public:
    std::vector<std::string> calls;
    void makeVoIPMessage() override { calls.push_back("voip"); }
    void showActionDelegate(const std::shared_ptr<MessageModel>&) override
    {
        calls.push_back("actions");
    }
};

class JTChatMessageNoticeCellsTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // Characters 12 wide at font 12, lines 14.4 high (17.4 with 5 of spacing... per line).
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
        // Saved before the zone is changed: the zone is process-wide, and googletest runs TearDown
        // even when the assertion below fails, so the old value must already be here.
        zone_ = foundation::TimeZone::current();
        ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
    }
    void TearDown() override
    {
        (void)foundation::TimeZone::setCurrent(zone_);
        ChatTest::TearDown();
    }
    std::string zone_;
};

// Six characters at 12 give a label 72 wide in a box of 92. The thirty-character text would need
// 360, so it wraps, the label takes the full 315 and a line spacing of 5 comes in. Empty text
// still gets a box, 20 wide. A time row pushes the label down by 20, from 6 to 26.
TEST_F(JTChatMessageNoticeCellsTest, GroupChangeBoxFollowsTheLineCount)
{
    struct Case {
        const char* text;
        bool timeRow;
        double labelWidth, labelY;
        bool multiLine;
    };
    for (const Case& c :
        std::vector<Case> {
            { "你退出了群聊", false, 72, 6, false },
            { "你退出了群聊", true, 72, 26, false },
            { "", false, 0, 6, false },
            { "王五将你从群聊中移除王五将你从群聊中移除王五将你从群聊中移除", false, 315, 6, true },
        }) {
        SCOPED_TRACE(c.text);
        auto m = text(c.text, true);
        m->fileType = 7;
        auto cell = JTChatMessageGroupChangeCell::create(
            JTChatMessageGroupChangeCell::kIdentifier, m, c.timeRow);
        // measure lays the text out without a cell. It has to match the built cell, or a row
        // height taken from it would not fit what is drawn.
        auto g = JTChatMessageGroupChangeCell::measure(c.text, c.timeRow ? 20 : 0, 375);
        EXPECT_EQ(g.multiLine, c.multiLine);
        EXPECT_DOUBLE_EQ(cell->groupChangeLabel()->frame().width(), c.labelWidth);
        EXPECT_DOUBLE_EQ(cell->groupChangeLabel()->frame().y(), c.labelY);
        EXPECT_DOUBLE_EQ(cell->backView()->frame().width(), c.labelWidth + 20);
        // The radius is an eighth of the box height up to a cap of 10: a box 40 high gets 5, and
        // from 80 upwards it stays at 10.
        EXPECT_DOUBLE_EQ(cell->backView()->cornerRadius(),
            std::min(10.0, cell->backView()->frame().height() / 8));
        EXPECT_DOUBLE_EQ(
            cell->groupChangeLabel()->attributedText()->lineSpacing(), c.multiLine ? 5 : 0);
        EXPECT_DOUBLE_EQ(
            g.rowHeight, cell->groupChangeLabel()->frame().height() + 12 + (c.timeRow ? 20 : 0));
    }
    // Many lines: the radius stops at 10.
    auto tall = JTChatMessageGroupChangeCell::measure(std::string(300, 'x'), 0, 375);
    // Below 80 an eighth of the height would be under 10, and the next check would not reach the
    // cap.
    EXPECT_GE(tall.box.height(), 80);
    EXPECT_DOUBLE_EQ(tall.cornerRadius, 10);
}

// One cell goes from no time row to a time row and back. The refill must create the label, then
// really drop it, and move the text both ways, or a reused row would keep the previous message's
// layout.
TEST_F(JTChatMessageNoticeCellsTest, GroupChangeRefillMakesAndDropsTheTimeRow)
{
    auto m = text("王五加入了群聊", true);
    auto cell
        = JTChatMessageGroupChangeCell::create(JTChatMessageGroupChangeCell::kIdentifier, m, false);
    EXPECT_EQ(cell->timeStampLabel(), nullptr);
    cell->reuseCell(m, true);
    ASSERT_NE(cell->timeStampLabel(), nullptr);
    double w = cell->timeStampLabel()->frame().width();
    EXPECT_DOUBLE_EQ(cell->timeStampLabel()->frame().x(), (375 - w) / 2);
    EXPECT_DOUBLE_EQ(cell->groupChangeLabel()->frame().y(), 26);
    cell->reuseCell(m, false);
    EXPECT_EQ(cell->timeStampLabel(), nullptr);
    EXPECT_DOUBLE_EQ(cell->groupChangeLabel()->frame().y(), 6);
}

// The year is left out up to 365 days before the start of today, not before now; 1710000000 is
// that midnight. As 2024 has a leap day, 365 days back is 11 March 2023, so one second inside the
// limit still prints month and day, and one second beyond it prints 23/03/10.
TEST_F(JTChatMessageNoticeCellsTest, AnnouncementDateRuleInAFixedZone)
{
    // 2024-03-10 12:00 in Shanghai.
    double now = 1710043200;
    struct Case {
        std::int64_t when;
        const char* text;
    };
    for (const Case& c : std::vector<Case> {
             { 1710043200 - 3600, "03月10日 11:00" },  // today: month and day, never "today"
             { 1710043200 + 86400, "03月11日 12:00" },  // the future too
             { 1710000000 - 31535999, "03月11日 00:00" },  // 364 days 23:59:59 before today's start
             { 1710000000 - 31536001, "23/03/10/ 23:59" },  // more than 365 days
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JTChatMessageAnnouncementCellTableViewCell::dateText(c.when, now), c.text);
    }
}

// Title, date, picture and summary stand in one column with gaps of 5, each placed from the bottom
// edge of the one above. The background ends 10 below the summary and the row 15 below it.
TEST_F(JTChatMessageNoticeCellsTest, AnnouncementCardStacksItsPieces)
{
    auto m = text("summary", true);
    m->fileType = 14;
    m->title = "通知";
    auto cell = JTChatMessageAnnouncementCellTableViewCell::create(
        JTChatMessageAnnouncementCellTableViewCell::kIdentifier, m);
    auto title = cell->titleLabel()->frame();
    auto date = cell->timeStampLabel()->frame();
    auto picture = cell->pictureView()->frame();
    auto summary = cell->contentLabel()->frame();
    EXPECT_DOUBLE_EQ(title.y(), 5);
    EXPECT_DOUBLE_EQ(date.y(), title.maxY() + 5);
    EXPECT_NEAR(picture.y(), date.maxY() + 5, 1e-9);
    EXPECT_EQ(picture.size, (ui::Size { 355, 160 }));
    EXPECT_DOUBLE_EQ(summary.y(), picture.maxY() + 5);
    EXPECT_DOUBLE_EQ(cell->backGroudView()->frame().height(), summary.maxY() + 10);
    EXPECT_DOUBLE_EQ(cell->heightForCell, summary.maxY() + 15);
    EXPECT_EQ(cell->pictureView()->image()->name(), "cloud_pic_unseen");
    EXPECT_FALSE(cell->contentLabel()->detectsWebAddresses());
}

// The side picks the icon colour, grey for incoming and white for own; the text picks callon or
// calloff. The bubble is the text plus 66: three characters at 15 give 45 + 66 = 111. Empty text
// would give 66 and is raised to 80. Own bubbles end at 338.
TEST_F(JTChatMessageNoticeCellsTest, CallRecordSidesIconsAndDot)
{
    struct Case {
        const char* text;
        bool incoming;
        std::string icon;
        double bubbleWidth;
    };
    for (const Case& c : std::vector<Case> {
             { "通话时长 00:12", true, "tel_status_grey_callon", 10 * 15 + 66 },
             { "未接通", true, "tel_status_grey_calloff", 3 * 15 + 66 },
             { "", true, "tel_status_grey_calloff", 80 },  // 14 wide or less: 80
             { "", false, "tel_status_white_calloff", 80 },
             { "a", true, "tel_status_grey_calloff", 81 },
             { "a", false, "tel_status_white_calloff", 81 },
             { "通话 1:00", false, "tel_status_white_callon", 7 * 15 + 43 + 23 },
         }) {
        SCOPED_TRACE(c.text);
        auto m = text(c.text, c.incoming);
        m->fileType = 15;
        m->isRead = false;
        auto cell = JTVoiceTableViewCell::create(JTVoiceTableViewCell::kIdentifier, m,
            session("s1"), false, std::weak_ptr<JTVoiceTableViewCellDelegate>());
        EXPECT_EQ(cell->telimageView()->image()->name(), c.icon);
        EXPECT_DOUBLE_EQ(cell->backMaskImageView()->frame().width(), c.bubbleWidth);
        if (!c.incoming) {
            EXPECT_DOUBLE_EQ(cell->backMaskImageView()->frame().maxX(), 375 - 37);
        }
        // The unread dot belongs to incoming records. An own record may have no dot view at all,
        // so the pointer is tested first.
        EXPECT_EQ(cell->trackPoint() && !cell->trackPoint()->isHidden(), c.incoming);
        EXPECT_EQ(cell->msgRetryBtn(), nullptr);
    }
}

TEST_F(JTChatMessageNoticeCellsTest, CallRecordTapMarksReadAndAsksForACall)
{
    auto delegate = std::make_shared<RecordingCallDelegate>();
    auto m = text("未接通", true);
    m->fileType = 15;
    m->isRead = false;
    m->msgSendState = 2;
    std::size_t before = foundation::NotificationCenter::defaultCenter().observationCount();
    auto cell = JTVoiceTableViewCell::create(
        JTVoiceTableViewCell::kIdentifier, m, session("s1"), false, delegate);
    // Building this cell must leave the observer count as it was.
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observationCount(), before);
    cell->setFrame({ 0, 0, 375, 50 });
    window->addSubview(cell);
    ui::drive::tapAt(*window, { 200, 25 });
    ui::drive::longPress(*window, { 100, 25 }, 0.8);
    EXPECT_TRUE(m->isRead);
    EXPECT_TRUE(cell->trackPoint()->isHidden());
    // A single entry shows that the tap asked for a call and that the long press added nothing.
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "voip" }));
}

}  // namespace
}  // namespace chattest
