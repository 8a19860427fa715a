// The chat table's rows on the screen: bubbles come from the table's reuse queue by their
// identifier and show only the message of their new row; each kind gets its bubble and the
// text it was measured with.
#include "app/UI/chat/JTChatVC.h"

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTVoiceTableViewCell.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include "platform/device/Pasteboard.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace chatmodeltest {
namespace {

// Fills store_ with message records, opens the chat screen on them and reads the rows back from
// the table's cells, so a check covers the whole way from stored record to drawn bubble. The
// records must be in the store before openScreen; the incoming-row test alone adds a message
// later, through the model. One test swaps in a measurer that notes text lengths, and a
// parameterised fixture at the end runs one stored message of each kind through the same path.
class JTChatVCRowsTest : public ChatScreenTest {
protected:
    static constexpr const char* kRoom = "room@group.orbalt.test";

    // Returns a value, so it can only use EXPECT: a failed save is reported, but the caller still
    // gets the session and goes on.
    std::shared_ptr<JTSessionInfo> room()
    {
        auto g = std::make_shared<JTSessionInfo>();
        g->sessionID = kRoom;
        g->buddyID = kRoom;
        g->sessionType = 1;
        g->sessionName = "研发群";
        EXPECT_TRUE(updateLocalSave(g));
        return g;
    }

    // A picture of `size` points written into the room's folder as `name`.
    static void writePicture(const std::string& name, ui::Size size)
    {
        auto folder = chatbubble::conversationFolder(kRoom);
        // ASSERT leaves only this helper, not the test that called it. The test goes on without
        // the picture, and its image check then fails too.
        ASSERT_TRUE(folder);
        auto& files = foundation::FileManager::defaultManager();
        ASSERT_TRUE(files.createDirectory(*folder));
        // Scale 1 gives one pixel per point, so a size of 100 x 150 becomes a JPEG of 100 x 150
        // pixels and keeps the side ratio the reuse test looks at.
        ui::ImageContext context(size, 1);
        context.context().fillRect({ 0, 0, size.width, size.height }, ui::Color::rgb(200, 80, 40));
        auto jpeg = context.makeImage()->encodeJPEG(0.9);
        ASSERT_TRUE(jpeg);
        ASSERT_TRUE(files.writeAtomically(std::filesystem::path(*folder) / name, *jpeg).ok());
    }

