/*
 * Checks the chat cell that shows a link card. The path runs from a JSON message body to a card of
 * subject, preview and picture, from there to frames, and at a tap to the delegate, which receives
 * the preview text. Parsing, picture addresses and layout are static functions tested without a
 * cell; the label and tap tests build cells, incoming and own, because the two sides differ in
 * layout and link detection.
 */
#include "app/UI/chat/JTChatMessageRichTextCell.h"

#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chattest {
namespace {

class RecordingCardDelegate : public JTChatMessageRichTextCellDelegate {
public:
    std::vector<std::string> shown;
    void showRichTextContent(const std::string& text) override { shown.push_back(text); }
};

class JTChatMessageRichTextCellTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // Characters 10 wide at font 10, 11 at font 11.
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    }
    // Makes a message with the richText attribute whose body is the given JSON.
    std::shared_ptr<MessageModel> card(const std::string& msg, bool incoming)
    {
        auto m = text(msg, incoming);
        m->attribute = "richText";
        return m;
    }
    // The tests' own reference to the delegate. Resetting it stands for a screen that has gone
    // away while its cells remain.
    std::shared_ptr<RecordingCardDelegate> delegate = std::make_shared<RecordingCardDelegate>();
};

// A missing field becomes an empty string. Text that is not JSON, and valid JSON that is an array
// and not an object, both give a wholly empty card.
TEST_F(JTChatMessageRichTextCellTest, TheCardComesFromTheMessageBody)
{
    struct Case {
        const char* msg;
        JTChatMessageRichTextCell::Card card;
    };
    for (const Case& c :
        std::vector<Case> {
            { R"({"subject":"季度报告","preview":"www.example.com","picture":"http://example.com/a.png"})",
                { "季度报告", "www.example.com", "http://example.com/a.png" } },
            { R"({"subject":"only a title"})", { "only a title", "", "" } },
            { "not json", { "", "", "" } },
            { "[\"subject\"]", { "", "", "" } },
        }) {
        SCOPED_TRACE(c.msg);
        auto got = JTChatMessageRichTextCell::cardFromBody(c.msg);
        EXPECT_EQ(got.subject, c.card.subject);
        EXPECT_EQ(got.preview, c.card.preview);
        EXPECT_EQ(got.picture, c.card.picture);
    }
    // Two cards with different bodies differ.
    auto a = JTChatMessageRichTextCell::create(JTChatMessageRichTextCell::kIdentifier,
        card(R"({"subject":"A","preview":"a.example"})", true), session("s1"), false, delegate);
    auto b = JTChatMessageRichTextCell::create(JTChatMessageRichTextCell::kIdentifier,
        card(R"({"subject":"B","preview":"b.example"})", true), session("s1"), false, delegate);
    EXPECT_NE(a->subjectTextLabel()->text(), b->subjectTextLabel()->text());
    // This card has no picture address, so the image view shows doc.
    EXPECT_EQ(a->contentImageView()->image()->name(), "doc");
}

TEST_F(JTChatMessageRichTextCellTest, PictureAddressesAreWebOnly)
{
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>> {
             { "http://example.com/a.png", "http://example.com/a.png" },
             { "https://example.com/a.png", "https://example.com/a.png" },
             { "example.com/a.png", "http://example.com/a.png" }, { "file:///etc/passwd", "" },
             { "javascript:alert(1)", "" }, { "", "" } }) {
        SCOPED_TRACE(in);
        EXPECT_EQ(JTChatMessageRichTextCell::pictureURL(in), out);
    }
}

// The link text has 32 characters, at least 320 wide even at font 10, so it cannot fit and the
// limit must act. An own card may run to 375 - 70 = 305, an incoming one to 212.
TEST_F(JTChatMessageRichTextCellTest, OwnLinkTextReachesTheTitlesRightEdge)
{
    // A long link text: the own card gives it the room up to W - 70.
    JTChatMessageRichTextCell::Card c { std::string(16, 't'), "ww ww ww ww ww ww ww ww ww ww ww",
        "" };
    auto own = JTChatMessageRichTextCell::measure(c, false, 0, 375, 667);
    EXPECT_GT(own.link.width(), 0);
    EXPECT_LE(own.link.maxX(), 375 - 70 + 1e-9);
    EXPECT_DOUBLE_EQ(own.link.x(), own.box.maxX() + 10);
    EXPECT_GE(own.bubble.width(), 57);
    auto in = JTChatMessageRichTextCell::measure(c, true, 20, 375, 667);
    EXPECT_LE(in.link.maxX(), 212 - 0.0 + 1e-9);
    // The time row of 20 is added to the resting positions: 17.5 becomes 37.5 for the title and 6
    // becomes 26 for the bubble.
    EXPECT_EQ(in.title, (ui::Rect { 70, 37.5, 165, 15 }));
    EXPECT_EQ(in.bubble.y(), 26);
    for (double h : { 667.0, 736.0, 568.0 }) {
        SCOPED_TRACE(h);
        // The row height follows the last argument and not the text: 736 and 568 have their own
        // values, and 667 gives 123.
        double expected = h == 736 ? 133.4 : h == 568 ? 108.33334 : 123;
        EXPECT_DOUBLE_EQ(
            JTChatMessageRichTextCell::measure(c, true, 0, 375, h).rowHeight, expected);
    }
}

// The whole row reacts, not just the bubble, and the delegate gets the preview, not the subject.
TEST_F(JTChatMessageRichTextCellTest, TapAnywhereHandsOverTheLinkText)
{
    auto m = card(R"({"subject":"S","preview":"www.example.com"})", true);
    auto cell = JTChatMessageRichTextCell::create(
        JTChatMessageRichTextCell::kIdentifier, m, session("s1"), false, delegate);
    cell->setFrame({ 0, 0, 375, 123 });
    window->addSubview(cell);
    ui::drive::tapAt(*window, { 360, 100 });  // empty space beside the bubble
    ui::drive::tapAt(*window, { 100, 30 });
    EXPECT_EQ(delegate->shown, (std::vector<std::string> { "www.example.com", "www.example.com" }));
    // The log is compared before this line because the pointer is null afterwards. The last tap
    // passes by doing no harm.
    delegate.reset();
    ui::drive::tapAt(*window, { 100, 30 });  // no delegate: nothing
}

// Web addresses are detected in one label per card: contentTextLabel when incoming,
// subjectTextLabel when own.
TEST_F(JTChatMessageRichTextCellTest, DetectionSwapsWithTheSide)
{
    auto in = JTChatMessageRichTextCell::create(JTChatMessageRichTextCell::kIdentifier,
        card(R"({"subject":"S","preview":"P"})", true), session("s1"), false, delegate);
    auto own = JTChatMessageRichTextCell::create(JTChatMessageRichTextCell::kIdentifier,
        card(R"({"subject":"S","preview":"P"})", false), session("s1"), false, delegate);
    EXPECT_FALSE(in->subjectTextLabel()->detectsWebAddresses());
    EXPECT_TRUE(in->contentTextLabel()->detectsWebAddresses());
    EXPECT_TRUE(own->subjectTextLabel()->detectsWebAddresses());
    EXPECT_FALSE(own->contentTextLabel()->detectsWebAddresses());
}

}  // namespace
}  // namespace chattest