    // A group message: from `sender` ("" for the user) in the room.
    std::shared_ptr<MessageModel> groupRow(int n, const std::string& sender, std::int64_t fileType)
    {
        auto m = MessageModel::create();
        m->messageID = "row-" + std::to_string(n);
        m->chatType = MessageModel::kChatGroup;
        // In a group the peer's side of a message is the room, and the member stands in
        // sendUserName. With sender kKnown this gives from = kRoom, to = kMe, sendUserName =
        // kKnown; with "" the two ends swap and the user is the sender.
        m->from = sender.empty() ? kMe : kRoom;
        m->to = sender.empty() ? kRoom : kMe;
        m->sendUserName = sender.empty() ? kMe : sender;
        m->fileType = fileType;
        m->isRead = true;
        // Ten seconds per number keep time order equal to row order: row 0 is at 1'600'000'000 and
        // row 39 at 1'600'000'390.
        m->timeStamp = 1'600'000'000 + n * 10;
        return m;
    }
};

// Rows 0-19 alternate a failed own picture (100 x 150) and a text of 王五; rows 20-39 a sent own
// picture (150 x 100) and a text of a member the contacts store does not know. Scrolling to
// the top and back hands the bottom rows cells that showed the top ones.
TEST_F(JTChatVCRowsTest, AReusedRowShowsOnlyItsNewMessage)
{
    auto g = room();
    writePicture("tall.jpg", { 100, 150 });
    writePicture("wide.jpg", { 150, 100 });
    std::vector<std::shared_ptr<MessageModel>> messages;
    for (int n = 0; n < 40; ++n) {
        // The halves differ in everything a reused cell could carry over: send state, picture
        // shape and sender name. Row 18 is a failed tall picture and row 20 a sent wide one; row
        // 19 is from kKnown and row 21 from the stranger.
        bool top = n < 20;
        std::shared_ptr<MessageModel> m;
        if (n % 2 == 0) {
            m = groupRow(n, "", MessageModel::kPicture);
            m->msgSendState = top ? 2 : 0;
            m->imageChatData = std::make_shared<ChatImageDataModel>();
            m->imageChatData->imageName = top ? "tall.jpg" : "wide.jpg";
            // The sizes are strings in the record and must agree with the files written above, or
            // the row would be laid out for another shape than the picture it shows.
            m->imageChatData->width = top ? "100" : "150";
            m->imageChatData->height = top ? "150" : "100";
        } else {
            m = groupRow(n, top ? kKnown : chattest::kStranger, MessageModel::kText);
            m->msg = "第" + std::to_string(n) + "条";
        }
        messages.push_back(m);
    }
    ASSERT_TRUE(store_->updateMessageTable(messages));
    openScreen(g);
    ASSERT_EQ(rows(), 40);
    auto table = chat->chatTableView();

    // Maps a cell object to the IDs of the messages it was seen with. Seeing the same row twice
    // adds nothing to the set, so more than one ID means the cell moved to another row.
    std::map<const ui::TableViewCell*, std::set<std::string>> shownBy;
    // An ASSERT in here ends only this lambda, so a failure at one scroll position still lets the
    // next positions be checked.
    auto checkVisible = [&](const char* where) {
        SCOPED_TRACE(where);
        // The offset has just changed; the layout brings the visible rows and their cells in line
        // with it before they are read.
        window->layoutIfNeeded();
        auto paths = table->indexPathsForVisibleRows();
        ASSERT_FALSE(paths.empty());
        for (const auto& path : paths) {
            const auto& want = chat->model()->messages()[std::size_t(path.row)];
            auto cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(
                table->cellForRowAtIndexPath(path));
            ASSERT_TRUE(cell) << "row " << path.row;
            SCOPED_TRACE(want->messageID);
            shownBy[cell.get()].insert(want->messageID);
            ASSERT_TRUE(cell->messageModel());
            EXPECT_EQ(cell->messageModel()->messageID, want->messageID);
            if (auto picture = std::dynamic_pointer_cast<JTChatMessageImageCell>(cell)) {
                auto image = picture->contentImageView()->image();
                ASSERT_TRUE(image);
                bool tall = want->imageChatData->imageName == "tall.jpg";
                // Compares which side is longer, not exact sizes, so the check does not depend on
                // the scale of the loaded image. The tall file gives 150 > 100, true; the wide one
                // gives 100 > 150, false, and must match a false `tall`.
                EXPECT_EQ(image->size().height > image->size().width, tall);
                // Works both ways: state 2 must show the retry button, and state 0 must hide it
                // even on a cell that showed a failed row before.
                EXPECT_EQ(cell->msgRetryBtn()->isHidden(), want->msgSendState != 2);
                // No record here is in state 1, the sending state, so a visible spinner could only
                // be a leftover.
                EXPECT_TRUE(cell->activityIndicatorView()->isHidden());
            } else {
                auto text = std::dynamic_pointer_cast<JTChatMessageTextCell>(cell);
                ASSERT_TRUE(text);
                EXPECT_EQ(text->textLabelView()->emoticonText(), want->msg);
                ASSERT_TRUE(cell->nameLabel());
                // Comparing two booleans checks both directions: a row of kKnown must carry the
                // name 王五, and a stranger's row must not still carry it.
                EXPECT_EQ(cell->nameLabel()->text() == "王五", want->sendUserName == kKnown);
            }
        }
    };
    checkVisible("bottom");
    table->setContentOffset({ 0, 0 });
    checkVisible("top");
    // Not animated, so the final position is there at once and the next check needs no clock.
    table->scrollToRow({ 0, 39 }, ui::TableViewScrollPosition::Bottom, false);
    checkVisible("bottom again");

    // Without this count the checks above would also pass if every row got a fresh cell, and the
    // test would say nothing about reuse.
    std::size_t reused = 0;
    for (const auto& [cell, ids] : shownBy)
        reused += ids.size() > 1;
    EXPECT_GT(reused, 0u) << "no row was taken from the reuse queue";
}

// A peer's message scrolls a reader at the bottom to it; a reader far up keeps his place.
TEST_F(JTChatVCRowsTest, AnIncomingRowScrollsOnlyAReaderNearTheBottom)
{
    struct Case {
        const char* name;
        bool farUp;
    };
    int n = 0;
    for (const Case& c : { Case { "AtTheBottom", false }, Case { "FarUp", true } }) {
        SCOPED_TRACE(c.name);
        // Each case has its own contact, so the second chat starts with its own 40 rows and not
        // with the 41 of the first.
        auto s = single(c.farUp ? "10004" : "10003");
        std::vector<std::shared_ptr<MessageModel>> old;
        for (int i = 0; i < 40; ++i) {
            auto m = text("第" + std::to_string(i) + "条", true);
            m->from = s->sessionID;
            m->messageID = std::string(c.name) + std::to_string(i);
            m->isRead = true;
            old.push_back(m);
        }
        ASSERT_TRUE(store_->updateMessageTable(old));
        openScreen(s);
        auto table = chat->chatTableView();
        // Opening leaves the reader at the last row, so only the far-up case has to move.
        if (c.farUp)
            table->setContentOffset({ 0, 0 });
        window->layoutIfNeeded();
        // Read after the layout, so that a late correction of the offset is not taken for a scroll
        // caused by the message.
        double before = table->contentOffset().y;

        auto live = text("新消息", true);
        live->from = s->sessionID;
        // The counter lives outside the loop, so the two live messages get the guids 501 and 502
        // and neither can pass for a repeat of the other.
        live->guid = std::to_string(500 + ++n);
        chat->model()->receiveMessage(live);
        // Gives a scroll animation time to finish on the test clock. In the far-up case the same
        // second shows that no scroll was started.
        clock_->runFor(1);
        window->layoutIfNeeded();
        ASSERT_EQ(rows(), 41);
        if (c.farUp) {
            EXPECT_DOUBLE_EQ(table->contentOffset().y, before);
        } else {
            // Offset plus frame height is the lowest content position in view. It must reach the
            // foot of row 40, the new one, with half a point left for rounding.
            double visibleBottom = table->contentOffset().y + table->frame().height();
            EXPECT_GE(visibleBottom + 0.5, table->rectForRow({ 0, 40 }).maxY());
        }
        chat.reset();
    }
}

// Measures as the fixed-advance measurer does and notes the longest text it was asked about.
class LongestTextMeasurer : public ui::TextMeasurer {
public:
    [[nodiscard]] ui::Size measure(const std::string& text, const ui::Font& font,
        const ui::TextLayoutOptions& options) override
    {
        // Noted before delegating, so the length is that of the text the caller asked about. Both
        // overloads report here, plain and attributed.
        note(text);
        return fixed_.measure(text, font, options);
    }
    [[nodiscard]] ui::Size measure(const ui::AttributedString& text, const ui::Font& font,
        const ui::TextLayoutOptions& options) override
    {
        note(text.string());
        return fixed_.measure(text, font, options);
    }
    [[nodiscard]] double lineHeight(const ui::Font& font) override
    {
        return fixed_.lineHeight(font);
    }
    // In UTF-16 units, the unit the cell's limit is compared in. It stays 0 until something is
    // measured.
    std::size_t longest = 0;

private:
    void note(const std::string& text)
    {
        longest = std::max(longest, foundation::utf16Length(text));
    }
    ui::FixedAdvanceMeasurer fixed_;
};

// 100,000 characters without a break opportunity: the row measures and shows the first 3,000
// units, while copying takes the whole text.
TEST_F(JTChatVCRowsTest, AHugeTextIsMeasuredAndShownCutToTheBarsLimit)
{
    auto measurer = std::make_shared<LongestTextMeasurer>();
    // Has to be installed before the screen opens, because the row is measured while opening.
    ui::TextMeasurer::setShared(measurer);
    auto s = single();
    auto m = text(std::string(100'000, 'a'), true);
    m->messageID = "huge-1";
    ASSERT_TRUE(store_->updateMessageTable({ m }));
    openScreen(s);
    ASSERT_EQ(rows(), 1);
    auto cell = std::dynamic_pointer_cast<JTChatMessageTextCell>(
        chat->chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    // The upper bound alone would also hold for a measurer nobody called, with longest still at 0.
    EXPECT_GT(measurer->longest, 0u);
    // The extra unit is the ellipsis: 3,000 units of text and one for "…" make 3,001.
    EXPECT_LE(measurer->longest, JTChatMessageTextCell::kMaxShownUnits + 1);
    const std::string& shown = cell->textLabelView()->emoticonText();
    EXPECT_EQ(foundation::utf16Length(shown), JTChatMessageTextCell::kMaxShownUnits + 1);
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_GT(chat->chatTableView()->rectForRow({ 0, 0 }).height(), 1000);

    cell->copy();
    // size() counts bytes, which equals characters here because 'a' takes one byte in UTF-8. An
    // empty pasteboard gives 0 and fails.
    EXPECT_EQ(device::Pasteboard::general()->string().value_or("").size(), 100'000u);
}

// One stored message and the bubble expected for it. `shown` also works as a switch: null skips
// the text and height checks, which only a text bubble can answer.
struct KindCase {
    const char* name;
    std::int64_t fileType;
    const char* attribute;
    const char* msg;
    const char* cellClass;
    const char* shown;  // the text bubble's text; null for other bubbles
    // googletest finds this through the argument's type and prints the case name in failures
    // instead of the raw bytes of the struct.
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class JTChatVCKindTest : public ChatScreenTest, public testing::WithParamInterface<KindCase> { };

TEST_P(JTChatVCKindTest, EachKindGetsItsBubbleAndTheTextItWasMeasuredWith)
{
    const KindCase& c = GetParam();
    auto s = single();
    auto m = text(c.msg, true);
    m->messageID = "kind-1";
    // Set after text() built the record, so the case's kind replaces whatever kind the helper
    // chose.
    m->fileType = c.fileType;
    m->attribute = c.attribute;
    ASSERT_TRUE(store_->updateMessageTable({ m }));
    openScreen(s);
    ASSERT_EQ(rows(), 1);
    auto cell = chat->chatTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->className(), c.cellClass);
    if (c.shown) {
        auto bubble = std::dynamic_pointer_cast<JTChatMessageTextCell>(cell);
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->textLabelView()->emoticonText(), c.shown);
        // The row is as tall as the bubble drawn in it.
        EXPECT_DOUBLE_EQ(chat->chatTableView()->rectForRow({ 0, 0 }).height(),
            JTChatMessageTextCell::measure(*bubble->messageModel(), true, false, 20, 375)
                .rowHeight);
    }
}

// The empty prefix leaves the fixture name bare, and the lambda ends each test name with the case
// name, which must therefore be unique and alphanumeric. An unknown attribute and the unknown kind
// 6 both fall back to kUpgradeText. The urgent letter holds JSON inside a JSON string: the outer
// "content" decodes to an object whose own "content" is the text shown.
INSTANTIATE_TEST_SUITE_P(, JTChatVCKindTest,
    testing::Values(
        KindCase { "Text", MessageModel::kText, "", "你好", "JTChatMessageTextCell", "你好" },
        KindCase { "UnknownAttribute", MessageModel::kText, "vote", "{\"vote\":1}",
            "JTChatMessageTextCell", JTChatRules::kUpgradeText },
        KindCase { "UnknownKind", 6, "", "{\"file\":\"a.pdf\"}", "JTChatMessageTextCell",
            JTChatRules::kUpgradeText },
        KindCase { "UrgentLetterShowsItsContent", MessageModel::kText, "jimao",
            R"({"content":"{\"type\":\"text\",\"content\":\"请于周五前提交\"}"})",
            "JTChatMessageTextCell", "请于周五前提交" },
        KindCase { "Notice", MessageModel::kNotice, "", "系统维护通知", "JTChatMessageTextCell",
            "系统维护通知" },
        KindCase { "VoiceCall", 15, "", "通话时长 00:12", "JTVoiceTableViewCell", nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatmodeltest
